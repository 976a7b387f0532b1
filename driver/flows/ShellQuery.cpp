// The query commands of the command line: help, the ROM maps, a file's
// BVDT ROM map, the saved ROM, the package's images and the extra data.
// They run after the
// handshake and end the run, which counts as done whatever they found.
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/cmdline/Usage.h"
#include "driver/companion/ExtraData.h"
#include "driver/core/Banner.h"
#include "driver/flows/ShellFlow.h"
#include "driver/package/Package.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/RomMaps.h"

namespace {
enum QUERY : UINT8 { QueryNone, QueryHelp, QueryRegions, QueryPrivate, QueryProtection, QueryImageMap,
                     QueryWholeMap, QuerySaveRom, QueryExtract, QueryExtraData };

struct QUERY_OPTION {
  OPTION Option;
  QUERY Query;
};

// In the order the command line is asked; the first one set runs.
const QUERY_OPTION kQueryOrder[] = {
    {OptionHelp, QueryHelp},        {OptionPr, QueryRegions},  {OptionPriv, QueryPrivate},
    {OptionPq, QueryProtection},    {OptionPi, QueryImageMap}, {OptionPw, QueryWholeMap},
    {OptionG, QuerySaveRom},        {OptionExtractFd, QueryExtract}, {OptionEdt, QueryExtraData},
};

QUERY FindQuery() {
  for (const QUERY_OPTION& entry : kQueryOrder) {
    if (GetOption(entry.Option) != 0) {
      return entry.Query;
    }
  }
  return QueryNone;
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
      ExtractPackageImages();
      break;
    case QueryExtraData:
      FuncCommand_edt();
      break;
    case QueryNone:
      break;
  }
  return TRUE;
}
