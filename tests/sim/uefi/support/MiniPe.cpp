/*
 * Writes a minimal PE32 image into a zero-filled byte vector: a DOS header pointing at kPeOffset,
 * the COFF and optional headers, one .text section at kHeadersSize, and the marker bytes at the
 * start of that section. Put16 and Put32 store values little-endian through at(), so an offset
 * past the end throws instead of writing outside the vector.
 */
#include "tests/sim/uefi/support/MiniPe.h"

#include <algorithm>

namespace minipe {

void Put16(std::vector<uint8_t>& File, uint32_t Offset, uint16_t Value) {
  File.at(Offset) = static_cast<uint8_t>(Value);
  File.at(Offset + 1) = static_cast<uint8_t>(Value >> 8);
}

void Put32(std::vector<uint8_t>& File, uint32_t Offset, uint32_t Value) {
  Put16(File, Offset, static_cast<uint16_t>(Value));
  Put16(File, Offset + 2, static_cast<uint16_t>(Value >> 16));
}

std::vector<uint8_t> Build(const Shape& Image) {
  // The section grows to fit the marker. For example, a 0x300-byte marker with SectionBytes 0x100
  // gives a section of 0x300 bytes.
  const uint32_t Section = std::max<uint32_t>(Image.SectionBytes, static_cast<uint32_t>(Image.Marker.size()));
  std::vector<uint8_t> File(kHeadersSize + Section, 0);
  Put16(File, 0, 0x5A4D);  // MZ
  Put32(File, kLfanewOffset, kPeOffset);
  Put32(File, kPeOffset, 0x00004550);  // PE\0\0
  Put16(File, kMachineOffset, 0x014C);
  Put16(File, kNumberOfSectionsOffset, 1);
  Put16(File, kPeOffset + 20, 224);     // SizeOfOptionalHeader
  Put16(File, kPeOffset + 22, 0x0102);  // executable, 32-bit machine
  const uint32_t Opt = kOptionalHeaderOffset;
  Put16(File, Opt, 0x010B);  // PE32
  Put32(File, Opt + 16, kHeadersSize);  // AddressOfEntryPoint
  Put32(File, Opt + 32, 0x20);          // SectionAlignment
  Put32(File, Opt + 36, 0x20);          // FileAlignment
  // A SizeOfImage of 0 means the computed size; any nonzero value is written as given, even a
  // wrong one.
  Put32(File, kSizeOfImageOffset, Image.SizeOfImage != 0 ? Image.SizeOfImage : kHeadersSize + Section);
  Put32(File, Opt + 60, kHeadersSize);  // SizeOfHeaders
  Put16(File, kSubsystemOffset, Image.Subsystem);
  Put32(File, Opt + 92, 16);  // NumberOfRvaAndSizes
  const uint32_t Table = kSectionTableOffset;
  std::copy_n(".text", 5, File.begin() + Table);
  Put32(File, Table + 8, Section);        // VirtualSize
  Put32(File, Table + 12, kHeadersSize);  // VirtualAddress
  Put32(File, Table + 16, Section);       // SizeOfRawData
  // The raw data pointer equals VirtualAddress, so the section's file offset equals its RVA.
  Put32(File, kSectionRawPointerOffset, kHeadersSize);
  Put32(File, Table + 36, 0x60000020);  // code, execute, read
  std::copy(Image.Marker.begin(), Image.Marker.end(), File.begin() + kHeadersSize);
  return File;
}

}  // namespace minipe
