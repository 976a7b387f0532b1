// The text operations behind BaseString.h, written once for both character
// kinds. Private to base/.
#pragma once
#include "uefi/UefiBaseType.h"

namespace base_text {

#define BASE_MAX_UINTN ((UINTN)~(UINTN)0)

// Character codes compare as unsigned: ASCII 0xE9 sorts after 'z'.
inline UINT32 Code(CHAR8 c) { return (UINT8)c; }
inline UINT32 Code(CHAR16 c) { return c; }

// A missing text reads as an empty one.
template <typename C>
const C* OrEmpty(const C* s) {
  static const C kEmpty[1] = {0};
  return s == NULL ? kEmpty : s;
}

template <typename C>
UINTN Length(const C* s, UINTN max) {
  UINTN n = 0;
  if (s != NULL) {
    while (n < max && s[n] != 0) {
      n++;
    }
  }
  return n;
}

template <typename C>
INTN Compare(const C* a, const C* b, UINTN count) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  for (UINTN i = 0; i < count; i++) {
    if (a[i] != b[i] || a[i] == 0) {
      return (INTN)Code(a[i]) - (INTN)Code(b[i]);
    }
  }
  return 0;
}

template <typename C>
C ToUpper(C c) {
  return (c >= 'a' && c <= 'z') ? (C)(c - ('a' - 'A')) : c;
}

template <typename C>
C ToLower(C c) {
  return (c >= 'A' && c <= 'Z') ? (C)(c + ('a' - 'A')) : c;
}

inline BOOLEAN RangesOverlap(const VOID* a, UINTN aBytes, const VOID* b, UINTN bBytes) {
  UINTN a0 = (UINTN)a;
  UINTN b0 = (UINTN)b;
  return a0 < b0 + bBytes && b0 < a0 + aBytes;
}

// Copies at most Count characters of Source, converting each (a CHAR16
// keeps its low byte in ASCII), and always terminates Destination. What
// does not fit is cut and reported as EFI_BUFFER_TOO_SMALL. Source is read
// no further than DestinationMax characters.
template <typename D, typename S>
EFI_STATUS Copy(D* Destination, UINTN DestinationMax, const S* Source, UINTN Count) {
  if (Destination == NULL || Source == NULL || DestinationMax == 0) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN len = Length(Source, Count < DestinationMax ? Count : DestinationMax);
  if (RangesOverlap(Destination, DestinationMax * sizeof(D), Source, (len + 1) * sizeof(S))) {
    return EFI_ACCESS_DENIED;
  }
  UINTN fit = len < DestinationMax ? len : DestinationMax - 1;
  for (UINTN i = 0; i < fit; i++) {
    Destination[i] = (D)Code(Source[i]);
  }
  Destination[fit] = 0;
  return fit == len ? EFI_SUCCESS : EFI_BUFFER_TOO_SMALL;
}

template <typename C>
EFI_STATUS Concatenate(C* Destination, UINTN DestinationMax, const C* Source) {
  UINTN used = Length(Destination, DestinationMax);
  if (Destination == NULL || used == DestinationMax) {
    return EFI_INVALID_PARAMETER;
  }
  return Copy(Destination + used, DestinationMax - used, Source, BASE_MAX_UINTN);
}

template <typename C>
C* Find(const C* s, const C* pattern) {
  if (s == NULL || pattern == NULL) {
    return NULL;
  }
  for (;; s++) {
    UINTN i = 0;
    while (pattern[i] != 0 && s[i] == pattern[i]) {
      i++;
    }
    if (pattern[i] == 0) {
      return (C*)s;
    }
    if (*s == 0) {
      return NULL;
    }
  }
}

inline UINT32 DigitValue(UINT32 c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  c |= 0x20;  // A-F to a-f; no other code lands in a-f
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 0xFF;
}

// Leading spaces and tabs are skipped, then for Radix 16 one "0x" or "0X".
// Digits run to the first other character; a value past MAX_UINTN gives
// MAX_UINTN.
template <typename C>
UINTN ToUintn(const C* s, UINT32 Radix) {
  s = OrEmpty(s);
  while (*s == ' ' || *s == '\t') {
    s++;
  }
  if (Radix == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s += 2;
  }
  UINTN value = 0;
  for (; *s != 0; s++) {
    UINT32 digit = DigitValue(Code(*s));
    if (digit >= Radix) {
      break;
    }
    if (value > (BASE_MAX_UINTN - digit) / Radix) {
      return BASE_MAX_UINTN;
    }
    value = value * Radix + digit;
  }
  return value;
}

}  // namespace base_text
