// The selection over FD#01..FD#99 and the result it leaves: the file name
// the configuration sources and the package loader use in place of the
// image file, and the ME and INI names, which are only logged.
#include "base/BaseMemory.h"
#include "base/UefiLib.h"
#include "driver/config/Settings.h"
#include "driver/core/Banner.h"
#include "driver/core/Debug.h"
#include "driver/core/TextBasics.h"
#include "driver/core/TextCompare.h"
#include "driver/package/MultiFd.h"

// The one selection result, shared with the configuration sources and the package loader;
// ResetMultiFd and each IsCondi_match run clear its names.
MULTI_FD_STATE gMultiFd;

// Value-initialises the whole state, its text buffers included.
VOID ResetMultiFd() { gMultiFd = MULTI_FD_STATE{}; }

// Only a Flag of exactly 1 turns selection on.
BOOLEAN IsMultiFdSelectionOn() { return gSettings.MULTI_FD.Flag == 1 ? TRUE : FALSE; }

namespace {

struct CONDITION_TYPE {
  const CHAR8* Name;
  BOOLEAN (*Test)(CHAR8* Text, UINTN* Position);
};

// The entry's first field is compared with each Name, case folded and whole, so "io" selects the
// IO test. A type not listed fails the entry.
const CONDITION_TYPE kConditionTypes[] = {
    {"IO", IsMatch_IO},
    {"PCI", IsMatch_PCI},
    {"MPCIIO", IsMatch_MPCIIO},
    {"ID", IsMatch_ID},
    {"MEMORY", IsMatch_MEMORY},
};

// Cleared before the scan, so a run with no match leaves an empty file name, which the package
// loader takes to mean the first image.
VOID ClearResult() {
  ZeroMem(gMultiFd.FileName, sizeof(gMultiFd.FileName));
  ZeroMem(gMultiFd.MeFileName, sizeof(gMultiFd.MeFileName));
  ZeroMem(gMultiFd.IniFileName, sizeof(gMultiFd.IniFileName));
  ZeroMem(gMultiFd.FileName16, sizeof(gMultiFd.FileName16));
}

// An optional file field; FALSE (logged) only for one too long to hold.
BOOLEAN ReadOptionalFileField(const CHAR8* Text, UINTN* Position, CHAR8* Field) {
  BOOLEAN fits = TRUE;
  if (ReadMultiFdField(Text, Position, Field, MULTI_FD_FILE_FIELD_SIZE, &fits) && !fits) {
    DebugMessage(0, u"MatchMultiFdEntry() [file name] | invalid (%a)\r\n", Field);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOLEAN MatchMultiFdEntry(const CHAR8* Entry) {
  if (Entry == NULL) {
    return FALSE;
  }
  // Works on a copy in gMultiFd.Entry, cut to its size less one, because the condition tests
  // rewrite the text, dashes becoming commas.
  CHAR8* text = gMultiFd.Entry;
  ZeroMem(text, sizeof(gMultiFd.Entry));
  CopyAsciiBounded(text, Entry, sizeof(gMultiFd.Entry) - 1);

  UINTN position = 0;
  BOOLEAN fits = TRUE;
  CHAR8 type[MULTI_FD_TYPE_FIELD_SIZE] = {};
  if (!ReadMultiFdField(text, &position, type, sizeof(type), &fits) || !fits) {
    return FALSE;
  }
  const CONDITION_TYPE* condition = NULL;
  for (const CONDITION_TYPE& candidate : kConditionTypes) {
    if (CompareAscii(TEXT_COMPARE_FOLD, type, candidate.Name, TEXT_WHOLE)) {
      condition = &candidate;
    }
  }
  // After the test, position is where the file fields start.
  if (condition == NULL || !condition->Test(text, &position)) {
    return FALSE;
  }

  CHAR8 file[MULTI_FD_FILE_FIELD_SIZE] = {};
  CHAR8 me[MULTI_FD_FILE_FIELD_SIZE] = {};
  CHAR8 ini[MULTI_FD_FILE_FIELD_SIZE] = {};
  if (!ReadOptionalFileField(text, &position, file)) {
    return FALSE;
  }
  // The FD file is required; the ME and INI names may be empty.
  if (file[0] == 0) {
    Print(u"Configure type format error\r\nFD file setting NOT found\r\n\r\n\r\n[Multi_FD]\r\n%a\r\n", Entry);
    return FALSE;
  }
  if (!ReadOptionalFileField(text, &position, me) || !ReadOptionalFileField(text, &position, ini)) {
    return FALSE;
  }
  // The result is written only once every field has passed, so a failing entry leaves none of its
  // names behind.
  CopyMem(gMultiFd.FileName, file, sizeof(file));
  CopyMem(gMultiFd.MeFileName, me, sizeof(me));
  CopyMem(gMultiFd.IniFileName, ini, sizeof(ini));
  // Widens every byte of the buffer, so the zero that ends the name is carried over as well.
  for (UINTN i = 0; i < MULTI_FD_FILE_FIELD_SIZE; i++) {
    gMultiFd.FileName16[i] = (CHAR16)(UINT8)file[i];
  }
  DebugMessage(0, u" M-FD matched\r\n-------+-----------------\r\n   FD   %a\r\n   ME   %a\r\n  Cfg   %a\r\n", file, me,
               ini);
  return TRUE;
}

BOOLEAN IsCondi_match() {
  ClearResult();
  // Entries are tried in number order and the first match wins; empty ones are skipped.
  for (UINTN i = MULTI_FD_FIRST_ENTRY; i <= MULTI_FD_LAST_ENTRY; i++) {
    const CHAR8* entry = gSettings.MULTI_FD.FD[i];
    if (entry[0] == 0) {
      continue;
    }
    DebugMessage(0, u"IsCondi_match() # (%02d) %a\r\n", (UINT32)i, entry);
    if (MatchMultiFdEntry(entry)) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN SelectMultiFdEntry() {
  if (IsCondi_match()) {
    return TRUE;
  }
  ShowShellBanner(FALSE);
  Print(u"No match file in Multi-FD.\r\n");
  return FALSE;
}

// Empty when nothing matched or when no scan has run since the reset.
const CHAR16* GetMultiFdFileName() { return gMultiFd.FileName16; }
