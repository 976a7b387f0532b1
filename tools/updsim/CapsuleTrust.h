// The certificate the simulated BIOS trusts for capsules (--capsule-cert):
// a capsule is accepted only when its Authenticode signature verifies
// against it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "uefi/UefiBaseType.h"

namespace updsim {

class CapsuleTrust {
 public:
  // Loads a PEM certificate; NULL with *Error (naming the file) on failure.
  static std::shared_ptr<const CapsuleTrust> Load(const std::string& Path, std::string* Error);
  ~CapsuleTrust();

  bool Verify(const std::vector<UINT8>& Capsule, std::string* Why) const;
  // For the simulated BIOS's environment; Context is the trust.
  static BOOLEAN VerifyCallback(VOID* Context, const UINT8* Capsule, UINT32 Length);

 private:
  struct Certificate;
  explicit CapsuleTrust(std::unique_ptr<Certificate> Trusted);
  std::unique_ptr<Certificate> Trusted_;
};

}  // namespace updsim
