/*
 * Signs a capsule by writing it into a temporary directory, running sbsign with the chosen
 * signer's key and certificate, and reading back the signed file. The directory and both files are
 * removed when the function returns.
 */
#include "tests/support/SignCapsule.h"

#include <gtest/gtest.h>

#include "keys/CapsuleTestKeys.h"
#include "tests/support/HostFiles.h"

namespace testsupport {

std::string CapsuleCertificatePath(CapsuleSigner Signer) {
  return Signer == CapsuleSigner::Test ? capsulekeys::kTestCertificate : capsulekeys::kOtherCertificate;
}

fixture::Bytes SignCapsule(const fixture::Bytes& Unsigned, CapsuleSigner Signer) {
  const TempDir Scratch;
  const std::string In = Scratch.File("capsule.efi");
  const std::string Out = Scratch.File("capsule-signed.efi");
  WriteFile(In, Unsigned);
  const std::string Key = Signer == CapsuleSigner::Test ? capsulekeys::kTestKey : capsulekeys::kOtherKey;
  // RunProgram returns -1 when sbsign could not start and a positive status when it refused the
  // capsule. Either case fails the test and returns no bytes.
  const int Status = RunProgram("sbsign", {"--key", Key, "--cert", CapsuleCertificatePath(Signer), "--output", Out, In});
  if (Status != 0) {
    ADD_FAILURE() << (Status < 0 ? "sbsign could not be run (install sbsigntool: scripts/install-deps.sh)"
                                 : "sbsign refused the capsule, exit status " + std::to_string(Status));
    return {};
  }
  return ReadFile(Out);
}

}  // namespace testsupport
