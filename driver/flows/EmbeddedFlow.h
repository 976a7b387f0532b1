// Pieces of the embedded-image flow (UefvEdizaMain, Flows.h).
#pragma once
#include "uefi/UefiBaseType.h"

// The wait after a factory-copy restore the BIOS accepted.
#define FACTORY_COPY_SETTLE_MS 100

// The running BIOS's model name and version (11h) beside the new image's
// (BVDT), always shown; [Platform_Check] Flag 2 shows the running model
// name as the new one too.
VOID ShowEmbeddedModelAndVersion();
