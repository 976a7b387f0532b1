// Character rules shared by the CHAR16 and ASCII text operations. Only
// A-Z and a-z have a case; bytes 0x80-0xFF are read unsigned, so they
// never fall in a letter range.
#pragma once
#include "uefi/UefiBaseType.h"

namespace textchars {

template <typename CharT>
inline CharT ToLower(CharT c) {
  return (c >= 'A' && c <= 'Z') ? (CharT)(c + ('a' - 'A')) : c;
}

template <typename CharT>
inline CharT ToUpper(CharT c) {
  return (c >= 'a' && c <= 'z') ? (CharT)(c - ('a' - 'A')) : c;
}

template <typename CharT>
inline UINTN Length(const CharT* Text) {
  UINTN n = 0;
  while (Text[n] != 0) {
    n++;
  }
  return n;
}

// The digit's value, or -1 when the character is not a hexadecimal digit.
template <typename CharT>
inline INTN HexDigit(CharT c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

template <typename CharT>
inline BOOLEAN Contains(const CharT* Set, CharT c) {
  if (Set == NULL) {
    return FALSE;
  }
  for (; *Set != 0; Set++) {
    if (*Set == c) {
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace textchars
