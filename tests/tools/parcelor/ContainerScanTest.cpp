/*
 * Tests ScanContainers, which lists the tagged containers of a file with their offset, data length
 * and area. For a PE image the scan starts after its last section and sets IsPe and Start; any
 * other file is read from offset 0. Only the known tags are listed. The scan steps from container
 * to container by their lengths, so tags held inside data are not listed. A length that runs past
 * the end stops the listing and fills Error with the container's tag and length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "TestImage.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/ImageGrow.h"
#include "tools/parcelor/Tags.h"

namespace parcelor_test {
namespace {

using fixture::Bytes;
using parcelor::ContainerScan;
using parcelor::ScanContainers;

const Bytes kBios(100, 0xB1);
const Bytes kIni(20, 0xB2);
const Bytes kEc(64, 0xB3);

ContainerScan Scan(const Bytes& File) { return ScanContainers(File.data(), File.size()); }

// Grows a fresh test image with the payloads. A failure is recorded, but the image is still
// returned.
Bytes Packed(const std::vector<parcelor::Payload>& Payloads) {
  Bytes Image = MakeImage();
  std::string Error;
  EXPECT_TRUE(parcelor::AppendContainers(Image, Payloads, &Error)) << Error;
  return Image;
}

// Overwrites Tag.size() bytes at Offset with the tag's characters.
void PutTag(Bytes& File, size_t Offset, const std::string& Tag) {
  fixture::PutBytes(File, Offset, reinterpret_cast<const uint8_t*>(Tag.data()), Tag.size());
}

TEST(ContainerScan, ListsTheContainersOfAnImageFromItsLastSection) {
  const Bytes File = Packed(
      {{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}, {parcelor::kEcImageTag, &kEc}});
  const ContainerScan Found = Scan(File);
  EXPECT_TRUE(Found.IsPe);
  EXPECT_EQ(Found.Start, 0x400u);
  EXPECT_TRUE(Found.Error.empty()) << Found.Error;
  ASSERT_EQ(Found.Containers.size(), 3u);
  const std::vector<std::pair<std::string, size_t>> Expected = {{parcelor::kBiosImageTag, kBios.size()},
                                                                {parcelor::kIniImageTag, kIni.size()},
                                                                {parcelor::kEcImageTag, kEc.size()}};
  // Each container must start where the previous one's area ends, on a multiple of 32. The last
  // area must end exactly at the end of the file.
  size_t Next = 0x420;
  for (size_t I = 0; I < Expected.size(); ++I) {
    const fixture::ContainerInfo& Info = Found.Containers[I];
    EXPECT_EQ(Info.Tag, Expected[I].first);
    EXPECT_EQ(Info.Offset, Next);
    EXPECT_EQ(Info.DataLength, Expected[I].second);
    Next = Info.DataOffset() + Info.AreaLength;
    EXPECT_EQ(Next % 32, 0u);
  }
  EXPECT_EQ(Next, File.size());
}

// The BIOS data holds two tags on 32-byte boundaries of the file.
TEST(ContainerScan, JumpsOverTheDataSoATagInsideIsListedOnce) {
  // The scan must jump from the BIOS header over its whole area. Walking the data in 32-byte steps
  // would list an INI and a second BIOS container.
  Bytes Bios(200, 0xB1);
  std::memcpy(&Bios[8], parcelor::kIniImageTag.data(), 16);
  std::memcpy(&Bios[72], parcelor::kBiosImageTag.data(), 16);
  const Bytes File = Packed({{parcelor::kBiosImageTag, &Bios}, {parcelor::kEcImageTag, &kEc}});
  const ContainerScan Found = Scan(File);
  ASSERT_EQ(Found.Containers.size(), 2u);
  EXPECT_EQ(Found.Containers[0].Tag, parcelor::kBiosImageTag);
  EXPECT_EQ(Found.Containers[1].Tag, parcelor::kEcImageTag);
}

TEST(ContainerScan, NeverTakesBytesBeforeTheLastSectionForAContainer) {
  Bytes File = Packed({{parcelor::kIniImageTag, &kIni}});
  PutTag(File, 0x200, parcelor::kBiosImageTag);  // in .text
  // Only the INI container appended after the last section may count.
  const ContainerScan Found = Scan(File);
  ASSERT_EQ(Found.Containers.size(), 1u);
  EXPECT_EQ(Found.Containers[0].Tag, parcelor::kIniImageTag);
}

TEST(ContainerScan, ReadsAFileThatIsNoImageFromItsStartAndKnowsOnlyTheTags) {
  // 37 bytes make no image, so the scan starts at 0. The container with the unknown tag is stepped
  // over and not listed, and the two after it are found at the offsets AppendContainer returned.
  Bytes File(37, 0x11);
  fixture::AppendContainer(File, "$_SOMETHING_ELSE", kIni);
  const size_t Bios = fixture::AppendContainer(File, parcelor::kBiosImageTag, kBios);
  const size_t Ini = fixture::AppendContainer(File, parcelor::kIniImageTag, kIni);
  const ContainerScan Found = Scan(File);
  EXPECT_FALSE(Found.IsPe);
  EXPECT_EQ(Found.Start, 0u);
  ASSERT_EQ(Found.Containers.size(), 2u);
  EXPECT_EQ(Found.Containers[0].Offset, Bios);
  EXPECT_EQ(Found.Containers[1].Offset, Ini);
}

TEST(ContainerScan, FindsTheFirstContainerWithATag) {
  Bytes File;
  // Two containers share the BIOS tag. FindContainer must return the earlier one, and nullptr for
  // a tag that is not present.
  const size_t First = fixture::AppendContainer(File, parcelor::kBiosImageTag, kBios);
  fixture::AppendContainer(File, parcelor::kBiosImageTag, kIni);
  const ContainerScan Found = Scan(File);
  const fixture::ContainerInfo* Bios = parcelor::FindContainer(Found, parcelor::kBiosImageTag);
  ASSERT_NE(Bios, nullptr);
  EXPECT_EQ(Bios->Offset, First);
  EXPECT_EQ(parcelor::FindContainer(Found, parcelor::kEcImageTag), nullptr);
}

// Field is the offset of a length in the INI container's header, Value is what gets written there,
// and Message is a part the error must contain.
struct PastTheEnd {
  const char* Name;
  size_t Field;  // of the INI container's header
  uint32_t Value;
  const char* Message;
};

void PrintTo(const PastTheEnd& Case, std::ostream* Out) { *Out << Case.Name; }

class ContainerScanStops : public testing::TestWithParam<PastTheEnd> {};

// BIOS, INI, EC: the INI container's length is broken, so the listing holds
// the BIOS container only and says what is wrong with the INI one.
TEST_P(ContainerScanStops, AtALengthPastTheEnd) {
  Bytes File = Packed(
      {{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}, {parcelor::kEcImageTag, &kEc}});
  // The INI container's offset is taken from a scan of the intact file, before its length is
  // broken.
  const fixture::ContainerInfo Ini = Scan(File).Containers.at(1);
  fixture::Put32(File, Ini.Offset + GetParam().Field, GetParam().Value);
  const ContainerScan Found = Scan(File);
  ASSERT_EQ(Found.Containers.size(), 1u);
  EXPECT_EQ(Found.Containers[0].Tag, parcelor::kBiosImageTag);
  for (const std::string& Part :
       {parcelor::kIniImageTag, std::string(GetParam().Message), std::string("runs past the end")}) {
    EXPECT_NE(Found.Error.find(Part), std::string::npos) << Found.Error;
  }
}

// For the huge length only the words data length must appear, not the printed number.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ContainerScanStops,
    testing::Values(PastTheEnd{"DataLength", fixture::kContainerDataLengthField, 0x1000, "data length 4096"},
                    PastTheEnd{"HugeDataLength", fixture::kContainerDataLengthField, 0xFFFFFFFF,
                               "data length"},
                    PastTheEnd{"AreaLength", fixture::kContainerAreaLengthField, 0x1000, "area length 4096"}),
    [](const testing::TestParamInfo<PastTheEnd>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace parcelor_test
