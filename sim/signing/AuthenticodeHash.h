// Which bytes of a signed PE32 image its Authenticode hash covers, and the
// hash itself: the headers without the checksum and the certificate-table
// directory entry, then the sections' data in file order, then whatever
// lies between the last section and the certificate table.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace signing {

struct FileRegion {
  size_t Offset = 0;
  size_t Length = 0;
};

struct SignedImageLayout {
  std::vector<FileRegion> Hashed;  // in file order
  size_t CertificateTableOffset = 0;
  size_t CertificateTableSize = 0;
};

// Parses Data[0..Size) as an IA-32 PE32 image with a certificate table.
// Refuses, saying why, an image the hash would not cover completely: no
// certificate table, sections that overlap or leave a gap, a table that
// starts inside the hashed data or is followed by more bytes.
bool FindSignedImageLayout(const uint8_t* Data, size_t Size, SignedImageLayout* Out, std::string* Why);

// The Digest hash of Layout's regions of Data.
bool HashImage(const uint8_t* Data, const SignedImageLayout& Layout, const EVP_MD* Digest,
               std::vector<uint8_t>* Out, std::string* Why);

}  // namespace signing
