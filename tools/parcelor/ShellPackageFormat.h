// The sections a shell package appends to updshell, as the driver reads
// them: "$ROM_PACK" (first image, option text, permitted options),
// "$INI_PACK" (the scrambled platform.ini), "$EXT_PACK" (image count and
// first name), "$ROM_P01_".."$ROM_P99_" (the further images) and any
// number of "$EXT_RESRC" (named files). Offsets count from a section's
// signature; numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace parcelor {

inline const std::string kRomPackSignature = "$ROM_PACK";
inline const std::string kIniPackSignature = "$INI_PACK";
inline const std::string kExtPackSignature = "$EXT_PACK";
inline const std::string kResourceSignature = "$EXT_RESRC";

constexpr size_t kRomPackHeaderSize = 322;
constexpr size_t kIniPackHeaderSize = 17;
constexpr size_t kPieceOffsetField = 9;  // u32 offset from the header, then u32 size
constexpr size_t kPieceSizeField = 13;
constexpr size_t kOptionTextField = 17;
constexpr size_t kOptionTextFieldSize = 49;
constexpr size_t kPermitTextField = 66;
constexpr size_t kPermitTextFieldSize = 256;
constexpr size_t kExtCountField = 13;
constexpr size_t kExtNameField = 14;
constexpr size_t kImageNameField = 17;
constexpr size_t kImageNameFieldSize = 64;
constexpr size_t kExtPackHeaderSize = kExtNameField + kImageNameFieldSize;
constexpr size_t kImageHeaderSize = kImageNameField + kImageNameFieldSize;
constexpr size_t kResourceCheckField = 10;
constexpr size_t kResourceSizeField = 12;
constexpr size_t kResourceNameField = 16;
constexpr size_t kResourceNameFieldSize = 48;
constexpr size_t kResourceHeaderSize = 64;
constexpr uint16_t kResourceCheckWord = 0x55AA;
// The first image and "$ROM_P01_" to "$ROM_P99_".
constexpr size_t kMaxImages = 100;

// "$ROM_P01_" for Index 1; Index from 1 to 99: the prefix, two digits, '_'.
inline const std::string kImageHeaderPrefix = "$ROM_P";
constexpr size_t kImageHeaderSignatureSize = 9;
std::string ImageHeaderSignature(size_t Index);

// The INI pack's scrambling: each byte rotated left by 3 bits; the driver
// rotates right by 3 to restore it.
uint8_t ScrambleIniByte(uint8_t Byte);
uint8_t RestoreIniByte(uint8_t Byte);

// A name the driver may use as a file name in one directory: not empty,
// not only dots, no "\", "/", ":" or control character, printable ASCII.
bool IsPlainPackageName(const std::string& Name);

// The driver compares package names folding ASCII A-Z only.
bool SameNameIgnoringCase(const std::string& A, const std::string& B);

}  // namespace parcelor
