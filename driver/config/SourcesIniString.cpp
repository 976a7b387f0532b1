#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "driver/config/IniText.h"
#include "driver/config/Sources.h"
#include "driver/core/Debug.h"
#include "driver/core/TextBasics.h"

namespace {
// Replaces Removed bytes at At of the current text by Inserted: in place
// when the text does not grow, else in a new text that is installed.
BOOLEAN SpliceCurrentText(UINT32 At, UINT32 Removed, const CHAR8* Inserted, UINT32 InsertedLength) {
  UINT32 length = gIniText.Length;
  UINT32 rest = length - At - Removed;
  if (InsertedLength <= Removed) {
    CopyMem(gIniText.Text + At, Inserted, InsertedLength);
    CopyMem(gIniText.Text + At + InsertedLength, gIniText.Text + At + Removed, rest);
    gIniText.Length = length - (Removed - InsertedLength);
    gIniText.Text[gIniText.Length] = 0;
    return TRUE;
  }
  UINT64 grown = (UINT64)length + (InsertedLength - Removed);
  CHAR8* text = grown < 0xFFFFFFFFull ? (CHAR8*)AllocateZeroPool((UINTN)grown + 1) : NULL;
  if (text == NULL) {
    return FALSE;
  }
  if (gIniText.Text != NULL) {
    CopyMem(text, gIniText.Text, At);
    CopyMem(text + At + InsertedLength, gIniText.Text + At + Removed, rest);
  }
  CopyMem(text + At, Inserted, InsertedLength);
  InstallIniText(text, (UINT32)grown);
  return TRUE;
}

// Inserts the formatted text at At; NULL Section leaves out the header.
BOOLEAN InsertKeyLine(UINT32 At, const CHAR8* Section, const CHAR8* Key, const CHAR8* Value) {
  UINTN size = (Section != NULL ? AsciiStrLen(Section) : 0) + AsciiStrLen(Key) + AsciiStrLen(Value) + 8;
  CHAR8* line = size < 0xFFFFFFFFu ? (CHAR8*)AllocateZeroPool(size) : NULL;
  if (line == NULL) {
    return FALSE;
  }
  UINTN written = Section != NULL ? AsciiSPrint(line, size, "\r\n[%a]\r\n%a=%a", Section, Key, Value)
                                  : AsciiSPrint(line, size, "\r\n%a=%a", Key, Value);
  BOOLEAN done = SpliceCurrentText(At, 0, line, (UINT32)written);
  FreePool(line);
  return done;
}
}  // namespace

BOOLEAN SetIniString(const CHAR8* Section, const CHAR8* Key, const CHAR8* Value) {
  const CHAR16* name = u"SetIniString";
  TraceEnter(name);
  if (Section == NULL || Key == NULL || Value == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  // The names as the getters take them: lower-cased, of bounded length.
  CHAR8 section[INI_SECTION_NAME_MAX + 1];
  CHAR8 key[INI_KEY_NAME_MAX + 1];
  if (AsciiStrnLenS(Section, sizeof(section)) >= sizeof(section) || AsciiStrnLenS(Key, sizeof(key)) >= sizeof(key)) {
    TraceExit(name, u"Name too long");
    return FALSE;
  }
  AsciiStrCpyS(section, sizeof(section), Section);
  AsciiStrCpyS(key, sizeof(key), Key);
  LowerAscii(section);
  LowerAscii(key);
  CHAR8 header[INI_SECTION_PATTERN_SIZE];
  CHAR8 keyPattern[INI_KEY_PATTERN_SIZE];
  AsciiSPrint(header, sizeof(header), "[%a]", section);
  AsciiSPrint(keyPattern, sizeof(keyPattern), "%a=", key);

  // The header, not the bare name: "region" also stands inside keys such
  // as enableprotectionregionmovement.
  UINT32 sectionAt = 0;
  if (!FindInIniText(header, 0, &sectionAt)) {
    if (!InsertKeyLine(gIniText.Length, section, key, Value)) {
      TraceExit(name, u"Allocate buffer failed");
      return FALSE;
    }
    TraceExit(name, u"Section not found");
    return TRUE;
  }
  // "key=", as the getters look for it after the header.
  UINT32 keyAt = 0;
  if (!FindInIniText(keyPattern, sectionAt, &keyAt)) {
    if (!InsertKeyLine(sectionAt + (UINT32)AsciiStrLen(header), NULL, key, Value)) {
      TraceExit(name, u"Allocate buffer failed");
      return FALSE;
    }
    TraceExit(name, u"Key not found");
    return TRUE;
  }
  UINT32 valueAt = keyAt + (UINT32)AsciiStrLen(keyPattern);
  UINT32 valueEnd = valueAt;
  // A text with LF-only lines ends the value at its LF.
  while (valueEnd < gIniText.Length && gIniText.Text[valueEnd] != '\r' && gIniText.Text[valueEnd] != '\n') {
    valueEnd++;
  }
  UINTN valueLength = AsciiStrLen(Value);
  if (valueLength >= 0xFFFFFFFFu ||
      !SpliceCurrentText(valueAt, valueEnd - valueAt, Value, (UINT32)valueLength)) {
    TraceExit(name, u"Allocate buffer failed");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
