// The current platform.ini text and the section/key lookups on it.
//
// A text is normalised once (NormalizeIniText) and installed as the
// current text; lookups are byte searches in it, not a parse. A lookup
// finds the first "[section]", then the first "key=" anywhere after it
// (so a key missing from its section is answered by a later line holding
// it, and "flag=" also matches the tail of "ecflag="), and reads the value
// up to the next "=", CR or LF. Section and key names may be given in any
// case. Every lookup works in the fixed buffers below: it allocates
// nothing. A section name longer than INI_SECTION_NAME_MAX or a key name
// longer than INI_KEY_NAME_MAX is never found; a line longer than
// INI_TEXT_SIZE - 1 bytes from its key is read up to that length.
#pragma once
#include "uefi/UefiBaseType.h"

#define INI_TEXT_SIZE 1024
#define INI_SECTION_PATTERN_SIZE 128
#define INI_KEY_PATTERN_SIZE 64
#define INI_SECTION_NAME_MAX (INI_SECTION_PATTERN_SIZE - 3)
#define INI_KEY_NAME_MAX (INI_KEY_PATTERN_SIZE - 2)

typedef CHAR8 INI_TEXT[INI_TEXT_SIZE];

struct INI_TEXT_STATE {
  // Length bytes, then one zero byte; NULL before the first load.
  CHAR8* Text = nullptr;
  UINT32 Length = 0;
  // The names of the last lookup, lower-cased, and its patterns.
  CHAR8 Section[INI_SECTION_NAME_MAX + 1] = {};
  CHAR8 Key[INI_KEY_NAME_MAX + 1] = {};
  CHAR8 SectionPattern[INI_SECTION_PATTERN_SIZE] = {};
  CHAR8 KeyPattern[INI_KEY_PATTERN_SIZE] = {};
  INI_TEXT Line = {};
  INI_TEXT Value = {};
};

extern INI_TEXT_STATE gIniText;

VOID ResetIniText();

// Rewrites Text (Length bytes) in place and returns the new length, never
// larger: lines whose first byte is ";" go; in every other line the
// letters before the first "=" are lower-cased, leading and trailing
// spaces (0x20) removed, and the spaces on either side of every "="
// dropped. Lines end with LF as they did; a CR stays line content.
UINT32 NormalizeIniText(CHAR8* Text, UINT32 Length);

// Makes Buffer, a normalised text of Length bytes allocated from pool with
// one zero byte after it, the current text, which owns it from now on;
// the previous current text is released.
VOID InstallIniText(CHAR8* Buffer, UINT32 Length);

// The current text (NULL when none) and its length.
const CHAR8* CurrentIniText(UINT32* Length);

// Releases the current text, with the driver's other resources.
VOID FreeIniText();

// The offset of the first occurrence of Pattern in the current text at or
// after From; FALSE when there is none (or no text).
BOOLEAN FindInIniText(const CHAR8* Pattern, UINT32 From, UINT32* Offset);

// The raw lookup: TRUE with the value in Value, FALSE when the section,
// the key or a value is missing (Value is then untouched).
BOOLEAN FindIniValue(const CHAR8* Section, const CHAR8* Key, INI_TEXT& Value);

// The typed getters. A missing key gives Default; a result that differs
// from Default is echoed to the log at level 0 as " [section] key=value".
UINT32 GetIniDecimal(const CHAR8* Section, const CHAR8* Key, UINT32 Default);
UINT32 GetIniHex(const CHAR8* Section, const CHAR8* Key, UINT32 Default);

// Buffer holds the previous value on entry and the new one on exit, which
// is empty when the key or its value is missing; a change (ignoring ASCII
// case) is echoed. TRUE when the key was found.
BOOLEAN GetIniString(const CHAR8* Section, const CHAR8* Key, INI_TEXT& Buffer);

BOOLEAN IsIniSectionPresent(const CHAR8* Section);
