// The BIOS's permission checks, answered from the profile's permissions:
// 19h OEM/ODM customisation 1 (CL = 1, EDI: 256-byte string block), 1Ah
// OEM/ODM customisation 2 (CL action, CH status; nothing else), 44h
// CommonFlash (ESI: 1024-byte tagged request, EDI: the switch list, over
// whose start the 6-byte answer is written) and 45h conditional data
// (ECX: 65536-byte "$CHKCNDI" block, answered in place). A sub-function
// the profile lacks, or a request it cannot read, is answered EFh.
#pragma once
#include "sim/bios/SimBios.h"

#define SIM_BIOS_COMMON_FLASH_REQUEST_SIZE 1024
#define SIM_BIOS_COMMON_FLASH_ANSWER_SIZE 6
// The longest switch list: a 1023-character text, a NUL and the list end.
#define SIM_BIOS_COMMON_FLASH_LIST_WINDOW 1025
#define SIM_BIOS_COMMON_FLASH_LAST_TAG 0x07
#define SIM_BIOS_CONDITIONAL_BLOCK_SIZE 65536
#define SIM_BIOS_CONDITIONAL_HEADER_SIZE 16

VOID SimBiosHandleCustomization1(SIM_BIOS_CALL* Call);  // 19h
VOID SimBiosHandleCustomization2(SIM_BIOS_CALL* Call);  // 1Ah
VOID SimBiosHandleCommonFlash(SIM_BIOS_CALL* Call);     // 44h
VOID SimBiosHandleConditionalData(SIM_BIOS_CALL* Call);  // 45h

VOID SimBiosRegisterPermissionHandlers(SIM_BIOS* Bios);

// One accepted 1Ah request.
struct SIM_BIOS_CUSTOMIZATION_2 {
  UINT8 Action;
  UINT8 Status;
};

// The 1Ah requests the BIOS accepted, in the order they came, read from
// the call log. Stores the first Capacity of them and returns how many
// there are.
UINT32 SimBiosCustomization2Requests(const SIM_BIOS* Bios, SIM_BIOS_CUSTOMIZATION_2* Requests, UINT32 Capacity);

// The value of the first item with Tag in a 44h request of Length bytes.
// FALSE when the request holds no such item or is not a list of tagged
// items (a tag of 01h-07h, its value, 0xFF; zeros after the last item).
BOOLEAN SimBiosCommonFlashItem(const UINT8* Request, UINT32 Length, UINT8 Tag, const UINT8** Value,
                               UINT32* ValueLength);
