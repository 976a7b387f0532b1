// The settings record: every platform.ini setting the driver reads, one
// member per section named as the section, one field per key named as the
// key. Kinds: numbers UINT32; switches (1 only when the value is exactly
// 1) and bytes (the low 8 bits) UINT8; texts INI_TEXT, zero-terminated.
// A key-name field holds the name of a [MessageStringTable] entry, which
// LookupMessageString resolves. Indexed keys are arrays: ErrorMsg[i] holds
// ErrorMsg%02x, FD[i] FD#%02d, Type[i] Type#%02x and MaskByte[i]
// MaskByte%d; PlatformName[i] and Version[i] hold the keys numbered i + 1.
// InitialIniStructure sets the defaults; LoadOption fills the record from
// an INI text. Every part of the driver reads it directly.
#pragma once
#include "driver/config/IniText.h"

#define COMMON_FLASH_ERROR_MESSAGES 20
#define MULTI_FD_ENTRIES 100
#define PLATFORM_NAMES 20
#define FORCE_FLASH_TYPES 0xFF
#define EC_MASK_BYTES 32

struct LOG_FILE_SETTINGS {
  UINT32 Flag;
  UINT32 Level;  // at most 4
  INI_TEXT FileName;
};

struct COMMON_FLASH_SETTINGS {
  UINT8 Present;  // the section header occurs in the text
  INI_TEXT SwitchString;
  INI_TEXT ErrorMsg[COMMON_FLASH_ERROR_MESSAGES];
};

struct MULTI_FD_SETTINGS {
  UINT32 Flag;
  INI_TEXT FD[MULTI_FD_ENTRIES];
};

struct UI_SETTINGS {
  UINT8 Elapse;
};

struct AC_ADAPTER_SETTINGS {
  UINT32 Flag;
  UINT32 BatteryCheck;
  UINT32 BatteryBound;
  INI_TEXT LauncherAcWarning;  // key name
  INI_TEXT SecurityAcWarning;  // key name
};

struct PLATFORM_CHECK_SETTINGS {
  UINT32 Flag;
  INI_TEXT PlatformName[PLATFORM_NAMES];
};

struct PLATFORM_VERSION_SETTINGS {
  UINT32 Flag;
  INI_TEXT Version[PLATFORM_NAMES];
};

struct BIOS_VERSION_CHECK_SETTINGS {
  UINT32 Flag;
  UINT8 CheckByBios;
  INI_TEXT CheckByBiosErrorMessage;  // without its enclosing double quotes
};

struct BIOS_VERSION_FORMAT_SETTINGS {
  UINT8 BIOSVFEnable;
  INI_TEXT VersionFormat;
};

struct FLASH_COMPLETE_SETTINGS {
  UINT32 Action;
  UINT8 Pause;
  INI_TEXT PauseWarning;  // key name
};

struct FLASH_SECURE_BIOS_OVERRIDE_SETTINGS {
  UINT8 EnableFlashSecureBIOSOverride;
  UINT32 Action;
};

struct FORCE_FLASH_SETTINGS {
  UINT8 ALL;
  UINT8 BB_PEI;
  UINT8 CPU_Microcode;
  UINT8 Variable;
  UINT8 DXE;
  UINT8 EC;
  UINT8 Password;
  UINT8 OEM_NVS;
  UINT8 Logo;
  // One switch per protected-area type 0x00-0xFE: the named keys above,
  // then every Type#%02x key that is 1.
  UINT8 Type[FORCE_FLASH_TYPES];
  UINT8 ALP;
  UINT8 UseBvdtRomMap;
};

struct REGION_SETTINGS {
  UINT8 BIOS;
  UINT8 GbE;
  UINT8 ME;
  UINT8 DESC;
  UINT8 Platform_Data;
};

struct UPDATE_EC_SETTINGS {
  UINT8 Progress_Bar;
  INI_TEXT EC_DockWarning;  // key name
  UINT8 Ignore_21h;
  UINT8 Action_20h;
  UINT8 EC_BlockSize;  // in KB
  UINT8 EnableECProtectMask;
  UINT8 ProtectMaskBitCount;
  UINT8 MaskByte[EC_MASK_BYTES];
};

struct UPDATE_OEM_ME_SETTINGS {
  INI_TEXT MEFileName;
  INI_TEXT Command;
};

struct RETURN_ERROR_CODE_SETTINGS {
  UINT32 FileNotFound;
  UINT32 ErrorBeforeFlash;
  UINT32 BatteryNotConnect;
  UINT32 BatteryCapacityNotEnough;
  UINT32 WriteROMFail;
  UINT32 WriteECFail;
  UINT32 WriteExtraDataFail;
};

struct OTHERS_SETTINGS {
  UINT32 DisableCompare;
  UINT32 DisableVerify;
  UINT32 VerifyErrorRetry;
  UINT32 SMIErrorRetryDelay;
  UINT32 SMIErrorRetry;
  UINT8 DisableSecureCapsuleFlash;
  UINT8 EnableProtectionRegionMovement;
  UINT8 EnablePrivateRegionMovement;
};

struct FACTORY_COPY_SETTINGS {
  UINT8 Restore;
};

struct SECURITY_FLASH_FACTORY_UPDATE_SETTINGS {
  UINT8 UpdateNvStorage;
  UINT8 UpdateFactoryCopy;
};

struct ENGINEERING_ERROR_DISABLE_SETTINGS {
  UINT8 SkipSecureBootProtectionCheck;
};

struct SECURE_UPDATE_SETTINGS {
  UINT8 viaESP;
};

struct AUTO_WAKEUP_SETTINGS {
  UINT8 Flag;
  UINT32 interval;
};

struct INI_SETTINGS {
  LOG_FILE_SETTINGS Log_file;
  COMMON_FLASH_SETTINGS CommonFlash;
  MULTI_FD_SETTINGS MULTI_FD;
  UI_SETTINGS UI;
  AC_ADAPTER_SETTINGS AC_Adapter;
  PLATFORM_CHECK_SETTINGS Platform_Check;
  PLATFORM_VERSION_SETTINGS PlatformVersion;
  BIOS_VERSION_CHECK_SETTINGS Bios_Version_Check;
  BIOS_VERSION_FORMAT_SETTINGS BIOSVersionFormat;
  FLASH_COMPLETE_SETTINGS FlashComplete;
  FLASH_SECURE_BIOS_OVERRIDE_SETTINGS FlashSecureBIOSOverride;
  FORCE_FLASH_SETTINGS ForceFlash;
  REGION_SETTINGS Region;
  UPDATE_EC_SETTINGS UpdateEC;
  UPDATE_OEM_ME_SETTINGS UpdateOEMME;
  RETURN_ERROR_CODE_SETTINGS ReturnErrorCode;
  OTHERS_SETTINGS Others;
  FACTORY_COPY_SETTINGS FactoryCopy;
  SECURITY_FLASH_FACTORY_UPDATE_SETTINGS SecurityFlashFactoryUpdate;
  ENGINEERING_ERROR_DISABLE_SETTINGS EngineeringErrorDisable;
  SECURE_UPDATE_SETTINGS SecureUpdate;
  AUTO_WAKEUP_SETTINGS AutoWakeup;
};

// Too large to be copied on a firmware stack: reset and defaults write the
// record in place.
extern INI_SETTINGS gSettings;

// Sets the defaults without tracing, at every driver start.
VOID ResetSettings();

// Sets every setting to its default.
VOID InitialIniStructure();

// Normalises Text (Length bytes) in place and updates Length, installs a
// copy as the current INI text and reads every section into the record
// ([MULTI_FD] only with ReadMultiFd), then applies the BIOS's command
// filter to what it read (ChkFilterTblIni). The caller keeps its buffer. FALSE
// when the copy cannot be allocated: the current text and the settings
// then stay as they were.
BOOLEAN LoadOption(CHAR8* Text, UINT32* Length, BOOLEAN ReadMultiFd);
