// The power check by platform maker, and the boxes it shows.
#include "driver/cmdline/Options.h"
#include "driver/core/Banner.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"
#include "driver/core/Timer.h"
#include "driver/flows/FlowKind.h"
#include "driver/policy/Power.h"
#include "driver/policy/PowerBoxes.h"
#include "driver/smi/Platform.h"

namespace {
const CHAR16 kName[] = u"CheckPowerStatus";

// The first failing state picks one of three boxes.
BOOLEAN DellRule() {
  if (GetOption(OptionForceIt) != 0) {
    DebugMessage(4, u" -forceit used, skip AC/DC check\r\n");
    return TRUE;
  }
  // AC is tested before the battery, so a machine with neither sees the adapter box E2.
  switch (EvaluatePowerStatus()) {
    case POWER_NO_AC:
      ShowPowerBox(POWER_BOX_E2, FALSE);
      return FALSE;
    case POWER_NO_BATTERY:
      ShowPowerBox(POWER_BOX_E3, FALSE);
      return FALSE;
    case POWER_BATTERY_LOW:
      ShowPowerBox(POWER_BOX_E1, FALSE);
      return FALSE;
    default:
      return TRUE;
  }
}

// Every failure gets the same E4 box, which prints the bound.
BOOLEAN ToshibaRule() {
  if (EvaluatePowerStatus() != POWER_OK) {
    ShowPowerBox(POWER_BOX_E4, TRUE);
    return FALSE;
  }
  return TRUE;
}

// This rule reads the power status itself and does not use EvaluatePowerStatus. With both tests
// required, the order is AC, then battery present, then charge. Otherwise the AC test comes first,
// then the battery tests. A charge below the bound with AC plugged and only AC required passes.
BOOLEAN FormalRule() {
  BOOLEAN acRequired = IsAcCheckRequired();
  BOOLEAN dcRequired = IsDcCheckRequired();
  UINT8 bound = GetBatteryBound();
  UINT8 power[POWER_STATUS_SIZE] = {};
  GetPowerStatus(power);
  DebugMessage(4, u"Power Status (10h)\r\n");
  DebugMessage(4, u" AC = %d\r\n", (UINT32)power[POWER_AC_PLUGGED]);
  DebugMessage(4, u" DC = %d\r\n", (UINT32)power[POWER_BATTERY_LIFE]);
  DebugMessage(4, u"Power Check Setting\r\n");
  DebugMessage(4, u"    AC = %d\r\n", (UINT32)acRequired);
  DebugMessage(4, u"    DC = %d\r\n", (UINT32)dcRequired);
  DebugMessage(4, u" Bound = %d\r\n", (UINT32)bound);
  BOOLEAN noAc = power[POWER_AC_PLUGGED] == 0;
  BOOLEAN noBattery = power[POWER_BATTERY_PRESENT] == 0;
  // A bound of 0 never counts as low; with bound 30, a charge of 29 is low and 30 is not.
  BOOLEAN low = power[POWER_BATTERY_LIFE] < bound;
  const CHAR16* box = NULL;
  BOOLEAN withBound = FALSE;
  if (acRequired && dcRequired && noAc) {
    box = POWER_BOX_W1;
  } else if (acRequired && dcRequired && noBattery) {
    box = POWER_BOX_W2;
  } else if (acRequired && dcRequired && low) {
    box = POWER_BOX_W3;
    withBound = TRUE;
  } else if (acRequired && noAc) {
    box = POWER_BOX_W4;
  } else if (dcRequired && noBattery) {
    box = POWER_BOX_W5;
  } else if (dcRequired && low) {
    box = POWER_BOX_W6;
    withBound = TRUE;
  } else {
    return TRUE;
  }
  ShowPowerBox(box, withBound);
  return FALSE;
}
}  // namespace

BOOLEAN CheckPowerStatus() {
  TraceEnter(kName);
  BOOLEAN result = FALSE;
  // The platform vendor picks the rule, and the trace exit records which rule ran.
  if (IsPlatformVendor(VENDOR_ID_DELL)) {
    result = DellRule();
    TraceExit(kName, u"Dell");
  } else if (IsPlatformVendor(VENDOR_ID_TOSHIBA)) {
    result = ToshibaRule();
    TraceExit(kName, u"Toshiba");
  } else {
    result = FormalRule();
    TraceExit(kName, u"formal");
  }
  return result;
}

VOID ShowPowerBox(const CHAR16* Box, BOOLEAN WithBound) {
  // The shell flow draws its banner before the box. The launcher flow awaits no key, so the box
  // stays on screen for five seconds instead.
  BOOLEAN launcher = IsLauncherFlow();
  if (!launcher) {
    ShowShellBanner(FALSE);
  }
  if (WithBound) {
    // The bound is fetched again here; when it comes from the BIOS, this re-reads the power
    // status.
    PrintFramedBox(CONSOLE_ALERT_ATTRIBUTE, Box, (UINT32)GetBatteryBound());
  } else {
    PrintFramedBox(CONSOLE_ALERT_ATTRIBUTE, Box);
  }
  if (launcher) {
    DelayMs(POWER_BOX_PAUSE_MS);
  }
}
