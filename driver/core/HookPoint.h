// AP hook points: the driver tells the BIOS that it has reached a given
// point (TELUX 1Fh). The dialog points frame every key wait.
#pragma once
#include "driver/smi/Transport.h"
#include "uefi/UefiBaseType.h"

#define AP_HOOK_BEFORE_DIALOG 5
#define AP_HOOK_AFTER_DIALOG 6

// Announcement call point for the key waits. Before InitialSmi the driver
// has no command port to reach the BIOS through and announces nothing.
inline VOID AnnounceHookPoint(UINT32 Number) {
  if (gTelux.Initialised) {
    SMI_ApHookPoint(Number);
  }
}
