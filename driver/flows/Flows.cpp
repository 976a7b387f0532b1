// The shell flow is not built yet: until then it reports that it did
// nothing, so a host never takes an update for done. The embedded flow is
// in EmbeddedFlow.cpp.
#include "driver/flows/Flows.h"

#include "driver/flows/Completion.h"
#include "driver/smi/Transport.h"

BOOLEAN EFIAPI ShellFlashMain() { return FALSE; }

// A refused hook point does not keep the completion request from the BIOS.
BOOLEAN EFIAPI EndProgram() {
  SMI_ApHookPoint(AP_HOOK_TERMINATE);
  return FlashSecureBIOSOverride();
}
