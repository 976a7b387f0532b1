// Dell's dialogs and box: on Dell platforms the user decides what the
// version check found, and a model mismatch is shown in Dell's error box.
#include "base/Print.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Console.h"
#include "driver/core/KeyWait.h"
#include "driver/policy/Identity.h"

namespace {
const CHAR16 kModelMismatchBox[] =
    u"#===================================== ERROR ==================================#"
    u"# %76s #"
    u"# %76s #"
    u"#                                                                              #"
    u"# Rom update not performed.                                                    #"
    u"# press any key to exit.                                                       #"
    u"#==============================================================================#";

BOOLEAN Cancel() {
  Print(u"ERROR: BIOS update cancelled by user\r\nPress any key to exit\r\n\r\n");
  PauseForKey();
  Print(u"ROM update not performed\r\n\r\n");
  return FALSE;
}

// Formats one line of the box; a text wider than its row is cut so that
// the box keeps its 80 columns.
VOID BoxText(CHAR16* Text, const CHAR16* Format, const CHAR16* Name) {
  UnicodeSPrint(Text, DELL_BOX_TEXT_CHARS * sizeof(CHAR16), Format, Name);
  Text[DELL_BOX_COLUMNS] = 0;
}
}  // namespace

BOOLEAN PromptKey(CHAR16 Letter) {
  CHAR16 key = PauseForKeyChar();
  return key == Letter || key == (CHAR16)(Letter + 0x20);
}

BOOLEAN DellConfirmVersion(INT32 Result, const CHAR16* CurrentVersion, const CHAR16* NewVersion) {
  if (GetOption(OptionNoPause) != 0) {
    return TRUE;
  }
  if (Result == VERSION_OLDER) {
    Print(
        u"You are about to flash your BIOS to an older version.\r\n"
        u"Dell does not recommend flashing your BIOS to an older version.\r\n"
        u"Press 'Y' to continue the flash process.\r\n\r\n");
    return PromptKey(u'Y') ? TRUE : Cancel();
  }
  // Two calls: with both versions at their longest the line is more than
  // one Print shows.
  Print(u"About to replace Dell System\r\nPress 'Y' to replace \"%s\" BIOS with ", CurrentVersion);
  Print(u"\"%s\" BIOS\r\n\r\n", NewVersion);
  if (!PromptKey(u'Y')) {
    return Cancel();
  }
  if (Result != 0) {
    return TRUE;
  }
  Print(u"Flash contents already the same\r\nUpgrade will have no effect\r\nPress 'C' to continue anyway\r\n\r\n");
  return PromptKey(u'C') ? TRUE : Cancel();
}

VOID ShowDellModelMismatchBox(const CHAR16* CurrentModel, const CHAR16* NewModel) {
  CHAR16 cannot[DELL_BOX_TEXT_CHARS];
  CHAR16 in[DELL_BOX_TEXT_CHARS];
  BoxText(cannot, u"Cannot use a \"%s\" BIOS", CurrentModel);
  BoxText(in, u"In a \"%s\" ", NewModel);
  PrintFramedBox(CONSOLE_ALERT_ATTRIBUTE, kModelMismatchBox, cannot, in);
  PauseForKey();
}
