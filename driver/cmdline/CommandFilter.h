// The restrictions on what a run may do: the BIOS's command filter applied
// to the command line and to the INI settings, and a package's list of
// permitted options applied to the argument vector.
#pragma once
#include "uefi/UefiBaseType.h"

// Joined: the options joined by spaces (CheckCommandLine). TRUE without a
// filter in force; otherwise FALSE, after the error naming it, at the
// first option the filter does not permit.
BOOLEAN CheckCommandFilter(const CHAR16* Joined);

// Every setting the BIOS's filter does not permit back at its default, and
// without the "-ft:" bit the force types that only Type# keys set cleared.
// Runs at the end of every LoadOption; never fails.
BOOLEAN ChkFilterTblIni();

// Package mode: every argument after the program path must be listed in
// the package's permitted options ("/" and "-" forms alike, ASCII case
// ignored); an empty list permits no argument at all. FALSE after the
// error naming the first argument that is not listed.
BOOLEAN ChkFilterArg_pkg();
