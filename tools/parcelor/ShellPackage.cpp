/*
 * Builds and reads shell packages, which are sections appended after an updshell image.
 * PackShellPackage validates the inputs and sizes the result in one sum. It then lays out a ROM
 * header (which also carries the first image's offset and size), an optional INI header, an
 * extension header with the image count and first name, and one header per further image. After
 * the headers come the resources with their data, the image data and the scrambled INI text. Text
 * fields rely on the zero-filled buffer for their terminators. The readers locate each section by
 * searching for its signature and check offsets and sizes against the file end. They record
 * problems in the section instead of failing, and PackageStart and PackageIniText build on that
 * scan.
 */
#include "tools/parcelor/ShellPackage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/Messages.h"
#include "tools/parcelor/ShellPackageFormat.h"
#include "tools/parcelor/Tags.h"
#include "tools/pe/PeFile.h"

namespace parcelor {
namespace {


// Printable means 0x20 through 0x7E; an empty string passes, so empty option texts are accepted.
bool IsPrintable(const std::string& Text) {
  return std::all_of(Text.begin(), Text.end(), [](char C) { return C >= 0x20 && C < 0x7F; });
}

void PutText(fixture::Bytes& Out, size_t Offset, const std::string& Text) {
  fixture::PutBytes(Out, Offset, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}

// The first offset of Pattern in Data at or after From, or npos.
size_t Find(const uint8_t* Data, size_t Size, const std::string& Pattern, size_t From = 0) {
  // When From equals Size the view is empty, and a non-empty pattern finds nothing in it.
  if (From > Size) {
    return std::string::npos;
  }
  // string_view's search looks for the first byte with memchr: far quicker
  // than a byte-wise one over a package of tens of MiB.
  const std::string_view Text(reinterpret_cast<const char*>(Data) + From, Size - From);
  const size_t Found = Text.find(Pattern);
  return Found == std::string_view::npos ? std::string::npos : From + Found;
}

bool CheckShell(const InputFile& Shell, std::string* Error) {
  pe::Image Parsed;
  std::string Why;
  if (!pe::ParseImage(Shell.Data.data(), Shell.Data.size(), &Parsed, &Why)) {
    return Fail(Error, Shell.Path + ": not an IA-32 PE32 image: " + Why);
  }
  if (Parsed.Subsystem != EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    return Fail(Error, Shell.Path + ": not an EFI application; --shell takes updshell");
  }
  const ContainerScan Scan = ScanContainers(Shell.Data.data(), Shell.Data.size());
  if (FindContainer(Scan, kDriverImageTag) == nullptr) {
    return Fail(Error, Shell.Path + ": carries no " + kDriverImageTag +
                           " container; pack its engine with `parcelor shell` first");
  }
  // PackageStart returns Size only when no section signature occurs anywhere in the file, PE body
  // included, so any such bytes in the shell reject it.
  const size_t Start = PackageStart(Shell.Data.data(), Shell.Data.size());
  if (Start != Shell.Data.size()) {
    return Fail(Error, Shell.Path + ": already holds package sections (at " + Hex(Start) +
                           "); start from the updshell without them");
  }
  return true;
}

bool CheckName(const NamedInput& Item, const std::string& What, size_t MaxLength, std::string* Error) {
  if (!IsPlainPackageName(Item.Name)) {
    return Fail(Error, What + " name \"" + Item.Name +
                           "\" is not a plain file name (printable ASCII, no \\ / or :, not only dots)");
  }
  // MaxLength is the field size less one, which leaves room for the terminator that ReadName
  // requires.
  if (Item.Name.size() > MaxLength) {
    return Fail(Error, What + " name \"" + Item.Name + "\" has " + std::to_string(Item.Name.size()) +
                           " characters; at most " + std::to_string(MaxLength) + " fit");
  }
  return true;
}

// Names are matched without regard to case, so two that differ only in
// case would make one unreachable.
bool CheckNames(const std::vector<NamedInput>& Items, const std::string& What, size_t MaxLength,
                std::string* Error) {
  for (size_t I = 0; I < Items.size(); ++I) {
    if (!CheckName(Items[I], What, MaxLength, Error)) {
      return false;
    }
    // Each name is compared with all earlier ones, so the second of "BIOS.BIN" and "bios.bin" is
    // the one reported.
    for (size_t J = 0; J < I; ++J) {
      if (SameNameIgnoringCase(Items[I].Name, Items[J].Name)) {
        return Fail(Error, What + " name \"" + Items[I].Name + "\" is given twice (case is not told apart)");
      }
    }
  }
  return true;
}

bool CheckText(const std::string& Text, const std::string& Option, size_t MaxLength, std::string* Error) {
  if (!IsPrintable(Text)) {
    return Fail(Error, Option + " takes printable ASCII only");
  }
  if (Text.size() > MaxLength) {
    return Fail(Error, Option + " text has " + std::to_string(Text.size()) + " characters; at most " +
                           std::to_string(MaxLength) + " fit");
  }
  return true;
}

bool CheckInputs(const ShellPackageInputs& In, std::string* Error) {
  if (In.Images.empty()) {
    return Fail(Error, "a package needs at least one BIOS image");
  }
  if (In.Images.size() > kMaxImages) {
    return Fail(Error, std::to_string(In.Images.size()) + " BIOS images; a package holds at most " +
                           std::to_string(kMaxImages));
  }
  // Each text limit likewise keeps one byte of its field for the terminator.
  if (!CheckNames(In.Images, "image", kImageNameFieldSize - 1, Error) ||
      !CheckNames(In.Resources, "resource", kResourceNameFieldSize - 1, Error) ||
      !CheckText(In.Options, "--options", kOptionTextFieldSize - 1, Error) ||
      !CheckText(In.Permit, "--permit", kPermitTextFieldSize - 1, Error)) {
    return false;
  }
  for (const NamedInput& Image : In.Images) {
    if (Image.File.Data.empty()) {
      return Fail(Error, Image.File.Path + ": the BIOS image is empty");
    }
  }
  if (In.Ini && In.Ini->Data.empty()) {
    return Fail(Error, In.Ini->Path + ": the platform.ini text is empty");
  }
  return CheckShell(In.Shell, Error);
}

// Header at Header, data at Data: the u32 pair the driver follows.
void PutPiece(fixture::Bytes& Out, size_t Header, size_t Data, size_t Size) {
  // The stored offset is relative to the header: a header at 0x5000 with data at 0x5400 stores
  // 0x400. PackShellPackage's size limit keeps both values within 32 bits.
  fixture::Put32(Out, Header + kPieceOffsetField, static_cast<uint32_t>(Data - Header));
  fixture::Put32(Out, Header + kPieceSizeField, static_cast<uint32_t>(Size));
}

}  // namespace

bool PackShellPackage(const ShellPackageInputs& In, fixture::Bytes* Out, std::string* Error) {
  if (!CheckInputs(In, Error)) {
    return false;
  }
  const size_t Count = In.Images.size();
  // CheckInputs guarantees Count is at least one, so Count - 1 cannot underflow; the first image
  // has no header of its own.
  size_t Total = In.Shell.Data.size() + kRomPackHeaderSize + (In.Ini ? kIniPackHeaderSize : 0) +
                 kExtPackHeaderSize + (Count - 1) * kImageHeaderSize;
  for (const NamedInput& Resource : In.Resources) {
    Total += kResourceHeaderSize + Resource.File.Data.size();
  }
  for (const NamedInput& Image : In.Images) {
    Total += Image.File.Data.size();
  }
  Total += In.Ini ? In.Ini->Data.size() : 0;
  // Every offset and size written later is below Total, so this one check covers all the 32-bit
  // casts.
  if (Total > std::numeric_limits<uint32_t>::max()) {
    return Fail(Error, "the package would be " + std::to_string(Total) + " bytes; the driver reads at most 4 GiB - 1");
  }

  fixture::Bytes Package = In.Shell.Data;
  // The zero fill terminates every text field written below, since PutText writes no terminator.
  Package.resize(Total, 0);
  size_t At = In.Shell.Data.size();
  const size_t RomHeader = At;
  At += kRomPackHeaderSize;
  const size_t IniHeader = At;
  At += In.Ini ? kIniPackHeaderSize : 0;
  const size_t ExtHeader = At;
  At += kExtPackHeaderSize;
  // Image 0's header is the ROM header: PutPiece below writes its offset and size there, while its
  // name sits in the extension header.
  std::vector<size_t> ImageHeaders{RomHeader};
  for (size_t I = 1; I < Count; ++I) {
    ImageHeaders.push_back(At);
    At += kImageHeaderSize;
  }

  PutText(Package, RomHeader, kRomPackSignature);
  PutText(Package, RomHeader + kOptionTextField, In.Options);
  PutText(Package, RomHeader + kPermitTextField, In.Permit);
  PutText(Package, ExtHeader, kExtPackSignature);
  fixture::Put8(Package, ExtHeader + kExtCountField, static_cast<uint8_t>(Count));
  PutText(Package, ExtHeader + kExtNameField, In.Images[0].Name);
  for (size_t I = 1; I < Count; ++I) {
    PutText(Package, ImageHeaders[I], ImageHeaderSignature(I));
    PutText(Package, ImageHeaders[I] + kImageNameField, In.Images[I].Name);
  }

  // Each resource's data follows its own header, so At moves past both.
  for (const NamedInput& Resource : In.Resources) {
    PutText(Package, At, kResourceSignature);
    fixture::Put16(Package, At + kResourceCheckField, kResourceCheckWord);
    fixture::Put32(Package, At + kResourceSizeField, static_cast<uint32_t>(Resource.File.Data.size()));
    PutText(Package, At + kResourceNameField, Resource.Name);
    fixture::PutBytes(Package, At + kResourceHeaderSize, Resource.File.Data.data(), Resource.File.Data.size());
    At += kResourceHeaderSize + Resource.File.Data.size();
  }
  // Image data follows the resources in input order, and each piece pair points forward from its
  // header to its data.
  for (size_t I = 0; I < Count; ++I) {
    const fixture::Bytes& Data = In.Images[I].File.Data;
    PutPiece(Package, ImageHeaders[I], At, Data.size());
    fixture::PutBytes(Package, At, Data.data(), Data.size());
    At += Data.size();
  }
  if (In.Ini) {
    PutText(Package, IniHeader, kIniPackSignature);
    PutPiece(Package, IniHeader, At, In.Ini->Data.size());
    // The INI text comes last and is stored scrambled byte by byte; PackageIniText maps it back
    // with RestoreIniByte.
    for (const uint8_t Byte : In.Ini->Data) {
      Package[At++] = ScrambleIniByte(Byte);
    }
  }
  *Out = std::move(Package);
  return true;
}

namespace {
// The offset and size pair of a header of HeaderSize bytes, checked as the
// driver checks it.
void ReadPiece(const uint8_t* Data, size_t Size, size_t HeaderSize, PackageSection* Section) {
  // Section->Offset came from a signature search, so it lies within Size and this subtraction
  // cannot wrap.
  if (Size - Section->Offset < HeaderSize) {
    Section->Problem = "the header runs past the end of the file";
    return;
  }
  const uint32_t Offset = fixture::Get32(Data + Section->Offset + kPieceOffsetField);
  Section->Size = fixture::Get32(Data + Section->Offset + kPieceSizeField);
  Section->DataOffset = Section->Offset + Offset;
  // The relative offset is checked before DataOffset is used, so the size test never subtracts
  // past the end. For example, with 0x100 bytes from the header and offset 0x80, 0x80 bytes
  // remain, so a size of 0x90 fails.
  if (Offset > Size - Section->Offset || Size - Section->DataOffset < Section->Size) {
    Section->Problem = "its data runs past the end of the file";
  }
}

// The terminated name of at most FieldSize bytes at Offset.
bool ReadName(const uint8_t* Data, size_t Size, size_t Offset, size_t FieldSize, std::string* Name) {
  if (Offset >= Size) {
    return false;
  }
  // A name cut off by the file end fails like one without a zero in its field: with a 16-byte
  // field and 10 bytes left, only those 10 bytes are searched.
  const size_t Limit = std::min(FieldSize, Size - Offset);
  const uint8_t* End = std::find(Data + Offset, Data + Offset + Limit, 0);
  if (End == Data + Offset + Limit) {
    return false;
  }
  Name->assign(reinterpret_cast<const char*>(Data + Offset), reinterpret_cast<const char*>(End));
  return true;
}

void ScanResources(const uint8_t* Data, size_t Size, std::vector<PackageSection>* Out) {
  // Every occurrence is visited, starting at offset 1 and resuming one byte after each hit, so
  // overlapping signatures are each seen.
  for (size_t At = Find(Data, Size, kResourceSignature, 1); At != std::string::npos;
       At = Find(Data, Size, kResourceSignature, At + 1)) {
    PackageSection Section;
    Section.Kind = kResourceSignature;
    Section.Offset = At;
    Section.DataOffset = At + kResourceHeaderSize;
    // Each hit becomes a section. A bad check word marks bytes that only look like a header as
    // Skipped, while a header that is cut off, unterminated or whose data runs past the end
    // records a Problem.
    if (Size - At < kResourceHeaderSize) {
      Section.Problem = "the header runs past the end of the file";
    } else if (fixture::Get16(Data + At + kResourceCheckField) != kResourceCheckWord) {
      Section.Skipped = true;
    } else if (!ReadName(Data, Size, At + kResourceNameField, kResourceNameFieldSize, &Section.Name)) {
      Section.Problem = "its name is not terminated within its field";
    } else {
      Section.Size = fixture::Get32(Data + At + kResourceSizeField);
      if (Size - Section.DataOffset < Section.Size) {
        Section.Problem = "its data runs past the end of the file";
      }
    }
    Out->push_back(Section);
  }
}
}  // namespace

namespace {
// The first section with signature Kind, its fields not read yet.
std::optional<PackageSection> FindSection(const uint8_t* Data, size_t Size, const std::string& Kind) {
  // Only the first occurrence is used. In a package built here that is the real header, because
  // CheckShell keeps these signatures out of the shell that precedes it.
  const size_t At = Find(Data, Size, Kind);
  if (At == std::string::npos) {
    return std::nullopt;
  }
  PackageSection Section;
  Section.Kind = Kind;
  Section.Offset = At;
  return Section;
}

// The first offset of each image header "$ROM_P01_".."$ROM_Pnn_" below
// Count (npos where there is none), found in one pass over the file's '$'s:
// a search per header would read a package of tens of MiB up to 99 times.
std::array<size_t, kMaxImages> FindImageHeaders(const uint8_t* Data, size_t Size, size_t Count) {
  std::array<size_t, kMaxImages> First;
  First.fill(std::string::npos);
  const size_t Prefix = kImageHeaderPrefix.size();
  const uint8_t* End = Data + Size;
  // Each step jumps to the next '$' with memchr, then checks for the prefix, two decimal digits
  // and the underscore.
  for (const uint8_t* At = Data; size_t(End - At) >= kImageHeaderSignatureSize; ++At) {
    At = static_cast<const uint8_t*>(std::memchr(At, '$', size_t(End - At)));
    if (At == nullptr || size_t(End - At) < kImageHeaderSignatureSize) {
      break;
    }
    const uint8_t Tens = At[Prefix];
    const uint8_t Units = At[Prefix + 1];
    if (std::memcmp(At, kImageHeaderPrefix.data(), Prefix) != 0 || Tens < '0' || Tens > '9' || Units < '0' ||
        Units > '9' || At[Prefix + 2] != '_') {
      continue;
    }
    // The two digits give the index: "07" is image 7, recorded only if it is below Count. Index 0
    // is never recorded, because its header is the ROM header.
    const size_t Index = size_t(Tens - '0') * 10 + size_t(Units - '0');
    if (Index >= 1 && Index < Count && Index < kMaxImages && First[Index] == std::string::npos) {
      First[Index] = size_t(At - Data);
    }
  }
  return First;
}
}  // namespace

std::vector<PackageSection> ScanPackageSections(const uint8_t* Data, size_t Size) {
  std::vector<PackageSection> Sections;
  std::string FirstName;
  size_t Count = 0;
  // The extension header is read first because its count bounds the image-header search; an
  // unterminated first name leaves Count at 0, so no further image headers are looked for.
  if (auto Ext = FindSection(Data, Size, kExtPackSignature)) {
    if (!ReadName(Data, Size, Ext->Offset + kExtNameField, kImageNameFieldSize, &FirstName)) {
      Ext->Problem = "the first image's name is not terminated within its field";
    } else {
      Count = Data[Ext->Offset + kExtCountField];
      // For this section, Size holds the image count, not a byte length.
      Ext->Size = Count;
    }
    Ext->Name = FirstName;
    Sections.push_back(*Ext);
  }
  if (auto Rom = FindSection(Data, Size, kRomPackSignature)) {
    // The ROM header is image 0's header, so it takes the first image's name from the extension
    // header.
    Rom->Name = FirstName;
    ReadPiece(Data, Size, kRomPackHeaderSize, &*Rom);
    Sections.push_back(*Rom);
  }
  const std::array<size_t, kMaxImages> ImageHeaders = FindImageHeaders(Data, Size, Count);
  // Headers are listed in index order, not file order, and an index with no header found is left
  // out.
  for (size_t I = 1; I < Count && I < kMaxImages; ++I) {
    if (ImageHeaders[I] == std::string::npos) {
      continue;
    }
    PackageSection Image;
    Image.Kind = ImageHeaderSignature(I);
    Image.Offset = ImageHeaders[I];
    if (!ReadName(Data, Size, Image.Offset + kImageNameField, kImageNameFieldSize, &Image.Name)) {
      Image.Problem = "its name is not terminated within its field";
    } else {
      ReadPiece(Data, Size, kImageNameField, &Image);
    }
    Sections.push_back(Image);
  }
  if (auto Ini = FindSection(Data, Size, kIniPackSignature)) {
    ReadPiece(Data, Size, kIniPackHeaderSize, &*Ini);
    Sections.push_back(*Ini);
  }
  // Resources come last in the list, after the extension, ROM, image and INI sections, whatever
  // their order in the file.
  ScanResources(Data, Size, &Sections);
  return Sections;
}

size_t PackageStart(const uint8_t* Data, size_t Size) {
  // Every section signature starts with '$': one memchr pass over the
  // image's '$'s finds the first of any of them.
  const uint8_t* At = Data;
  const uint8_t* End = Data + Size;
  // Image-header signatures are not tested here; in packages built here they follow the ROM
  // header, so the first match is still where the package starts.
  while (At != End && (At = static_cast<const uint8_t*>(std::memchr(At, '$', size_t(End - At)))) != nullptr) {
    for (const std::string* Signature :
         {&kRomPackSignature, &kIniPackSignature, &kExtPackSignature, &kResourceSignature}) {
      if (size_t(End - At) >= Signature->size() && std::memcmp(At, Signature->data(), Signature->size()) == 0) {
        return size_t(At - Data);
      }
    }
    ++At;
  }
  return Size;
}

// Only a section without a Problem is used, and only the first INI signature is ever scanned, so
// nullopt means either no INI section or a damaged one.
std::optional<fixture::Bytes> PackageIniText(const uint8_t* Data, size_t Size) {
  for (const PackageSection& Section : ScanPackageSections(Data, Size)) {
    if (Section.Kind == kIniPackSignature && Section.Problem.empty()) {
      fixture::Bytes Text(Data + Section.DataOffset, Data + Section.DataOffset + Section.Size);
      std::transform(Text.begin(), Text.end(), Text.begin(), RestoreIniByte);
      return Text;
    }
  }
  return std::nullopt;
}

}  // namespace parcelor
