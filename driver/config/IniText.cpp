#include "driver/config/IniText.h"

#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/BytePattern.h"
#include "driver/core/Debug.h"
#include "driver/core/PoolMemory.h"
#include "driver/core/TextBasics.h"
#include "driver/core/TextChars.h"
#include "driver/core/TextCompare.h"
#include "driver/core/TextNumber.h"
#include "driver/core/TextToken.h"

INI_TEXT_STATE gIniText;

VOID ResetIniText() { gIniText = INI_TEXT_STATE{}; }

VOID InstallIniText(CHAR8* Buffer, UINT32 Length) {
  FreeIniText();
  gIniText.Text = Buffer;
  gIniText.Length = Buffer != NULL ? Length : 0;
}

const CHAR8* CurrentIniText(UINT32* Length) {
  if (Length != NULL) {
    *Length = gIniText.Length;
  }
  return gIniText.Text;
}

VOID FreeIniText() {
  ReleaseMemory(&gIniText.Text);
  gIniText.Length = 0;
}

BOOLEAN FindInIniText(const CHAR8* Pattern, UINT32 From, UINT32* Offset) {
  if (gIniText.Text == NULL || From > gIniText.Length) {
    return FALSE;
  }
  UINTN found;
  if (!FindBytePattern((const UINT8*)gIniText.Text + From, gIniText.Length - From, (const UINT8*)Pattern,
                       textchars::Length(Pattern), &found, NULL)) {
    return FALSE;
  }
  *Offset = From + (UINT32)found;
  return TRUE;
}

namespace {
// Copies Name lower-cased into Out (Capacity bytes), cut to fit; FALSE when
// it had to be cut or is missing.
BOOLEAN LowerName(const CHAR8* Name, CHAR8* Out, UINTN Capacity) {
  Out[0] = 0;
  if (Name == NULL) {
    return FALSE;
  }
  UINTN length = textchars::Length(Name);
  UINTN kept = length < Capacity ? length : Capacity - 1;
  CopyMem(Out, Name, kept);
  Out[kept] = 0;
  LowerAscii(Out);
  return kept == length;
}

// Name between Open and Close into Out: "[name]" or "name=". Every lookup
// builds one, so no format routine; the pattern buffers hold the longest
// name LowerName keeps with both marks and the terminator.
static_assert(sizeof(INI_TEXT_STATE::SectionPattern) >= sizeof(INI_TEXT_STATE::Section) + 2, "[section] fits");
static_assert(sizeof(INI_TEXT_STATE::KeyPattern) >= sizeof(INI_TEXT_STATE::Key) + 1, "key= fits");
VOID EnclosedName(CHAR8* Out, CHAR8 Open, const CHAR8* Name, CHAR8 Close) {
  UINTN length = textchars::Length(Name);
  UINTN at = 0;
  if (Open != 0) {
    Out[at++] = Open;
  }
  CopyMem(Out + at, Name, length);
  at += length;
  Out[at++] = Close;
  Out[at] = 0;
}

BOOLEAN FindSection(const CHAR8* Section, UINT32* Offset) {
  if (!LowerName(Section, gIniText.Section, sizeof(gIniText.Section))) {
    return FALSE;
  }
  EnclosedName(gIniText.SectionPattern, '[', gIniText.Section, ']');
  return FindInIniText(gIniText.SectionPattern, 0, Offset);
}

// The value of the key line at Offset: the run of non-"=" bytes after the
// key's own run, within the line up to its first CR or LF.
BOOLEAN ReadValue(UINT32 Offset, INI_TEXT& Value) {
  UINT32 end = Offset;
  while (end < gIniText.Length && gIniText.Text[end] != '\n' && end - Offset < INI_TEXT_SIZE - 1) {
    end++;
  }
  CHAR8* line = gIniText.Line;
  CopyMem(line, gIniText.Text + Offset, end - Offset);
  line[end - Offset] = 0;
  for (CHAR8* p = line; *p != 0; p++) {
    if (*p == '\r') {
      *p = 0;
      break;
    }
  }
  CHAR8* cursor = NULL;
  if (SplitAscii(line, "=", &cursor) == NULL) {
    return FALSE;
  }
  CHAR8* value = SplitAscii(NULL, "=", &cursor);
  if (value == NULL) {
    return FALSE;
  }
  CopyAsciiBounded(Value, value, INI_TEXT_SIZE);
  return TRUE;
}
}  // namespace

BOOLEAN FindIniValue(const CHAR8* Section, const CHAR8* Key, INI_TEXT& Value) {
  BOOLEAN keyFits = LowerName(Key, gIniText.Key, sizeof(gIniText.Key));
  UINT32 section;
  if (!FindSection(Section, &section) || !keyFits) {
    return FALSE;
  }
  EnclosedName(gIniText.KeyPattern, 0, gIniText.Key, '=');
  UINT32 key;
  if (!FindInIniText(gIniText.KeyPattern, section, &key)) {
    return FALSE;
  }
  return ReadValue(key, Value);
}

namespace {
UINT32 GetIniNumber(const CHAR8* Section, const CHAR8* Key, UINT32 Default, UINT32 (*Convert)(const CHAR8*)) {
  UINT32 result = Default;
  if (FindIniValue(Section, Key, gIniText.Value)) {
    result = Convert(gIniText.Value);
  }
  if (result != Default) {
    DebugMessage(0, u" [%a] %a=%d\r\n", gIniText.Section, gIniText.Key, result);
  }
  return result;
}
}  // namespace

UINT32 GetIniDecimal(const CHAR8* Section, const CHAR8* Key, UINT32 Default) {
  return GetIniNumber(Section, Key, Default, AsciiToDecimal);
}

UINT32 GetIniHex(const CHAR8* Section, const CHAR8* Key, UINT32 Default) {
  return GetIniNumber(Section, Key, Default, AsciiToHex);
}

BOOLEAN GetIniString(const CHAR8* Section, const CHAR8* Key, INI_TEXT& Buffer) {
  gIniText.Value[0] = 0;
  // The previous value is read within its buffer.
  Buffer[INI_TEXT_SIZE - 1] = 0;
  BOOLEAN found = FindIniValue(Section, Key, gIniText.Value);
  if (!CompareAscii(TEXT_COMPARE_FOLD, gIniText.Value, Buffer, TEXT_WHOLE)) {
    DebugMessage(0, u" [%a] %a=%a\r\n", gIniText.Section, gIniText.Key, gIniText.Value);
  }
  CopyAsciiBounded(Buffer, gIniText.Value, INI_TEXT_SIZE);
  return found;
}

BOOLEAN IsIniSectionPresent(const CHAR8* Section) {
  UINT32 offset;
  return FindSection(Section, &offset);
}
