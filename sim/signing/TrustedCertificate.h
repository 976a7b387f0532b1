// The one certificate a simulated secure platform trusts to sign capsules.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>

namespace signing {

struct TrustedCertificate {
  std::shared_ptr<X509> Certificate;  // empty until loaded
};

// Reads the first certificate of the PEM file at Path into *Out. On failure
// *Out is left empty and *Why names the file and what is wrong with it.
bool LoadTrustedCertificate(const std::string& Path, TrustedCertificate* Out, std::string* Why);

// libcrypto's oldest queued error as text ("no detail" when none), and the
// queue emptied.
std::string TakeOpenSslError();

}  // namespace signing
