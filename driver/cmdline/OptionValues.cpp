/*
 * Parses options that carry values and writes what it finds into gOptions. Each Apply function
 * gets the text after the option name, except ApplyEdt, which gets the whole command. Malformed
 * -e, -vrt and -rt values are still accepted. Only -edt refuses a bad type, a bad format, a tenth
 * command or an overlong command.
 */
#include "driver/cmdline/OptionValues.h"

#include "base/BaseString.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Debug.h"
#include "driver/core/TextChars.h"
#include "driver/core/TextCompare.h"
#include "driver/core/TextNumber.h"
#include "driver/rom/RegionNames.h"

namespace {
// "edt" and the type code are followed by the format at this position.
#define EDT_NAME_CHARS 6
// In "edt4f:x", index 3 is the type code '4' and index 4 begins the format "f:".
#define EDT_TYPE_INDEX 3
#define EDT_FORMAT_INDEX 4

const CHAR16* FindChar(const CHAR16* Text, CHAR16 Char) {
  for (; *Text != 0; Text++) {
    if (*Text == Char) {
      return Text;
    }
  }
  return NULL;
}

// Only lower-case letters are tested, because ApplyEdt folds the type code first.
BOOLEAN IsEdtType(CHAR16 Type) { return (Type >= '4' && Type <= '9') || (Type >= 'a' && Type <= 'c'); }

const CHAR16* const kEdtFormats[] = {u"f:", u"s:", u"w:", u"dw:"};

BOOLEAN IsEdtFormat(const CHAR16* Format) {
  for (const CHAR16* format : kEdtFormats) {
    // An exact prefix match: "dw:" needs its colon at index 6, the sixth character itself is
    // folded.
    if (CompareText(TEXT_COMPARE_EXACT, Format, format, StrLen(format))) {
      return TRUE;
    }
  }
  return FALSE;
}
}  // namespace

BOOLEAN ApplyFixedRange(const CHAR16* Value) {
  // A bare "-e:" is accepted with no effect.
  if (Value[0] == 0) {
    return TRUE;
  }
  const CHAR16* first = FindChar(Value, ',');
  const CHAR16* second = first != NULL ? FindChar(first + 1, ',') : NULL;
  if (second == NULL) {
    DebugMessage(4, u"Command -e invalid %s\r\n", Value);
    return TRUE;
  }
  // The number stops at the first comma, so "-e:100,2000,FFF00000" gives offset 0x100, size 0x2000
  // and address 0xFFF00000.
  gOptions.RangeOffset = TextToHex(Value);
  // An empty size ("100,,FF") or an empty address leaves the earlier value unchanged.
  if (second > first + 1) {
    gOptions.RangeSize = TextToHex(first + 1);
  }
  if (second[1] != 0) {
    gOptions.RangeAddress = TextToHex(second + 1);
  }
  gOptions.Flags[OptionFixedRange] = 1;
  DebugMessage(4, u" command -e\r\n--------+-----------\r\n Offset  %X\r\n   Size  %X\r\n   Addr  %X\r\n",
               gOptions.RangeOffset, gOptions.RangeSize, gOptions.RangeAddress);
  return TRUE;
}

BOOLEAN ApplyVerifyRetry(const CHAR16* Value) {
  if (Value[0] == 0) {
    return TRUE;
  }
  gOptions.VerifyRetryCount = TextToHex(Value);
  gOptions.Flags[OptionVerifyRetry] = 1;
  DebugMessage(4, u" Command -vrt count %2X\r\n", gOptions.VerifyRetryCount);
  return TRUE;
}

BOOLEAN ApplyRetry(const CHAR16* Value) {
  const CHAR16* comma = FindChar(Value, ',');
  // Without a comma, the delay keeps its earlier value.
  if (comma != NULL) {
    gOptions.RetryDelay = TextToHex(comma + 1);
  }
  // The number stops at the comma, so Times is the text before it.
  gOptions.RetryTimes = (UINT8)TextToHex(Value);
  if (gOptions.RetryTimes == 0) {
    // A count that reads as 0, such as "-rt:0,10", becomes 1.
    gOptions.RetryTimes = 1;
  }
  gOptions.Flags[OptionRetry] = 1;
  DebugMessage(4, u" Command -rt Count (%2X) Delay (%2X)\r\n", (UINT32)gOptions.RetryTimes, gOptions.RetryDelay);
  return TRUE;
}

BOOLEAN ApplyForceTypeValue(const CHAR16* Value) {
  ForceType((UINT8)TextToHex(Value));
  return TRUE;
}

VOID ForceType(UINT8 Type) {
  // Type is a UINT8, so it always indexes inside the 256-entry table; type 0xFF marks the same
  // entry as -ecbp.
  gOptions.ForceTypeTable[Type] = 1;
  DebugMessage(4, u"Command -ft %02x %s\r\n", (UINT32)Type, GetRegionTypeName(Type));
}

BOOLEAN ApplyEdt(CHAR16* Command) {
  UINTN length = StrLen(Command);
  // "edt" plus the type code and a two-character format need six characters; "edt4f" is refused
  // before any folding.
  if (length < EDT_NAME_CHARS) {
    return FALSE;
  }
  // Only the name, type code and format are folded; the value after them keeps its case.
  for (UINTN i = 0; i < EDT_NAME_CHARS; i++) {
    Command[i] = textchars::ToLower(Command[i]);
  }
  if (!IsEdtType(Command[EDT_TYPE_INDEX])) {
    Print(u"Warning - Type code error. (0x4-0xC)\r\n");
    return FALSE;
  }
  if (!IsEdtFormat(Command + EDT_FORMAT_INDEX)) {
    Print(u"Warning - Format code error.\r\n");
    return FALSE;
  }
  // The table's fixed entries: a tenth command, or one that would not fit
  // its entry, is refused rather than cut.
  if (gOptions.EdtCommandCount >= EDT_COMMAND_COUNT || length >= EDT_COMMAND_CHARS) {
    return FALSE;
  }
  StrCpyS(gOptions.EdtCommandTable[gOptions.EdtCommandCount], EDT_COMMAND_CHARS, Command);
  gOptions.EdtCommandCount++;
  gOptions.Flags[OptionEdt] = 1;
  DebugMessage(4, u"raw command (%s)\r\n", Command);
  return TRUE;
}
