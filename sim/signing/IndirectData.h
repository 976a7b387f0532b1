// What an Authenticode signature signs: the SpcIndirectDataContent, whose
// DigestInfo names the hash algorithm and holds the image hash.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace signing {

// OID of SpcIndirectDataContent, the content type of an Authenticode
// SignedData.
constexpr const char kSpcIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";

struct IndirectData {
  const EVP_MD* Digest = nullptr;  // the algorithm DigestInfo names
  std::vector<uint8_t> ImageDigest;
};

// Content is the SpcIndirectDataContent without its outer SEQUENCE tag and
// length (the bytes the signature's message digest covers): the
// SpcAttributeTypeAndOptionalValue, then the DigestInfo. Every length is
// bounded by Length.
bool ParseIndirectData(const uint8_t* Content, size_t Length, IndirectData* Out, std::string* Why);

// The bytes inside the DER element at Der (its value without tag and
// length) when it is a definite-length constructed SEQUENCE wholly inside
// Length bytes, as *Value / *ValueLength; *Next is where the element ends.
bool SequenceValue(const uint8_t* Der, size_t Length, const uint8_t** Value, size_t* ValueLength,
                   const uint8_t** Next);

}  // namespace signing
