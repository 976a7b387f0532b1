/*
 * Holds the single options record and answers queries about it. The flows ask either by a small
 * numeric id, which kQueries maps to an option, or by the option itself. GetOption applies the
 * secure-image rule and the special case of -ecbp.
 */
#include "driver/cmdline/Options.h"

COMMAND_LINE_OPTIONS gOptions;

namespace {
struct OPTION_QUERY {
  UINT8 Id;
  OPTION Option;
};

// Ids 6, 35, 81 and 240 are asked for by the flows but no option sets
// them: they fall through to 0 like any id not listed.
const OPTION_QUERY kQueries[] = {
    {1, OptionHelp},    {2, OptionPq},     {3, OptionPriv},   {4, OptionPr},   {5, OptionPi},
    {7, OptionPw},      {10, OptionG},     {11, OptionU},     {16, OptionR},   {17, OptionS},
    {18, OptionN},      {19, OptionAc},    {20, OptionAb},    {21, OptionSkipSbp}, {22, OptionMc},
    {32, OptionDesc},   {33, OptionGbe},   {34, OptionMe},    {36, OptionPdr}, {48, OptionAll},
    {49, OptionAlp},    {80, OptionEdt},   {241, OptionForceIt}, {242, OptionNoPause},
};
}  // namespace

// Restores the default member values, so RetryTimes returns to RETRY_TIMES_DEFAULT rather than 0.
VOID ResetOptions() { gOptions = COMMAND_LINE_OPTIONS{}; }

// A linear search of kQueries; an id with no entry reads 0.
UINT8 GetOptionFlag(UINT8 Id) {
  for (const OPTION_QUERY& query : kQueries) {
    if (query.Id == Id) {
      return GetOption(query.Option);
    }
  }
  return 0;
}

UINT8 GetOption(OPTION Option) {
  // OptionEcbp equals OptionCount, so it has to be answered before the range check, which would
  // otherwise return 0.
  if (Option == OptionEcbp) {
    return gOptions.ForceTypeTable[FORCE_TYPE_ECBP];
  }
  if (Option >= OptionCount) {
    return 0;
  }
  if ((Option == OptionEc || Option == OptionEcp) && gOptions.SecureImage) {
    return 0;
  }
  return gOptions.Flags[Option];
}

// The option text pointer is stored, not copied.
VOID SetCommandLinePackage(BOOLEAN PackageMode, const CHAR8* OptionText, BOOLEAN (*ArgumentFilter)()) {
  gOptions.PackageMode = PackageMode;
  gOptions.PackageOptionText = OptionText;
  gOptions.PackageArgumentFilter = ArgumentFilter;
}

VOID SetSecureImageOption(BOOLEAN SecureImage) { gOptions.SecureImage = SecureImage; }
