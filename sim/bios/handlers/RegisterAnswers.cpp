// Sub-functions answered in registers alone. 1Ch gives the anti-theft
// state bits in CL. 1Fh takes the number of the hook point the tool has
// reached in ECX; the call log keeps the order (SimBiosHookPoints).
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/handlers/Reply.h"

VOID SimBiosHandleAntiTheft(SIM_BIOS_CALL* Call) {
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
  SimBiosAnswerCl(Call, Call->Bios->Profile.Platform.AntiTheft);
}

VOID SimBiosHandleHookPoint(SIM_BIOS_CALL* Call) { SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS); }
