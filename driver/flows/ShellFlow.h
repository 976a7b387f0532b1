// The pieces of the command-line flow: the query commands that answer and
// end the run, and the update from an image file with the separate EC
// update after it.
#pragma once
#include "uefi/UefiBaseType.h"

// Runs the first query command the command line holds, after the banner.
// FALSE when the command line holds none; TRUE when one ran, whatever its
// own outcome.
BOOLEAN RunQueryCommand(const CHAR16* FileName);

// -g: the current ROM, read block by block, written to FileName. Prints
// its own errors; TRUE when the file holds the ROM.
BOOLEAN SaveCurrentRom(const CHAR16* FileName);

// The update from FileName, engine chosen by platform and image kind.
BOOLEAN ShellUpdate(const CHAR16* FileName);

// After a successful update that was not a capsule hand-over: the EC image
// the options or the capsule asked for.
VOID ShellUpdateEc();
