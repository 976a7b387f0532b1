// 1Bh and the registration of the flash sub-functions.
#include "sim/bios/handlers/FlashHandlers.h"

#include "sim/bios/handlers/Reply.h"

VOID SimBiosHandleSkipModelCheck(SIM_BIOS_CALL* Call) {
  SIM_BIOS_BUFFER data = {SIM_BIOS_STAGED_ESI, Call->In.Ecx, NULL};
  if (data.Length == 0 || !SimBiosMapBuffers(Call, &data, 1, SIM_BIOS_STATUS_CANNOT_SKIP_MODEL_CHECK)) {
    UINT8 fault = 0;
    SimBiosCheckFault(Call, &fault);
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_CANNOT_SKIP_MODEL_CHECK);
    return;
  }
  SimBiosLogBuffer(Call, &data, SIM_BIOS_STAGED_IN);
  // An injected answer comes after the chunk was seen, as the BIOS's
  // verdict on it.
  UINT8 fault = 0;
  SimBiosSetStatus(Call, SimBiosCheckFault(Call, &fault) ? fault : SIM_BIOS_STATUS_SUCCESS);
}

VOID SimBiosRegisterFlashHandlers(SIM_BIOS* Bios) {
  SimBiosRegisterHandler(Bios, 0x14, SimBiosHandleReadRom, NULL, SIM_BIOS_HANDLER_CHECKS_FAULTS);
  SimBiosRegisterHandler(Bios, 0x15, SimBiosHandleWriteRom, NULL,
                         SIM_BIOS_HANDLER_CHECKS_FAULTS | SIM_BIOS_HANDLER_WRITES_FLASH);
  SimBiosRegisterHandler(Bios, 0x1B, SimBiosHandleSkipModelCheck, NULL, SIM_BIOS_HANDLER_CHECKS_FAULTS);
}
