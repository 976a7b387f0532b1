// Plugs the capsule signature check into a simulated BIOS: its environment's
// VerifyCapsule member, answered against one trusted certificate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/bios/Environment.h"
#include "sim/signing/TrustedCertificate.h"

namespace signing {

class CapsuleVerifier {
 public:
  explicit CapsuleVerifier(TrustedCertificate Trusted) : Trusted_(std::move(Trusted)) {}

  // Checks one capsule and remembers the outcome.
  bool Verify(const uint8_t* Capsule, size_t Length);

  unsigned Checked() const { return Checked_; }
  unsigned Accepted() const { return Accepted_; }
  // Why the last capsule was refused; empty after an accepted one.
  const std::string& LastRefusal() const { return LastRefusal_; }
  // The environment WithCapsuleVerifier wrapped.
  const SIM_BIOS_ENVIRONMENT& Inner() const { return Inner_; }

 private:
  friend SIM_BIOS_ENVIRONMENT WithCapsuleVerifier(const SIM_BIOS_ENVIRONMENT& Inner, CapsuleVerifier* Verifier);

  TrustedCertificate Trusted_;
  unsigned Checked_ = 0;
  unsigned Accepted_ = 0;
  std::string LastRefusal_;
  SIM_BIOS_ENVIRONMENT Inner_ = {};
};

// Inner with VerifyCapsule answered by *Verifier. The environment has one
// Context for all its members, so the result's Context is Verifier, which
// keeps a copy of Inner and passes the other members through to it with
// Inner's Context. Verifier must outlive every BIOS given the result and
// serves one environment at a time. A member Inner lacks stays NULL, so
// that SimBiosInit still refuses an incomplete environment.
SIM_BIOS_ENVIRONMENT WithCapsuleVerifier(const SIM_BIOS_ENVIRONMENT& Inner, CapsuleVerifier* Verifier);

}  // namespace signing
