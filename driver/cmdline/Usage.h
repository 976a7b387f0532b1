// The option summary of the shell flow, paged for an 80x25 console. While
// the BIOS restricts the command line only the permitted options are
// listed.
#pragma once
#include "uefi/UefiBaseType.h"

// Lines taken above the list when it starts.
#define USAGE_FIRST_LINE 4
// A page ends before an entry that would reach this line.
#define USAGE_PAGE_LINES 24

VOID DisplayUsage();
