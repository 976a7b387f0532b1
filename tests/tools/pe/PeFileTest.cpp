/*
 * Tests pe::ParseImage, pe::FindGrowableLastSection and pe::ReadImageFile against a two-section
 * IA-32 image written byte by byte. Put16 and Put32 write little-endian values at offsets given as
 * plain numbers rather than through the header structs. ValidImage makes the one image the reader
 * must accept; the Malformed and LastSectionCase tables each damage a fresh copy of it. Each case
 * then expects a failure whose error contains the case's text, or, for growable cases, the index
 * of .reloc.
 */
#include "tools/pe/PeFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Layout of the synthetic image: headers, then .text and .reloc with file
// offsets equal to RVAs, as the IA-32 build lays out its images.
constexpr uint32_t kLfanew = 0x80;
// Skips the 4-byte PE signature.
constexpr uint32_t kCoff = kLfanew + 4;
// The COFF file header is 20 bytes.
constexpr uint32_t kOpt = kCoff + 20;
// A PE32 optional header has 96 fixed bytes plus 8 per data directory; 16 directories give 224.
constexpr uint32_t OptionalHeaderSize(uint32_t Directories) { return 96 + Directories * 8; }
// 0x80 + 4 + 20 + 224 = 0x178. The two 40-byte entries end at 0x1C8, inside the 0x200 header area.
constexpr uint32_t kTable = kOpt + OptionalHeaderSize(16);
constexpr uint32_t kHeaders = 0x200;
// .text occupies 0x200..0x240 and .reloc 0x240..0x260, the end of the file.
constexpr uint32_t kText = 0x200;
constexpr uint32_t kReloc = 0x240;
constexpr uint32_t kFileSize = 0x260;

using Bytes = std::vector<uint8_t>;

// at() throws on an offset past the buffer instead of writing out of bounds.
void Put16(Bytes& B, uint32_t At, uint16_t V) {
  B.at(At) = static_cast<uint8_t>(V);
  B.at(At + 1) = static_cast<uint8_t>(V >> 8);
}

void Put32(Bytes& B, uint32_t At, uint32_t V) {
  Put16(B, At, static_cast<uint16_t>(V));
  Put16(B, At + 2, static_cast<uint16_t>(V >> 16));
}

// Each entry is 40 bytes. VirtualSize and SizeOfRawData both get Size, and VirtualAddress and
// PointerToRawData both get Rva.
void PutSection(Bytes& B, uint32_t Table, uint32_t Index, const char* Name, uint32_t Rva, uint32_t Size,
                uint32_t Flags) {
  const uint32_t At = Table + Index * 40;
  for (uint32_t I = 0; Name[I] != 0; ++I) {
    B.at(At + I) = static_cast<uint8_t>(Name[I]);
  }
  Put32(B, At + 8, Size);
  Put32(B, At + 12, Rva);
  Put32(B, At + 16, Size);
  Put32(B, At + 20, Rva);
  Put32(B, At + 36, Flags);
}

// Directories below 6 leave out the relocation directory.
Bytes ValidImage(uint32_t Directories = 16) {
  // The section table follows an optional header sized by Directories, so fewer directories move
  // the table earlier.
  const uint32_t Table = kOpt + OptionalHeaderSize(Directories);
  Bytes B(kFileSize, 0);
  Put16(B, 0, 0x5A4D);
  // The e_lfanew field at 0x3C points at the PE signature.
  Put32(B, 0x3C, kLfanew);
  Put32(B, kLfanew, 0x00004550);
  Put16(B, kCoff, 0x014C);
  Put16(B, kCoff + 2, 2);
  Put16(B, kCoff + 16, OptionalHeaderSize(Directories));
  Put16(B, kCoff + 18, 0x0102);
  Put16(B, kOpt, 0x010B);
  Put32(B, kOpt + 16, kText);
  Put32(B, kOpt + 28, 0x10000000);
  Put32(B, kOpt + 32, 32);
  Put32(B, kOpt + 36, 32);
  // SizeOfImage equals the file size, because .reloc is last and its raw and virtual extents
  // match.
  Put32(B, kOpt + 56, kFileSize);
  Put32(B, kOpt + 60, kHeaders);
  Put16(B, kOpt + 68, 10);
  Put32(B, kOpt + 92, Directories);
  // The base relocation entry is directory 5, 40 bytes into the directory array. With five or
  // fewer directories those bytes belong to the section table and must not be written.
  if (Directories > 5) {
    Put32(B, kOpt + 96 + 5 * 8, kReloc);
    Put32(B, kOpt + 96 + 5 * 8 + 4, 0x0C);
  }
  PutSection(B, Table, 0, ".text", kText, kReloc - kText, 0x60000020);
  PutSection(B, Table, 1, ".reloc", kReloc, kFileSize - kReloc, 0x42000040);
  return B;
}

bool Parse(const Bytes& B, pe::Image* Image, std::string* Error) {
  return pe::ParseImage(B.data(), B.size(), Image, Error);
}

TEST(PeParse, ReadsEveryHeaderFieldOfAValidImage) {
  pe::Image Image;
  std::string Error;
  ASSERT_TRUE(Parse(ValidImage(), &Image, &Error)) << Error;
  EXPECT_EQ(Image.PeHeaderOffset, kLfanew);
  EXPECT_EQ(Image.Machine, EFI_IMAGE_MACHINE_IA32);
  EXPECT_EQ(Image.NumberOfSections, 2);
  EXPECT_EQ(Image.Characteristics, 0x0102);
  EXPECT_EQ(Image.Magic, EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  EXPECT_EQ(Image.AddressOfEntryPoint, kText);
  EXPECT_EQ(Image.ImageBase, 0x10000000u);
  EXPECT_EQ(Image.SectionAlignment, 32u);
  EXPECT_EQ(Image.FileAlignment, 32u);
  EXPECT_EQ(Image.SizeOfImage, kFileSize);
  EXPECT_EQ(Image.SizeOfHeaders, kHeaders);
  EXPECT_EQ(Image.Subsystem, EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION);
  ASSERT_EQ(Image.DataDirectories.size(), 16u);
  EXPECT_EQ(Image.Directory(EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC).VirtualAddress, kReloc);
  EXPECT_EQ(Image.Directory(EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0x0Cu);
  // An index beyond the directory table reads as an all-zero entry rather than failing.
  EXPECT_EQ(Image.Directory(40).Size, 0u);
  ASSERT_EQ(Image.Sections.size(), 2u);
  const pe::Section& Reloc = Image.Sections[1];
  EXPECT_EQ(Reloc.Name, ".reloc");
  EXPECT_EQ(Reloc.VirtualAddress, kReloc);
  EXPECT_EQ(Reloc.VirtualSize, kFileSize - kReloc);
  EXPECT_EQ(Reloc.PointerToRawData, kReloc);
  EXPECT_EQ(Reloc.SizeOfRawData, kFileSize - kReloc);
  EXPECT_EQ(Reloc.Characteristics, 0x42000040u);
  // The second entry is at 0x178 + 40 = 0x1A0.
  EXPECT_EQ(Reloc.HeaderOffset, kTable + 40);
}

TEST(PeParse, ReadsAShortDirectoryTable) {
  // With 0 or 5 directories the relocation entry lies outside the table and reads as zero; 6 is
  // the smallest count that includes it.
  for (const uint32_t Directories : {0u, 5u, 6u}) {
    SCOPED_TRACE(Directories);
    pe::Image Image;
    std::string Error;
    ASSERT_TRUE(Parse(ValidImage(Directories), &Image, &Error)) << Error;
    EXPECT_EQ(Image.DataDirectories.size(), Directories);
    EXPECT_EQ(Image.Directory(EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC).VirtualAddress, Directories > 5 ? kReloc : 0);
    ASSERT_EQ(Image.Sections.size(), 2u);
    // For example, 5 directories put the table at 0x98 + 96 + 40 = 0x120.
    EXPECT_EQ(Image.Sections[0].HeaderOffset, kOpt + OptionalHeaderSize(Directories));
    EXPECT_EQ(Image.Sections[1].Name, ".reloc");
  }
}

struct Malformed {
  const char* Name;
  std::function<void(Bytes&)> Damage;
  const char* Message;  // part of the error the reader must give
};

void PrintTo(const Malformed& Case, std::ostream* Out) { *Out << Case.Name; }

class PeMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(PeMalformed, IsRejectedWithAReason) {
  // Each case damages its own fresh image, so cases cannot affect one another.
  Bytes B = ValidImage();
  GetParam().Damage(B);
  pe::Image Image;
  std::string Error;
  EXPECT_FALSE(Parse(B, &Image, &Error));
  EXPECT_NE(Error.find(GetParam().Message), std::string::npos) << Error;
}

// Offsets decode as kTable + 20 for .text's raw pointer, kTable + 40 + 8 for .reloc's VirtualSize
// and kTable + 40 + 16 for its raw size. For example, a raw size of 0x40 ends .reloc at 0x280,
// past the 0x260 file, and a VirtualSize of 0x40 ends it past the 0x260 SizeOfImage.
const Malformed kMalformed[] = {
    {"Empty", [](Bytes& B) { B.clear(); }, "DOS header"},
    {"TruncatedDosHeader", [](Bytes& B) { B.resize(0x3E); }, "DOS header"},
    {"NoMz", [](Bytes& B) { B[0] = 'X'; }, "no MZ"},
    {"LfanewPastEnd", [](Bytes& B) { Put32(B, 0x3C, kFileSize - 2); }, "e_lfanew"},
    {"LfanewNearFourGiB", [](Bytes& B) { Put32(B, 0x3C, 0xFFFFFFF0u); }, "e_lfanew"},
    {"TruncatedCoffHeader", [](Bytes& B) { B.resize(kCoff + 10); }, "COFF header"},
    {"NoPeSignature", [](Bytes& B) { B[kLfanew + 1] = 'Q'; }, "no PE signature"},
    {"WrongMachine", [](Bytes& B) { Put16(B, kCoff, 0x8664); }, "not Intel 386"},
    {"NoSections", [](Bytes& B) { Put16(B, kCoff + 2, 0); }, "section count 0"},
    {"TruncatedOptionalHeader", [](Bytes& B) { B.resize(kOpt + 60); }, "optional header"},
    {"Pe32PlusMagic", [](Bytes& B) { Put16(B, kOpt, 0x020B); }, "PE32+"},
    {"RomImageMagic", [](Bytes& B) { Put16(B, kOpt, 0x0107); }, "not PE32"},
    {"OptionalHeaderTooSmall", [](Bytes& B) { Put16(B, kCoff + 16, 64); }, "SizeOfOptionalHeader"},
    {"TooManyDirectories", [](Bytes& B) { Put32(B, kOpt + 92, 17); }, "NumberOfRvaAndSizes"},
    {"DirectoriesPastOptionalHeader", [](Bytes& B) { Put16(B, kCoff + 16, 96 + 8); }, "NumberOfRvaAndSizes"},
    {"FileAlignmentNotPowerOfTwo", [](Bytes& B) { Put32(B, kOpt + 36, 48); }, "powers of two"},
    {"SizeOfHeadersPastEnd", [](Bytes& B) { Put32(B, kOpt + 60, kFileSize + 0x20); }, "SizeOfHeaders"},
    {"EntryPointOutsideImage", [](Bytes& B) { Put32(B, kOpt + 16, kFileSize); }, "entry point"},
    {"RelocDirectoryPastImage", [](Bytes& B) { Put32(B, kOpt + 96 + 5 * 8 + 4, 0x100); }, "data directory 5"},
    {"SecurityDirectoryPastFile",
     [](Bytes& B) {
       // Directory 4 starts exactly at the end of the file and claims 8 bytes, so it runs past it.
       Put32(B, kOpt + 96 + 4 * 8, kFileSize);
       Put32(B, kOpt + 96 + 4 * 8 + 4, 8);
     },
     "data directory 4"},
    {"SectionTablePastEnd", [](Bytes& B) { Put16(B, kCoff + 2, 60); }, "section table"},
    {"SectionTablePastHeaders", [](Bytes& B) { Put32(B, kOpt + 60, kTable + 40); }, "past SizeOfHeaders"},
    {"SectionRawDataPastEnd", [](Bytes& B) { Put32(B, kTable + 40 + 16, 0x40); }, "runs past the end of the file"},
    {"SectionRawPointerNearFourGiB", [](Bytes& B) { Put32(B, kTable + 20, 0xFFFFFFE0u); }, "runs past the end of the file"},
    {"FileCutInsideLastSection", [](Bytes& B) { B.resize(kFileSize - 4); }, "section 1 '.reloc' raw data"},
    {"SectionPastSizeOfImage", [](Bytes& B) { Put32(B, kTable + 40 + 8, 0x40); }, "past SizeOfImage"},
};

INSTANTIATE_TEST_SUITE_P(Table, PeMalformed, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<Malformed>& Info) { return Info.param.Name; });

struct LastSectionCase {
  const char* Name;
  std::function<void(Bytes&)> Change;
  bool Growable;
  const char* Message;
};

void PrintTo(const LastSectionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PeLastSection : public testing::TestWithParam<LastSectionCase> {};

TEST_P(PeLastSection, IsGrowableOnlyWhenLastEverywhere) {
  Bytes B = ValidImage();
  GetParam().Change(B);
  pe::Image Image;
  std::string Error;
  ASSERT_TRUE(Parse(B, &Image, &Error)) << Error;
  // 99 is no valid index, so a growable result that leaves Index unset fails the check below.
  size_t Index = 99;
  EXPECT_EQ(pe::FindGrowableLastSection(Image, B.size(), &Index, &Error), GetParam().Growable);
  if (GetParam().Growable) {
    EXPECT_EQ(Index, 1u);
    EXPECT_EQ(Image.Sections[Index].Name, ".reloc");
  } else {
    EXPECT_NE(Error.find(GetParam().Message), std::string::npos) << Error;
  }
}

// Swaps the two 40-byte entries but leaves the layout alone, so the last table entry, .text, is no
// longer highest in the address space.
void SwapSectionEntries(Bytes& B) {
  for (uint32_t I = 0; I < 40; ++I) {
    std::swap(B[kTable + I], B[kTable + 40 + I]);
  }
}

// TrailingBytes grows the file from 0x260 by 16 to 0x270, the end the message names.
const LastSectionCase kLastSection[] = {
    {"AsBuilt", [](Bytes&) {}, true, ""},
    {"TrailingBytes", [](Bytes& B) { B.resize(B.size() + 16); }, false, "file ends at 0x270"},
    {"TableOrderDiffersFromLayout", SwapSectionEntries, false, "in the address space"},
    {"EarlierSectionLaterInFile",
     [](Bytes& B) {
       // .text's raw data becomes 0x240..0x260, the same span as .reloc's, so .reloc is not last
       // in the file by itself.
       Put32(B, kTable + 20, kReloc);
       Put32(B, kTable + 16, 0x20);
     },
     false, "in the file"},
};

INSTANTIATE_TEST_SUITE_P(Table, PeLastSection, testing::ValuesIn(kLastSection),
                         [](const testing::TestParamInfo<LastSectionCase>& Info) { return Info.param.Name; });

TEST(PeReadFile, NamesTheFileThatCannotBeOpened) {
  Bytes B;
  pe::Image Image;
  std::string Error;
  EXPECT_FALSE(pe::ReadImageFile("/nonexistent/x.efi", &B, &Image, &Error));
  // The error is exactly the path, a colon and "cannot open".
  EXPECT_EQ(Error, "/nonexistent/x.efi: cannot open");
}

}  // namespace
