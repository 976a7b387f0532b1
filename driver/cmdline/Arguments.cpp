/*
 * Reads the host's argument vector with bounds checks, recognises options that begin with "-" or
 * "/", and prints the invalid-command error after the shell banner.
 */
#include "driver/cmdline/Arguments.h"

#include "driver/core/Banner.h"
#include "driver/core/Console.h"
#include "driver/core/HostValues.h"
#include "driver/core/TextCompare.h"

CHAR16* ArgumentAt(UINTN Index) {
  // A missing vector counts as empty, so a caller may index past the end without first checking
  // ArgumentCount.
  if (gHostValues.Argv == NULL || Index >= gHostValues.Argc) {
    return NULL;
  }
  return gHostValues.Argv[Index];
}

UINTN ArgumentCount() { return gHostValues.Argv == NULL ? 0 : gHostValues.Argc; }

BOOLEAN IsOptionText(const CHAR16* Text) { return Text != NULL && (Text[0] == '-' || Text[0] == '/'); }

BOOLEAN IsNamedOption(const CHAR16* Argument, const CHAR16* Name) {
  return IsOptionText(Argument) && CompareText(TEXT_COMPARE_FOLD, Argument + 1, Name, TEXT_WHOLE);
}

VOID ShowCommandError(const CHAR16* Text) {
  ShowShellBanner(FALSE);
  PrintLongText(u"Error command: %s (Invalid command)\r\n", Text);
}
