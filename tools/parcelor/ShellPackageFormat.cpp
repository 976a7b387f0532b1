/*
 * Formats numbered image signatures, rotates INI bytes into and out of their scrambled form, and
 * checks package names. The functions are independent and keep no state.
 */
#include "tools/parcelor/ShellPackageFormat.h"

#include <algorithm>
#include <cstdio>

namespace parcelor {

std::string ImageHeaderSignature(size_t Index) {
  char Digits[24];
  // %02zu pads to two digits, so Index 7 gives "07_" and the signature "$ROM_P07_". An Index of
  // 100 or more gives three or more digits.
  std::snprintf(Digits, sizeof(Digits), "%02zu_", Index);
  return kImageHeaderPrefix + Digits;
}

// Example: 0x41 becomes 0x08 | 0x02 = 0x0A, and RestoreIniByte turns 0x0A back into 0x41.
uint8_t ScrambleIniByte(uint8_t Byte) { return static_cast<uint8_t>((Byte << 3) | (Byte >> 5)); }

uint8_t RestoreIniByte(uint8_t Byte) { return static_cast<uint8_t>((Byte >> 3) | (Byte << 5)); }

bool IsPlainPackageName(const std::string& Name) {
  // An empty name also has no character other than a dot, so it fails here too.
  if (Name.find_first_not_of('.') == std::string::npos) {
    return false;
  }
  for (const char C : Name) {
    const unsigned char U = static_cast<unsigned char>(C);
    if (C == '\\' || C == '/' || C == ':' || U < 0x20 || U >= 0x7F) {
      return false;
    }
  }
  return true;
}

bool SameNameIgnoringCase(const std::string& A, const std::string& B) {
  auto Fold = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [&](char X, char Y) { return Fold(X) == Fold(Y); });
}

}  // namespace parcelor
