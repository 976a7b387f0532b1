/*
 * Definitions the package code links against. ChkFilterArg_pkg counts its calls and returns the
 * result the test set; GetMultiFdFileName returns an empty name; IsCondi_match prints a message
 * and aborts.
 */
#include "tests/support/PendingPackageCalls.h"

#include <cstdio>
#include <cstdlib>

#include "driver/cmdline/CommandFilter.h"
#include "driver/package/MultiFd.h"

int gPendingChkFilterArgPkgCalls = 0;
bool gPendingChkFilterArgPkgResult = true;

BOOLEAN ChkFilterArg_pkg() {
  gPendingChkFilterArgPkgCalls++;
  return gPendingChkFilterArgPkgResult ? TRUE : FALSE;
}

BOOLEAN IsCondi_match() {
  std::fprintf(stderr, "IsCondi_match: test-only stand-in called; the multi-image selection is not merged\n");
  std::abort();
}

const CHAR16* GetMultiFdFileName() { return u""; }
