// Func_PlatformCheck: the Anti-Theft guard, then the platform and version
// checks as the configuration, -mc and the BIOS switches ask for them.
#include "base/BaseString.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/BytePattern.h"
#include "driver/core/Debug.h"
#include "driver/core/HiddenBytes.h"
#include "driver/core/TextBasics.h"
#include "driver/policy/Identity.h"
#include "driver/policy/IdentityTexts.h"

// The ASCII copies below must hold TextToAscii's longest output and its terminator.
static_assert(IDENTITY_TEXT_SIZE == TEXT_TO_ASCII_MAX + 1, "ASCII copies of the identities");

namespace {
const CHAR16 kName[] = u"Func_PlatformCheck";
// An image built for an Anti-Theft platform carries this mark.
constexpr HIDDEN_BYTES kAtpMark = HideBytes("pTA$");
// Longest piece of the configured refusal text one Print shows whole.
const UINTN kMessagePieceChars = 300;

// An update counts as EC-only when either OptionEc or OptionEcp is set.
BOOLEAN IsEcOnlyUpdate() { return GetOption(OptionEc) != 0 || GetOption(OptionEcp) != 0; }

BOOLEAN CarriesAtpMark(const UINT8* Image, UINTN ImageLength) {
  UINT8 mark[HIDDEN_BYTES_MAX];
  RevealBytes(kAtpMark, mark);
  UINTN offset = 0;
  // A NULL image counts as carrying no mark.
  return Image != NULL && FindBytePattern(Image, ImageLength, mark, kAtpMark.Length, &offset, NULL);
}

VOID PrintConfiguredText(const CHAR8* Text) {
  UINTN length = AsciiStrLen(Text);
  // Prints the text in pieces of at most 300 characters: a 650-character text takes three calls,
  // of 300, 300 and 50.
  for (UINTN at = 0; at < length; at += kMessagePieceChars) {
    Print(u"%.*a", (int)kMessagePieceChars, Text + at);
  }
  Print(u"\r\n");
}

struct VERSION_REFUSAL {
  INT32 Result;
  const CHAR16* Message;
};

const VERSION_REFUSAL kVersionRefusals[] = {
    {VERSION_OLDER, u"The version of ROM file is not newer than current BIOS.\r\n"},
    {VERSION_SAME, u"The version of ROM file is the same as current BIOS.\r\n"},
    {VERSION_FORMAT_INVALID, u"The version format in [BIOSVersionFormat] invalid.\r\n"},
    {VERSION_45H_FAILED, u"TELUX 45h fail.\r\n"},
};

// The one-line refusal of a version result on platforms other than Dell;
// 0 for the results that let the update go on.
INT32 ReportVersionResult(INT32 Result) {
  // This result shows the configured error text instead of a fixed message.
  if (Result == VERSION_45H_REFUSED) {
    PrintConfiguredText(gSettings.Bios_Version_Check.CheckByBiosErrorMessage);
    return Result;
  }
  for (const VERSION_REFUSAL& refusal : kVersionRefusals) {
    if (refusal.Result == Result) {
      Print(u"%s", refusal.Message);
      return Result;
    }
  }
  // A result in no table entry, such as 0, lets the update go on.
  return 0;
}

INT32 Leave(INT32 Result, const CHAR16* Reason) {
  // The reason is traced only for a refusal.
  TraceExit(kName, Result == 0 ? NULL : Reason);
  return Result;
}
}  // namespace

INT32 Func_PlatformCheck(const UINT8* Image, UINTN ImageLength) {
  TraceEnter(kName);
  IDENTITY_TEXTS texts;
  ReadIdentities(&texts);
  // The Anti-Theft guard comes before either check and is skipped for EC-only updates.
  if (IsAtpEnabled() && !IsEcOnlyUpdate() && !CarriesAtpMark(Image, ImageLength)) {
    return Leave(PLATFORM_ATP_NOT_FOUND, u"ATP not found");
  }
  BOOLEAN nameRequired = IsPlatformNameCheckRequired();
  BOOLEAN versionRequired = IsVersionCheckRequired();
  DebugMessage(4, u" Check Platform Name %d\r\n Check Version %d\r\n", (UINT32)nameRequired, (UINT32)versionRequired);
  // With neither check asked for, the identity texts are never converted.
  if (!nameRequired && !versionRequired) {
    return Leave(0, NULL);
  }
  CHAR8 current[IDENTITY_TEXT_SIZE];
  CHAR8 image[IDENTITY_TEXT_SIZE];
  TextToAscii(texts.CurrentVersion, current);
  TextToAscii(texts.NewVersion, image);
  // The platform check runs before the version check, and its failure ends the call.
  if (nameRequired && !GetPlatformChkStatus()) {
    return Leave(PLATFORM_CHECK_FAILED, u"Platform check failed");
  }
  if (!versionRequired) {
    return Leave(0, NULL);
  }
  // The new image's version is the first argument, the running BIOS's the second.
  INT32 result = VersionCmp(image, current);
  if (IsPlatformVendor(VENDOR_ID_DELL)) {
    BOOLEAN confirmed = DellConfirmVersion(result, texts.CurrentVersion, texts.NewVersion);
    // On Dell the user's decision replaces the version code: a refusal returns
    // PLATFORM_CHECK_FAILED.
    return Leave(confirmed ? 0 : PLATFORM_CHECK_FAILED, u"Cancelled by user");
  }
  return Leave(ReportVersionResult(result), u"Version check failed");
}
