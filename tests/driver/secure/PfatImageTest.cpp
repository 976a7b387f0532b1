// A PFAT image file as the shell flow checks it: the two sections found,
// the checksum summed and compared, every size read inside the file.
#include <gtest/gtest.h>

#include <cstdio>

#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"
#include "tests/driver/smi/TeluxHarness.h"
#include "tools/fixture/Pfat.h"

namespace pfattest {
namespace {

// The data area is kBlocks blocks of kBlock bytes, 4 × 0x100 = 0x400 bytes. Every PFAT case
// expects GetPfatHeaderOffset to equal exactly this length, because the fixture appends the PFAT
// sections directly after the data.
constexpr UINT32 kBlock = 0x100;
constexpr UINT32 kBlocks = 4;
// The one layout passed to every image the fixture builds here; its block size matches kBlock.
const fixture::PfatLayout kLayout = {kBlock, 0xFFFF0000u};

// Byte i holds the low byte of i*7+3, so each position has a known value that varies, and the
// checksum cannot come out the same for a shifted or truncated file by accident.
fixture::Bytes Data() {
  fixture::Bytes data(kBlock * kBlocks);
  for (size_t i = 0; i < data.size(); i++) {
    data[i] = UINT8(i * 7 + 3);
  }
  return data;
}

fixture::Bytes Signed() { return fixture::PfatImageFile(Data(), kLayout); }
// The stored value is the right sum plus one, as TheChecksumLineShowsBothSums checks. The data and
// the sections are otherwise identical to Signed.
fixture::Bytes WrongChecksum() { return fixture::PfatImageFile(Data(), kLayout, fixture::PfatChecksum::Wrong); }
// The final false builds the sections without a signature. ProcessPfatImage still recognises the
// file as PFAT but does not process it.
fixture::Bytes Unsigned() { return fixture::PfatImageFile(Data(), kLayout, fixture::PfatChecksum::Right, false); }
// Bare data with no PFAT sections at all.
fixture::Bytes Plain() { return Data(); }

// Cut inside the certificate entries; the checksum the file carries is the
// sum of what is left.
fixture::Bytes ShortFile() {
  fixture::Bytes file = Signed();
  // The tail of the file is the certificate entries, 32 bytes per data block by the offsets used
  // here, so 4 × 32 = 128 bytes. Removing 40 leaves 88 bytes of entries.
  file.resize(file.size() - 40);
  // The checksum field sits 20 bytes into the 32-byte certificate header, which directly precedes
  // the entries. With 88 entry bytes left: field = size − 88 − 32 + 20 = size − 100. An uncut file
  // would give size − 140.
  size_t field = file.size() - (32 * kBlocks - 40) - 32 + 20;
  // The sum is taken over the shortened file, with the field's offset passed in, and then written
  // there. The stored checksum therefore matches what is left, and the case expects a valid image.
  fixture::Put32(file, field, fixture::PfatImageChecksum(file.data(), file.size(), field));
  return file;
}

// Cut inside the certificate section's own header: it holds no checksum.
fixture::Bytes CutCertificateHeader() {
  fixture::Bytes file = Unsigned();
  // Only the first 13 bytes of the literal are appended. That is shorter than the header's
  // checksum field at offset 20, so there is no stored checksum to compare and the image is
  // reported as "Checksum incorrect".
  const char magic[] = "$PFATCER\0\0\0\0\4";
  file.insert(file.end(), magic, magic + 13);
  return file;
}

// One row per file. It gives the expected results of ProcessPfatImage and IsPfatImage and the
// reason in the function's exit log line. Valid and Refusal are checked only when Processed is
// TRUE.
struct ImageCase {
  const char* Name;
  fixture::Bytes (*Build)();
  BOOLEAN Processed;
  BOOLEAN IsPfat;
  const char* Reason;
  BOOLEAN Valid;       // CheckPfatImageValid, when processed
  const char* Refusal;  // its console text
};

class PfatImageChecks : public smitest::TeluxTest {
 protected:
  // The whole console transcript. Refusal is compared by equality, so an empty Refusal means
  // nothing may be printed.
  std::string Raw() { return Env.Screen().RawTranscript(); }
};

class PfatImage : public PfatImageChecks, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(PfatImage, IsProcessedAsItsSectionsAndChecksumSay) {
  const ImageCase& c = GetParam();
  Ready();
  fixture::Bytes file = c.Build();
  EXPECT_EQ(ProcessPfatImage(file.data(), UINT32(file.size())), c.Processed);
  EXPECT_EQ(IsPfatImage(), c.IsPfat);
  // The exit line carries the reason in parentheses, and the log is printed on failure.
  EXPECT_NE(DebugLog().find(std::string("<=== ProcessPfatImage (") + c.Reason + ")\r\n"), std::string::npos)
      << DebugLog();
  // Holds for ShortFile and CutCertificateHeader too: they only shorten or extend the file after
  // the sections begin.
  if (c.IsPfat) {
    EXPECT_EQ(GetPfatHeaderOffset(), kBlock * kBlocks);
  }
  // CheckPfatImageValid is asked only after a successful ProcessPfatImage. Unsigned has that order
  // covered separately below.
  if (c.Processed) {
    EXPECT_EQ(CheckPfatImageValid(), c.Valid);
    EXPECT_EQ(Raw(), c.Refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PfatImage,
    ::testing::Values(
        ImageCase{"Signed", Signed, TRUE, TRUE, "Valid PFAT image", TRUE, ""},
        ImageCase{"WrongChecksum", WrongChecksum, TRUE, TRUE, "Checksum incorrect", FALSE,
                  "Error: PFAT image NOT valid.\r\n"},
        ImageCase{"Unsigned", Unsigned, FALSE, TRUE, "Unsigned PFAT image", FALSE, ""},
        ImageCase{"NotPfat", Plain, FALSE, FALSE, "Not PFAT image", FALSE, ""},
        ImageCase{"ShortFileSummedToItsEnd", ShortFile, TRUE, TRUE, "Valid PFAT image", TRUE, ""},
        ImageCase{"CertificateHeaderCut", CutCertificateHeader, TRUE, TRUE, "Checksum incorrect", FALSE,
                  "Error: PFAT image NOT valid.\r\n"}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return info.param.Name; });

TEST_F(PfatImageChecks, TheChecksumLineShowsBothSums) {
  Ready();
  fixture::Bytes file = fixture::PfatImageFile(Data(), kLayout, fixture::PfatChecksum::Wrong);
  // The correct sum, taken at the checksum field of an uncut file: size − 128 − 32 + 20.
  UINT32 right = fixture::PfatImageChecksum(file.data(), file.size(), file.size() - 32 * kBlocks - 32 + 20);
  ASSERT_TRUE(ProcessPfatImage(file.data(), UINT32(file.size())));
  char line[128];
  // The image's stored value is right + 1, the computed one is right, and validity prints as 0.
  std::snprintf(line, sizeof(line), " Image checksum = 0x%x\r\n Calculate checksum = 0x%x\r\n PFAT image valid = 0\r\n",
                right + 1, right);
  EXPECT_NE(DebugLog().find(line), std::string::npos) << DebugLog();
}

TEST_F(PfatImageChecks, AnUnsignedImageIsNotSigned) {
  Ready();
  fixture::Bytes file = Unsigned();
  // The result is ignored on purpose: for Unsigned, processing returns FALSE. Even so, the later
  // check must name the missing signature rather than print the generic refusal.
  ProcessPfatImage(file.data(), UINT32(file.size()));
  EXPECT_FALSE(CheckPfatImageValid());
  EXPECT_EQ(Raw(), "Error: PFAT is not signed\r\n");
}

}  // namespace
}  // namespace pfattest
