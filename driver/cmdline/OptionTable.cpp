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

// An option that only sets its flag; Line as in OPTION_ENTRY.
constexpr OPTION_ENTRY FlagOption(const CHAR16* Name, OPTION Flag, const CHAR16* Line = NULL) {
  return OPTION_ENTRY{Name, MatchExact, ActionFlag, Flag, 0, Line};
}

// An option that marks one force type; ForceType writes the debug line.
constexpr OPTION_ENTRY TypeOption(const CHAR16* Name, UINT8 Type) {
  return OPTION_ENTRY{Name, MatchExact, ActionForceType, OptionNone, Type, u""};
}

constexpr OPTION_ENTRY ExactOption(const CHAR16* Name, OPTION_ACTION Action) {
  return OPTION_ENTRY{Name, MatchExact, Action, OptionNone, 0, NULL};
}

constexpr OPTION_ENTRY PrefixOption(const CHAR16* Name, OPTION_ACTION Action, const CHAR16* Line = NULL,
                                    OPTION Flag = OptionNone) {
  return OPTION_ENTRY{Name, MatchPrefix, Action, Flag, 0, Line};
}

constexpr OPTION_ENTRY kOptions[] = {
    FlagOption(u"h", OptionHelp),
    FlagOption(u"?", OptionHelp),
    FlagOption(u"ab", OptionAb),
    FlagOption(u"ac", OptionAc),
    ExactOption(u"acb", ActionAcb),
    FlagOption(u"all", OptionAll),
    FlagOption(u"alp", OptionAlp),
    TypeOption(u"b", 0x00),
    FlagOption(u"bios", OptionBios, u"Command -bios\r\n"),
    FlagOption(u"dc", OptionDc, u"Command -dc enable\r\n"),
    FlagOption(u"desc", OptionDesc),
    FlagOption(u"di", OptionDi),
    PrefixOption(u"dbg", ActionFlag, NULL, OptionDbg),
    PrefixOption(u"e:", ActionFixedRange),
    ExactOption(u"ecbp", ActionEcbp),
    FlagOption(u"ecp", OptionEcp),
    FlagOption(u"ecb", OptionEcb),
    FlagOption(u"ec", OptionEc),
    FlagOption(u"ec_crisis", OptionEcCrisis),
    PrefixOption(u"edt", ActionEdt),
    FlagOption(u"eob", OptionEob),
    // The pre-scan of CheckCommandLine has taken its directory; accepting
    // the option here lets the extraction run.
    FlagOption(u"extrFD", OptionExtractFd),
    TypeOption(u"fd", 0x03),
    TypeOption(u"fe", 0x04),
    TypeOption(u"fl", 0x05),
    TypeOption(u"fm", 0x01),
    TypeOption(u"fn", 0x10),
    TypeOption(u"fp", 0x0F),
    PrefixOption(u"ft:", ActionForceTypeValue, u""),
    TypeOption(u"fv", 0x02),
    FlagOption(u"forceit", OptionForceIt),
    FlagOption(u"g", OptionG),
    FlagOption(u"gbe", OptionGbe),
    FlagOption(u"mc", OptionMc),
    FlagOption(u"me", OptionMe),
    FlagOption(u"mfg", OptionMfg, u"set parameter |MFG|\r\n"),
    FlagOption(u"n", OptionN),
    FlagOption(u"nopause", OptionNoPause),
    FlagOption(u"OemCus", OptionOemCus),
    PrefixOption(u"pbi:", ActionFlag, NULL, OptionPbi),
    FlagOption(u"pdr", OptionPdr),
    FlagOption(u"pi", OptionPi),
    FlagOption(u"pq", OptionPq),
    FlagOption(u"pr", OptionPr),
    FlagOption(u"ppriv", OptionPriv, u" Command -priv\r\n"),
    FlagOption(u"priv", OptionPriv),
    FlagOption(u"pw", OptionPw),
    FlagOption(u"r", OptionR),
    PrefixOption(u"rt:", ActionRetry),
    FlagOption(u"s", OptionS),
    FlagOption(u"skipsbp", OptionSkipSbp),
    FlagOption(u"u", OptionU),
    FlagOption(u"ufc", OptionUfc, u"Command -ufc\r\n"),
    FlagOption(u"unvs", OptionUnvs, u"Command -unvs\r\n"),
    PrefixOption(u"vrt:", ActionVerifyRetry, u""),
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
