/*
 * Holds the two work buffers and FreeResource, which frees each one that is set and clears its
 * pointer, then releases the INI text and the package.
 */
#include "driver/core/Resources.h"

#include "base/MemoryAllocation.h"
#include "driver/config/IniText.h"
#include "driver/core/Debug.h"
#include "driver/package/Package.h"

WORK_BUFFERS gWorkBuffers;

VOID ResetResources() { gWorkBuffers = WORK_BUFFERS{}; }

VOID FreeResource() {
  TraceEnter(u"FreeResource");
  // Cleared pointers make a repeated call skip these buffers.
  if (gWorkBuffers.LargeWork != NULL) {
    FreePool(gWorkBuffers.LargeWork);
    gWorkBuffers.LargeWork = NULL;
  }
  if (gWorkBuffers.EcImage != NULL) {
    FreePool(gWorkBuffers.EcImage);
    gWorkBuffers.EcImage = NULL;
  }
  FreeIniText();
  ReleasePackage();
  TraceExit(u"FreeResource", NULL);
}
