// The BIOS's command filter applied to the command line: every option must
// be one the filter permits.
#pragma once
#include "uefi/UefiBaseType.h"

// Joined: the options joined by spaces (CheckCommandLine). TRUE without a
// filter in force; otherwise FALSE, after the error naming it, at the
// first option the filter does not permit.
BOOLEAN CheckCommandFilter(const CHAR16* Joined);

// Package mode: every argument must be one of the package's permitted
// options. FALSE, after the error naming it, at the first that is not.
BOOLEAN ChkFilterArg_pkg();
