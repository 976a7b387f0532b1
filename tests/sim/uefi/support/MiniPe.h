// The smallest PE32 image the environment's loader accepts: headers, then
// one section whose file offset equals its RVA, holding the marker bytes
// that pick the image kind. Fields can be set wrong on purpose.
#pragma once
#include <cstdint>
#include <vector>

namespace minipe {

constexpr uint32_t kHeadersSize = 0x200;
// Where the fields a test breaks sit in the file.
constexpr uint32_t kLfanewOffset = 0x3C;
constexpr uint32_t kPeOffset = 0x40;
constexpr uint32_t kMachineOffset = kPeOffset + 4;
constexpr uint32_t kNumberOfSectionsOffset = kPeOffset + 6;
constexpr uint32_t kOptionalHeaderOffset = kPeOffset + 24;
constexpr uint32_t kSizeOfImageOffset = kOptionalHeaderOffset + 56;
constexpr uint32_t kSubsystemOffset = kOptionalHeaderOffset + 68;
constexpr uint32_t kSectionTableOffset = kOptionalHeaderOffset + 224;
constexpr uint32_t kSectionRawPointerOffset = kSectionTableOffset + 20;

struct Shape {
  uint16_t Subsystem = 10;
  std::vector<uint8_t> Marker;
  uint32_t SectionBytes = 0x100;  // raw data of the one section, marker first
  uint32_t SizeOfImage = 0;       // 0: headers plus the section
};

std::vector<uint8_t> Build(const Shape& Image);

void Put16(std::vector<uint8_t>& File, uint32_t Offset, uint16_t Value);
void Put32(std::vector<uint8_t>& File, uint32_t Offset, uint32_t Value);

}  // namespace minipe
