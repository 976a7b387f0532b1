#include "sim/bios/ProfileAnswers.h"
#include "sim/bios/SimBios.h"

// A legacy platform: both queries answer "not supported"; a secure one
// asks for a reboot after an accepted capsule (action index 1).
VOID SimBiosProfileSetSecureFlashDefaults(SIM_BIOS_SECURE_FLASH* SecureFlash) {
  SecureFlash->CapsuleQueryStatus = SIM_BIOS_STATUS_NOT_SUPPORTED;
  SecureFlash->CapsuleAction = 1;
  SecureFlash->CapsuleRefusedStatus = SIM_BIOS_STATUS_CAPSULE_REFUSED;
  SecureFlash->RbuQueryStatus = SIM_BIOS_STATUS_NOT_SUPPORTED;
  SecureFlash->RbuAction = 1;
}

const CHAR8* SimBiosProfileCheckSecureFlash(const SIM_BIOS_SECURE_FLASH* SecureFlash) {
  if (!SimBiosIsFlag(SecureFlash->EspCapable)) {
    return "secureFlash.espCapable: not 0 or 1";
  }
  if (!SimBiosIsFlag(SecureFlash->RbuLegacyWrite)) {
    return "secureFlash.rbuLegacyWrite: not 0 or 1";
  }
  // A refusal answered as success would read as an accepted capsule.
  if (SecureFlash->CapsuleRefusedStatus == SIM_BIOS_STATUS_SUCCESS) {
    return "secureFlash.capsuleRefusedStatus: 0 would read as accepted";
  }
  return NULL;
}
