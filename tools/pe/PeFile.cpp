/*
 * Parses a PE32 image in three steps that ParseImage runs in order. ParseHeaders copies the DOS,
 * COFF and optional headers and the data directories into an Image. CheckLayout tests the
 * alignments, sizes and directory extents against each other and against the file. ParseSections
 * then reads the section table that follows the optional header. Every read goes through Reader,
 * which confirms the extent lies inside the buffer before copying, and every failed check ends in
 * Fail with a message. FindGrowableLastSection then works on a parsed Image.
 */
#include "tools/pe/PeFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pe {
namespace {

constexpr uint16_t kMagicPe32Plus = 0x020B;
constexpr size_t kSecurityDirectory = 4;  // holds a file offset, not an RVA
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kPe32FixedFields = OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory);

// Copies header structures out of the file, each only after its whole
// extent is known to lie inside the file.
class Reader {
 public:
  Reader(const uint8_t* Data, size_t Size) : Data_(Data), Size_(Size) {}

  // Callers pass 32-bit offsets plus modest lengths, and their 64-bit sum cannot wrap. An offset
  // near 4 GiB therefore fails this test rather than passing it.
  bool Need(uint64_t Offset, uint64_t Length, const char* What, std::string* Error) const {
    if (Offset + Length <= Size_) {
      return true;
    }
    return Fail(Error, std::string(What) + " at " + Hex(Offset) + " (" + std::to_string(Length) +
                           " bytes) runs past the end of the file (" + std::to_string(Size_) + " bytes)");
  }

  // Copies the first Length bytes of a T (all of it by default) from the
  // file; the rest of *Out stays zero.
  template <typename T>
  bool Copy(uint64_t Offset, T* Out, const char* What, std::string* Error, size_t Length = sizeof(T)) const {
    *Out = T{};
    // Clamping lets a caller pass a declared size larger than T, as the optional-header copy does.
    // Only sizeof(T) bytes are then checked and copied, so that caller checks the full declared
    // size with Need first.
    Length = std::min(Length, sizeof(T));
    if (!Need(Offset, Length, What, Error)) {
      return false;
    }
    std::memcpy(Out, Data_ + Offset, Length);
    return true;
  }

 private:
  const uint8_t* Data_;
  size_t Size_;
};

bool IsPowerOfTwo(uint32_t Value) { return Value != 0 && (Value & (Value - 1)) == 0; }

bool ParseHeaders(const Reader& File, Image* Out, std::string* Error) {
  EFI_IMAGE_DOS_HEADER Dos;
  if (!File.Copy(0, &Dos, "DOS header", Error)) {
    return false;
  }
  if (Dos.e_magic != EFI_IMAGE_DOS_SIGNATURE) {
    return Fail(Error, "no MZ signature");
  }
  Out->PeHeaderOffset = Dos.e_lfanew;
  EFI_IMAGE_NT_HEADERS32 Nt;
  constexpr size_t kSignatureAndCoff = OFFSET_OF(EFI_IMAGE_NT_HEADERS32, OptionalHeader);
  // Only the signature and COFF header are copied at this point, because the optional header's
  // length is not known until SizeOfOptionalHeader has been read.
  if (!File.Copy(Dos.e_lfanew, &Nt, "PE signature and COFF header (e_lfanew)", Error, kSignatureAndCoff)) {
    return false;
  }
  if (Nt.Signature != EFI_IMAGE_NT_SIGNATURE) {
    return Fail(Error, "no PE signature at e_lfanew " + Hex(Dos.e_lfanew));
  }
  const EFI_IMAGE_FILE_HEADER& Coff = Nt.FileHeader;
  Out->Machine = Coff.Machine;
  Out->NumberOfSections = Coff.NumberOfSections;
  Out->SizeOfOptionalHeader = Coff.SizeOfOptionalHeader;
  Out->Characteristics = Coff.Characteristics;
  if (Coff.Machine != EFI_IMAGE_MACHINE_IA32) {
    return Fail(Error, "machine " + Hex(Coff.Machine) + " is not Intel 386 (0x14C)");
  }
  if (Coff.NumberOfSections == 0 || Coff.NumberOfSections > kMaxSections) {
    return Fail(Error, "section count " + std::to_string(Coff.NumberOfSections) + " outside 1.." +
                           std::to_string(kMaxSections));
  }

  // The optional header follows the 4-byte signature and the 20-byte COFF header, so an e_lfanew
  // of 0x80 puts it at 0x98.
  const uint64_t OptOffset = static_cast<uint64_t>(Dos.e_lfanew) + kSignatureAndCoff;
  Out->OptionalHeaderOffset = static_cast<uint32_t>(OptOffset);
  UINT16 Magic = 0;
  if (!File.Copy(OptOffset, &Magic, "optional header magic", Error)) {
    return false;
  }
  Out->Magic = Magic;
  if (Magic != EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    return Fail(Error, "optional header magic " + Hex(Magic) +
                           (Magic == kMagicPe32Plus ? " is PE32+" : " is not PE32 (0x10B)"));
  }
  // Rejected here so that every fixed field up to DataDirectory is taken from the file.
  if (Coff.SizeOfOptionalHeader < kPe32FixedFields) {
    return Fail(Error, "SizeOfOptionalHeader " + std::to_string(Coff.SizeOfOptionalHeader) +
                           " is smaller than a PE32 optional header (96)");
  }
  // With fewer than 16 directories the header is shorter than the structure.
  EFI_IMAGE_OPTIONAL_HEADER32& Opt = Nt.OptionalHeader;
  // Need covers the whole declared size, including any bytes past the structure that Copy leaves
  // out. Copy then takes at most sizeof(Opt) bytes, and directories the header lacks stay zero.
  if (!File.Need(OptOffset, Coff.SizeOfOptionalHeader, "optional header", Error) ||
      !File.Copy(OptOffset, &Opt, "optional header", Error, Coff.SizeOfOptionalHeader)) {
    return false;
  }
  Out->AddressOfEntryPoint = Opt.AddressOfEntryPoint;
  Out->ImageBase = Opt.ImageBase;
  Out->SectionAlignment = Opt.SectionAlignment;
  Out->FileAlignment = Opt.FileAlignment;
  Out->SizeOfImage = Opt.SizeOfImage;
  Out->SizeOfHeaders = Opt.SizeOfHeaders;
  Out->CheckSum = Opt.CheckSum;
  Out->Subsystem = Opt.Subsystem;
  // The count is bounded by 16 first, so the product stays small and the loop below cannot index
  // past DataDirectory. A 224-byte header fits 96 + 16 * 8 bytes, so it accepts up to 16
  // directories.
  if (Opt.NumberOfRvaAndSizes > EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES ||
      kPe32FixedFields + Opt.NumberOfRvaAndSizes * sizeof(EFI_IMAGE_DATA_DIRECTORY) > Coff.SizeOfOptionalHeader) {
    return Fail(Error, "NumberOfRvaAndSizes " + std::to_string(Opt.NumberOfRvaAndSizes) +
                           " does not fit the optional header");
  }
  Out->DataDirectories.clear();
  for (uint32_t I = 0; I < Opt.NumberOfRvaAndSizes; ++I) {
    Out->DataDirectories.push_back({Opt.DataDirectory[I].VirtualAddress, Opt.DataDirectory[I].Size});
  }
  return true;
}

// Uses only the fields ParseHeaders filled in. It compares declared sizes with each other and with
// the file before any section is read.
bool CheckLayout(const Image& Parsed, size_t FileSize, std::string* Error) {
  // Zero is rejected too. For example, 0x1000 & 0x0FFF is 0, but 0x1800 & 0x17FF is 0x1000.
  if (!IsPowerOfTwo(Parsed.SectionAlignment) || !IsPowerOfTwo(Parsed.FileAlignment)) {
    return Fail(Error, "alignments " + Hex(Parsed.SectionAlignment) + "/" + Hex(Parsed.FileAlignment) +
                           " are not powers of two");
  }
  if (Parsed.SizeOfHeaders > FileSize) {
    return Fail(Error, "SizeOfHeaders " + Hex(Parsed.SizeOfHeaders) + " is past the end of the file");
  }
  if (Parsed.SizeOfHeaders > Parsed.SizeOfImage) {
    return Fail(Error, "SizeOfHeaders " + Hex(Parsed.SizeOfHeaders) + " exceeds SizeOfImage " +
                           Hex(Parsed.SizeOfImage));
  }
  // An entry point equal to SizeOfImage already lies outside the image, hence >=.
  if (Parsed.AddressOfEntryPoint >= Parsed.SizeOfImage) {
    return Fail(Error, "entry point " + Hex(Parsed.AddressOfEntryPoint) + " is outside the image");
  }
  for (size_t I = 0; I < Parsed.DataDirectories.size(); ++I) {
    const DataDirectory& Dir = Parsed.DataDirectories[I];
    const uint64_t End = static_cast<uint64_t>(Dir.VirtualAddress) + Dir.Size;
    // The security directory holds a file offset, so its end is measured against the file. Every
    // other directory is an RVA measured against SizeOfImage. A directory of size 0 passes
    // wherever it points.
    const bool InFile = I == kSecurityDirectory;
    if (Dir.Size != 0 && End > (InFile ? FileSize : Parsed.SizeOfImage)) {
      return Fail(Error, "data directory " + std::to_string(I) + " ends at " + Hex(End) + ", past " +
                             (InFile ? "the end of the file" : "SizeOfImage"));
    }
  }
  return true;
}

// The table follows the optional header. With the header at 0x98 and SizeOfOptionalHeader 224
// (0xE0), it starts at 0x178, and three 40-byte entries end at 0x1F0. That end must lie within the
// file and within SizeOfHeaders.
bool ParseSections(const Reader& File, size_t FileSize, Image* Out, std::string* Error) {
  const uint64_t Table = static_cast<uint64_t>(Out->OptionalHeaderOffset) + Out->SizeOfOptionalHeader;
  const uint64_t TableSize = static_cast<uint64_t>(Out->NumberOfSections) * sizeof(EFI_IMAGE_SECTION_HEADER);
  if (!File.Need(Table, TableSize, "section table", Error)) {
    return false;
  }
  if (Table + TableSize > Out->SizeOfHeaders) {
    return Fail(Error, "section table ends at " + Hex(Table + TableSize) + ", past SizeOfHeaders " +
                           Hex(Out->SizeOfHeaders));
  }
  Out->Sections.clear();
  for (uint32_t I = 0; I < Out->NumberOfSections; ++I) {
    const uint64_t Entry = Table + I * sizeof(EFI_IMAGE_SECTION_HEADER);
    EFI_IMAGE_SECTION_HEADER Header;
    if (!File.Copy(Entry, &Header, "section header", Error)) {
      return false;
    }
    Section S;
    // strnlen stops at the first NUL or after 8 bytes, so a name filling all 8 bytes, which has no
    // NUL, is still taken whole.
    S.Name.assign(reinterpret_cast<const char*>(Header.Name),
                  strnlen(reinterpret_cast<const char*>(Header.Name), sizeof(Header.Name)));
    S.VirtualSize = Header.VirtualSize;
    S.VirtualAddress = Header.VirtualAddress;
    S.SizeOfRawData = Header.SizeOfRawData;
    S.PointerToRawData = Header.PointerToRawData;
    S.Characteristics = Header.Characteristics;
    // The cast keeps the value, since the whole table lies below SizeOfHeaders, a 32-bit field.
    S.HeaderOffset = static_cast<uint32_t>(Entry);
    const std::string Label = "section " + std::to_string(I) + " '" + S.Name + "'";
    const uint64_t RawEnd = static_cast<uint64_t>(S.PointerToRawData) + S.SizeOfRawData;
    // A section with no raw data has nothing in the file, so only its virtual extent is checked.
    if (S.SizeOfRawData != 0 && RawEnd > FileSize) {
      return Fail(Error, Label + " raw data " + Hex(S.PointerToRawData) + ".." + Hex(RawEnd) +
                             " runs past the end of the file (" + std::to_string(FileSize) + " bytes)");
    }
    const uint64_t VirtualEnd = static_cast<uint64_t>(S.VirtualAddress) + S.VirtualSize;
    if (VirtualEnd > Out->SizeOfImage) {
      return Fail(Error, Label + " ends at RVA " + Hex(VirtualEnd) + ", past SizeOfImage " +
                             Hex(Out->SizeOfImage));
    }
    Out->Sections.push_back(S);
  }
  return true;
}

}  // namespace

// For example, 418 gives "0x1A2".
std::string Hex(uint64_t Value) {
  std::ostringstream Text;
  Text << "0x" << std::hex << std::uppercase << Value;
  return Text.str();
}

bool Fail(std::string* Error, const std::string& Text) {
  *Error = Text;
  return false;
}

// Slots past NumberOfRvaAndSizes read as an empty directory, so callers need not check the count
// first.
DataDirectory Image::Directory(size_t Index) const {
  return Index < DataDirectories.size() ? DataDirectories[Index] : DataDirectory{};
}

// *Out is reset first. The && chain stops at the first failure and leaves whatever the earlier
// steps filled in. CheckLayout needs the header fields, and ParseSections needs SizeOfHeaders and
// SizeOfImage, so the order is fixed.
bool ParseImage(const uint8_t* Data, size_t Size, Image* Out, std::string* Error) {
  const Reader File(Data, Size);
  *Out = Image{};
  return ParseHeaders(File, Out, Error) && CheckLayout(*Out, Size, Error) &&
         ParseSections(File, Size, Out, Error);
}

bool ReadImageFile(const std::string& Path, std::vector<uint8_t>* Bytes, Image* Out, std::string* Error) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    return Fail(Error, Path + ": cannot open");
  }
  // istreambuf_iterator reads the stream unformatted, so whitespace bytes are kept. The bytes stay
  // in *Bytes even when parsing fails.
  Bytes->assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  if (!ParseImage(Bytes->data(), Bytes->size(), Out, Error)) {
    *Error = Path + ": " + *Error;
    return false;
  }
  return true;
}

// Every earlier section must sit below the last one by RVA and, when it has raw data, by file
// offset. The last section's raw data must then end exactly at FileSize.
bool FindGrowableLastSection(const Image& Parsed, size_t FileSize, size_t* Index, std::string* Error) {
  if (Parsed.Sections.empty()) {
    return Fail(Error, "no sections");
  }
  const size_t Last = Parsed.Sections.size() - 1;
  const Section& L = Parsed.Sections[Last];
  for (size_t I = 0; I < Last; ++I) {
    const Section& S = Parsed.Sections[I];
    if (S.VirtualAddress >= L.VirtualAddress) {
      return Fail(Error, "section '" + S.Name + "' lies at or above the last section '" + L.Name +
                             "' in the address space");
    }
    // A section without raw data has no file position, so only its RVA is compared.
    if (S.SizeOfRawData != 0 && S.PointerToRawData >= L.PointerToRawData) {
      return Fail(Error, "section '" + S.Name + "' lies at or after the last section '" + L.Name +
                             "' in the file");
    }
  }
  const uint64_t RawEnd = static_cast<uint64_t>(L.PointerToRawData) + L.SizeOfRawData;
  // Bytes after the last section get their own message with a count. For example, data at 0x400 of
  // 0x200 bytes in a 0x700-byte file leaves 256 trailing bytes.
  if (L.SizeOfRawData != 0 && RawEnd < FileSize) {
    const uint64_t Trailing = FileSize - RawEnd;
    return Fail(Error, std::to_string(Trailing) +
                           (Trailing == 1 ? " trailing byte follows" : " trailing bytes follow") +
                           " the last section '" + L.Name + "' (its data ends at " + Hex(RawEnd) +
                           ", the file ends at " + Hex(FileSize) + ")");
  }
  // The cases left here are a last section with no raw data and one whose data ends past FileSize.
  if (L.SizeOfRawData == 0 || RawEnd != FileSize) {
    return Fail(Error, "the last section '" + L.Name + "' ends at " + Hex(RawEnd) +
                           " but the file ends at " + Hex(FileSize));
  }
  *Index = Last;
  return true;
}

}  // namespace pe
