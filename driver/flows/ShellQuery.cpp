// The query commands of the command line: help, the ROM maps, a file's
// BVDT ROM map and the saved ROM. They run after the handshake and end the
// run, which counts as done whatever they found.
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/cmdline/Usage.h"
#include "driver/core/Banner.h"
#include "driver/flows/ShellFlow.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/RomMaps.h"

namespace {
enum QUERY : UINT8 { QueryNone, QueryHelp, QueryRegions, QueryPrivate, QueryProtection, QueryImageMap,
                     QueryWholeMap, QuerySaveRom, QueryExtract, QueryExtraData };

// In the order the command line is asked; the first one set runs.
QUERY FindQuery() {
  if (GetOption(OptionHelp) != 0) {
    return QueryHelp;
  }
  if (GetOption(OptionPr) != 0) {
    return QueryRegions;
  }
  if (GetOption(OptionPriv) != 0) {
    return QueryPrivate;
  }
  if (GetOption(OptionPq) != 0) {
    return QueryProtection;
  }
  if (GetOption(OptionPi) != 0) {
    return QueryImageMap;
  }
  if (GetOption(OptionPw) != 0) {
    return QueryWholeMap;
  }
  if (GetOption(OptionG) != 0) {
    return QuerySaveRom;
  }
  if (GetOption(OptionExtractFd) != 0) {
    return QueryExtract;
  }
  if (GetOption(OptionEdt) != 0) {
    return QueryExtraData;
  }
  return QueryNone;
}

// Packages and extra data are not part of this driver yet: the command is
// refused in words rather than taken for done.
VOID ShowNotAvailable(const CHAR16* Option) {
  Print(u"Error: %s is not available in this version.\r\n", Option);
}
}  // namespace

BOOLEAN RunQueryCommand(const CHAR16* FileName) {
  QUERY query = FindQuery();
  if (query == QueryNone) {
    return FALSE;
  }
  ShowShellBanner(query == QueryHelp);
  switch (query) {
    case QueryHelp:
      DisplayUsage();
      break;
    case QueryRegions:
      GetExternalRegionMaps(NULL);
      ShowExternalRegionMap(NULL, 0, RomMapOnConsole);
      break;
    case QueryPrivate:
      ShowPrivateRegionMap(NULL, 0, RomMapOnConsole);
      break;
    case QueryProtection:
      ShowProtectionRegionMap(NULL, 0, RomMapOnConsole);
      break;
    case QueryImageMap:
      ShowImageBvdtRomMap(FileName);
      break;
    case QueryWholeMap:
      ShowWholeRegionMap();
      break;
    case QuerySaveRom:
      SaveCurrentRom(FileName);
      break;
    case QueryExtract:
      ShowNotAvailable(u"-extrFD");
      break;
    case QueryExtraData:
      ShowNotAvailable(u"-edt");
      break;
    case QueryNone:
      break;
  }
  return TRUE;
}
