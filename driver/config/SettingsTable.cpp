/*
 * Describes every field of the settings record as data: one table per INI section lists its keys
 * in reading order, and gSettingsSections ties each table to its section name. Small constexpr
 * builders fill the SETTING fields each kind uses, and FIELD gives a member's offset in
 * INI_SETTINGS, which Settings.cpp adds to the record's address. Order inside a table matters when
 * reading: a ReadWhen guard tests fields that entries above it have already set, and the
 * ForceFlash step runs between the named switches and the Type# keys.
 */
#include "driver/config/SettingsTable.h"

#define FIELD(member) ((UINT32)OFFSET_OF(INI_SETTINGS, member))
// The key count comes from the array, so adding an entry to a table needs no other change.
#define SECTION(name, table, multiFdOnly) {name, table, sizeof(table) / sizeof(table[0]), multiFdOnly}

namespace {
// A single key: Count 1, a numeric default, no default texts and no step.
constexpr SETTING Key(const CHAR8* Name, SETTING_KIND Kind, UINT32 Offset, UINT32 Default = 0,
                      BOOLEAN (*ReadWhen)() = NULL) {
  return SETTING{Name, Kind, 0, 1, Offset, Default, NULL, ReadWhen, NULL};
}

constexpr SETTING Text(const CHAR8* Name, UINT32 Offset, const CHAR8* const* Default = NULL,
                       BOOLEAN (*ReadWhen)() = NULL, SETTING_KIND Kind = SettingText) {
  return SETTING{Name, Kind, 0, 1, Offset, 0, Default, ReadWhen, NULL};
}

// Indexed entries always have Default 0, so numeric arrays such as MaskByte and Type start at 0;
// Defaults gives per-element texts.
constexpr SETTING Indexed(const CHAR8* Format, SETTING_KIND Kind, UINT8 FirstIndex, UINT16 Count, UINT32 Offset,
                          BOOLEAN (*ReadWhen)() = NULL, const CHAR8* const* Defaults = NULL) {
  return SETTING{Format, Kind, FirstIndex, Count, Offset, 0, Defaults, ReadWhen, NULL};
}

// Count 0 and no key: resets skip it, and reading calls Run once at the entry's place in its
// table.
constexpr SETTING Step(VOID (*Run)()) { return SETTING{NULL, SettingStep, 0, 0, 0, 0, NULL, NULL, Run}; }

constexpr const CHAR8* kLogFileName[] = {"Zephrun.Log"};
constexpr const CHAR8* kAcWarning[] = {"messagestringA02"};
constexpr const CHAR8* kDockWarning[] = {"messagestringA04"};

// Element i is read from ErrorMsg%02x, so the entries from index 16 are keys ErrorMsg10 to
// ErrorMsg12; NULL entries default to empty texts.
constexpr const CHAR8* kErrorMessages[COMMON_FLASH_ERROR_MESSAGES] = {
    "No error!",
    "AC detect error!",
    "DC detect error!",
    "DC gas gauge under xx%!",
    "BIOS version compare error!",
    "Model name compare error!",
    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
    "Not support this version of Flash Common Interface!",
    "Show BIOS version string length more then xx bytes.",
    "Show model name string length more then xx bytes.",
    NULL,
};

// The force-flash type table starts from the named keys.
VOID FillForceTypeTable() {
  // Runs on every load, after that load's named switches are read: Type is rebuilt from them, so
  // slots an earlier load set are cleared unless this load sets them again. ALL gets no slot.
  FORCE_FLASH_SETTINGS& f = gSettings.ForceFlash;
  for (UINTN i = 0; i < FORCE_FLASH_TYPES; i++) {
    f.Type[i] = 0;
  }
  // Password and OEM_NVS take 0x0F and 0x10; the other six named switches take 0x00 to 0x05.
  f.Type[0x00] = f.BB_PEI;
  f.Type[0x01] = f.CPU_Microcode;
  f.Type[0x02] = f.Variable;
  f.Type[0x03] = f.DXE;
  f.Type[0x04] = f.EC;
  f.Type[0x05] = f.Logo;
  f.Type[0x0F] = f.Password;
  f.Type[0x10] = f.OEM_NVS;
}

// Level is capped at 4; FileName defaults to the kLogFileName text.
constexpr SETTING kLogFile[] = {
    Key("Flag", SettingNumber, FIELD(Log_file.Flag)),
    Key("Level", SettingLevel, FIELD(Log_file.Level)),
    Text("FileName", FIELD(Log_file.FileName), kLogFileName),
};

// Present comes first because the ErrorMsg guard tests it: without the section header the twenty
// messages (keys ErrorMsg00 to ErrorMsg13) keep their defaults or earlier values, while
// SwitchString is read either way.
constexpr SETTING kCommonFlash[] = {
    Key(NULL, SettingPresent, FIELD(CommonFlash.Present)),
    Text("SwitchString", FIELD(CommonFlash.SwitchString)),
    Indexed("ErrorMsg%02x", SettingText, 0, COMMON_FLASH_ERROR_MESSAGES, FIELD(CommonFlash.ErrorMsg),
            +[]() -> BOOLEAN { return gSettings.CommonFlash.Present; }, kErrorMessages),
};

// FD#%02d is decimal: elements 0 to 99 come from FD#00 to FD#99, read only when Flag, read just
// before, is nonzero; the whole section is skipped unless the load asks for [MULTI_FD].
constexpr SETTING kMultiFd[] = {
    Key("Flag", SettingNumber, FIELD(MULTI_FD.Flag)),
    Indexed("FD#%02d", SettingText, 0, MULTI_FD_ENTRIES, FIELD(MULTI_FD.FD),
            +[]() -> BOOLEAN { return gSettings.MULTI_FD.Flag != 0; }),
};

constexpr SETTING kUi[] = {
    Key("Elapse", SettingSwitch, FIELD(UI.Elapse)),
};

// BatteryBound (default 255) is read only when BatteryCheck, read just above, is exactly 1; both
// warnings default to the same key name.
constexpr SETTING kAcAdapter[] = {
    Key("Flag", SettingNumber, FIELD(AC_Adapter.Flag), 1),
    Key("BatteryCheck", SettingNumber, FIELD(AC_Adapter.BatteryCheck)),
    Key("BatteryBound", SettingNumber, FIELD(AC_Adapter.BatteryBound), 255,
        +[]() -> BOOLEAN { return gSettings.AC_Adapter.BatteryCheck == 1; }),
    Text("LauncherAcWarning", FIELD(AC_Adapter.LauncherAcWarning), kAcWarning),
    Text("SecurityAcWarning", FIELD(AC_Adapter.SecurityAcWarning), kAcWarning),
};

// Flag defaults to 3, which leaves the guard false: PlatformName1 to PlatformName20 fill elements
// 0 to 19 only when a text sets Flag to 2.
constexpr SETTING kPlatformCheck[] = {
    Key("Flag", SettingNumber, FIELD(Platform_Check.Flag), 3),
    Indexed("PlatformName%d", SettingText, 1, PLATFORM_NAMES, FIELD(Platform_Check.PlatformName),
            +[]() -> BOOLEAN { return gSettings.Platform_Check.Flag == 2; }),
};

// Unlike the platform names, the versions are read for any nonzero Flag.
constexpr SETTING kPlatformVersion[] = {
    Key("Flag", SettingNumber, FIELD(PlatformVersion.Flag)),
    Indexed("Version%d", SettingText, 1, PLATFORM_NAMES, FIELD(PlatformVersion.Version),
            +[]() -> BOOLEAN { return gSettings.PlatformVersion.Flag != 0; }),
};

// The error message is read, with the double quotes at its ends stripped, only when CheckByBios is
// 1.
constexpr SETTING kBiosVersionCheck[] = {
    Key("Flag", SettingNumber, FIELD(Bios_Version_Check.Flag), 2),
    Key("CheckByBios", SettingSwitch, FIELD(Bios_Version_Check.CheckByBios)),
    Text("CheckByBiosErrorMessage", FIELD(Bios_Version_Check.CheckByBiosErrorMessage), NULL,
         +[]() -> BOOLEAN { return gSettings.Bios_Version_Check.CheckByBios == 1; }, SettingQuotedText),
};

constexpr SETTING kBiosVersionFormat[] = {
    Key("BIOSVFEnable", SettingSwitch, FIELD(BIOSVersionFormat.BIOSVFEnable)),
    Text("VersionFormat", FIELD(BIOSVersionFormat.VersionFormat), NULL,
         +[]() -> BOOLEAN { return gSettings.BIOSVersionFormat.BIOSVFEnable == 1; }),
};

// PauseWarning is a key name read only when Pause is 1; Action defaults to 2.
constexpr SETTING kFlashComplete[] = {
    Key("Action", SettingNumber, FIELD(FlashComplete.Action), 2),
    Key("Pause", SettingSwitch, FIELD(FlashComplete.Pause)),
    Text("PauseWarning", FIELD(FlashComplete.PauseWarning), NULL,
         +[]() -> BOOLEAN { return gSettings.FlashComplete.Pause == 1; }),
};

constexpr SETTING kFlashSecureBiosOverride[] = {
    Key("EnableFlashSecureBIOSOverride", SettingSwitch, FIELD(FlashSecureBIOSOverride.EnableFlashSecureBIOSOverride)),
    Key("Action", SettingNumber, FIELD(FlashSecureBIOSOverride.Action), 1),
};

// Order matters: the nine named switches, then the step that copies them into Type, then Type#%02x
// for 0x00 to 0xFE, which can only set more slots, then ALP and UseBvdtRomMap, which the step does
// not see.
constexpr SETTING kForceFlash[] = {
    Key("ALL", SettingSwitch, FIELD(ForceFlash.ALL)),
    Key("BB_PEI", SettingSwitch, FIELD(ForceFlash.BB_PEI)),
    Key("CPU_Microcode", SettingSwitch, FIELD(ForceFlash.CPU_Microcode)),
    Key("Variable", SettingSwitch, FIELD(ForceFlash.Variable)),
    Key("DXE", SettingSwitch, FIELD(ForceFlash.DXE)),
    Key("EC", SettingSwitch, FIELD(ForceFlash.EC)),
    Key("Password", SettingSwitch, FIELD(ForceFlash.Password)),
    Key("OEM_NVS", SettingSwitch, FIELD(ForceFlash.OEM_NVS)),
    Key("Logo", SettingSwitch, FIELD(ForceFlash.Logo)),
    Step(FillForceTypeTable),
    Indexed("Type#%02x", SettingSetOnly, 0, FORCE_FLASH_TYPES, FIELD(ForceFlash.Type)),
    Key("ALP", SettingSwitch, FIELD(ForceFlash.ALP)),
    Key("UseBvdtRomMap", SettingSwitch, FIELD(ForceFlash.UseBvdtRomMap)),
};

constexpr SETTING kRegion[] = {
    Key("BIOS", SettingSwitch, FIELD(Region.BIOS)),
    Key("GbE", SettingSwitch, FIELD(Region.GbE)),
    Key("ME", SettingSwitch, FIELD(Region.ME)),
    Key("DESC", SettingSwitch, FIELD(Region.DESC)),
    Key("Platform_Data", SettingSwitch, FIELD(Region.Platform_Data)),
};

// Progress_Bar is a switch that defaults on; EC_BlockSize keeps the low 8 bits, so 256 reads as 0;
// MaskByte0 to MaskByte31 are hex bytes defaulting to 0.
constexpr SETTING kUpdateEc[] = {
    Key("Progress_Bar", SettingSwitch, FIELD(UpdateEC.Progress_Bar), 1),
    Text("EC_DockWarning", FIELD(UpdateEC.EC_DockWarning), kDockWarning),
    Key("Ignore_21h", SettingSwitch, FIELD(UpdateEC.Ignore_21h)),
    Key("Action_20h", SettingSwitch, FIELD(UpdateEC.Action_20h)),
    Key("EC_BlockSize", SettingByte, FIELD(UpdateEC.EC_BlockSize), 64),
    Key("EnableECProtectMask", SettingSwitch, FIELD(UpdateEC.EnableECProtectMask)),
    Key("ProtectMaskBitCount", SettingByte, FIELD(UpdateEC.ProtectMaskBitCount)),
    Indexed("MaskByte%d", SettingHexByte, 0, EC_MASK_BYTES, FIELD(UpdateEC.MaskByte)),
};

constexpr SETTING kUpdateOemMe[] = {
    Text("MEFileName", FIELD(UpdateOEMME.MEFileName)),
    Text("Command", FIELD(UpdateOEMME.Command)),
};

constexpr SETTING kReturnErrorCode[] = {
    Key("FileNotFound", SettingNumber, FIELD(ReturnErrorCode.FileNotFound), 3),
    Key("ErrorBeforeFlash", SettingNumber, FIELD(ReturnErrorCode.ErrorBeforeFlash), 4),
    Key("BatteryNotConnect", SettingNumber, FIELD(ReturnErrorCode.BatteryNotConnect), 4),
    Key("BatteryCapacityNotEnough", SettingNumber, FIELD(ReturnErrorCode.BatteryCapacityNotEnough), 4),
    Key("WriteROMFail", SettingNumber, FIELD(ReturnErrorCode.WriteROMFail), 5),
    Key("WriteECFail", SettingNumber, FIELD(ReturnErrorCode.WriteECFail), 6),
    Key("WriteExtraDataFail", SettingNumber, FIELD(ReturnErrorCode.WriteExtraDataFail), 7),
};

// The two retry counts and the delay are plain numbers whose defaults 3, 5 and 100 hold until a
// text sets them.
constexpr SETTING kOthers[] = {
    Key("DisableCompare", SettingNumber, FIELD(Others.DisableCompare)),
    Key("DisableVerify", SettingNumber, FIELD(Others.DisableVerify)),
    Key("VerifyErrorRetry", SettingNumber, FIELD(Others.VerifyErrorRetry), 3),
    Key("SMIErrorRetryDelay", SettingNumber, FIELD(Others.SMIErrorRetryDelay), 100),
    Key("SMIErrorRetry", SettingNumber, FIELD(Others.SMIErrorRetry), 5),
    Key("DisableSecureCapsuleFlash", SettingSwitch, FIELD(Others.DisableSecureCapsuleFlash)),
    Key("EnableProtectionRegionMovement", SettingSwitch, FIELD(Others.EnableProtectionRegionMovement)),
    Key("EnablePrivateRegionMovement", SettingSwitch, FIELD(Others.EnablePrivateRegionMovement)),
};

constexpr SETTING kFactoryCopy[] = {
    Key("Restore", SettingSwitch, FIELD(FactoryCopy.Restore)),
};

constexpr SETTING kSecurityFlashFactoryUpdate[] = {
    Key("UpdateNvStorage", SettingSwitch, FIELD(SecurityFlashFactoryUpdate.UpdateNvStorage)),
    Key("UpdateFactoryCopy", SettingSwitch, FIELD(SecurityFlashFactoryUpdate.UpdateFactoryCopy)),
};

constexpr SETTING kEngineeringErrorDisable[] = {
    Key("SkipSecureBootProtectionCheck", SettingSwitch, FIELD(EngineeringErrorDisable.SkipSecureBootProtectionCheck)),
};

constexpr SETTING kSecureUpdate[] = {
    Key("viaESP", SettingSwitch, FIELD(SecureUpdate.viaESP)),
};

// Flag is a switch stored in a byte, so only 1 turns it on; interval is a full number defaulting
// to 120.
constexpr SETTING kAutoWakeup[] = {
    Key("Flag", SettingSwitch, FIELD(AutoWakeup.Flag)),
    Key("interval", SettingNumber, FIELD(AutoWakeup.interval), 120),
};
}  // namespace

// Sections are defaulted and read in this order; only [MULTI_FD] is kept for the loads that ask
// for it.
const SETTINGS_SECTION gSettingsSections[] = {
    SECTION("Log_file", kLogFile, FALSE),
    SECTION("CommonFlash", kCommonFlash, FALSE),
    SECTION("MULTI_FD", kMultiFd, TRUE),
    SECTION("UI", kUi, FALSE),
    SECTION("AC_Adapter", kAcAdapter, FALSE),
    SECTION("Platform_Check", kPlatformCheck, FALSE),
    SECTION("PlatformVersion", kPlatformVersion, FALSE),
    SECTION("Bios_Version_Check", kBiosVersionCheck, FALSE),
    SECTION("BIOSVersionFormat", kBiosVersionFormat, FALSE),
    SECTION("FlashComplete", kFlashComplete, FALSE),
    SECTION("FlashSecureBIOSOverride", kFlashSecureBiosOverride, FALSE),
    SECTION("ForceFlash", kForceFlash, FALSE),
    SECTION("Region", kRegion, FALSE),
    SECTION("UpdateEC", kUpdateEc, FALSE),
    SECTION("UpdateOEMME", kUpdateOemMe, FALSE),
    SECTION("ReturnErrorCode", kReturnErrorCode, FALSE),
    SECTION("Others", kOthers, FALSE),
    SECTION("FactoryCopy", kFactoryCopy, FALSE),
    SECTION("SecurityFlashFactoryUpdate", kSecurityFlashFactoryUpdate, FALSE),
    SECTION("EngineeringErrorDisable", kEngineeringErrorDisable, FALSE),
    SECTION("SecureUpdate", kSecureUpdate, FALSE),
    SECTION("AutoWakeup", kAutoWakeup, FALSE),
};

const UINTN gSettingsSectionCount = sizeof(gSettingsSections) / sizeof(gSettingsSections[0]);
