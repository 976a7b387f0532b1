// The AC notice both flows show as the update starts.
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "driver/config/MessageStrings.h"
#include "driver/core/Console.h"
#include "driver/core/TextEdit.h"
#include "driver/policy/Power.h"

namespace {
#define AC_NOTICE_EDGE u"                                                                               \n"

// Each row's line feed goes through the format so that it ends the row as
// CR LF; the row's own text is an argument, so a "%" in a configured
// message prints as it stands.
VOID PrintRows(CHAR16* Rows) {
  for (CHAR16* row = Rows; *row != 0;) {
    CHAR16* end = row;
    while (*end != 0 && *end != u'\n') {
      end++;
    }
    BOOLEAN more = *end != 0;
    *end = 0;
    Print(u"%s\n", row);
    row = more ? end + 1 : end;
  }
}

VOID PrintCentred(const CHAR16* Text) {
  CHAR16* copy = (CHAR16*)AllocateCopyPool(StrSize(Text), Text);
  if (copy == NULL) {
    return;
  }
  CHAR16* rows = CenterLines(FRAME_COLUMNS, copy);
  if (rows != NULL) {
    PrintRows(rows);
  } else {
    // A line too wide to centre: shown as it is rather than not at all.
    PrintLongText(u"%s", Text);
  }
  FreePool(rows);
  FreePool(copy);
}
}  // namespace

VOID ShowAcPowerNotice(const CHAR8* KeyName) {
  const CHAR16* text = LookupMessageString(KeyName, AC_NOTICE_DEFAULT);
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->ClearScreen(gST->ConOut);
  }
  SetConsoleAttribute(CONSOLE_ALERT_ATTRIBUTE);
  Print(AC_NOTICE_EDGE);
  PrintCentred(text);
  Print(AC_NOTICE_EDGE);
  SetConsoleCursor(0, AC_NOTICE_NEXT_ROW);
  SetConsoleAttribute(CONSOLE_NORMAL_ATTRIBUTE);
  ReleaseMessageString(text, AC_NOTICE_DEFAULT);
}
