/*
 * Turns the argument vector into recorded options and a joined option text. CheckCommandLine
 * either hands the whole vector to the package's filter (package mode) or takes argument 1 as the
 * image file name when it is not option text. It then runs the two pre-scans, which blank the
 * values they take. JoinArguments joins the remaining non-blank arguments with single spaces,
 * adding the package option text in package mode, into the caller's buffer. ProcessPieces splits
 * that text again and hands each piece to ProcessArgument. The first error stops the whole check.
 */
#include "driver/cmdline/CommandLine.h"

#include "base/BaseString.h"
#include "driver/cmdline/Arguments.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Banner.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"

namespace {
// Appends " " and the text (CHAR16 or ASCII, whichever is given) when the
// whole fits the joined text's buffer.
BOOLEAN AppendJoined(CHAR16* Joined, const CHAR16* Text, const CHAR8* AsciiText) {
  UINTN used = StrLen(Joined);
  UINTN length = Text != NULL ? StrLen(Text) : AsciiStrLen(AsciiText);
  // The terminator needs the last slot: with 505 characters used, a 6-character text makes 512 and
  // is refused, while a 5-character one ends at index 511.
  if (used + 1 + length >= JOINED_OPTION_TEXT_CHARS) {
    return FALSE;
  }
  Joined[used] = ' ';
  for (UINTN i = 0; i < length; i++) {
    // ASCII bytes go through UINT8 so a byte of 0x80 or more widens to 0x0080–0x00FF rather than
    // sign-extending.
    Joined[used + 1 + i] = Text != NULL ? Text[i] : (CHAR16)(UINT8)AsciiText[i];
  }
  Joined[used + 1 + length] = 0;
  return TRUE;
}

// The joined text always begins with a space, since each piece is appended after one.
BOOLEAN JoinArguments(UINTN First, CHAR16* Joined) {
  Joined[0] = 0;
  for (UINTN i = First; i < ArgumentCount(); i++) {
    const CHAR16* argument = ArgumentAt(i);
    // Arguments blanked by the pre-scans are skipped here, so their values never become pieces.
    if (argument == NULL || argument[0] == 0) {
      continue;
    }
    if (!AppendJoined(Joined, argument, NULL)) {
      ShowCommandError(argument);
      return FALSE;
    }
  }
  if (!gOptions.PackageMode) {
    return TRUE;
  }
  // A NULL package text appends only a separating space, which ProcessPieces skips.
  const CHAR8* packageText = gOptions.PackageOptionText != NULL ? gOptions.PackageOptionText : "";
  if (!AppendJoined(Joined, NULL, packageText)) {
    ShowShellBanner(FALSE);
    PrintLongText(u"Error command: %a (Invalid command)\r\n", packageText);
    return FALSE;
  }
  return TRUE;
}

// Every piece between single spaces is one option; a piece too long for
// an option is refused like an unknown one.
BOOLEAN ProcessPieces(const CHAR16* Joined) {
  UINTN i = 0;
  while (Joined[i] != 0) {
    if (Joined[i] == ' ') {
      i++;
      continue;
    }
    // A piece is a substring of the joined text, so this buffer cannot overflow; only the length
    // check decides whether it fits an option.
    CHAR16 piece[JOINED_OPTION_TEXT_CHARS];
    UINTN length = 0;
    for (; Joined[i] != 0 && Joined[i] != ' '; i++) {
      piece[length++] = Joined[i];
    }
    piece[length] = 0;
    // Checked before the copy, so the copy into the 32-character token below always fits.
    if (length > OPTION_PIECE_MAX_CHARS) {
      ShowCommandError(piece);
      return FALSE;
    }
    // ProcessArgument may fold an -edt piece; the error names it as given.
    CHAR16 token[OPTION_PIECE_MAX_CHARS + 1];
    StrCpyS(token, OPTION_PIECE_MAX_CHARS + 1, piece);
    if (!ProcessArgument(token)) {
      ShowCommandError(piece);
      return FALSE;
    }
  }
  return TRUE;
}
}  // namespace

VOID ScanDebugOption() {
  for (UINTN i = 1; i < ArgumentCount(); i++) {
    // Only sets the debug switch; the argument itself is still processed later through the option
    // table.
    if (IsNamedOption(ArgumentAt(i), u"dbg")) {
      SetDebugSwitch(TRUE);
    }
  }
}

BOOLEAN CheckCommandLine(CHAR16* FileName, CHAR16* JoinedText) {
  if (FileName == NULL || JoinedText == NULL) {
    return FALSE;
  }
  // Both outputs are cleared first, so a failure leaves them empty.
  FileName[0] = 0;
  JoinedText[0] = 0;
  UINTN first = 1;
  if (gOptions.PackageMode) {
    if (gOptions.PackageArgumentFilter == NULL || !gOptions.PackageArgumentFilter()) {
      return FALSE;
    }
  } else if (ArgumentCount() >= 2 && !IsOptionText(ArgumentAt(1))) {
    const CHAR16* name = ArgumentAt(1) != NULL ? ArgumentAt(1) : u"";
    // StrCpyS fails when the name does not fit IMAGE_FILE_NAME_CHARS with its terminator.
    if (StrCpyS(FileName, IMAGE_FILE_NAME_CHARS, name) != EFI_SUCCESS) {
      FileName[0] = 0;
      ShowCommandError(name);
      return FALSE;
    }
    first = 2;
  }
  // The pre-scans must come before JoinArguments, because the values they consume are blanked only
  // by them.
  if (!ScanOemCusOption() || !ScanExtractOption() || !JoinArguments(first, JoinedText)) {
    return FALSE;
  }
  return ProcessPieces(JoinedText);
}
