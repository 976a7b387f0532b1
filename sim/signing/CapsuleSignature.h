// The simulated BIOS's check of a capsule's signature: an IA-32 PE32 image
// signed with Authenticode (as sbsign writes it) by the trusted
// certificate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/signing/TrustedCertificate.h"

namespace signing {

// WIN_CERTIFICATE values of an Authenticode signature.
constexpr uint16_t kWinCertRevision = 0x0200;
constexpr uint16_t kWinCertTypePkcsSignedData = 0x0002;

// True when Bytes[0..Length) carries, as the first entry of its certificate
// table, a PKCS#7 SignedData over an SpcIndirectDataContent whose image
// digest matches the file and whose signer chains to Trusted. Otherwise
// false, and *Why says what failed.
bool VerifyCapsuleSignature(const TrustedCertificate& Trusted, const uint8_t* Bytes, size_t Length,
                            std::string* Why);

}  // namespace signing
