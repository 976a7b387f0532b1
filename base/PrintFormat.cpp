#include "base/internal/Formatter.h"
#include "base/internal/StatusText.h"

namespace {

// Either kind of text, read as character codes (ASCII zero-extended).
struct Text {
  const VOID* Chars;
  BOOLEAN Wide;
  UINT32 At(UINTN i) const { return Wide ? ((const CHAR16*)Chars)[i] : (UINT8)((const CHAR8*)Chars)[i]; }
  UINTN Length(UINTN max) const {
    UINTN n = 0;
    while (n < max && At(n) != 0) {
      n++;
    }
    return n;
  }
};

// The caller's buffer; stops taking characters one short of its capacity
// so the terminator always fits. ASCII output keeps the low byte.
struct Sink {
  VOID* Buffer;
  UINTN Max;
  UINTN Count;
  BOOLEAN Wide;
  BOOLEAN Full() const { return Count >= Max; }
  void Store(UINT32 c) {
    if (Wide) {
      ((CHAR16*)Buffer)[Count] = (CHAR16)c;
    } else {
      ((CHAR8*)Buffer)[Count] = (CHAR8)c;
    }
  }
  void Put(UINT32 c) {
    if (!Full()) {
      Store(c);
      Count++;
    }
  }
  void Repeat(UINT32 c, UINTN n) {
    for (; n > 0 && !Full(); n--) {
      Put(c);
    }
  }
};

struct Field {
  BOOLEAN Left;
  BOOLEAN Zero;
  BOOLEAN Long;
  BOOLEAN HasPrecision;
  UINTN Width;
  UINTN Precision;
};

const UINTN kMaxWidth = 0x100000;  // far beyond any buffer; stops runaway digits
const CHAR8 kNullString[] = "<null string>";
const CHAR8 kNullGuid[] = "<null guid>";

UINTN ReadCount(const Text& fmt, UINTN& i) {
  UINTN n = 0;
  for (UINT32 c = fmt.At(i); c >= '0' && c <= '9'; c = fmt.At(++i)) {
    n = n < kMaxWidth ? n * 10 + (c - '0') : kMaxWidth;
  }
  return n;
}

// Flags, width, precision and length modifier after a '%'; leaves i on the
// conversion character.
Field ReadField(const Text& fmt, UINTN& i, va_list* args) {
  Field f = {};
  for (;; i++) {
    if (fmt.At(i) == '-') {
      f.Left = TRUE;
    } else if (fmt.At(i) == '0') {
      f.Zero = TRUE;
    } else {
      break;
    }
  }
  if (fmt.At(i) == '*') {
    i++;
    int w = va_arg(*args, int);
    f.Left = f.Left || w < 0;
    f.Width = w < 0 ? (UINTN)0 - (UINTN)(INTN)w : (UINTN)w;
  } else {
    f.Width = ReadCount(fmt, i);
  }
  if (fmt.At(i) == '.') {
    i++;
    f.HasPrecision = TRUE;
    if (fmt.At(i) == '*') {
      i++;
      int p = va_arg(*args, int);
      f.HasPrecision = p >= 0;
      f.Precision = p >= 0 ? (UINTN)p : 0;
    } else {
      f.Precision = ReadCount(fmt, i);
    }
  }
  while (fmt.At(i) == 'l' || fmt.At(i) == 'L') {
    f.Long = TRUE;
    i++;
  }
  return f;
}

// Sign, Zeros '0' characters and Length characters of Body, padded with
// spaces to the field width on the side the field asks for.
void Emit(Sink& out, const Field& f, CHAR8 sign, UINTN zeros, const Text& body, UINTN length) {
  UINTN used = (sign != 0 ? 1 : 0) + zeros + length;
  UINTN pad = f.Width > used ? f.Width - used : 0;
  if (!f.Left) {
    out.Repeat(' ', pad);
  }
  if (sign != 0) {
    out.Put((UINT8)sign);
  }
  out.Repeat('0', zeros);
  for (UINTN k = 0; k < length && !out.Full(); k++) {
    out.Put(body.At(k));
  }
  if (f.Left) {
    out.Repeat(' ', pad);
  }
}

void EmitText(Sink& out, const Field& f, const VOID* chars, BOOLEAN wide) {
  Text body = {chars, wide};
  if (chars == NULL) {
    body = {kNullString, FALSE};
  }
  Emit(out, f, 0, 0, body, body.Length(f.HasPrecision ? f.Precision : ~(UINTN)0));
}

CHAR8 HexDigit(UINT32 v, BOOLEAN upper) { return (CHAR8)(v < 10 ? '0' + v : (upper ? 'A' : 'a') + v - 10); }

void EmitNumber(Sink& out, const Field& f, UINT64 magnitude, BOOLEAN negative, UINT32 radix, BOOLEAN upper) {
  CHAR8 digits[20];
  UINTN n = 0;
  do {
    UINT32 d = radix == 16 ? (UINT32)(magnitude & 0xF) : (UINT32)(magnitude % 10);
    magnitude = radix == 16 ? magnitude >> 4 : magnitude / 10;
    digits[sizeof(digits) - ++n] = HexDigit(d, upper);
  } while (magnitude != 0);
  CHAR8 sign = negative ? '-' : 0;
  UINTN zeros = f.HasPrecision && f.Precision > n ? f.Precision - n : 0;
  UINTN used = n + zeros + (negative ? 1 : 0);
  if (f.Zero && !f.Left && !f.HasPrecision && f.Width > used) {
    zeros += f.Width - used;
  }
  Emit(out, f, sign, zeros, Text{digits + sizeof(digits) - n, FALSE}, n);
}

// Digits upper-case hex digits of Value at To; returns the end.
CHAR8* FixedHex(CHAR8* To, UINT64 Value, UINTN Digits) {
  for (UINTN k = Digits; k > 0; k--) {
    To[k - 1] = HexDigit((UINT32)(Value & 0xF), TRUE);
    Value >>= 4;
  }
  return To + Digits;
}

void EmitGuid(Sink& out, const Field& f, const EFI_GUID* guid) {
  if (guid == NULL) {
    EmitText(out, f, kNullGuid, FALSE);
    return;
  }
  CHAR8 text[37];
  CHAR8* p = FixedHex(text, guid->Data1, 8);
  *p++ = '-';
  p = FixedHex(p, guid->Data2, 4);
  *p++ = '-';
  p = FixedHex(p, guid->Data3, 4);
  *p++ = '-';
  for (UINTN k = 0; k < 8; k++) {
    p = FixedHex(p, guid->Data4[k], 2);
    if (k == 1) {
      *p++ = '-';
    }
  }
  *p = 0;
  EmitText(out, f, text, FALSE);
}

// A UINTN-wide value as zero-padded upper-case hex: %p and unnamed %r.
void EmitWord(Sink& out, const Field& f, UINTN value) {
  CHAR8 text[sizeof(UINTN) * 2 + 1];
  *FixedHex(text, value, sizeof(UINTN) * 2) = 0;
  EmitText(out, f, text, FALSE);
}

void EmitStatus(Sink& out, const Field& f, EFI_STATUS status) {
  const CHAR8* name = BaseStatusText(status);
  if (name != NULL) {
    EmitText(out, f, name, FALSE);
  } else {
    EmitWord(out, f, status);
  }
}

void EmitSigned(Sink& out, const Field& f, INT64 v) { EmitNumber(out, f, v < 0 ? 0 - (UINT64)v : (UINT64)v, v < 0, 10, FALSE); }

void Convert(Sink& out, UINT32 conversion, const Field& f, va_list* args) {
  switch (conversion) {
    case 's':
      EmitText(out, f, va_arg(*args, const CHAR16*), TRUE);
      break;
    case 'a':
      EmitText(out, f, va_arg(*args, const CHAR8*), FALSE);
      break;
    case 'c': {
      CHAR16 c = (CHAR16)va_arg(*args, int);
      Emit(out, f, 0, 0, Text{&c, TRUE}, c != 0 ? 1 : 0);
      break;
    }
    case 'd':
      EmitSigned(out, f, f.Long ? va_arg(*args, INT64) : va_arg(*args, int));
      break;
    case 'u':
    case 'x':
    case 'X': {
      UINT64 v = f.Long ? va_arg(*args, UINT64) : va_arg(*args, unsigned int);
      EmitNumber(out, f, v, FALSE, conversion == 'u' ? 10 : 16, conversion == 'X');
      break;
    }
    case 'r':
      EmitStatus(out, f, va_arg(*args, EFI_STATUS));
      break;
    case 'g':
      EmitGuid(out, f, va_arg(*args, const EFI_GUID*));
      break;
    case 'p':
      EmitWord(out, f, (UINTN)va_arg(*args, const VOID*));
      break;
    case '%':
      out.Put('%');
      break;
    default:
      // Not a conversion: shown as written so the mistake is visible.
      out.Put('%');
      out.Put(conversion);
      break;
  }
}

}  // namespace

UINTN BaseVSPrint(VOID* Buffer, UINTN BufferSize, BOOLEAN WideOutput, const VOID* Format, BOOLEAN WideFormat,
                  VA_LIST Marker) {
  UINTN capacity = BufferSize / (WideOutput ? sizeof(CHAR16) : sizeof(CHAR8));
  if (Buffer == NULL || capacity == 0) {
    return 0;
  }
  Sink out = {Buffer, capacity - 1, 0, WideOutput};
  if (Format != NULL) {
    Text fmt = {Format, WideFormat};
    va_list args;
    va_copy(args, Marker);
    UINTN i = 0;
    for (UINT32 c = fmt.At(i); c != 0 && !out.Full(); c = fmt.At(i)) {
      i++;
      // Line breaks in the format come out as CR LF whichever way they are
      // written ("\n", "\r\n" or "\n\r"), as firmware print does; a lone
      // CR stays a CR. Arguments are copied as they are.
      if (c == '\n' || c == '\r') {
        if (c == '\n' && fmt.At(i) == '\r') {
          i++;
        } else if (c == '\r') {
          if (fmt.At(i) != '\n') {
            out.Put('\r');
            continue;
          }
          i++;
        }
        out.Put('\r');
        if (!out.Full()) {
          out.Put('\n');
        }
        continue;
      }
      if (c != '%') {
        out.Put(c);
        continue;
      }
      Field f = ReadField(fmt, i, &args);
      UINT32 conversion = fmt.At(i);
      if (conversion == 0) {
        break;
      }
      i++;
      Convert(out, conversion, f, &args);
    }
    va_end(args);
  }
  out.Store(0);
  return out.Count;
}
