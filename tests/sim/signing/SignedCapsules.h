// The capsules the signature tests share, made once per test program:
// sbsign takes a while, and every test only reads them.
#pragma once
#include "sim/signing/TrustedCertificate.h"
#include "tools/fixture/Bytes.h"

namespace signingtest {

struct Capsules {
  fixture::Bytes Unsigned;        // updengine.efi carrying BIOS, INI, ME and EC containers
  fixture::Bytes SignedByTest;    // that signed by the trusted test key
  fixture::Bytes SignedByOther;   // that signed by the other key
  signing::TrustedCertificate Trusted;  // the test key's certificate
};

const Capsules& SharedCapsules();

}  // namespace signingtest
