/*
 * Builds small IA-32 PE32 images in memory for the packer's tests, and lists the damaged variants
 * the packer must refuse. MakeImage zero-fills a buffer, writes the DOS header, NT headers and two
 * section headers through Place, then fills the .text and .reloc bodies. Each BadImage pairs a
 * Damage function, meant for a fresh MakeImage result, with text the refusal must contain.
 * BuiltImagePath finds images from the EFI build under UPD_EFI_IMAGE_DIR and answers an empty
 * string when there are none.
 */
#include "TestImage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace parcelor_test {
namespace {

// Copies Value's raw bytes to Offset. It throws out_of_range rather than writing past the vector
// when the field would end beyond the buffer.
template <typename T>
void Place(fixture::Bytes& Image, uint32_t Offset, const T& Value) {
  if (Offset + sizeof(T) > Image.size()) {
    throw std::out_of_range("test image field past the end");
  }
  std::memcpy(Image.data() + Offset, &Value, sizeof(T));
}

// PointerToRawData is set to Rva, which keeps the rule that file offsets equal RVAs. Header is
// zero-initialised, so a name shorter than eight bytes is zero-padded.
EFI_IMAGE_SECTION_HEADER SectionHeader(const char* Name, uint32_t Rva, uint32_t VirtualSize, uint32_t RawSize,
                                       uint32_t Flags) {
  EFI_IMAGE_SECTION_HEADER Header{};
  std::memcpy(Header.Name, Name, std::strlen(Name));
  Header.VirtualSize = VirtualSize;
  Header.VirtualAddress = Rva;
  Header.SizeOfRawData = RawSize;
  Header.PointerToRawData = Rva;
  Header.Characteristics = Flags;
  return Header;
}

}  // namespace

fixture::Bytes MakeImage(const ImageShape& Shape) {
  // Step is never below 0x200, so .text starts after the 0x200 header bytes that SizeOfHeaders
  // declares. Example: the default alignment of 32 gives Text 0x200, Reloc 0x400 and a 0x420-byte
  // file; an alignment of 0x1000 gives Text 0x1000, Reloc 0x2000.
  const uint32_t Step = std::max<uint32_t>(0x200, Shape.SectionAlignment);
  const uint32_t Text = Step;
  const uint32_t Reloc = 2 * Step;
  // The file ends exactly LastRawSize bytes after .reloc starts, so .reloc is last both in the
  // file and in the address space.
  fixture::Bytes Image(Reloc + Shape.LastRawSize, 0);

  EFI_IMAGE_DOS_HEADER Dos{};
  Dos.e_magic = EFI_IMAGE_DOS_SIGNATURE;
  Dos.e_lfanew = kLfanew;
  Place(Image, 0, Dos);

  EFI_IMAGE_NT_HEADERS32 Nt{};
  Nt.Signature = EFI_IMAGE_NT_SIGNATURE;
  Nt.FileHeader.Machine = EFI_IMAGE_MACHINE_IA32;
  Nt.FileHeader.NumberOfSections = 2;
  Nt.FileHeader.SizeOfOptionalHeader = sizeof(EFI_IMAGE_OPTIONAL_HEADER32);
  Nt.FileHeader.Characteristics = 0x0102;
  EFI_IMAGE_OPTIONAL_HEADER32& Opt = Nt.OptionalHeader;
  Opt.Magic = EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  Opt.AddressOfEntryPoint = Text;
  Opt.ImageBase = 0x10000000;
  Opt.SectionAlignment = Shape.SectionAlignment;
  Opt.FileAlignment = Shape.FileAlignment;
  // Covers the larger of .reloc's virtual and raw size. With the default shape this is 0x400 +
  // max(0x0C, 0x20) = 0x420, already a multiple of 32.
  Opt.SizeOfImage =
      fixture::AlignUp(Reloc + std::max(Shape.LastVirtualSize, Shape.LastRawSize), Shape.SectionAlignment);
  Opt.SizeOfHeaders = 0x200;
  Opt.CheckSum = 0x1234;  // packing must clear it
  Opt.Subsystem = Shape.Subsystem;
  Opt.NumberOfRvaAndSizes = EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES;
  // The base relocation directory starts at .reloc and is LastVirtualSize bytes long.
  Opt.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC] = {Reloc, Shape.LastVirtualSize};
  Place(Image, kLfanew, Nt);

  Place(Image, kSectionTable, SectionHeader(".text", Text, 0x30, 0x40, 0x60000020));
  Place(Image, kLastSectionHeader,
        SectionHeader(".reloc", Reloc, Shape.LastVirtualSize, Shape.LastRawSize, 0x42000040));
  for (uint32_t I = 0; I < 0x30; ++I) {
    Image[Text + I] = 0xC3;
  }
  // Writes distinct bytes 0xA0, 0xA1, … only where .reloc is both virtual and raw. Default: 0x0C
  // bytes 0xA0..0xAB, then 0x14 zero bytes up to 0x420.
  for (uint32_t I = 0; I < Shape.LastVirtualSize && I < Shape.LastRawSize; ++I) {
    Image[Reloc + I] = static_cast<uint8_t>(0xA0 + I);
  }
  return Image;
}

const std::vector<BadImage>& BadImages() {
  using fixture::Put32;
  // File offsets of SizeOfImage and of a section header's VirtualAddress, for the damage functions
  // below.
  constexpr uint32_t SizeOfImage = OptionalField(OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, SizeOfImage));
  constexpr uint32_t Rva = OFFSET_OF(EFI_IMAGE_SECTION_HEADER, VirtualAddress);
  static const std::vector<BadImage> Cases = {
      {"NotAnImage", [](fixture::Bytes& B) { std::fill(B.begin(), B.end(), 0); }, "no MZ"},
      {"TruncatedHeaders", [](fixture::Bytes& B) { B.resize(kOptionalHeader + 40); }, "runs past the end"},
      {"Pe32Plus", [](fixture::Bytes& B) { fixture::Put16(B, kOptionalHeader, 0x020B); }, "PE32+"},
      {"WrongMachine", [](fixture::Bytes& B) { fixture::Put16(B, kCoffHeader, 0x8664); }, "not Intel 386"},
      {"CertificateTable",
       [](fixture::Bytes& B) {
         // Data directory 4 is given a nonzero address and size; the packer refuses any image with
         // a certificate table.
         Put32(B, DirectoryField(4), 0x400);
         Put32(B, DirectoryField(4) + 4, 8);
       },
       "carries an Authenticode certificate table"},
      {"TrailingBytes", [](fixture::Bytes& B) { B.resize(B.size() + 5, 0xEE); },
       "5 trailing bytes follow the last section '.reloc'"},
      {"LastSectionNotLastInAddressSpace",
       [](fixture::Bytes& B) {
         // SizeOfImage grows to 0x1000 so .text can move to RVA 0x800, above .reloc at 0x400 with
         // the default shape.
         Put32(B, SizeOfImage, 0x1000);
         Put32(B, SectionField(0, Rva), 0x800);
       },
       "in the address space"},
      {"LastSectionNotLastInFile",
       [](fixture::Bytes& B) {
         // .text's raw data now spans 0x400..0x420, ending where .reloc's does, so .reloc is no
         // longer alone at the end of the file.
         Put32(B, SectionField(0, OFFSET_OF(EFI_IMAGE_SECTION_HEADER, PointerToRawData)), 0x400);
         Put32(B, SectionField(0, OFFSET_OF(EFI_IMAGE_SECTION_HEADER, SizeOfRawData)), 0x20);
       },
       "in the file"},
      {"FileOffsetNotRva",
       [](fixture::Bytes& B) {
         // .reloc's RVA moves to 0x800 while its raw pointer stays at 0x400, breaking the
         // offset-equals-RVA layout.
         Put32(B, SizeOfImage, 0x1000);
         Put32(B, SectionField(1, Rva), 0x800);
       },
       "file offsets equal RVAs"},
      {"ZeroFilledTail",
       [](fixture::Bytes& B) {
         // .reloc's VirtualSize of 0x100 exceeds its raw size of 0x20, so the loader would
         // zero-fill its tail. SizeOfImage grows so the section still fits.
         Put32(B, SizeOfImage, 0x1000);
         Put32(B, SectionField(1, OFFSET_OF(EFI_IMAGE_SECTION_HEADER, VirtualSize)), 0x100);
       },
       "zero fill"},
  };
  return Cases;
}

// Lets gtest name a parameterised case by its Name.
void PrintTo(const BadImage& Case, std::ostream* Out) { *Out << Case.Name; }

std::string BuiltImagePath(const std::string& Name) {
  const std::filesystem::path Path = std::filesystem::path(UPD_EFI_IMAGE_DIR) / Name;
  // The error_code overload makes a filesystem error count as an absent file instead of throwing.
  std::error_code Error;
  return std::string(UPD_EFI_IMAGE_DIR).empty() || !std::filesystem::is_regular_file(Path, Error)
             ? std::string()
             : Path.string();
}

}  // namespace parcelor_test
