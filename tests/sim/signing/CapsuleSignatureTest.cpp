// The simulated BIOS's capsule signature check against capsules that Debian's
// sbsign signed with the build's test keys: what it accepts, every change it
// must notice, and malformed certificate tables, each checked on a buffer
// of exactly the file's size so that a read past the end is caught.
#include "sim/signing/CapsuleSignature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "keys/CapsuleTestKeys.h"
#include "sim/signing/AuthenticodeHash.h"
#include "tests/sim/signing/SignedCapsules.h"
#include "tests/support/HostFiles.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/Tags.h"
#include "tools/pe/PeFile.h"

namespace {

using fixture::Bytes;
using signingtest::SharedCapsules;

// Adding this to the optional header's file offset gives the file offset of the 8-byte certificate
// directory entry: table offset, then size.
constexpr size_t kSecurityEntry = OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                                  EFI_IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(EFI_IMAGE_DATA_DIRECTORY);

// Verifies a copy of File in a heap block of exactly its size.
bool Verify(const Bytes& File, std::string* Why) {
  std::unique_ptr<uint8_t[]> Exact(new uint8_t[File.size()]);
  std::memcpy(Exact.get(), File.data(), File.size());
  return signing::VerifyCapsuleSignature(SharedCapsules().Trusted, Exact.get(), File.size(), Why);
}

// A parse failure is recorded as a test failure, but the default-constructed image is still
// returned.
pe::Image Parse(const Bytes& File) {
  pe::Image Image;
  std::string Error;
  EXPECT_TRUE(pe::ParseImage(File.data(), File.size(), &Image, &Error)) << Error;
  return Image;
}

// Little-endian regardless of host order. Bytes 78 56 34 12 read back as 0x12345678.
void Put32(Bytes& File, size_t Offset, uint32_t Value) {
  for (int I = 0; I < 4; ++I) {
    File[Offset + I] = uint8_t(Value >> (8 * I));
  }
}

uint32_t Get32(const Bytes& File, size_t Offset) {
  uint32_t Value = 0;
  for (int I = 3; I >= 0; --I) {
    Value = Value << 8 | File[Offset + I];
  }
  return Value;
}

size_t SecurityEntryOffset(const Bytes& File) { return Parse(File).OptionalHeaderOffset + kSecurityEntry; }
// The directory entry's first field is the certificate table's file offset.
size_t TableOffset(const Bytes& File) { return Get32(File, SecurityEntryOffset(File)); }

// Returns the tagged container's data offset. A missing tag records a failure and returns 0.
size_t ContainerData(const Bytes& File, const std::string& Tag) {
  const parcelor::ContainerScan Scan = parcelor::ScanContainers(File.data(), File.size());
  const fixture::ContainerInfo* Found = parcelor::FindContainer(Scan, Tag);
  EXPECT_NE(Found, nullptr) << Tag;
  return Found == nullptr ? 0 : Found->DataOffset();
}

// The raw-data file offset of the named section plus Into.
size_t SectionData(const Bytes& File, const std::string& Name, size_t Into) {
  for (const pe::Section& S : Parse(File).Sections) {
    if (S.Name == Name) {
      return S.PointerToRawData + Into;
    }
  }
  ADD_FAILURE() << "no section " << Name;
  return 0;
}

TEST(CapsuleSignature, CapsuleSignedWithTheTrustedKeyVerifies) {
  std::string Why;
  EXPECT_TRUE(Verify(SharedCapsules().SignedByTest, &Why)) << Why;
}

// An outside checker must agree: exit 0 for the test-key capsule, 1 for the other key.
TEST(CapsuleSignature, SbverifyAgreesWithTheCheck) {
  const testsupport::TempDir Scratch;
  testsupport::WriteFile(Scratch.File("good.efi"), SharedCapsules().SignedByTest);
  testsupport::WriteFile(Scratch.File("other.efi"), SharedCapsules().SignedByOther);
  EXPECT_EQ(testsupport::RunProgram("sbverify", {"--cert", capsulekeys::kTestCertificate, Scratch.File("good.efi")}), 0);
  EXPECT_EQ(testsupport::RunProgram("sbverify", {"--cert", capsulekeys::kTestCertificate, Scratch.File("other.efi")}), 1);
}

TEST(CapsuleSignature, UnsignedCapsuleIsRefused) {
  std::string Why;
  EXPECT_FALSE(Verify(SharedCapsules().Unsigned, &Why));
  EXPECT_EQ(Why, "the image carries no certificate table: it is not signed");
}

TEST(CapsuleSignature, CapsuleSignedByAnotherKeyIsRefused) {
  std::string Why;
  EXPECT_FALSE(Verify(SharedCapsules().SignedByOther, &Why));
  EXPECT_NE(Why.find("does not verify against the trusted certificate"), std::string::npos) << Why;
}

TEST(CapsuleSignature, NoTrustedCertificateRefusesEverything) {
  std::string Why;
  const Bytes& File = SharedCapsules().SignedByTest;
  EXPECT_FALSE(signing::VerifyCapsuleSignature(signing::TrustedCertificate{}, File.data(), File.size(), &Why));
  EXPECT_EQ(Why, "no trusted certificate is loaded");
}

TEST(CapsuleSignature, ChecksumFieldIsOutsideTheHash) {
  // sbsign writes the checksum after hashing; a loader may rewrite it too.
  Bytes File = SharedCapsules().SignedByTest;
  const size_t CheckSum = Parse(File).OptionalHeaderOffset + OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, CheckSum);
  // XOR with 0x01010101 changes all four checksum bytes, yet the capsule must still verify.
  Put32(File, CheckSum, Get32(File, CheckSum) ^ 0x01010101);
  std::string Why;
  EXPECT_TRUE(Verify(File, &Why)) << Why;
}

struct ChangedByte {
  const char* Name;
  size_t (*Offset)(const Bytes& File);
};

// Each offset lands before the certificate table in bytes the hash covers. The BIOS-container
// cases reach 20 and 4 bytes before its data, in the header fields the names give.
const ChangedByte kChangedBytes[] = {
    {"DosHeader", [](const Bytes&) -> size_t { return 2; }},
    {"CoffTimeStamp", [](const Bytes& F) -> size_t { return Parse(F).PeHeaderOffset + 8; }},
    {"SizeOfImage", [](const Bytes& F) -> size_t { return Parse(F).OptionalHeaderOffset + 56; }},
    {"DirectoryAfterTheCertificateEntry", [](const Bytes& F) { return SecurityEntryOffset(F) + 8; }},
    {"SectionTable", [](const Bytes& F) -> size_t { return Parse(F).Sections[0].HeaderOffset + 1; }},
    {"Code", [](const Bytes& F) { return SectionData(F, ".text", 0x40); }},
    {"Data", [](const Bytes& F) { return SectionData(F, ".data", 0x10); }},
    {"BiosContainerTag", [](const Bytes& F) { return ContainerData(F, parcelor::kBiosImageTag) - 20; }},
    {"BiosContainerLength", [](const Bytes& F) { return ContainerData(F, parcelor::kBiosImageTag) - 4; }},
    {"BiosImage", [](const Bytes& F) { return ContainerData(F, parcelor::kBiosImageTag) + 0x8000; }},
    {"MeImage", [](const Bytes& F) { return ContainerData(F, parcelor::kMeImageTag) + 5; }},
    {"LastByteBeforeTheCertificateTable", [](const Bytes& F) { return TableOffset(F) - 1; }},
};

class ChangedCapsule : public testing::TestWithParam<ChangedByte> {};

TEST_P(ChangedCapsule, OneChangedByteIsRefused) {
  Bytes File = SharedCapsules().SignedByTest;
  const size_t At = GetParam().Offset(File);
  // Bytes inside the table are not hashed, so a change there would test nothing.
  ASSERT_LT(At, TableOffset(File));
  File[At] ^= 0x20;
  std::string Why;
  EXPECT_FALSE(Verify(File, &Why));
  EXPECT_NE(Why, "");
}

INSTANTIATE_TEST_SUITE_P(CapsuleSignature, ChangedCapsule, testing::ValuesIn(kChangedBytes),
                         [](const testing::TestParamInfo<ChangedByte>& Info) { return Info.param.Name; });

TEST(CapsuleSignature, ChangedImageIsRefusedForItsHash) {
  Bytes File = SharedCapsules().SignedByTest;
  File[ContainerData(File, parcelor::kEcImageTag)] ^= 1;
  std::string Why;
  EXPECT_FALSE(Verify(File, &Why));
  EXPECT_EQ(Why, "the image's SHA256 hash differs from the signed one: the file was changed after signing");
}

TEST(CapsuleSignature, ChangedSignatureValueIsRefused) {
  Bytes File = SharedCapsules().SignedByTest;
  const size_t Table = TableOffset(File);
  // The SignedData ends with the signer's RSA signature value.
  File[Table + Get32(File, Table) - 1] ^= 1;
  std::string Why;
  EXPECT_FALSE(Verify(File, &Why));
  EXPECT_NE(Why.find("does not verify against the trusted certificate"), std::string::npos) << Why;
}

struct BrokenTable {
  const char* Name;
  void (*Break)(Bytes& File);
  const char* Reason;  // a part of the refusal
};

// Each case corrupts one field of the directory entry or the WIN_CERTIFICATE header. For example,
// a size of 0xFFFFFFF8 overflows when added to the offset, offset 6 is the certificate type, and
// length 48 leaves 40 bytes of DER.
const BrokenTable kBrokenTables[] = {
    {"DirectorySizeRunsPastTheFile",
     [](Bytes& F) { Put32(F, SecurityEntryOffset(F) + 4, uint32_t(F.size() - TableOffset(F) + 1)); },
     "past the end of the file"},
    {"DirectorySizeWrapsAround", [](Bytes& F) { Put32(F, SecurityEntryOffset(F) + 4, 0xFFFFFFF8); },
     "past the end of the file"},
    {"DirectoryOffsetPastTheFile", [](Bytes& F) { Put32(F, SecurityEntryOffset(F), uint32_t(F.size())); },
     "past the end of the file"},
    {"EntryLengthRunsPastTheTable", [](Bytes& F) { Put32(F, TableOffset(F), uint32_t(F.size() - TableOffset(F) + 8)); },
     "the first WIN_CERTIFICATE claims"},
    {"EntryLengthZero", [](Bytes& F) { Put32(F, TableOffset(F), 0); }, "the first WIN_CERTIFICATE claims"},
    {"EntryNotPkcs7", [](Bytes& F) { F[TableOffset(F) + 6] = 1; }, "is not a PKCS#7 signature"},
    {"TruncatedPkcs7", [](Bytes& F) { Put32(F, TableOffset(F), 8 + 40); }, "is not DER PKCS#7"},
    {"TableTooShortForAHeader", [](Bytes& F) { Put32(F, SecurityEntryOffset(F) + 4, 4); F.resize(TableOffset(F) + 4); },
     "too short for a WIN_CERTIFICATE header"},
    {"TableStartsInsideTheSignedData",
     [](Bytes& F) {
       // Moving the start back 0x40 while growing the size by 0x40 keeps the table's end at the
       // file's end, but its start now falls in hashed bytes.
       const size_t Entry = SecurityEntryOffset(F);
       Put32(F, Entry, Get32(F, Entry) - 0x40);
       Put32(F, Entry + 4, Get32(F, Entry + 4) + 0x40);
     },
     "starts inside the signed data"},
    {"BytesAfterTheTable", [](Bytes& F) { F.insert(F.end(), 8, 0); }, "bytes follow the certificate table"},
};

class BrokenCertificateTable : public testing::TestWithParam<BrokenTable> {};

TEST_P(BrokenCertificateTable, IsRefusedWithoutReadingPastTheFile) {
  Bytes File = SharedCapsules().SignedByTest;
  GetParam().Break(File);
  std::string Why;
  EXPECT_FALSE(Verify(File, &Why));
  EXPECT_NE(Why.find(GetParam().Reason), std::string::npos) << Why;
}

INSTANTIATE_TEST_SUITE_P(CapsuleSignature, BrokenCertificateTable, testing::ValuesIn(kBrokenTables),
                         [](const testing::TestParamInfo<BrokenTable>& Info) { return Info.param.Name; });

// Shrinking the first section's raw size by 0x20 leaves 0x20 unhashed bytes before the second
// section's data, and the refusal names that second section.
TEST(CapsuleSignature, SectionsWithAGapAreRefused) {
  // Bytes between two sections would lie outside the hash.
  Bytes File = SharedCapsules().SignedByTest;
  const pe::Image Image = Parse(File);
  const pe::Section& Second = Image.Sections[1];
  const size_t SizeField = Image.Sections[0].HeaderOffset + OFFSET_OF(EFI_IMAGE_SECTION_HEADER, SizeOfRawData);
  Put32(File, SizeField, Get32(File, SizeField) - 0x20);
  std::string Why;
  EXPECT_FALSE(Verify(File, &Why));
  EXPECT_NE(Why.find("section '" + Second.Name + "' data starts at"), std::string::npos) << Why;
}

// The hashed regions must be in file order and must not overlap. Together they must cover every
// byte except the 4 checksum bytes, the 8-byte security entry, and everything from the table
// onward.
TEST(CapsuleSignature, HashedRegionsCoverEverythingButChecksumEntryAndTable) {
  const Bytes& File = SharedCapsules().SignedByTest;
  signing::SignedImageLayout Layout;
  std::string Why;
  ASSERT_TRUE(signing::FindSignedImageLayout(File.data(), File.size(), &Layout, &Why)) << Why;
  const size_t CheckSum = Parse(File).OptionalHeaderOffset + OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, CheckSum);
  std::vector<bool> Hashed(File.size(), false);
  size_t Previous = 0;
  for (const signing::FileRegion& Region : Layout.Hashed) {
    EXPECT_GE(Region.Offset, Previous) << "regions out of file order";
    Previous = Region.Offset + Region.Length;
    std::fill(Hashed.begin() + Region.Offset, Hashed.begin() + Region.Offset + Region.Length, true);
  }
  for (size_t I = 0; I < File.size(); ++I) {
    const bool Excluded = (I >= CheckSum && I < CheckSum + 4) ||
                          (I >= SecurityEntryOffset(File) && I < SecurityEntryOffset(File) + 8) ||
                          I >= Layout.CertificateTableOffset;
    ASSERT_EQ(Hashed[I], !Excluded) << "offset " << I;
  }
}

struct BadCertificateFile {
  const char* Name;
  std::string Path;
  const char* Reason;
};

// Each message must start with the path followed by the reason, which rfind at position 0 tests.
// The loaded certificate must stay empty.
TEST(TrustedCertificate, LoadingSaysWhatIsWrongWithTheFile) {
  const testsupport::TempDir Scratch;
  testsupport::WriteFile(Scratch.File("empty.crt"), {});
  const BadCertificateFile Cases[] = {
      {"missing", Scratch.File("missing.crt"), ": cannot open the trusted certificate"},
      {"empty", Scratch.File("empty.crt"), ": holds no PEM certificate ("},
      {"private key", capsulekeys::kTestKey, ": holds no PEM certificate ("},
  };
  for (const BadCertificateFile& Case : Cases) {
    signing::TrustedCertificate Loaded;
    std::string Why;
    EXPECT_FALSE(signing::LoadTrustedCertificate(Case.Path, &Loaded, &Why)) << Case.Name;
    EXPECT_EQ(Why.rfind(Case.Path + Case.Reason, 0), 0u) << Case.Name << ": " << Why;
    EXPECT_FALSE(Loaded.Certificate) << Case.Name;
  }
}

}  // namespace

namespace {

// Signing appends the table after the last container, yet the scan finds the same four containers,
// with unchanged tags, offsets and lengths, and no error.
TEST(SignedCapsuleContainers, ParcelorStillListsThemAfterSigning) {
  // The certificate table follows the last container; the scan steps over it.
  const Bytes& Unsigned = SharedCapsules().Unsigned;
  const Bytes& Signed = SharedCapsules().SignedByTest;
  const parcelor::ContainerScan Before = parcelor::ScanContainers(Unsigned.data(), Unsigned.size());
  const parcelor::ContainerScan After = parcelor::ScanContainers(Signed.data(), Signed.size());
  EXPECT_EQ(After.Error, "");
  ASSERT_EQ(After.Containers.size(), Before.Containers.size());
  ASSERT_EQ(After.Containers.size(), 4u);
  for (size_t I = 0; I < After.Containers.size(); ++I) {
    EXPECT_EQ(After.Containers[I].Tag, Before.Containers[I].Tag);
    EXPECT_EQ(After.Containers[I].Offset, Before.Containers[I].Offset);
    EXPECT_EQ(After.Containers[I].DataLength, Before.Containers[I].DataLength);
  }
}

}  // namespace
