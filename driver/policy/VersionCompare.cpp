// The two comparison engines of the version check. Both work on copies:
// the callers' texts are not changed.
#include "base/BaseString.h"
#include "base/Print.h"
#include "driver/core/TextBasics.h"
#include "driver/core/TextChars.h"
#include "driver/core/TextNumber.h"
#include "driver/core/TextToken.h"
#include "driver/policy/Version.h"

namespace {
// Every field of a 255-character version adds at most five key characters
// per two text characters, so a key never reaches this size.
const UINTN kKeySize = 1024;

struct VERSION_COPY {
  CHAR8 Text[VERSION_TEXT_SIZE];
  UINTN Length;
};

VOID CopyVersion(const CHAR8* Source, VERSION_COPY* Copy) {
  Copy->Length = AsciiStrnLenS(Source, VERSION_TEXT_MAX);
  for (UINTN i = 0; i < Copy->Length; i++) {
    Copy->Text[i] = Source[i];
  }
  Copy->Text[Copy->Length] = 0;
}

BOOLEAN IsAsciiLetter(CHAR8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ".0001.0005" for "1.05"; a field beyond 32 bits prints as the signed -1.
VOID VersionKey(const CHAR8* Version, CHAR8* Key) {
  VERSION_COPY copy;
  CopyVersion(Version, &copy);
  for (UINTN i = 0; i < copy.Length; i++) {
    if (IsAsciiLetter(copy.Text[i])) {
      copy.Text[i] = ' ';
    }
  }
  Key[0] = 0;
  UINTN used = 0;
  CHAR8* cursor = NULL;
  for (CHAR8* field = SplitAscii(copy.Text, ".", &cursor); field != NULL; field = SplitAscii(NULL, ".", &cursor)) {
    TrimAsciiChar(field, ' ');
    if (field[0] == 0) {
      continue;
    }
    used += AsciiSPrint(Key + used, kKeySize - used, ".%04d", (INT32)AsciiToDecimal(field));
  }
}

INT32 OlderOrValue(INTN Compared) { return Compared < 0 ? VERSION_OLDER : (INT32)Compared; }

// Length rule and rotation for one version; FALSE when its length does not
// fit the format.
BOOLEAN ShapeVersion(const CHAR8* Version, UINTN FormatLength, UINTN Compared, UINTN LeadingDontCare,
                     VERSION_COPY* Shaped) {
  CopyVersion(Version, Shaped);
  if (Shaped->Length < Compared || Shaped->Length > FormatLength) {
    return FALSE;
  }
  if (LeadingDontCare != 0) {
    // The compared part is the version's end: it moves to the front, the
    // characters behind it stay where they were.
    VERSION_COPY original = *Shaped;
    for (UINTN i = 0; i < Compared; i++) {
      Shaped->Text[i] = original.Text[original.Length - Compared + i];
    }
  }
  return TRUE;
}
}  // namespace

INT32 BiosVerCmp(const CHAR8* New, const CHAR8* Current) {
  CHAR8 newKey[kKeySize];
  CHAR8 currentKey[kKeySize];
  VersionKey(New, newKey);
  VersionKey(Current, currentKey);
  return OlderOrValue(AsciiStrCmp(newKey, currentKey));
}

INT32 BiosVerFmtCmp(const CHAR8* Format, const CHAR8* New, const CHAR8* Current) {
  VERSION_COPY format;
  CopyVersion(Format, &format);
  UINTN leading = 0;
  while (leading < format.Length && format.Text[leading] == 'D') {
    leading++;
  }
  UINTN compared = format.Length - leading;
  if (leading == 0) {
    for (UINTN i = 0; i < format.Length; i++) {
      if (format.Text[i] == 'D') {
        compared--;
      }
    }
  }
  VERSION_COPY newShaped;
  VERSION_COPY currentShaped;
  if (!ShapeVersion(New, format.Length, compared, leading, &newShaped) ||
      !ShapeVersion(Current, format.Length, compared, leading, &currentShaped)) {
    return VERSION_FORMAT_INVALID;
  }
  const CHAR8* letters = format.Text + leading;
  for (UINTN i = 0; i < compared; i++) {
    switch (letters[i]) {
      case 'X':
      case '.':
        newShaped.Text[i] = '.';
        currentShaped.Text[i] = '.';
        break;
      case 'N':
        break;
      case 'T':
        newShaped.Text[i] = textchars::ToLower(newShaped.Text[i]);
        currentShaped.Text[i] = textchars::ToLower(currentShaped.Text[i]);
        break;
      default:
        return VERSION_FORMAT_INVALID;
    }
  }
  return OlderOrValue(AsciiStrCmp(newShaped.Text, currentShaped.Text));
}
