// The argument vector as the command-line check reads it, and the pre-scans
// that take an option's value from the argument after it.
#pragma once
#include "uefi/UefiBaseType.h"

// Argument Index of the vector stored by SetCommandLineArgument; NULL past
// its end or where the host gave none.
CHAR16* ArgumentAt(UINTN Index);
UINTN ArgumentCount();
// The text begins with "-" or "/".
BOOLEAN IsOptionText(const CHAR16* Text);
// The whole argument is "-Name" or "/Name", ASCII case ignored.
BOOLEAN IsNamedOption(const CHAR16* Argument, const CHAR16* Name);
// The shell banner and the invalid-command error naming Text.
VOID ShowCommandError(const CHAR16* Text);

// -OemCus CUS...: appends the value to the OEM parameter list and blanks
// it. A missing value, or one without the "CUS" prefix, shows its error.
BOOLEAN ScanOemCusOption();
// -extrFD [directory]: records where the package's images go and blanks
// the directory argument.
BOOLEAN ScanExtractOption();
