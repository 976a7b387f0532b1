// Hex dump to the debug log: "0010:  41 42 ..-.. 4F     AB..O\r\n".
#include "base/Print.h"
#include "driver/core/Debug.h"

namespace {
#define DUMP_BYTES_PER_LINE 16
#define DUMP_HEX_CHARS (DUMP_BYTES_PER_LINE * 3)

// The shown range is 20h to 7Ah: 41h shows "A", while 7Bh and above show a dot.
CHAR16 Shown(UINT8 Byte) { return (Byte >= 0x20 && Byte <= 0x7A) ? (CHAR16)Byte : u'.'; }
}  // namespace

VOID DumpHex(const VOID* Buffer, UINTN Length) {
  static const CHAR16 kDigits[] = u"0123456789ABCDEF";
  const UINT8* bytes = (const UINT8*)Buffer;
  // Checked before any formatting, so nothing is built while level 4 is not written.
  if (!IsDebugLevelWritten(4)) {
    return;
  }
  for (UINTN offset = 0; bytes != NULL && offset < Length; offset += DUMP_BYTES_PER_LINE) {
    CHAR16 hex[DUMP_HEX_CHARS + 1] = {};
    CHAR16 shown[DUMP_BYTES_PER_LINE + 1] = {};
    // The last line takes what remains, so 20 bytes give one line of 16 and one of 4.
    UINTN run = Length - offset < DUMP_BYTES_PER_LINE ? Length - offset : DUMP_BYTES_PER_LINE;
    for (UINTN i = 0; i < run; i++) {
      UINT8 byte = bytes[offset + i];
      hex[i * 3] = kDigits[byte >> 4];
      hex[i * 3 + 1] = kDigits[byte & 0x0F];
      // The separator after the eighth byte is the "-" between the two halves of a line.
      hex[i * 3 + 2] = i == 7 ? u'-' : u' ';
      shown[i] = Shown(byte);
    }
    CHAR16 line[96];
    // The hex part is padded to 48 characters, so the shown text lines up on a short last line
    // too.
    UnicodeSPrint(line, sizeof(line), u"%04x:  %-48s    %s\r\n", (UINT32)offset, hex, shown);
    DebugMessage(4, u"%s", line);
  }
}
