/*
 * Parses decimal and hexadecimal numbers; both hexadecimal forms share HexToValue, and the strict
 * forms first check that every character is a digit before reusing it.
 */
#include "driver/core/TextNumber.h"

#include "driver/core/TextBasics.h"
#include "driver/core/TextChars.h"

namespace {
constexpr UINT32 kMaxDecimal = 4294967295u;

template <typename CharT>
UINT32 HexToValue(const CharT* Text) {
  if (Text == NULL) {
    return 0;
  }
  while (*Text == ' ' || *Text == '\t') {
    Text++;
  }
  if (Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text += 2;
  }
  UINT32 value = 0;
  for (INTN digit; (digit = textchars::HexDigit(*Text)) >= 0; Text++) {
    // Nine digits "123456789" keep only the last eight: 0x23456789.
    value = value * 16 + (UINT32)digit;
  }
  return value;
}
}  // namespace

UINT32 AsciiToDecimal(const CHAR8* Text) {
  if (Text == NULL) {
    return 0;
  }
  while (*Text == ' ') {
    Text++;
  }
  UINT32 value = 0;
  for (; *Text >= '0' && *Text <= '9'; Text++) {
    UINT32 digit = (UINT32)(*Text - '0');
    // Stops before overflow: with value 429496729, digit 6 gives a bound of 429496728 and returns
    // the maximum, while digit 5 gives 429496729 and reaches 4294967295 exactly.
    if (value > (kMaxDecimal - digit) / 10) {
      return kMaxDecimal;
    }
    value = value * 10 + digit;
  }
  return value;
}

UINT32 TextToHex(const CHAR16* Text) { return HexToValue(Text); }

UINT32 AsciiToHex(const CHAR8* Text) { return HexToValue(Text); }

namespace {
template <typename CharT>
BOOLEAN StrictHexToValue(const CharT* Text, UINT32* Value) {
  if (Text == NULL || Value == NULL) {
    return FALSE;
  }
  // Because every character must be a digit, a "0x" prefix or a blank fails here, even though
  // HexToValue would accept it.
  for (const CharT* p = Text; *p != 0; p++) {
    if (textchars::HexDigit(*p) < 0) {
      return FALSE;
    }
  }
  *Value = HexToValue(Text);
  return TRUE;
}
}  // namespace

BOOLEAN HexTextToValue(CHAR16* Text, UINT32* Value) {
  if (Text == NULL || Value == NULL) {
    return FALSE;
  }
  LowerText(Text);
  return StrictHexToValue(Text, Value);
}

BOOLEAN AsciiHexTextToValue(const CHAR8* Text, UINT32* Value) { return StrictHexToValue(Text, Value); }
