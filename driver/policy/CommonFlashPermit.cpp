// What the rest of the driver makes of a CommonFlash answer that was taken
// over: the shell flow's permission, the power policy and the completion
// action.
#include "base/UefiLib.h"
#include "driver/config/Settings.h"
#include "driver/core/Banner.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"
#include "driver/flows/Completion.h"
#include "driver/policy/CommonFlash.h"

BOOLEAN IsCommonFlashTakenOver() { return gCommonFlash.TakenOver; }

BOOLEAN CommonFlashPermits() {
  if (!gCommonFlash.TakenOver || gCommonFlash.Permit) {
    return TRUE;
  }
  ShowShellBanner(FALSE);
  UINT16 number = gCommonFlash.MessageNumber;
  if (number < COMMON_FLASH_ERROR_MESSAGES && gSettings.CommonFlash.ErrorMsg[number][0] != 0) {
    PrintLongText(u"Warning!\r\n%a\r\n", gSettings.CommonFlash.ErrorMsg[number]);
  } else {
    Print(u"Not allow flash.\r\nMessage Number: 0x%02X", (UINT32)number);
  }
  return FALSE;
}

UINT8 ApplyCommonFlashAction(UINT8 Action) {
  if (!gCommonFlash.TakenOver || !gCommonFlash.Permit) {
    return Action;
  }
  switch (gCommonFlash.Action) {
    case COMMON_FLASH_ACTION_NOTHING:
      Action = COMPLETION_ACTION_NOTHING;
      break;
    case COMMON_FLASH_ACTION_SHUTDOWN:
    case COMMON_FLASH_ACTION_SHUTDOWN_TOO:
      Action = COMPLETION_ACTION_SHUTDOWN;
      break;
  }
  DebugMessage(4, u"Common Flash |%d|\r\n", (UINT32)Action);
  return Action;
}
