#include "driver/core/Resources.h"

#include "base/MemoryAllocation.h"
#include "driver/config/IniText.h"

WORK_BUFFERS gWorkBuffers;

VOID ResetResources() { gWorkBuffers = WORK_BUFFERS{}; }

VOID FreeResource() {
  if (gWorkBuffers.LargeWork != NULL) {
    FreePool(gWorkBuffers.LargeWork);
    gWorkBuffers.LargeWork = NULL;
  }
  if (gWorkBuffers.EcImage != NULL) {
    FreePool(gWorkBuffers.EcImage);
    gWorkBuffers.EcImage = NULL;
  }
  FreeIniText();
}
