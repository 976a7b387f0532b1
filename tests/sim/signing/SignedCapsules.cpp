/*
 * Builds the capsules the signature tests share. Three patterned payloads are packed into one
 * unsigned engine image, that image is signed once by each signer, and the trusted certificate is
 * loaded. A failed load is reported as a test failure with its reason.
 */
#include "tests/sim/signing/SignedCapsules.h"

#include <gtest/gtest.h>

#include "keys/CapsuleTestKeys.h"
#include "tests/support/ProductImages.h"
#include "tests/support/SignCapsule.h"

namespace signingtest {

namespace {
fixture::Bytes Pattern(size_t Size, uint8_t Seed) {
  fixture::Bytes Out(Size);
  for (size_t I = 0; I < Size; ++I) {
    Out[I] = uint8_t(Seed + I * 7 + (I >> 9));
  }
  return Out;
}

Capsules Make() {
  Capsules Out;
  testsupport::EnginePayloadSet Payloads;
  Payloads.Bios = Pattern(64 * 1024, 1);
  Payloads.Me = Pattern(8 * 1024, 2);
  Payloads.Ec = Pattern(4 * 1024, 3);
  Out.Unsigned = testsupport::PackEngine(Payloads);
  Out.SignedByTest = testsupport::SignCapsule(Out.Unsigned, testsupport::CapsuleSigner::Test);
  Out.SignedByOther = testsupport::SignCapsule(Out.Unsigned, testsupport::CapsuleSigner::Other);
  std::string Why;
  EXPECT_TRUE(signing::LoadTrustedCertificate(capsulekeys::kTestCertificate, &Out.Trusted, &Why)) << Why;
  return Out;
}
}  // namespace

const Capsules& SharedCapsules() {
  // A function-local static runs Make only on first call, so the signing cost is paid once per
  // test program.
  static const Capsules Shared = Make();
  return Shared;
}

}  // namespace signingtest
