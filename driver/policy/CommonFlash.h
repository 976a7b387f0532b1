// CommonFlash (44h): with a [CommonFlash] section the BIOS is told the
// power state, the identities of the running BIOS and of the new image and
// the configured switch words, and answers permit or deny, a message
// number and a completion action. Once that answer is taken over the BIOS
// owns the power policy, the completion action and the EC action byte.
#pragma once
#include "uefi/UefiBaseType.h"

#define COMMON_FLASH_REQUEST_SIZE 1024
#define COMMON_FLASH_ANSWER_SIZE 6
#define COMMON_FLASH_ITEM_END 0xFF
#define COMMON_FLASH_SWITCH_LIST_END 0xFF

// Tags of the request's items.
#define COMMON_FLASH_TAG_AC 0x01
#define COMMON_FLASH_TAG_BATTERY_PRESENT 0x02
#define COMMON_FLASH_TAG_BATTERY_LIFE 0x03
#define COMMON_FLASH_TAG_CURRENT_VERSION 0x04
#define COMMON_FLASH_TAG_NEW_MODEL_NAME 0x05
#define COMMON_FLASH_TAG_CURRENT_MODEL_NAME 0x06
#define COMMON_FLASH_TAG_NEW_VERSION 0x07

// Longest text of each identity item.
#define COMMON_FLASH_CURRENT_VERSION_MAX 100
#define COMMON_FLASH_NEW_MODEL_NAME_MAX 100
#define COMMON_FLASH_CURRENT_MODEL_NAME_MAX 300
#define COMMON_FLASH_NEW_VERSION_MAX 300

// Answer actions and what they make of the completion action.
#define COMMON_FLASH_ACTION_NOTHING 1
#define COMMON_FLASH_ACTION_SHUTDOWN 2
#define COMMON_FLASH_ACTION_SHUTDOWN_TOO 3

#pragma pack(push, 1)
struct COMMON_FLASH_ANSWER {
  UINT16 Permit;  // 1 = allowed
  UINT16 MessageNumber;
  UINT16 Action;
};
#pragma pack(pop)
static_assert(sizeof(COMMON_FLASH_ANSWER) == COMMON_FLASH_ANSWER_SIZE, "44h answer layout");

// Written once, when an answer is taken over.
struct COMMON_FLASH_STATE {
  BOOLEAN TakenOver = FALSE;
  BOOLEAN Permit = FALSE;
  UINT16 MessageNumber = 0;
  UINT16 Action = 0;
};

extern COMMON_FLASH_STATE gCommonFlash;

VOID ResetCommonFlash();

// Fills Request (COMMON_FLASH_REQUEST_SIZE bytes, zeroed first) with the
// tagged items. FALSE without a request buffer.
BOOLEAN BuildCommonFlashRequest(UINT8* Request);
// The words of SwitchString (split at blanks and tabs, runs of them giving
// no empty word), each followed by a NUL, then 0xFF. List holds Capacity
// bytes; the length written goes to Length. FALSE when the list does not
// fit (at most the text length + 2 bytes are needed).
BOOLEAN BuildCommonFlashSwitchList(const CHAR8* SwitchString, UINT8* List, UINT32 Capacity, UINT32* Length);

// Builds the request and the switch list, asks the BIOS and takes its
// answer over. The flows call it only when [CommonFlash] is present. TRUE also when the BIOS refused the exchange (nothing is
// taken over then); FALSE only when memory is short.
BOOLEAN CommonFlashCheck();
BOOLEAN Telux_44h(const UINT8* Request, const UINT8* SwitchList, UINT32 ListLength, COMMON_FLASH_ANSWER* Answer);

// The BIOS's answer is in force: it owns the power policy, the completion
// action and the EC action byte.
BOOLEAN IsCommonFlashTakenOver();
// The shell flow's test: TRUE when nothing was taken over or the BIOS
// permits; otherwise the warning with the configured ErrorMsg text (or the
// message number) is shown and FALSE returned.
BOOLEAN CommonFlashPermits();
// The completion action once the BIOS's action has replaced the
// configured Action (only when taken over and permitted).
UINT8 ApplyCommonFlashAction(UINT8 Action);
