// The one formatter behind every entry point of Print.h. Private to base/.
#pragma once
#include "base/Print.h"

// Output and format are CHAR16 when the matching Wide flag is set, ASCII
// otherwise. Rules as in Print.h.
UINTN BaseVSPrint(VOID* Buffer, UINTN BufferSize, BOOLEAN WideOutput, const VOID* Format, BOOLEAN WideFormat,
                  VA_LIST Marker);
