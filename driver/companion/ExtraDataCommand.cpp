// The -edt command: every token the command line accepted becomes one
// extra data item, announced through 41h and written through 42h.
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/companion/ExtraData.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/PoolMemory.h"
#include "driver/core/TextBasics.h"
#include "driver/core/TextNumber.h"
#include "driver/secure/PfatCalls.h"

namespace {
// "edt", the type digit, then the format.
constexpr UINTN kTypeIndex = 3;
constexpr UINTN kFormatIndex = 4;

// The type digit was checked when the token was accepted: 4-9 or a-c.
UINT8 ItemType(const CHAR16* Token) {
  CHAR16 digit = Token[kTypeIndex];
  return digit >= 'a' ? (UINT8)(digit - 'a' + 10) : (UINT8)(digit - '0');
}

BOOLEAN HasFormat(const CHAR16* Token, const CHAR16* Format) {
  return StrnCmp(Token + kFormatIndex, Format, StrLen(Format)) == 0;
}

VOID StoreLe(UINT8* At, UINT32 Value, UINT32 Bytes) {
  for (UINT32 i = 0; i < Bytes; i++) {
    At[i] = (UINT8)(Value >> (8 * i));
  }
}

// The number of a "w:" or "dw:" value in Bytes little-endian bytes.
BOOLEAN NumberData(const CHAR16* Value, UINT32 Bytes, UINT8** Data, UINT32* Length) {
  *Data = (UINT8*)AllocateZeroPool(Bytes);
  if (*Data == NULL) {
    return FALSE;
  }
  StoreLe(*Data, TextToHex(Value), Bytes);
  *Length = Bytes;
  return TRUE;
}

// One item: loaded, announced and written. The data is released here.
BOOLEAN WriteItem(const CHAR16* Token) {
  UINT8 type = ItemType(Token);
  Print(u"\r                           Update type - 0x%x  \n", (UINT32)type);
  UINT8* data = NULL;
  UINT32 length = 0;
  if (!LoadEdtValue(Token, &data, &length)) {
    return FALSE;
  }
  // The 8-bit block number cannot count the pieces of a larger item:
  // refused before the BIOS hears of it.
  if (length > EXTRA_DATA_MAX_LENGTH) {
    Print(u"\rData size (0x%X) is over the limit (0x%X).\n", length, EXTRA_DATA_MAX_LENGTH);
    ReleaseMemory(&data);
    return FALSE;
  }
  BOOLEAN written = FuncTelux_41h(type, EXTRA_DATA_SIZE_IN_BYTES, length, NULL) &&
                    SMI_WriteCustomizeData(data, length);
  ReleaseMemory(&data);
  return written;
}
}  // namespace

BOOLEAN LoadEdtValue(const CHAR16* Token, UINT8** Data, UINT32* Length) {
  if (Token == NULL || Data == NULL || Length == NULL) {
    return FALSE;
  }
  *Data = NULL;
  *Length = 0;
  CHAR16 value[EXTRA_DATA_VALUE_CHARS] = {};
  const CHAR16* colon = StrStr(Token, u":");
  if (colon != NULL) {
    StrnCpyS(value, EXTRA_DATA_VALUE_CHARS, colon + 1, EXTRA_DATA_VALUE_CHARS - 1);
  }
  DebugMessage(4, u"command (%s)\r\nvalue   (%s)\r\n\r\n", Token, value);
  if (IsEmptyText(value)) {
    return FALSE;
  }
  if (HasFormat(Token, u"f:")) {
    if (!EfiReadFile(value, (VOID**)Data, Length)) {
      Print(u"\rLoad file (%s) fail.\n", value);
      return FALSE;
    }
    return TRUE;
  }
  if (HasFormat(Token, u"s:")) {
    // The terminator travels in the buffer but is not counted.
    UINT32 characters = (UINT32)StrLen(value);
    *Data = (UINT8*)AllocateZeroPool(2 * characters + 2);
    if (*Data == NULL) {
      return FALSE;
    }
    CopyMem(*Data, value, 2 * characters + 2);
    *Length = 2 * characters;
    return TRUE;
  }
  if (HasFormat(Token, u"dw:")) {
    return NumberData(value, 4, Data, Length);
  }
  if (HasFormat(Token, u"w:")) {
    return NumberData(value, 2, Data, Length);
  }
  DebugMessage(4, u"raw format(%s)\r\n", Token + kFormatIndex);
  return FALSE;
}

BOOLEAN FuncCommand_edt() {
  const CHAR16* name = u"FuncCommand_edt";
  TraceEnter(name);
  Print(u"\n\n\n");
  for (UINTN i = 0; i < EDT_COMMAND_COUNT && gOptions.EdtCommandTable[i][0] != 0; i++) {
    if (!WriteItem(gOptions.EdtCommandTable[i])) {
      TraceExit(name, u"");
      return FALSE;
    }
  }
  Print(u"\r                           Update Progress: Completed  \n");
  TraceExit(name, NULL);
  return TRUE;
}
