/*
 * Sets up the driver's work memory and then walks the TELUX handshake with the BIOS, each step
 * running only when the one before succeeded. Every failure goes through Fail, which prints that
 * step's console text, traces the exit reason and returns FALSE; most steps after the first
 * allocation also give the work memory back. Initialize has to succeed before CallingNecessarySmi
 * is called.
 */
#include "driver/core/Initialize.h"

#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"
#include "driver/core/Payloads.h"
#include "driver/core/Resources.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/Platform.h"
#include "driver/smi/Transport.h"

namespace {
// The %s takes the sub-function passed to Fail as SubFunction, so a failed SMI_IsSupport prints
// "TELUX 10h failed.".
#define TELUX_FAILED_TEXT u"\r\nError: Initialize\r\nTELUX %s failed.\r\n"

const CHAR16 kSecureBootWarning[] =
    u"Flash process will be terminated!\r\n\r\n"
    u"Current platform supports secure boot feature,\r\n"
    u"it must provide NV storage location by TELUX interface.\r\n"
    u"Please contact OEM BIOS engineer to add the feature.\r\n\r\n"
    u"Without this TELUX interface,\r\n"
    u"the authenticate variables will be modified or cleared by flash process.\r\n\r\n"
    u"If you understand the risk and still want to flash.\r\n"
    u"You can use following command or platform.ini settings to ignore this error.\r\n"
    u"Command:\r\n"
    u"        -skipsbp\r\n"
    u"platform.ini:\r\n"
    u"        [EngineeringErrorDisable]\r\n"
    u"        SkipSecureBootProtectionCheck=1\r\n\r\n";

// A secure-boot platform must report where its authenticated variables
// live, or flashing would overwrite them.
BOOLEAN SecureBootProtectionCheck() {
  // Only the entry count is asked for, with no buffer. A non-zero count is taken as the BIOS
  // having named where the authenticated variables live; with none, either the -skipsbp option or
  // the platform.ini key still lets flashing go on.
  UINT8 count = 0;
  SMI_GetWholeRomMap(NULL, &count);
  if (count != 0 || GetOption(OptionSkipSbp) != 0 ||
      gSettings.EngineeringErrorDisable.SkipSecureBootProtectionCheck == 1) {
    return TRUE;
  }
  // The warning is printed here, so the caller's Fail is given no text of its own.
  PrintLongText(kSecureBootWarning);
  return FALSE;
}

// A failed step: its console text (Text, with SubFunction when it has a
// placeholder) and its reason; Release gives the work memory back first.
BOOLEAN Fail(const CHAR16* Name, BOOLEAN Release, const CHAR16* Text, const CHAR16* SubFunction,
             const CHAR16* Reason) {
  if (Release) {
    FreeResource();
  }
  if (Text != NULL) {
    Print(Text, SubFunction);
  }
  TraceExit(Name, Reason);
  return FALSE;
}
}  // namespace

BOOLEAN Initialize() {
  const CHAR16* name = u"Initialize";
  TraceEnter(name);
  // Each buffer is allocated only while its pointer is NULL, so a second call keeps and reuses the
  // memory from the first.
  if (gWorkBuffers.LargeWork == NULL) {
    gWorkBuffers.LargeWork = (UINT8*)AllocateZeroPool(LARGE_WORK_BUFFER_SIZE);
    if (gWorkBuffers.LargeWork == NULL) {
      return Fail(name, FALSE, u"\r\nError: Initialize\nAllocate memory failed. (16M)\r\n", NULL,
                  u"allocate memory failed");
    }
  }
  if (gWorkBuffers.EcImage == NULL) {
    gWorkBuffers.EcImage = (UINT8*)AllocateZeroPool(EC_IMAGE_BUFFER_SIZE);
    if (gWorkBuffers.EcImage == NULL) {
      return Fail(name, TRUE, u"\r\nError: Initialize\nAllocate memory failed. (2M)\r\n", NULL,
                  u"Allocate memory failed");
    }
  }
  if (!AllocateTeluxBuffers()) {
    return Fail(name, FALSE, u"Error: Allocate physical memory for TELUX failed!\r\n", NULL,
                u"Allocate physical memory for TELUX failed");
  }
  if (!InitialSmi()) {
    return Fail(name, TRUE, u"\r\nError: Initialize\nFind SMI port failed.\r\n", NULL, u"Initial SMI failed");
  }
  if (!SMI_IsSupport()) {
    return Fail(name, TRUE, TELUX_FAILED_TEXT, u"10h", u"SMI_IsSupport fail");
  }
  SMI_ApHookPoint(AP_HOOK_LAUNCH);
  UINT8 platformInfo[PLATFORM_INFO_SIZE];
  if (!SMI_GetPlatformInfo(platformInfo)) {
    return Fail(name, TRUE, TELUX_FAILED_TEXT, u"11h", u"Get platform information failed");
  }
  SMI_GetWholeRomMap(NULL, NULL);
  // The protection check runs only on platforms that report secure-boot support.
  if (IsSecureBootSupport() && !SecureBootProtectionCheck()) {
    return Fail(name, TRUE, NULL, NULL, u"Secure Boot Protection check failed");
  }
  if (!SMI_CheckATpStatus()) {
    return Fail(name, TRUE, TELUX_FAILED_TEXT, u"1Ch", u"Get ATp information failed");
  }
  // Signatures are shown only after every handshake step has passed.
  ShowPayloadSignatures();
  TraceExit(name, NULL);
  return TRUE;
}

// Both failures release the work memory before reporting.
BOOLEAN CallingNecessarySmi() {
  const CHAR16* name = u"CallingNecessarySmi";
  TraceEnter(name);
  if (!SMI_GetPlatformRomMap()) {
    return Fail(name, TRUE, TELUX_FAILED_TEXT, u"12h", u"Get platform ROM map failed");
  }
  if (!FuncTelux_13h()) {
    return Fail(name, TRUE, TELUX_FAILED_TEXT, u"13h", u"Get flash part information failed");
  }
  TraceExit(name, NULL);
  return TRUE;
}
