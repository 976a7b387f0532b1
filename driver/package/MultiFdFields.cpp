// The fields of a [MULTI_FD] entry: bounded reads, hexadecimal values with
// their length limits, the read width a Value field asks for.
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "driver/core/TextNumber.h"
#include "driver/core/TextToken.h"
#include "driver/package/MultiFd.h"

BOOLEAN ReadMultiFdField(const CHAR8* Text, UINTN* Position, CHAR8* Field, UINTN Capacity, BOOLEAN* Fits) {
  if (Text == NULL || Position == NULL || Field == NULL || Capacity == 0 || Fits == NULL) {
    return FALSE;
  }
  UINTN start = *Position;
  UINTN next = start;
  // Measures the field without copying it, so a long one can be cut.
  if (!NextAsciiField(Text, ',', &next, NULL, 0)) {
    return FALSE;
  }
  UINTN length = next - 1 - start;
  *Fits = length < Capacity ? TRUE : FALSE;
  UINTN copied = *Fits ? length : Capacity - 1;
  CopyMem(Field, Text + start, copied);
  Field[copied] = 0;
  *Position = next;
  return TRUE;
}

BOOLEAN MultiFdHexField(const CHAR8* Field, BOOLEAN Fits, UINTN MaxChars, UINT32* Value) {
  if (!Fits || Field == NULL || AsciiStrnLenS(Field, MaxChars + 1) > MaxChars) {
    return FALSE;
  }
  return AsciiHexTextToValue(Field, Value);
}

UINT8 MultiFdReadWidth(const CHAR8* ValueField) {
  UINTN length = ValueField == NULL ? 0 : AsciiStrnLenS(ValueField, 5);
  if (length <= 2) {
    return 1;
  }
  return length <= 4 ? 2 : 4;
}

VOID MultiFdDashesToCommas(CHAR8* Text) {
  for (; Text != NULL && *Text != 0; Text++) {
    if (*Text == '-') {
      *Text = ',';
    }
  }
}

const CHAR16* MultiFdWide(const CHAR8* Text) {
  UINTN i = 0;
  for (; Text != NULL && Text[i] != 0 && i + 1 < INI_TEXT_SIZE; i++) {
    gMultiFd.Wide[i] = (CHAR16)(UINT8)Text[i];
  }
  gMultiFd.Wide[i] = 0;
  return gMultiFd.Wide;
}
