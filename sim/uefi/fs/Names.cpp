/*
 * Converts and checks names between the host's UTF-8 and the UCS-2 text of EFI file names.
 * FatNameOf decodes a host name one code point at a time, accepting only one- to three-byte UTF-8,
 * then applies the same rules IsValidFatName uses for names callers pass. Utf8 encodes in the
 * other direction. SameFatName compares two names after folding ASCII and Latin-1 lower-case
 * letters to upper case.
 */
#include "sim/uefi/fs/Names.h"

#include <string_view>

namespace hostfs {
namespace {

// The UTF-16 surrogate range holds no characters on its own, so it is rejected in decoded and in
// caller names alike.
bool IsSurrogate(char32_t C) { return C >= 0xD800 && C <= 0xDFFF; }

// FAT upper-cases through a table; ASCII and Latin-1 letters are what names
// on update media use.
char16_t FoldCase(char16_t C) {
  if (C >= u'a' && C <= u'z') return static_cast<char16_t>(C - 0x20);
  // Latin-1 lower-case letters 0xE0 to 0xFE lie 0x20 above their capitals. 0xF7, the division
  // sign, is not a letter, and 0xFF is left alone because its capital lies outside Latin-1.
  if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return static_cast<char16_t>(C - 0x20);
  return C;
}

// One code point from UTF-8 at Text[At], advancing At; nothing when malformed.
std::optional<char32_t> NextCodePoint(const std::string& Text, std::size_t& At) {
  // The caller keeps At below Text.size().
  const auto Lead = static_cast<unsigned char>(Text[At]);
  std::size_t Extra = 0;
  char32_t Value = 0;
  if (Lead < 0x80) {
    Value = Lead;
  } else if ((Lead & 0xE0) == 0xC0) {
    Extra = 1;
    Value = Lead & 0x1F;
  } else if ((Lead & 0xF0) == 0xE0) {
    Extra = 2;
    Value = Lead & 0x0F;
  } else {
    return std::nullopt;  // four-byte forms lie outside the BMP
  }
  // Enough continuation bytes must remain; the form avoids overflowing arithmetic. For a 5-byte
  // text at At 4, a two-byte lead needs 1 while 0 remain, so the result is nothing.
  if (Extra > Text.size() - At - 1) return std::nullopt;
  for (std::size_t I = 1; I <= Extra; ++I) {
    const auto Next = static_cast<unsigned char>(Text[At + I]);
    if ((Next & 0xC0) != 0x80) return std::nullopt;
    Value = (Value << 6) | (Next & 0x3F);
  }
  const char32_t Smallest[] = {0, 0x80, 0x800};
  // Overlong encodings are refused: C0 80 decodes to 0, which is below the 0x80 a two-byte form
  // must reach. UTF-8-encoded surrogates are refused too.
  if (Value < Smallest[Extra] || IsSurrogate(Value)) return std::nullopt;
  At += Extra + 1;
  return Value;
}

}  // namespace

std::optional<std::u16string> BoundedText(const CHAR16* Text, std::size_t Limit) {
  if (Text == nullptr) return std::nullopt;
  // At most Limit characters are examined. With Limit 4096, a NUL at index 4095 gives 4095
  // characters, while a string with no NUL in its first 4096 characters is refused.
  for (std::size_t Length = 0; Length < Limit; ++Length) {
    if (Text[Length] == 0) return std::u16string(Text, Length);
  }
  return std::nullopt;
}

std::optional<std::u16string> FatNameOf(const std::string& HostName) {
  std::u16string Name;
  for (std::size_t At = 0; At < HostName.size();) {
    const auto C = NextCodePoint(HostName, At);
    if (!C) return std::nullopt;
    // Three-byte UTF-8 reaches at most 0xFFFF, so each code point fits in one char16_t.
    Name.push_back(static_cast<char16_t>(*C));
  }
  if (!IsValidFatName(Name)) return std::nullopt;
  return Name;
}

std::string Utf8(const std::u16string& Text) {
  std::string Out;
  for (const char16_t C : Text) {
    if (C < 0x80) {
      Out.push_back(static_cast<char>(C));
    } else if (C < 0x800) {
      // The two-byte form splits the value into 5 high bits and 6 low bits; 0xE9 becomes C3 A9.
      Out.push_back(static_cast<char>(0xC0 | (C >> 6)));
      Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else {
      Out.push_back(static_cast<char>(0xE0 | (C >> 12)));
      Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    }
  }
  return Out;
}

bool IsValidFatName(const std::u16string& Name) {
  // The length counts UCS-2 units, so the limit is 255 of them; "." and ".." are directory
  // entries, not names.
  if (Name.empty() || Name.size() > kMaxNameChars || Name == u"." || Name == u"..") return false;
  for (const char16_t C : Name) {
    // Control characters and the punctuation FAT reserves are refused anywhere in the name.
    if (C < 0x20 || IsSurrogate(C) || std::u16string_view(u"\"*/:<>?\\|").find(C) != std::u16string_view::npos) {
      return false;
    }
  }
  return true;
}

bool SameFatName(const std::u16string& A, const std::u16string& B) {
  // Folding works unit by unit and never changes a length, so names of different lengths never
  // match.
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (FoldCase(A[I]) != FoldCase(B[I])) return false;
  }
  return true;
}

}  // namespace hostfs
