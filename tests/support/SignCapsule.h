// Capsules signed the way a platform vendor signs them: Debian's sbsign
// with the build's test keys (keys/CapsuleTestKeys.h).
#pragma once
#include <string>

#include "tools/fixture/Bytes.h"

namespace testsupport {

enum class CapsuleSigner {
  Test,   // the signer a simulated secure platform trusts
  Other,  // an unrelated signer
};

// Unsigned (an IA-32 PE32 image) signed by sbsign with Signer's key and
// certificate. Fails the test, and returns no bytes, when sbsign is missing
// or refuses.
fixture::Bytes SignCapsule(const fixture::Bytes& Unsigned, CapsuleSigner Signer = CapsuleSigner::Test);

// The certificate file of Signer.
std::string CapsuleCertificatePath(CapsuleSigner Signer);

}  // namespace testsupport
