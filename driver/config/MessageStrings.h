// User texts that a platform.ini may replace: entries of the
// [MessageStringTable] section named by key-name settings.
#pragma once
#include "uefi/UefiBaseType.h"

// The text of KeyName (any case) in [MessageStringTable]: the two-character
// sequences \r and \n become CR and LF, double quotes at both ends go, and
// CR LF is appended. Returns a new pool text that the caller owns, or
// Default itself when the key is missing or empty (or the new text cannot
// be allocated); ReleaseMessageString tells the two apart.
const CHAR16* LookupMessageString(const CHAR8* KeyName, const CHAR16* Default);

// Releases Text when it is not Default.
VOID ReleaseMessageString(const CHAR16* Text, const CHAR16* Default);
