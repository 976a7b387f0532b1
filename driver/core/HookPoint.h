// AP hook points: the driver tells the BIOS that it has reached a given
// point (TELUX 1Fh). The dialog points frame every key wait.
#pragma once
#include "uefi/UefiBaseType.h"

#define AP_HOOK_BEFORE_DIALOG 5
#define AP_HOOK_AFTER_DIALOG 6

// Announcement call point for the key waits. It reaches the BIOS once the
// TELUX transport is connected here (SMI_ApHookPoint); until then the
// driver has no transport and announces nothing.
inline VOID AnnounceHookPoint(UINT32 /*Number*/) {}
