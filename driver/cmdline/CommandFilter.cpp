// Which filter bit stands for which option, and the check of the joined
// options against the filter the BIOS reported with the handshake.
#include "driver/cmdline/CommandFilter.h"

#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/UefiLib.h"
#include "driver/cmdline/CommandFilterBits.h"
#include "driver/core/Banner.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"
#include "driver/smi/Platform.h"

namespace {
constexpr UINTN kJoinedAsciiSize = 512;
constexpr UINTN kTokenSize = 128;

struct FILTER_OPTION {
  const CHAR8* Text;
  UINT8 Byte;
  UINT8 Bit;
};

// Searched in this order; the first exact match decides. Options without
// an entry are refused while a filter is in force.
const FILTER_OPTION kFilterOptions[] = {
    {"-all", 0, 0},   {"-b", 0, 1},     {"-fm", 0, 2},     {"-fv", 0, 3},    {"-fd", 0, 4},   {"-fe", 0, 5},
    {"-fl", 0, 6},    {"-fp", 0, 7},    {"-fn", 1, 0},     {"-ft:", 1, 1},   {"-pbi:", 1, 2}, {"-e:", 1, 3},
    {"-unvs", 1, 5},  {"-ufc", 1, 6},   {"-alp", 1, 7},    {"-bios", 2, 0},  {"-gbe", 2, 1},  {"-me", 2, 2},
    {"-desc", 2, 3},  {"-pdr", 2, 4},   {"-ec", 3, 1},     {"-ecp", 3, 2},   {"-ecb", 3, 3},  {"-ecbp", 3, 4},
    {"-eob", 3, 5},   {"-ab", 4, 0},    {"-ac", 4, 1},     {"-acb", 4, 2},   {"-mc", 4, 3},   {"-mfg", 4, 6},
    {"-skipsbp", 4, 7}, {"-h", 6, 0},   {"-?", 6, 0},      {"-g", 6, 2},     {"-u", 6, 3},    {"-pq", 6, 5},
    {"-pr", 6, 6},    {"-dc", 6, 7},    {"-n", 7, 0},      {"-r", 7, 1},     {"-s", 7, 2},
};

// The token as the table names options: lower case, "/" as "-", and a
// value cut off after its ":".
VOID NormaliseToken(CHAR8* Token) {
  BOOLEAN slashDone = FALSE;
  for (UINTN i = 0; Token[i] != 0; i++) {
    Token[i] = AsciiCharToLower(Token[i]);
    if (Token[i] == '/' && !slashDone) {
      Token[i] = '-';
      slashDone = TRUE;
    }
    if (Token[i] == ':') {
      Token[i + 1] = 0;
      return;
    }
  }
}

BOOLEAN IsPermitted(const COMMAND_FILTER_TABLE* Table, const CHAR8* Token) {
  for (const FILTER_OPTION& option : kFilterOptions) {
    if (AsciiStrCmp(option.Text, Token) == 0) {
      return IsFilterBitSet(Table, Table->Length, option.Byte, option.Bit);
    }
  }
  return FALSE;
}
}  // namespace

BOOLEAN CheckCommandFilter(const CHAR16* Joined) {
  COMMAND_FILTER_TABLE table = {};
  if (IsCommandFilterSupported() == 0 || !GetCommandFilterTable(&table)) {
    return TRUE;
  }
  DebugMessage(4, u"Argument filter enabled\r\n");
  DebugMessage(4, u"===== Filter Table =====\r\n");
  DumpHex(table.Bits, COMMAND_FILTER_BITS_SIZE);
  // A character outside ASCII names no option; it becomes "?" and fails.
  CHAR8 text[kJoinedAsciiSize] = {};
  for (UINTN i = 0; i + 1 < kJoinedAsciiSize && Joined != NULL && Joined[i] != 0; i++) {
    text[i] = Joined[i] < 0x80 ? (CHAR8)Joined[i] : '?';
  }
  UINTN i = 0;
  while (text[i] != 0) {
    if (text[i] == ' ') {
      i++;
      continue;
    }
    UINTN start = i;
    while (text[i] != 0 && text[i] != ' ') {
      i++;
    }
    CHAR8 original[kTokenSize] = {};
    UINTN length = i - start < kTokenSize - 1 ? i - start : kTokenSize - 1;
    CopyMem(original, text + start, length);
    CHAR8 token[kTokenSize];
    CopyMem(token, original, kTokenSize);
    NormaliseToken(token);
    if (!IsPermitted(&table, token)) {
      ShowShellBanner(FALSE);
      PrintLongText(u"Error command: %a (Not supports on current platform)\r\n\r\n", original);
      return FALSE;
    }
  }
  return TRUE;
}
