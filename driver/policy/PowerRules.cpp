// Which tests the power check makes and what the power state says to them.
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/policy/CommonFlash.h"
#include "driver/policy/Power.h"
#include "driver/smi/Platform.h"

// Order of precedence: a 44h takeover, then -ac, then [AC_Adapter] Flag. Any Flag value other than
// 1 means no AC test.
BOOLEAN IsAcCheckRequired() {
  if (IsCommonFlashTakenOver()) {
    DebugMessage(4, u"Not check AC (take care by 44h)\r\n");
    return FALSE;
  }
  if (GetOption(OptionAc) != 0) {
    DebugMessage(4, u"Not Check AC (command)\r\n");
    return FALSE;
  }
  if (gSettings.AC_Adapter.Flag == 1) {
    DebugMessage(4, u"Check AC (ini)\r\n");
    return TRUE;
  }
  return FALSE;
}

BOOLEAN IsDcCheckRequired() {
  if (IsCommonFlashTakenOver()) {
    DebugMessage(4, u"Not check DC (take care by 44h)\r\n");
    return FALSE;
  }
  // Lenovo wants the battery tested whenever the adapter is.
  if (IsPlatformVendor(VENDOR_ID_LENOVO) && IsAcCheckRequired()) {
    DebugMessage(4, u"Check DC (Lenovo)\r\n");
    return TRUE;
  }
  // -acb sets the -ab flag as well.
  if (GetOption(OptionAb) != 0) {
    DebugMessage(4, u"Check DC (command)\r\n");
    return TRUE;
  }
  if (gSettings.AC_Adapter.BatteryCheck == 1) {
    DebugMessage(4, u"Check DC (ini)\r\n");
    return TRUE;
  }
  return FALSE;
}

UINT8 GetBatteryBound() {
  // The configured bound is cut to 8 bits; only 0xFF defers to the BIOS's bound byte.
  UINT8 bound = (UINT8)gSettings.AC_Adapter.BatteryBound;
  if (bound != POWER_BOUND_FROM_BIOS) {
    return bound;
  }
  UINT8 power[POWER_STATUS_SIZE] = {};
  GetPowerStatus(power);
  return power[POWER_BIOS_BOUND];
}

POWER_CODE EvaluatePowerStatus() {
  UINT8 power[POWER_STATUS_SIZE] = {};
  // The power status is read before the tests are chosen; GetBatteryBound may read it a second
  // time.
  GetPowerStatus(power);
  BOOLEAN acRequired = IsAcCheckRequired();
  BOOLEAN dcRequired = IsDcCheckRequired();
  UINT8 bound = GetBatteryBound();
  DebugMessage(4, u" Power Status\r\n -------------\r\n  Check AC  %d\r\n  Check DC  %d\r\n  DC Bound  %d\r\n",
               (UINT32)acRequired, (UINT32)dcRequired, (UINT32)bound);
  // A missing adapter is reported before anything about the battery.
  if (acRequired && power[POWER_AC_PLUGGED] == 0) {
    return POWER_NO_AC;
  }
  // Without the battery test, neither presence nor charge is looked at.
  if (!dcRequired) {
    return POWER_OK;
  }
  if (power[POWER_BATTERY_PRESENT] == 0) {
    return POWER_NO_BATTERY;
  }
  // With bound 30, a charge of 29 is too low and 30 passes.
  if (power[POWER_BATTERY_LIFE] < bound) {
    return POWER_BATTERY_LOW;
  }
  return POWER_OK;
}
