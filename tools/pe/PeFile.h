// A bounds-checked reader of IA-32 PE32 images. Every offset and length the
// file declares is checked against the file before it is followed, so a
// malformed image ends in an error message, never in a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The header layouts and constants (EFI_IMAGE_MACHINE_IA32,
// EFI_IMAGE_SUBSYSTEM_*, EFI_IMAGE_SCN_*, ...) are the firmware's own.
#include "uefi/IndustryStandard/PeImage.h"

namespace pe {

// "0x" and upper-case hex digits, the way offsets appear in messages.
std::string Hex(uint64_t Value);

// Stores Text in *Error and returns false, so a check ends in one line.
bool Fail(std::string* Error, const std::string& Text);

struct DataDirectory {
  uint32_t VirtualAddress = 0;
  uint32_t Size = 0;
};

struct Section {
  std::string Name;  // up to 8 characters, NUL padding removed
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t SizeOfRawData = 0;
  uint32_t PointerToRawData = 0;
  uint32_t Characteristics = 0;
  uint32_t HeaderOffset = 0;  // file offset of its EFI_IMAGE_SECTION_HEADER
};

struct Image {
  uint32_t PeHeaderOffset = 0;  // e_lfanew
  uint16_t Machine = 0;
  uint16_t NumberOfSections = 0;
  uint16_t SizeOfOptionalHeader = 0;
  uint16_t Characteristics = 0;

  uint32_t OptionalHeaderOffset = 0;  // file offset of EFI_IMAGE_OPTIONAL_HEADER32
  uint16_t Magic = 0;
  uint32_t AddressOfEntryPoint = 0;
  uint32_t ImageBase = 0;
  uint32_t SectionAlignment = 0;
  uint32_t FileAlignment = 0;
  uint32_t SizeOfImage = 0;
  uint32_t SizeOfHeaders = 0;
  uint32_t CheckSum = 0;
  uint16_t Subsystem = 0;
  std::vector<DataDirectory> DataDirectories;  // NumberOfRvaAndSizes entries
  std::vector<Section> Sections;               // in section-table order

  // The directory in slot Index, or an empty one when the header has fewer.
  DataDirectory Directory(size_t Index) const;
};

// Parses Data[0..Size). On failure returns false and says why in *Error.
bool ParseImage(const uint8_t* Data, size_t Size, Image* Out, std::string* Error);

// Reads the whole file at Path and parses it.
bool ReadImageFile(const std::string& Path, std::vector<uint8_t>* Bytes, Image* Out, std::string* Error);

// The section whose raw data may be grown in place: the last entry of the
// section table, which must also lie last in the address space and in the
// file, with no file bytes after its raw data. On failure returns false and
// says which of these does not hold.
bool FindGrowableLastSection(const Image& Parsed, size_t FileSize, size_t* Index, std::string* Error);

}  // namespace pe
