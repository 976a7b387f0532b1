// Byte strings that must not appear whole in the images (container tags,
// signatures searched for in images) are kept encoded and decoded at run
// time, so the only place a tag text occurs in a shipped file is the
// container header itself.
#pragma once
#include "uefi/UefiBaseType.h"

#define HIDDEN_BYTES_MAX 16

struct HIDDEN_BYTES {
  UINT8 Length;
  UINT8 Encoded[HIDDEN_BYTES_MAX];
};

// Encoding is a position-dependent XOR; it only has to keep the plain text
// out of the compiled constant data.
constexpr UINT8 HiddenBytesMask(UINTN Index) { return (UINT8)(0xA5 ^ (Index * 0x3B)); }

template <UINTN N>
constexpr HIDDEN_BYTES HideBytes(const char (&Text)[N]) {
  static_assert(N - 1 <= HIDDEN_BYTES_MAX, "hidden byte strings hold at most 16 bytes");
  HIDDEN_BYTES h = {};
  h.Length = (UINT8)(N - 1);
  for (UINTN i = 0; i + 1 < N; i++) {
    h.Encoded[i] = (UINT8)((UINT8)Text[i] ^ HiddenBytesMask(i));
  }
  return h;
}

// Writes the plain bytes to Out (Hidden.Length bytes). The first byte is
// written last, after a placeholder, so no intermediate state holds the
// whole text either.
VOID RevealBytes(const HIDDEN_BYTES& Hidden, UINT8* Out);
