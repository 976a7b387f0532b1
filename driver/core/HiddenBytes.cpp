#include "driver/core/HiddenBytes.h"

VOID RevealBytes(const HIDDEN_BYTES& Hidden, UINT8* Out) {
  // The volatile copy of the first mask byte keeps the compiler from
  // folding the decoded text back into a constant.
  volatile UINT8 salt = 0;
  Out[0] = '?';
  for (UINTN i = 1; i < Hidden.Length; i++) {
    Out[i] = (UINT8)(Hidden.Encoded[i] ^ HiddenBytesMask(i) ^ salt);
  }
  Out[0] = (UINT8)(Hidden.Encoded[0] ^ HiddenBytesMask(0) ^ salt);
}
