// The console: what the user must see, always written. Print (base/UefiLib.h)
// shows at most 320 characters a call and cuts the rest; longer texts, such
// as framed boxes and the usage text, go through PrintLongText.
#pragma once
#include "base/Print.h"
#include "base/UefiLib.h"
#include "uefi/Protocol/SimpleTextOut.h"

#define LONG_TEXT_BUFFER_SIZE 4096
#define LONG_TEXT_PIECE_CHARS 300
#define LONG_TEXT_PIECE_BUFFER_SIZE 800

// A framed box is one string of rows of exactly 80 printed columns with no
// line breaks: the 80-column console wraps after each row. Every row starts
// and ends with "#"; the top and bottom rows are "=" between them (a top
// row may carry a title such as " ERROR " among the "="), the inner rows
// text padded with spaces. A placeholder counts with its printed width.
#define FRAME_COLUMNS 80
#define FRAME_EDGE_ROW u"#==============================================================================#"
#define FRAME_BLANK_ROW u"#                                                                              #"

#define CONSOLE_NORMAL_ATTRIBUTE (EFI_WHITE | EFI_BACKGROUND_BLACK)
#define CONSOLE_ALERT_ATTRIBUTE (EFI_WHITE | EFI_BACKGROUND_RED)

// Formats (at most 2047 characters) and prints in pieces of 300. In the
// format every CR that precedes an LF is dropped first.
VOID PrintLongText(const CHAR16* Format, ...);
VOID PrintLongTextV(const CHAR16* Format, VA_LIST Marker);

// Prints a box in Attribute, returns to white on black and ends the line.
VOID PrintFramedBox(UINTN Attribute, const CHAR16* Box, ...);

VOID SetConsoleAttribute(UINTN Attribute);
VOID SetConsoleCursor(UINTN Column, UINTN Row);
VOID ShowConsoleCursor(BOOLEAN Visible);
