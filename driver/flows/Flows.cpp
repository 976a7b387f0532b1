// The update flows are not built yet: until then each reports that it did
// nothing, so a host never takes an update for done. EndProgram is whole.
#include "driver/flows/Flows.h"

#include "driver/flows/Completion.h"
#include "driver/smi/Transport.h"

BOOLEAN EFIAPI UefvEdizaMain() { return FALSE; }

BOOLEAN EFIAPI ShellFlashMain() { return FALSE; }

// A refused hook point does not keep the completion request from the BIOS.
BOOLEAN EFIAPI EndProgram() {
  SMI_ApHookPoint(AP_HOOK_TERMINATE);
  return FlashSecureBIOSOverride();
}
