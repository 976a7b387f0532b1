/*
 * Tests AppendContainers, which appends tagged containers to a PE image and grows its last section
 * over them. Containers start on 32-byte boundaries of the file, with zero bytes before the first
 * one and after each one's data. Afterwards the last section's raw and virtual sizes reach the end
 * of the file, SizeOfImage covers the file and the checksum is cleared; no other byte that was
 * there before changes. Growing a grown image adds after the containers already there. A refusal
 * leaves the image untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Scratch.h"
#include "TestImage.h"
#include "tools/fixture/Container.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/ImageGrow.h"
#include "tools/parcelor/Tags.h"

namespace parcelor_test {
namespace {

using fixture::Bytes;
using parcelor::Payload;

// File offsets of the header fields that growing may change. Section 1 is the one whose sizes the
// growth rewrites in the test image.
constexpr uint32_t kSizeOfImage = OptionalField(OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, SizeOfImage));
constexpr uint32_t kCheckSum = OptionalField(OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, CheckSum));
constexpr uint32_t kRelocVirtualSize = SectionField(1, OFFSET_OF(EFI_IMAGE_SECTION_HEADER, VirtualSize));
constexpr uint32_t kRelocRawSize = SectionField(1, OFFSET_OF(EFI_IMAGE_SECTION_HEADER, SizeOfRawData));

const Bytes kBios(300, 0xB1);
const Bytes kIni(3, 0xB2);

pe::Image Parse(const Bytes& Image) {
  pe::Image Parsed;
  std::string Error;
  EXPECT_TRUE(pe::ParseImage(Image.data(), Image.size(), &Parsed, &Error)) << Error;
  return Parsed;
}

// Takes the image by value and returns the grown copy. On failure the failure is recorded and the
// copy is returned as it stands.
Bytes Grown(Bytes Image, const std::vector<Payload>& Payloads) {
  std::string Error;
  EXPECT_TRUE(parcelor::AppendContainers(Image, Payloads, &Error)) << Error;
  return Image;
}

// True when every byte in [From, To) is zero.
bool AllZero(const Bytes& Image, size_t From, size_t To) {
  return std::all_of(Image.begin() + From, Image.begin() + To, [](uint8_t B) { return B == 0; });
}

// The image's raw data ends 16 bytes past a 32-byte boundary, so the first
// header needs padding too.
class ContainerPlacement : public testing::TestWithParam<size_t> {};

TEST_P(ContainerPlacement, HeadersOnThirtyTwoByteBoundariesWithZeroPadding) {
  ImageShape Shape;
  Shape.FileAlignment = 16;
  Shape.LastRawSize = 0x10;
  const Bytes Image = MakeImage(Shape);
  const size_t RawEnd = Image.size();
  const Bytes Middle(GetParam(), 0x5A);
  const Bytes Packed = Grown(
      Image,
      {{parcelor::kBiosImageTag, &kBios}, {parcelor::kMeImageTag, &Middle}, {parcelor::kIniImageTag, &kIni}});
  // The first header goes at the end of the raw data rounded up to 32, and every byte in between
  // must be zero.
  const size_t First = fixture::AlignUp(RawEnd, 32);
  EXPECT_TRUE(AllZero(Packed, RawEnd, First));
  EXPECT_EQ(Packed.size() % 32, 0u);

  std::vector<fixture::ContainerInfo> Read;
  std::string Error;
  ASSERT_TRUE(fixture::ReadContainers(Packed.data(), Packed.size(), First, &Read, &Error)) << Error;
  const std::vector<const Bytes*> Expected = {&kBios, &Middle, &kIni};
  ASSERT_EQ(Read.size(), Expected.size());
  for (size_t I = 0; I < Read.size(); ++I) {
    const fixture::ContainerInfo& Info = Read[I];
    EXPECT_EQ(Info.Offset % 32, 0u) << Info.Tag;
    ASSERT_EQ(Info.DataLength, Expected[I]->size());
    EXPECT_TRUE(std::equal(Expected[I]->begin(), Expected[I]->end(), Packed.begin() + Info.DataOffset()));
    // Data of 8 bytes fills its container to exactly 32 with no padding. Data of 9 bytes gives
    // area 40, so 31 zero bytes follow it.
    EXPECT_TRUE(AllZero(Packed, Info.DataOffset() + Info.DataLength, Info.DataOffset() + Info.AreaLength));
  }
}

// The lengths sit around the 32-byte steps: 8 fills a container exactly, while 7 and 9 fall just
// short of it and just over it.
INSTANTIATE_TEST_SUITE_P(DataLengths, ContainerPlacement, testing::Values(0, 1, 7, 8, 9, 31, 32, 40, 4096));

// Every section, grown or not, must keep its file offset equal to its virtual address.
void ExpectFileOffsetsEqualRvas(const pe::Image& Parsed) {
  for (const pe::Section& S : Parsed.Sections) {
    EXPECT_EQ(S.PointerToRawData, S.VirtualAddress) << S.Name;
  }
}

// What a loader sees of the grown image: the last section spans the file
// to its end and SizeOfImage covers it.
void ExpectLastSectionCoversFile(const Bytes& Packed) {
  const pe::Image Parsed = Parse(Packed);
  ExpectFileOffsetsEqualRvas(Parsed);
  size_t Index = 0;
  std::string Error;
  // FindGrowableLastSection picks the section to check and must accept the grown file's size.
  ASSERT_TRUE(pe::FindGrowableLastSection(Parsed, Packed.size(), &Index, &Error)) << Error;
  const pe::Section& Last = Parsed.Sections[Index];
  EXPECT_EQ(Last.SizeOfRawData, Packed.size() - Last.PointerToRawData);
  EXPECT_EQ(Last.VirtualSize, Last.SizeOfRawData);
  // SizeOfImage is the file size rounded up to the section alignment, so with 0x1000 it can exceed
  // the file size.
  EXPECT_EQ(Parsed.SizeOfImage, fixture::AlignUp(Packed.size(), Parsed.SectionAlignment));
  EXPECT_EQ(Parsed.CheckSum, 0u);
}

class GrownImage : public testing::TestWithParam<uint32_t> {};

TEST_P(GrownImage, LastSectionAndSizeOfImageCoverTheContainers) {
  ImageShape Shape;
  Shape.SectionAlignment = GetParam();
  const Bytes Image = MakeImage(Shape);
  const Bytes Packed = Grown(Image, {{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}});
  ExpectLastSectionCoversFile(Packed);

  // Only the three header fields change in what was there before.
  Bytes Before(Packed.begin(), Packed.begin() + Image.size());
  // The four fields are copied back from the original, so any other changed byte before the growth
  // shows up as a difference.
  for (const uint32_t Field : {kRelocVirtualSize, kRelocRawSize, kSizeOfImage, kCheckSum}) {
    std::copy_n(Image.begin() + Field, 4, Before.begin() + Field);
  }
  EXPECT_EQ(Before, Image);
}

// An alignment of 32 equals the container alignment, while 0x1000 leaves SizeOfImage above the
// file size.
INSTANTIATE_TEST_SUITE_P(SectionAlignments, GrownImage, testing::Values(32u, 0x1000u));

class BuiltImage : public testing::TestWithParam<const char*> {};

TEST_P(BuiltImage, StaysLoadableWhenGrown) {
  // Images from the EFI build are used only when present; otherwise the test is skipped.
  const std::string Path = BuiltImagePath(GetParam());
  if (Path.empty()) {
    GTEST_SKIP() << GetParam() << " has not been built";
  }
  const Bytes Image = ReadFile(Path);
  const Bytes Packed = Grown(Image, {{parcelor::kDriverImageTag, &kBios}});
  ExpectLastSectionCoversFile(Packed);
  const parcelor::ContainerScan Scan = parcelor::ScanContainers(Packed.data(), Packed.size());
  ASSERT_EQ(Scan.Containers.size(), 1u);
  // The single container must start at the built image's size rounded up to 32.
  EXPECT_EQ(Scan.Containers[0].Offset, fixture::AlignUp(Image.size(), 32));
}

INSTANTIATE_TEST_SUITE_P(EfiBuild, BuiltImage, testing::Values("updengine.efi", "updlaunch.efi", "smoke.efi"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           // The test name is the file name up to its first dot, for example
                           // updengine.
                           return std::string(Info.param).substr(0, std::string(Info.param).find('.'));
                         });

TEST(GrownImageAgain, KeepsEarlierContainersAndAddsAfterThem) {
  const Bytes Once = Grown(MakeImage(), {{parcelor::kBiosImageTag, &kBios}});
  const Bytes Twice = Grown(Once, {{parcelor::kIniImageTag, &kIni}});
  ExpectLastSectionCoversFile(Twice);
  const parcelor::ContainerScan Scan = parcelor::ScanContainers(Twice.data(), Twice.size());
  ASSERT_EQ(Scan.Containers.size(), 2u);
  EXPECT_EQ(Scan.Containers[0].Tag, parcelor::kBiosImageTag);
  EXPECT_EQ(Scan.Containers[1].Tag, parcelor::kIniImageTag);
  // Once already ends on a 32-byte boundary, so the new INI container starts exactly at its old
  // size.
  EXPECT_EQ(Scan.Containers[1].Offset, Once.size());
  // Everything of Once from 0x400 on, its BIOS container included, must reappear unchanged.
  EXPECT_TRUE(std::equal(Once.begin() + 0x400, Once.end(), Twice.begin() + 0x400));
}

class AppendRefuses : public testing::TestWithParam<BadImage> {};

TEST_P(AppendRefuses, AndLeavesTheImageAsItWas) {
  Bytes Image = MakeImage();
  GetParam().Damage(Image);
  // The damage is applied first, so Before holds the damaged bytes that a refusal must leave
  // alone.
  const Bytes Before = Image;
  std::string Error;
  EXPECT_FALSE(parcelor::AppendContainers(Image, {{parcelor::kBiosImageTag, &kBios}}, &Error));
  EXPECT_NE(Error.find(GetParam().Message), std::string::npos) << Error;
  EXPECT_EQ(Image, Before);
}

INSTANTIATE_TEST_SUITE_P(BadImages, AppendRefuses, testing::ValuesIn(BadImages()),
                         [](const testing::TestParamInfo<BadImage>& Info) { return Info.param.Name; });

TEST(AppendRefusesTag, OfAnyLengthButSixteen) {
  Bytes Image = MakeImage();
  const Bytes Before = Image;
  std::string Error;
  // The first payload is valid, yet nothing of it may be appended once the second tag is refused.
  EXPECT_FALSE(
      parcelor::AppendContainers(Image, {{parcelor::kBiosImageTag, &kBios}, {"$_SHORT", &kIni}}, &Error));
  EXPECT_NE(Error.find("$_SHORT"), std::string::npos) << Error;
  EXPECT_EQ(Image, Before);
}

}  // namespace
}  // namespace parcelor_test
