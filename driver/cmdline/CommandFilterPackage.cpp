// A package's own list of permitted options applied to the command line:
// every argument, as a whole, must appear in the list.
#include "driver/cmdline/CommandFilter.h"

#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "driver/cmdline/Arguments.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"
#include "driver/package/Package.h"

namespace {
// The permitted text between a space on either side. The longest text the
// package header holds fits whole, so its last option is never cut off.
constexpr UINTN kFilterTextSize = PACKAGE_PERMITTED_TEXT_SIZE + 2;

VOID ShowNotSupported(const CHAR16* Argument) {
  PrintLongText(u"Error command: %s (Not supports on current package)\r\n", Argument != NULL ? Argument : u"");
}

// " " Text " ", lower case, every "/" as "-".
VOID BuildFilterText(const CHAR8* Text, CHAR8* Filter) {
  UINTN length = AsciiStrnLenS(Text, PACKAGE_PERMITTED_TEXT_SIZE - 1);
  Filter[0] = ' ';
  for (UINTN i = 0; i < length; i++) {
    CHAR8 c = AsciiCharToLower(Text[i]);
    Filter[1 + i] = c == '/' ? '-' : c;
  }
  Filter[1 + length] = ' ';
  Filter[2 + length] = 0;
}

// " -" Argument-without-its-first-character " ", lower case. FALSE when it
// cannot be listed: it is longer than the list can be, or holds a
// character outside ASCII, which the list cannot hold.
BOOLEAN BuildArgumentText(const CHAR16* Argument, CHAR8* Text) {
  UINTN length = StrLen(Argument + 1);
  if (length + 4 > kFilterTextSize) {
    return FALSE;
  }
  Text[0] = ' ';
  Text[1] = '-';
  for (UINTN i = 0; i < length; i++) {
    CHAR16 c = Argument[1 + i];
    if (c >= 0x80) {
      return FALSE;
    }
    Text[2 + i] = AsciiCharToLower((CHAR8)c);
  }
  Text[2 + length] = ' ';
  Text[3 + length] = 0;
  return TRUE;
}
}  // namespace

BOOLEAN ChkFilterArg_pkg() {
  const CHAR16* name = u"ChkFilterArg_pkg";
  TraceEnter(name);
  const CHAR8* permitted = GetPackagePermittedOptions();
  if (permitted == NULL || permitted[0] == 0) {
    if (ArgumentCount() > 1) {
      ShowNotSupported(ArgumentAt(1));
      TraceExit(name, NULL);
      return FALSE;
    }
    TraceExit(name, NULL);
    return TRUE;
  }
  CHAR8 filter[kFilterTextSize];
  BuildFilterText(permitted, filter);
  DebugMessage(4, u"Filter CMD (%a)\r\n", filter);
  for (UINTN i = 1; i < ArgumentCount(); i++) {
    const CHAR16* argument = ArgumentAt(i);
    if (argument == NULL || argument[0] == 0) {
      continue;
    }
    CHAR8 text[kFilterTextSize] = {};
    BOOLEAN listable = BuildArgumentText(argument, text);
    if (listable) {
      DebugMessage(4, u"CMD (%a)\r\n", text);
    }
    if (!listable || AsciiStrStr(filter, text) == NULL) {
      ShowNotSupported(argument);
      TraceExit(name, NULL);
      return FALSE;
    }
  }
  TraceExit(name, NULL);
  return TRUE;
}
