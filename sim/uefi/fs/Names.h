// File names as the FAT driver sees them: UCS-2 text compared without
// regard to case, stored on the host as UTF-8.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "uefi/UefiBaseType.h"

namespace hostfs {

// Longest text taken from a caller's NUL-terminated string.
constexpr std::size_t kMaxPathChars = 4096;
// FAT's long-name limit.
constexpr std::size_t kMaxNameChars = 255;

// The caller's text, or nothing when no NUL comes within Limit characters.
std::optional<std::u16string> BoundedText(const CHAR16* Text, std::size_t Limit);

// A host name has no FAT form when it is not UTF-8 of the Basic Multilingual
// Plane or is not a valid FAT name; such entries are invisible on the volume.
std::optional<std::u16string> FatNameOf(const std::string& HostName);

bool IsValidFatName(const std::u16string& Name);
bool SameFatName(const std::u16string& A, const std::u16string& B);

// Host names and messages.
std::string Utf8(const std::u16string& Text);

}  // namespace hostfs
