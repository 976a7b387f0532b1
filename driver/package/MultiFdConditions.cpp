// The conditions built on others or on the BIOS: MPCIIO, whose PCI and IO
// sub-conditions are alternatives, and ID, the platform's model name.
#include "base/BaseString.h"
#include "driver/core/Debug.h"
#include "driver/core/TextBasics.h"
#include "driver/core/TextCompare.h"
#include "driver/core/TextNumber.h"
#include "driver/package/MultiFd.h"
#include "driver/smi/Platform.h"

namespace {
#define MPCIIO_NUMBER_FIELD_SIZE 8
#define MPCIIO_NUMBER_MAX_CHARS 3

// Stops at the first mismatch; a Text shorter than Prefix fails on its terminator, since 0 matches
// no prefix character, and an empty Prefix always matches.
BOOLEAN BeginsWith(const CHAR8* Text, const CHAR8* Prefix) {
  for (; *Prefix != 0; Text++, Prefix++) {
    if (*Text != *Prefix) {
      return FALSE;
    }
  }
  return TRUE;
}
}  // namespace

// Two passes: the first reads every sub-condition field to check the format and sets *Position
// past the last one; the second rereads each field from its recorded start and tries it as PCI or
// IO. The first match wins; a count of 0 gives FALSE.
BOOLEAN IsMatch_MPCIIO(CHAR8* Text, UINTN* Position) {
  TraceEnter(u"IsMatch_MPCIIO");
  UINTN position = MULTI_FD_MPCIIO_FIELDS_AT;
  BOOLEAN fits = TRUE;
  CHAR8 number[MPCIIO_NUMBER_FIELD_SIZE] = {};
  if (!ReadMultiFdField(Text, &position, number, sizeof(number), &fits)) {
    DebugMessage(0, u"IsMatch_MPCIIO() [Condition Number] | invalid (%a)\r\n", Text);
    return FALSE;
  }
  UINT32 count = 0;
  if (!AsciiHexTextToValue(number, &count)) {
    return FALSE;
  }
  // The sub-conditions are kept by position; more than the buffer of
  // alternatives holds is refused rather than partly tried.
  if (!fits || AsciiStrnLenS(number, MPCIIO_NUMBER_MAX_CHARS + 1) > MPCIIO_NUMBER_MAX_CHARS ||
      count > MULTI_FD_MAX_SUB_CONDITIONS) {
    DebugMessage(0, u"IsMatch_MPCIIO() [Condition Number] | invalid (%a)\r\n", number);
    return FALSE;
  }
  DebugMessage(0, u"[Condition Number] | %d\r\n", count);

  UINTN starts[MULTI_FD_MAX_SUB_CONDITIONS] = {};
  CHAR8 sub[MULTI_FD_SUB_CONDITION_SIZE] = {};
  for (UINT32 i = 0; i < count; i++) {
    starts[i] = position;
    if (!ReadMultiFdField(Text, &position, sub, sizeof(sub), &fits) || !fits) {
      DebugMessage(0, u"IsMatch_MPCIIO() configure format | error\r\n");
      return FALSE;
    }
  }
  *Position = position;

  for (UINT32 i = 0; i < count; i++) {
    UINTN at = starts[i];
    // The same field from the same start already read whole in the first pass, so the result is
    // not checked again.
    ReadMultiFdField(Text, &at, sub, sizeof(sub), &fits);
    // Upper case lets a lower-case prefix such as "pci" match; the whole field, prefix included,
    // goes to the matcher.
    UpperAscii(sub);
    UINTN subPosition = 0;
    if (BeginsWith(sub, "PCI") && IsMatch_PCI(sub, &subPosition)) {
      return TRUE;
    }
    if (BeginsWith(sub, "IO") && IsMatch_IO(sub, &subPosition)) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN IsMatch_ID(CHAR8* Text, UINTN* Position) {
  UINTN position = MULTI_FD_ID_FIELDS_AT;
  BOOLEAN fits = TRUE;
  CHAR8 model[MULTI_FD_ID_FIELD_SIZE] = {};
  if (!ReadMultiFdField(Text, &position, model, sizeof(model), &fits) || !fits) {
    DebugMessage(0, u"IsMatch_ID() configure format | error\r\n");
    return FALSE;
  }
  *Position = position;
  CHAR16 onboard[PLATFORM_INFO_TEXT_CHARS + 1] = {};
  CHAR16 version[PLATFORM_INFO_TEXT_CHARS + 1] = {};
  // Only the running model name is compared; the version text is read and not used.
  GetPlatformIdentityTexts(onboard, version);
  const CHAR16* ini = MultiFdWide(model);
  DebugMessage(0, u" Model Name (Ini)     [%s]\r\n Model Name (Onboard) [%s]\r\n", ini, onboard);
  return CompareText(TEXT_COMPARE_FOLD, ini, onboard, TEXT_WHOLE);
}
