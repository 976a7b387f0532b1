// EFI_STATUS names as the formatter's %r prints them. Private to base/.
#pragma once
#include "uefi/UefiBaseType.h"

// The name of Status, or NULL for a code without one.
const CHAR8* BaseStatusText(EFI_STATUS Status);
