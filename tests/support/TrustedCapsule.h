// A stand-in for the platform's signature check in tests: the simulated
// BIOS accepts exactly the capsule bytes a test trusts and refuses every
// other capsule.
#pragma once
#include <vector>

#include "sim/bios/handlers/SecureCapsule.h"

namespace testsupport {

inline std::vector<UINT8>& TrustedCapsuleBytes() {
  static std::vector<UINT8> bytes;
  return bytes;
}

inline void TrustCapsule(const std::vector<UINT8>& Bytes) { TrustedCapsuleBytes() = Bytes; }
inline void TrustNoCapsule() { TrustedCapsuleBytes().clear(); }

// For SIM_BIOS_ENVIRONMENT.VerifyCapsule.
inline BOOLEAN VerifyTrustedCapsule(VOID*, const UINT8* Capsule, UINT32 Length) {
  const std::vector<UINT8>& trusted = TrustedCapsuleBytes();
  return !trusted.empty() && Length == trusted.size() && std::vector<UINT8>(Capsule, Capsule + Length) == trusted
             ? TRUE
             : FALSE;
}

// The capsule the BIOS accepted by address and keeps; empty when none.
inline std::vector<UINT8> AcceptedCapsule(const SIM_BIOS* Bios) {
  const UINT8* data = nullptr;
  UINT32 length = 0;
  if (!SimBiosAcceptedCapsule(Bios, &data, &length)) {
    return {};
  }
  return {data, data + length};
}

}  // namespace testsupport
