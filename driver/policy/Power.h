// Whether the machine may lose power half-way through an update: the AC
// adapter and, where asked for, a battery charged above a bound, judged
// from the power state of the 10h handshake. The platform maker picks the
// rule and the framed box the user sees when the update must not go on.
// Nothing is cached: every check reads the state as it stands.
#pragma once
#include "uefi/UefiBaseType.h"

enum POWER_CODE : UINT8 {
  POWER_OK,
  POWER_NO_AC,
  POWER_NO_BATTERY,
  POWER_BATTERY_LOW
};

// Where each byte of the power status lies (GetPowerStatus).
#define POWER_AC_PLUGGED 0
#define POWER_BATTERY_PRESENT 1
#define POWER_BIOS_BOUND 2
#define POWER_BATTERY_LIFE 3

// A bound of this value in [AC_Adapter] leaves the bound to the BIOS.
#define POWER_BOUND_FROM_BIOS 0xFF

#define AC_NOTICE_DEFAULT u"Please do not remove the AC power!"
// The notice's band ends above this row; later output starts here.
#define AC_NOTICE_NEXT_ROW 6
// How long a power box stays in the launcher flow, which awaits no key.
#define POWER_BOX_PAUSE_MS 5000

// TRUE: the update may go on. FALSE: a box has been shown and the caller
// stops.
BOOLEAN CheckPowerStatus();

// The red band at the top of a cleared screen with the [MessageStringTable]
// text that KeyName names, each line centred.
VOID ShowAcPowerNotice(const CHAR8* KeyName);

// The steps of the check.
BOOLEAN IsAcCheckRequired();
BOOLEAN IsDcCheckRequired();
UINT8 GetBatteryBound();
POWER_CODE EvaluatePowerStatus();
// Box is one of the POWER_BOX_* texts; WithBound passes GetBatteryBound to
// its placeholder.
VOID ShowPowerBox(const CHAR16* Box, BOOLEAN WithBound);
