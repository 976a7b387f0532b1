// Small IA-32 PE32 images for the packer's tests, laid out as the EFI build
// lays out its own: file offsets equal RVAs, .reloc last everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/fixture/Bytes.h"
#include "uefi/IndustryStandard/PeImage.h"

namespace parcelor_test {

constexpr uint32_t kLfanew = 0x40;
constexpr uint32_t kCoffHeader = kLfanew + 4;
constexpr uint32_t kOptionalHeader = kCoffHeader + sizeof(EFI_IMAGE_FILE_HEADER);
constexpr uint32_t kSectionTable = kLfanew + sizeof(EFI_IMAGE_NT_HEADERS32);
constexpr uint32_t kLastSectionHeader = kSectionTable + sizeof(EFI_IMAGE_SECTION_HEADER);

struct ImageShape {
  uint16_t Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER;
  uint32_t SectionAlignment = 32;
  uint32_t FileAlignment = 32;
  uint32_t LastVirtualSize = 0x0C;  // the relocation block
  uint32_t LastRawSize = 0x20;      // where the file ends after .reloc's start
};

// .text then .reloc, each at a file offset equal to its RVA.
fixture::Bytes MakeImage(const ImageShape& Shape = {});

// Offsets of header fields, for tests that damage or inspect them.
constexpr uint32_t OptionalField(uint32_t FieldOffset) { return kOptionalHeader + FieldOffset; }
constexpr uint32_t SectionField(uint32_t Index, uint32_t FieldOffset) {
  return kSectionTable + Index * sizeof(EFI_IMAGE_SECTION_HEADER) + FieldOffset;
}
constexpr uint32_t DirectoryField(uint32_t Index) {
  return OptionalField(OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory)) +
         Index * sizeof(EFI_IMAGE_DATA_DIRECTORY);
}

struct BadImage {
  const char* Name;
  std::function<void(fixture::Bytes&)> Damage;  // applied to MakeImage()
  const char* Message;                          // part of the reason given
};

// Images the packer must refuse: not PE32 for IA-32, signed, or with a last
// section it cannot grow.
const std::vector<BadImage>& BadImages();
void PrintTo(const BadImage& Case, std::ostream* Out);

// The images the EFI build made, when the host build knows where they are.
std::string BuiltImagePath(const std::string& Name);

}  // namespace parcelor_test
