// The capsule handed to the BIOS, which verifies and applies it itself;
// the tool writes no flash block on this path.
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/flows/Completion.h"
#include "driver/secure/Capsule.h"
#include "driver/secure/CapsuleCalls.h"

BOOLEAN SMI_SecureCapsuleFlash(const UINT8* Capsule, UINT32 Length) {
  const CHAR16* name = u"SMI_SecureCapsuleFlash";
  TraceEnter(name);
  CAPSULE_48H_REQUEST request = {};
  request.Flags = gSecurePlatform.ViaEsp ? CAPSULE_FLAG_VIA_ESP : 0;
  // A BIOS that reads the capsule from the ESP needs no address.
  request.CapsuleAddress =
      gSecurePlatform.EspCapable && gSecurePlatform.ViaEsp ? 0 : (UINT32)(UINTN)Capsule;
  request.CapsuleSize = Length;
  UINT8 reply[CAPSULE_REPLY_SIZE] = {};
  if (!Telux_48h(&request, reply)) {
    return TraceReturn(name, u"TELUX 48h failed", FALSE);
  }
  if (reply[0] != 0) {
    return TraceReturn(name, u"BIOS return not success", FALSE);
  }
  gSecurePlatform.ReturnAction = reply[1];
  DebugMessage(4, u"BIOS return action (%d)\r\n", (UINT32)reply[1]);
  return TraceReturn(name, NULL, TRUE);
}

BOOLEAN FlashCapsule(const UINT8* Capsule, UINT32 Length) {
  if (gSecurePlatform.ViaEsp) {
    DebugMessage(4, u" Capsule update via ESP\r\n");
    if (!CopyCapsuleToEsp(Capsule, Length)) {
      return FALSE;
    }
  } else {
    DebugMessage(4, u" Capsule Update via 48h\r\n");
  }
  if (!SMI_SecureCapsuleFlash(Capsule, Length)) {
    Print(u"The BIOS image to be updated is invalid or\r\nonboard BIOS does not support Secure Flash.\r\n");
    return FALSE;
  }
  // From the ESP the BIOS applies it at a reboot of the configured kind;
  // by address it says which completion it wants.
  if (gSecurePlatform.ViaEsp) {
    SetStatus_16h(COMPLETION_UNCHANGED, COMPLETION_STATUS_TERMINATED);
  } else {
    SetStatus_16h(IndexToAction_16h(gSecurePlatform.ReturnAction), COMPLETION_STATUS_TERMINATED);
  }
  gCapsule.Flashed = TRUE;
  return TRUE;
}
