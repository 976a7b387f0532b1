// Multi-image selection: the [MULTI_FD] entries whose hardware condition
// holds name the image to flash.
#pragma once
#include "uefi/UefiBaseType.h"

// Tries FD#01 to FD#99 in order; TRUE when one matched, its file names
// then being the result.
BOOLEAN IsCondi_match();
// The matched entry's file name; empty when no selection ran or none
// matched.
const CHAR16* GetMultiFdFileName();
