// The command line of ShellFlashMain: checked once, each option turned into
// the recorded state of driver/cmdline/Options.h.
#pragma once
#include "uefi/UefiBaseType.h"

// Sizes of the caller's buffers, in characters with the terminator.
#define IMAGE_FILE_NAME_CHARS 128
#define JOINED_OPTION_TEXT_CHARS 512
// Longest option piece after the joined text is split at spaces.
#define OPTION_PIECE_MAX_CHARS 31

// Before anything else: a whole argument "-dbg" or "/dbg" turns debug
// output on.
VOID ScanDebugOption();

// Fills FileName (IMAGE_FILE_NAME_CHARS) with the image file named by
// argument 1, and JoinedText (JOINED_OPTION_TEXT_CHARS) with the options
// joined by spaces for the BIOS command filter; records every option. A
// failure has shown its error on the console.
BOOLEAN CheckCommandLine(CHAR16* FileName, CHAR16* JoinedText);

// One option with its leading "-" or "/". The text of an -edt option is
// changed in place (its name folded to lower case).
BOOLEAN ProcessArgument(CHAR16* Token);
