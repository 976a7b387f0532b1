// The byte-pattern search behind every signature search of the driver
// (payload tags, package and filter signatures, version-table markers).
#pragma once
#include "uefi/UefiBaseType.h"

#define BYTE_PATTERN_NOT_FOUND ((UINTN)-1)

// Finds the first Pattern (PatternLength bytes) within Buffer (Length bytes).
// TRUE with its offset; FALSE with BYTE_PATTERN_NOT_FOUND when there is none
// or the buffer is shorter than the pattern. FoundLength, when given,
// receives PatternLength on success.
BOOLEAN FindBytePattern(const UINT8* Buffer, UINTN Length, const UINT8* Pattern, UINTN PatternLength, UINTN* Offset,
                        UINTN* FoundLength);
