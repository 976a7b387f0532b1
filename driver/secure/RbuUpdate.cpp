// The RBU engine: on an OEM secure platform the whole RBU file goes to the
// BIOS to verify and then to flash; where the BIOS refuses it but allows
// the tool to write the FD itself, and on every other platform, the raw FD
// goes to the legacy engine without the header, server block or trailer.
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/core/Timer.h"
#include "driver/engine/BlockModelCheck.h"
#include "driver/engine/Plan.h"
#include "driver/flows/Completion.h"
#include "driver/policy/Identity.h"
#include "driver/policy/Permission.h"
#include "driver/rom/FlashPart.h"
#include "driver/secure/BlockTable.h"
#include "driver/secure/Rbu.h"

namespace {
const CHAR16 kInterfaceError[] = u"Some error occur during calling secure flash interface.\r\n";
constexpr UINT32 kFlashCompleteDelayMs = 2000;
}  // namespace

BOOLEAN RunOemSecureFlash(const UINT8* File, UINT32 Length, BOOLEAN* LegacyWritePermitted) {
  const CHAR16* name = u"RunOemSecureFlash";
  TraceEnter(name);
  *LegacyWritePermitted = FALSE;
  UINT8 answer[RBU_ANSWER_SIZE] = {};
  if (Length > SECURE_MAX_FILE_SIZE) {
    Print(u"The RBU image is larger than 256 MB, more than the BIOS can take.\r\n");
    return TraceReturn(name, u"Image too large", FALSE);
  }
  if (!FuncTelux_4Ch(File, Length, RBU_4CH_MODE_VERIFY, answer)) {
    Print(kInterfaceError);
    return TraceReturn(name, u"Cannot run secure flash", FALSE);
  }
  if (answer[RBU_ANSWER_AUTHENTICATED] == 0) {
    Print(u"ROM file digital signature failed authentication.\r\n");
    *LegacyWritePermitted = answer[RBU_ANSWER_LEGACY_WRITE] != 0;
    return TraceReturn(name, u"cannot run secure flash", FALSE);
  }
  Print(u"Update will take several minutes. Please wait...\r\n");
  if (!FuncTelux_4Ch(File, Length, RBU_4CH_MODE_FLASH, answer)) {
    Print(kInterfaceError);
    return TraceReturn(name, u"Call secure flash interface failed", FALSE);
  }
  if (answer[RBU_ANSWER_FLASHED] == 0) {
    Print(u"Secure update failed!\r\n");
    return TraceReturn(name, u"Secure flash result failed", FALSE);
  }
  Print(u"\r\n                        Flash complete!\r\n");
  DelayMs(kFlashCompleteDelayMs);
  // The flash call's action, not the verify call's.
  SetStatus_16h(IndexToAction_16h(answer[RBU_ANSWER_ACTION]), COMPLETION_STATUS_TERMINATED);
  return TraceReturn(name, NULL, TRUE);
}

BOOLEAN FuncUpdate_via4Ch(const UINT8* File, UINT32 Length) {
  DebugMessage(0, u" FuncUpdate_via4Ch\r\n-----+------------\r\n   FD  0x%x\r\n", Length);
  if (File == NULL) {
    return FALSE;
  }
  // The exchange reads whole chunks of the file; none may pass its end.
  const UINT32 romSize = GetRomSize();
  if (!IsPlatformNameCheckRequired() && !SMI_SkipModelCheckVerify(File, Length < romSize ? Length : romSize)) {
    return FALSE;
  }
  if (IsOemSecurePlatform()) {
    BOOLEAN legacyWrite = FALSE;
    if (RunOemSecureFlash(File, Length, &legacyWrite)) {
      SMI_OemOdmCustom2(CUSTOMIZATION_2_AFTER_FLASH, CUSTOMIZATION_2_STATUS_SUCCESS);
      return TRUE;
    }
    if (!legacyWrite) {
      SMI_OemOdmCustom2(CUSTOMIZATION_2_AFTER_FLASH, CUSTOMIZATION_2_STATUS_FAILURE);
      return FALSE;
    }
  }
  // Set by DetectRbuImage for a file whose layout fits it.
  if (gRbu.RawStart == NULL) {
    return FALSE;
  }
  return FuncUpdate_via15h(gRbu.RawStart, gRbu.RawLength);
}
