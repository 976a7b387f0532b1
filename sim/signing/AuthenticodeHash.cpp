/*
 * Works out which byte ranges of a signed PE image its signature hashes, then hashes them with an
 * OpenSSL digest. FindSignedImageLayout lists three header ranges that skip the CheckSum field and
 * the security directory entry. Then come each section's raw data in file order and any bytes up
 * to the certificate table. It refuses images whose sections leave gaps or overlap, whose table
 * starts inside section data, or with bytes after the table. HashImage feeds those ranges, in
 * order, to one digest.
 */
#include "sim/signing/AuthenticodeHash.h"

#include <algorithm>
#include <memory>

#include "tools/pe/PeFile.h"

namespace signing {
namespace {

// Offsets within the 32-bit optional header of the 4-byte CheckSum and the security data-directory
// entry, both left out of the hash.
constexpr size_t kCheckSumField = OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, CheckSum);
constexpr size_t kSecurityEntry =
    OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory) +
    EFI_IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(EFI_IMAGE_DATA_DIRECTORY);

using pe::Fail;
using pe::Hex;

}  // namespace

bool FindSignedImageLayout(const uint8_t* Data, size_t Size, SignedImageLayout* Out, std::string* Why) {
  *Out = SignedImageLayout{};
  pe::Image Image;
  // Also bounds the certificate table by the file.
  if (!pe::ParseImage(Data, Size, &Image, Why)) {
    return false;
  }
  const pe::DataDirectory Table = Image.Directory(EFI_IMAGE_DIRECTORY_ENTRY_SECURITY);
  if (Table.Size == 0) {
    return Fail(Why, "the image carries no certificate table: it is not signed");
  }
  Out->CertificateTableOffset = Table.VirtualAddress;
  Out->CertificateTableSize = Table.Size;

  const size_t CheckSum = Image.OptionalHeaderOffset + kCheckSumField;
  const size_t Entry = Image.OptionalHeaderOffset + kSecurityEntry;
  // The parser put the whole optional header, its directories included,
  // before the section table and so inside SizeOfHeaders.
  Out->Hashed.push_back({0, CheckSum});
  // Skips the 4-byte CheckSum: with the optional header at 0x98, CheckSum sits at 0xD8 and this
  // range starts at 0xDC.
  Out->Hashed.push_back({CheckSum + 4, Entry - CheckSum - 4});
  // Skips the 8-byte security entry and runs to the end of the headers.
  Out->Hashed.push_back({Entry + sizeof(EFI_IMAGE_DATA_DIRECTORY), Image.SizeOfHeaders - Entry - 8});

  std::vector<pe::Section> Sections;
  for (const pe::Section& S : Image.Sections) {
    // Sections with no raw data occupy no file bytes, so they add no range.
    if (S.SizeOfRawData != 0) {
      Sections.push_back(S);
    }
  }
  // Sorted by file offset so that contiguity can be checked in one pass.
  std::sort(Sections.begin(), Sections.end(),
            [](const pe::Section& A, const pe::Section& B) { return A.PointerToRawData < B.PointerToRawData; });
  size_t End = Image.SizeOfHeaders;
  for (const pe::Section& S : Sections) {
    // Bytes no region covers could change without the signature noticing.
    if (S.PointerToRawData != End) {
      return Fail(Why, "section '" + S.Name + "' data starts at " + Hex(S.PointerToRawData) + ", not at " +
                           Hex(End) + " where the data before it ends: the hash would " +
                           (S.PointerToRawData > End ? "skip a gap" : "cover bytes twice"));
    }
    Out->Hashed.push_back({S.PointerToRawData, S.SizeOfRawData});
    End = size_t(S.PointerToRawData) + S.SizeOfRawData;
  }
  // The security directory's address is a file offset, so it is compared with file positions.
  if (Out->CertificateTableOffset < End) {
    return Fail(Why, "the certificate table at " + Hex(Out->CertificateTableOffset) +
                         " starts inside the signed data, which ends at " + Hex(End));
  }
  if (Out->CertificateTableOffset > End) {
    // Bytes between the last section and the table are hashed too.
    Out->Hashed.push_back({End, Out->CertificateTableOffset - End});
  }
  const size_t TableEnd = Out->CertificateTableOffset + Out->CertificateTableSize;
  // The table must run to the end of the file.
  if (TableEnd != Size) {
    return Fail(Why, std::to_string(Size - TableEnd) + " bytes follow the certificate table (ends at " +
                         Hex(TableEnd) + "): no signature covers them");
  }
  return true;
}

bool HashImage(const uint8_t* Data, const SignedImageLayout& Layout, const EVP_MD* Digest,
               std::vector<uint8_t>* Out, std::string* Why) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> Context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool Ok = Context != nullptr && EVP_DigestInit_ex(Context.get(), Digest, nullptr) == 1;
  for (const FileRegion& Region : Layout.Hashed) {
    // Once a step fails, Ok stays false and the remaining updates are skipped.
    Ok = Ok && EVP_DigestUpdate(Context.get(), Data + Region.Offset, Region.Length) == 1;
  }
  // Sized for the largest digest, then cut to the length the digest reports.
  Out->assign(EVP_MAX_MD_SIZE, 0);
  unsigned Length = 0;
  Ok = Ok && EVP_DigestFinal_ex(Context.get(), Out->data(), &Length) == 1;
  if (!Ok) {
    Out->clear();
    return Fail(Why, "the image hash could not be computed");
  }
  Out->resize(Length);
  return true;
}

}  // namespace signing
