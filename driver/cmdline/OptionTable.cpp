// The option table of ProcessArgument. Options are tried in table order,
// grouped by their first letter; the order matters only where names share
// a prefix ("e:" before "ecbp", "ec" ... "edt").
#include "base/BaseString.h"
#include "driver/cmdline/CommandLine.h"
#include "driver/cmdline/OptionValues.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Debug.h"
#include "driver/core/TextCompare.h"

namespace {
enum OPTION_MATCH : UINT8 {
  MatchExact,   // the whole rest of the token
  MatchPrefix,  // the token begins with the name; the rest is the value
};

enum OPTION_ACTION : UINT8 {
  ActionFlag,  // sets Flag and nothing else
  ActionAcb,
  ActionEcbp,
  ActionForceType,
  ActionForceTypeValue,
  ActionFixedRange,
  ActionRetry,
  ActionVerifyRetry,
  ActionEdt,
};

struct OPTION_ENTRY {
  const CHAR16* Name;
  OPTION_MATCH Match;
  OPTION_ACTION Action;
  OPTION Flag;  // set when the option is accepted
  UINT8 Type;   // for ActionForceType
  // Debug line of an accepted option: NULL for " Command -<Name>", empty
  // when the action writes its own.
  const CHAR16* Line;
};

const OPTION_ENTRY kOptions[] = {
    {u"h", MatchExact, ActionFlag, OptionHelp, 0, NULL},
    {u"?", MatchExact, ActionFlag, OptionHelp, 0, NULL},
    {u"ab", MatchExact, ActionFlag, OptionAb, 0, NULL},
    {u"ac", MatchExact, ActionFlag, OptionAc, 0, NULL},
    {u"acb", MatchExact, ActionAcb, OptionNone, 0, NULL},
    {u"all", MatchExact, ActionFlag, OptionAll, 0, NULL},
    {u"alp", MatchExact, ActionFlag, OptionAlp, 0, NULL},
    {u"b", MatchExact, ActionForceType, OptionNone, 0x00, u""},
    {u"bios", MatchExact, ActionFlag, OptionBios, 0, u"Command -bios\r\n"},
    {u"dc", MatchExact, ActionFlag, OptionDc, 0, u"Command -dc enable\r\n"},
    {u"desc", MatchExact, ActionFlag, OptionDesc, 0, NULL},
    {u"di", MatchExact, ActionFlag, OptionDi, 0, NULL},
    {u"dbg", MatchPrefix, ActionFlag, OptionDbg, 0, NULL},
    {u"e:", MatchPrefix, ActionFixedRange, OptionNone, 0, NULL},
    {u"ecbp", MatchExact, ActionEcbp, OptionNone, 0, NULL},
    {u"ecp", MatchExact, ActionFlag, OptionEcp, 0, NULL},
    {u"ecb", MatchExact, ActionFlag, OptionEcb, 0, NULL},
    {u"ec", MatchExact, ActionFlag, OptionEc, 0, NULL},
    {u"ec_crisis", MatchExact, ActionFlag, OptionEcCrisis, 0, NULL},
    {u"edt", MatchPrefix, ActionEdt, OptionNone, 0, NULL},
    {u"eob", MatchExact, ActionFlag, OptionEob, 0, NULL},
    // The pre-scan of CheckCommandLine has taken its directory; accepting
    // the option here lets the extraction run.
    {u"extrFD", MatchExact, ActionFlag, OptionExtractFd, 0, NULL},
    {u"fd", MatchExact, ActionForceType, OptionNone, 0x03, u""},
    {u"fe", MatchExact, ActionForceType, OptionNone, 0x04, u""},
    {u"fl", MatchExact, ActionForceType, OptionNone, 0x05, u""},
    {u"fm", MatchExact, ActionForceType, OptionNone, 0x01, u""},
    {u"fn", MatchExact, ActionForceType, OptionNone, 0x10, u""},
    {u"fp", MatchExact, ActionForceType, OptionNone, 0x0F, u""},
    {u"ft:", MatchPrefix, ActionForceTypeValue, OptionNone, 0, u""},
    {u"fv", MatchExact, ActionForceType, OptionNone, 0x02, u""},
    {u"forceit", MatchExact, ActionFlag, OptionForceIt, 0, NULL},
    {u"g", MatchExact, ActionFlag, OptionG, 0, NULL},
    {u"gbe", MatchExact, ActionFlag, OptionGbe, 0, NULL},
    {u"mc", MatchExact, ActionFlag, OptionMc, 0, NULL},
    {u"me", MatchExact, ActionFlag, OptionMe, 0, NULL},
    {u"mfg", MatchExact, ActionFlag, OptionMfg, 0, u"set parameter |MFG|\r\n"},
    {u"n", MatchExact, ActionFlag, OptionN, 0, NULL},
    {u"nopause", MatchExact, ActionFlag, OptionNoPause, 0, NULL},
    {u"OemCus", MatchExact, ActionFlag, OptionOemCus, 0, NULL},
    {u"pbi:", MatchPrefix, ActionFlag, OptionPbi, 0, NULL},
    {u"pdr", MatchExact, ActionFlag, OptionPdr, 0, NULL},
    {u"pi", MatchExact, ActionFlag, OptionPi, 0, NULL},
    {u"pq", MatchExact, ActionFlag, OptionPq, 0, NULL},
    {u"pr", MatchExact, ActionFlag, OptionPr, 0, NULL},
    {u"ppriv", MatchExact, ActionFlag, OptionPriv, 0, u" Command -priv\r\n"},
    {u"priv", MatchExact, ActionFlag, OptionPriv, 0, NULL},
    {u"pw", MatchExact, ActionFlag, OptionPw, 0, NULL},
    {u"r", MatchExact, ActionFlag, OptionR, 0, NULL},
    {u"rt:", MatchPrefix, ActionRetry, OptionNone, 0, NULL},
    {u"s", MatchExact, ActionFlag, OptionS, 0, NULL},
    {u"skipsbp", MatchExact, ActionFlag, OptionSkipSbp, 0, NULL},
    {u"u", MatchExact, ActionFlag, OptionU, 0, NULL},
    {u"ufc", MatchExact, ActionFlag, OptionUfc, 0, u"Command -ufc\r\n"},
    {u"unvs", MatchExact, ActionFlag, OptionUnvs, 0, u"Command -unvs\r\n"},
    {u"vrt:", MatchPrefix, ActionVerifyRetry, OptionNone, 0, u""},
};

const OPTION_ENTRY* FindOption(const CHAR16* Command) {
  for (const OPTION_ENTRY& entry : kOptions) {
    UINTN count = entry.Match == MatchExact ? TEXT_WHOLE : StrLen(entry.Name);
    if (CompareText(TEXT_COMPARE_FOLD, Command, entry.Name, count)) {
      return &entry;
    }
  }
  return NULL;
}

BOOLEAN ApplyOption(const OPTION_ENTRY& Entry, CHAR16* Command) {
  const CHAR16* value = Command + StrLen(Entry.Name);
  switch (Entry.Action) {
    case ActionFlag:
      return TRUE;
    case ActionAcb:
      gOptions.Flags[OptionAc] = 0;
      gOptions.Flags[OptionAb] = 1;
      return TRUE;
    case ActionEcbp:
      gOptions.ForceTypeTable[FORCE_TYPE_ECBP] = 1;
      return TRUE;
    case ActionForceType:
      ForceType(Entry.Type);
      return TRUE;
    case ActionForceTypeValue:
      return ApplyForceTypeValue(value);
    case ActionFixedRange:
      return ApplyFixedRange(value);
    case ActionRetry:
      return ApplyRetry(value);
    case ActionVerifyRetry:
      return ApplyVerifyRetry(value);
    case ActionEdt:
      return ApplyEdt(Command);
  }
  return FALSE;
}
}  // namespace

BOOLEAN ProcessArgument(CHAR16* Token) {
  TraceEnter(u"ProcessArgument");
  if (Token == NULL) {
    TraceExit(u"ProcessArgument", u"Input buffer is NULL");
    return FALSE;
  }
  if (Token[0] != '-' && Token[0] != '/') {
    TraceExit(u"ProcessArgument", u"Not a valid command");
    return FALSE;
  }
  CHAR16* command = Token + 1;
  const OPTION_ENTRY* entry = FindOption(command);
  if (entry == NULL || !ApplyOption(*entry, command)) {
    TraceExit(u"ProcessArgument", u"No such command");
    return FALSE;
  }
  if (entry->Flag != OptionNone) {
    gOptions.Flags[entry->Flag] = 1;
  }
  if (entry->Line == NULL) {
    DebugMessage(4, u" Command -%s\r\n", entry->Name);
  } else if (entry->Line[0] != 0) {
    DebugMessage(4, entry->Line);
  }
  TraceExit(u"ProcessArgument", NULL);
  return TRUE;
}
