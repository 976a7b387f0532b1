// The console display of a failed TELUX call with the BIOS's error text.
#include "base/UefiLib.h"
#include "driver/smi/Transport.h"

namespace {
struct TELUX_ERROR_TEXT {
  UINT8 Code;
  const CHAR16* Text;
};

// Looked up by status code; the first matching entry wins. A code that is not listed, such as
// 0x21, gets only the generic two-line message. 0xEF is the status for a sub-function the BIOS
// does not offer.
const TELUX_ERROR_TEXT kErrorTexts[] = {
    {0x01, u"Access prohibited. (Need provide secure mechanism to work for it, EBX='$H8J')\r\n"},
    {0xEF, u"Function not supported.\r\n"},
    {0x02, u"Output buffer length too small.\r\n"},
    {0x10, u"VATS: Variable not found.\r\n"},
    {0x11, u"VATS: Incorrect Output Buffer format.\r\n"},
    {0x12, u"VATS: Output buffer checksum failed.\r\n"},
    {0x13, u"VATS: Table revision not supported.\r\n"},
    {0x14, u"VATS: Error during variable part access.\r\n"},
    {0x20, u"FBTS: Permission is denied by user.\r\n"},
    {0x22, u"FBTS: Unknown platform rom map.\r\n"},
    {0x23, u"FBTS: Unknown flash part information.\r\n"},
    {0x24, u"FBTS: Read bios failed.\r\n"},
    {0x25, u"FBTS: Write bios failed.\r\n"},
    {0x26, u"FBTS: Erase bios failed.\r\n"},
    {0x27, u"FBTS: Cannot skip module check.\r\n"},
};
}  // namespace

// The header is always printed. For example, SubFunction 0x15 with status 0x25 prints "TELUX 15h
// failed", "Internal Error Code 0x25" and then "FBTS: Write bios failed."
VOID ShowTeluxError(UINT8 SubFunction, UINT8 Status) {
  Print(u"\r\n\r\nError: TELUX %02Xh failed.\r\nInternal Error Code 0x%02X.\r\n", (UINT32)SubFunction,
        (UINT32)Status);
  for (const TELUX_ERROR_TEXT& entry : kErrorTexts) {
    if (entry.Code == Status) {
      Print(u"%s", entry.Text);
      return;
    }
  }
}
