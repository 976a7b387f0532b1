// The driver's work memory: allocated by initialisation, released by
// FreeResource (also from the unload function).
#pragma once
#include "uefi/UefiBaseType.h"

#define LARGE_WORK_BUFFER_SIZE 0x1000000
#define EC_IMAGE_BUFFER_SIZE 0x200000

struct WORK_BUFFERS {
  UINT8* LargeWork = nullptr;
  UINT8* EcImage = nullptr;
};

extern WORK_BUFFERS gWorkBuffers;

VOID ResetResources();
VOID FreeResource();
