// EndProgram, after either flow. The flows themselves are in
// EmbeddedFlow.cpp and ShellFlow.cpp.
#include "driver/flows/Flows.h"

#include "driver/flows/Completion.h"
#include "driver/smi/Transport.h"

// A refused hook point does not keep the completion request from the BIOS.
BOOLEAN EFIAPI EndProgram() {
  SMI_ApHookPoint(AP_HOOK_TERMINATE);
  return FlashSecureBIOSOverride();
}
