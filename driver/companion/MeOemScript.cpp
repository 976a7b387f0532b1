// What of [UpdateOEMME] may reach the shell, and the script line.
#include "base/BaseString.h"
#include "base/Print.h"
#include "driver/companion/MeOem.h"
#include "driver/core/TextChars.h"

namespace {

BOOLEAN IsLetterOrDigit(CHAR8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The text's length when it ends inside its field, else Size.
UINTN FieldLength(const CHAR8* Text, UINTN Size) { return Text == NULL ? Size : AsciiStrnLenS(Text, Size); }

}  // namespace

BOOLEAN IsPlainMeFileName(const CHAR8* Name, UINTN Size) {
  UINTN length = FieldLength(Name, Size);
  // FieldLength gives Size both for NULL and for text without a terminator inside the field, so
  // both fail here, as does an empty name.
  if (length == 0 || length >= Size || Name[0] == '-') {
    return FALSE;
  }
  for (UINTN i = 0; i < length; i++) {
    if (!IsLetterOrDigit(Name[i]) && !textchars::Contains("._-\\:", Name[i])) {
      return FALSE;
    }
    // Only a dot directly followed by another dot fails: "me.v1.bin" passes, while "a..b" is
    // refused at its first dot.
    if (Name[i] == '.' && i + 1 < length && Name[i + 1] == '.') {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN IsPlainMeCommand(const CHAR8* Command, UINTN Size) {
  UINTN length = FieldLength(Command, Size);
  // An empty Command passes, since the loop never runs.
  if (length >= Size) {
    return FALSE;
  }
  for (UINTN i = 0; i < length; i++) {
    if (Command[i] == ' ') {
      // A blank only between two words.
      if (i == 0 || i + 1 == length || Command[i + 1] == ' ') {
        return FALSE;
      }
    } else if (!IsLetterOrDigit(Command[i]) && !textchars::Contains("-_./:=\\", Command[i])) {
      return FALSE;
    }
  }
  return TRUE;
}

UINTN BuildOemMeScriptLine(const CHAR8* MeFileName, const CHAR8* Command, CHAR8* Line, UINTN LineSize) {
  const CHAR16* tool = OEM_ME_TOOL_NAME;
  // The 6 covers " -f " (4), the blank between the two values (1) and the terminator (1). With an
  // empty Command the line still ends in that blank.
  UINTN needed = StrLen(tool) + AsciiStrLen(MeFileName) + AsciiStrLen(Command) + 6;
  if (needed > LineSize) {
    return 0;
  }
  return AsciiSPrintUnicodeFormat(Line, LineSize, u"%s -f %a %a", tool, MeFileName, Command);
}
