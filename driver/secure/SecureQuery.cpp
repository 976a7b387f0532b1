// Whether the platform is secure: the 48h query, asked once per run.
#include "driver/core/Debug.h"
#include "driver/secure/Capsule.h"
#include "driver/secure/CapsuleCalls.h"

// Queried is set before the 48h call, so a query that fails is not asked again and Secure stays
// FALSE. EspCapable is set only from the flags byte that Telux_48h passes back.
BOOLEAN SMI_IsSecurePlatform() {
  const CHAR16* name = u"SMI_IsSecurePlatform";
  TraceEnter(name);
  gSecurePlatform.Queried = TRUE;
  CAPSULE_48H_REQUEST request = {0, (UINT8)(gSecurePlatform.ViaEsp ? CAPSULE_FLAG_VIA_ESP : 0), 0};
  UINT8 reply[CAPSULE_REPLY_SIZE] = {};
  if (!Telux_48h(&request, reply)) {
    TraceExit(name, u"TELUX 48h failed");
    return FALSE;
  }
  // reply[2] is nonzero only when the BIOS marked the record as its answer.
  if ((reply[2] & CAPSULE_CAPABLE_ESP) != 0) {
    gSecurePlatform.EspCapable = TRUE;
  }
  gSecurePlatform.Secure = TRUE;
  TraceExit(name, NULL);
  return TRUE;
}

// The query's return is ignored. Secure is read instead, and it stays FALSE after a failed query.
BOOLEAN IsSecurePlatform() {
  if (!gSecurePlatform.Queried) {
    SMI_IsSecurePlatform();
  }
  DebugMessage(0, gSecurePlatform.Secure ? u" Platform [Secure]\r\n" : u" Platform [Legacy]\r\n");
  return gSecurePlatform.Secure;
}
