// What the driver asks the BIOS about the platform before anything else,
// each question once per driver load: the 10h handshake (permission,
// interface version, power, platform maker, command filter), the 11h
// platform information (model name and version, BIOS control switches)
// and the 1Ch anti-theft state; and two probes without SMI: the Acer
// DSDT mark and secure-boot support.
#pragma once
#include "uefi/UefiBaseType.h"

#define TOOL_INFORMATION_SIZE 18
#define HANDSHAKE_BLOCK_SIZE 1024
#define HANDSHAKE_ANSWER_DUMP_LENGTH 64
#define COMMAND_FILTER_HEADER_SIZE 20
#define COMMAND_FILTER_BITS_SIZE 8
#define POWER_STATUS_SIZE 4
#define PLATFORM_INFO_SIZE 1024
#define PLATFORM_INFO_VERSION_OFFSET 512
#define PLATFORM_INFO_REQUEST_SIZE 4096
#define PLATFORM_INFO_ANSWER_SIZE 320
#define PLATFORM_INFO_NAME_BYTES 64
#define BIOS_CONTROL_SWITCHES 8
#define ATP_RESULT_SIZE 6

#define VENDOR_ID_DELL 0x1028
#define VENDOR_ID_TOSHIBA 0x1179
#define VENDOR_ID_LENOVO 0x17AA
#define VENDOR_ID_ACER 0x1025
// What some Acer BIOSes report; the DSDT tells the truth.
#define VENDOR_ID_ACER_ALIAS 0x1656

// Indexes of the BIOS control switches.
#define SWITCH_CHECK_MODEL_NAME 0
#define SWITCH_CHECK_MODEL_VERSION 1
#define SWITCH_DISPLAY_MODEL_NAME 2
#define SWITCH_DISPLAY_MODEL_VERSION 3
#define SWITCH_ALLOW_SAME_VERSION 4
#define SWITCH_COMPARE_BEFORE_WRITE 5
#define SWITCH_VERIFY_FILE_CHECKSUM 6
#define SWITCH_ALLOW_ALP_COMMAND 7

#pragma pack(push, 1)
// Bytes 0-25 of the 10h answer.
struct PLATFORM_STATUS_ANSWER {
  UINT8 AcPlug;
  UINT8 BatteryLife;
  UINT8 BatteryBound;
  UINT32 Help1;
  UINT32 Help2;
  UINT16 VendorId;
  CHAR8 BiosCheckSignature[8];
  UINT32 BiosCheckSize;
  UINT8 CheckBvdt;
};

struct PLATFORM_STATUS_RECORD {
  UINT8 ReturnCode;
  UINT8 Permission;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT8 SkipBvdtCheck;
  UINT8 CommandFilterPresent;
  PLATFORM_STATUS_ANSWER Answer;
  // "$CMDFILT", 32-bit length, 8 bytes of filter bits.
  UINT8 CommandFilterHeader[COMMAND_FILTER_HEADER_SIZE];
};

struct COMMAND_FILTER_TABLE {
  UINT32 Length;
  UINT8 Bits[COMMAND_FILTER_BITS_SIZE];
};

struct TELUX_11H_RESULT {
  UINT8 Status;
  UINT8 Switch;
  UINT32 ExtendSwitch;
  UINT8 Answer[PLATFORM_INFO_ANSWER_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(PLATFORM_STATUS_ANSWER) == 26, "10h answer layout");
static_assert(sizeof(PLATFORM_STATUS_RECORD) == 52, "platform status record layout");

struct PLATFORM_STATE {
  BOOLEAN IsSupportAsked = FALSE;
  BOOLEAN IsSupportResult = FALSE;
  PLATFORM_STATUS_RECORD Status = {};
  UINT8 Power[POWER_STATUS_SIZE] = {};
  BOOLEAN PlatformInfoAsked = FALSE;
  // CHAR16 model name at 0, CHAR16 model version at 512.
  UINT8 PlatformInfo[PLATFORM_INFO_SIZE] = {};
  UINT8 Switches[BIOS_CONTROL_SWITCHES] = {};
  BOOLEAN AtpAsked = FALSE;
  BOOLEAN AtpResult = FALSE;
  BOOLEAN AtpPresent = FALSE;
};

extern PLATFORM_STATE gPlatform;

VOID ResetPlatform();

// ---- 10h ----
BOOLEAN SMI_IsSupport();
BOOLEAN FuncIsSupport();
BOOLEAN Prepare10hInputStructure(UINT8* ToolInformation);
BOOLEAN Telux_10h(const UINT8* ToolInformation, PLATFORM_STATUS_RECORD* Record);
BOOLEAN Process10hOutputData(const UINT8* Answer, UINT32 Length, PLATFORM_STATUS_RECORD* Record);
BOOLEAN GetPowerStatus(UINT8* PowerStatus);
BOOLEAN IsPlatformVendor(UINT16 VendorId);
UINT8 IsCommandFilterSupported();
BOOLEAN GetCommandFilterTable(COMMAND_FILTER_TABLE* Table);

// ---- 11h ----
BOOLEAN SMI_GetPlatformInfo(UINT8* PlatformInfo);
BOOLEAN FuncGetPlatformInfo(UINT8* PlatformInfo);
BOOLEAN DataGetPlatformInfo(UINT8* PlatformInfo);
BOOLEAN Telux_11h(UINT8* Request, TELUX_11H_RESULT* Result);
BOOLEAN Prepare11hInputStructure(UINT8* Request, UINT32 Size);
BOOLEAN Process11hOutputData(const TELUX_11H_RESULT* Result, UINT8* PlatformInfo, UINT8* Switches);
VOID GetBiosControlSwitches(UINT8* Switches);
// The model name and version of the platform information (asked once) as
// texts of at most PLATFORM_INFO_TEXT_CHARS characters and a terminator;
// a field the BIOS left unterminated is cut at its width.
#define PLATFORM_INFO_TEXT_CHARS (PLATFORM_INFO_VERSION_OFFSET / 2)
VOID GetPlatformIdentityTexts(CHAR16* ModelName, CHAR16* Version);
UINT8 IsAlpAllowedByBios();
UINT8 IsCompareDisabledByBios();

// ---- 1Ch ----
BOOLEAN SMI_CheckATpStatus();
BOOLEAN FuncCheckATpStatus();
BOOLEAN Telux_1Ch(UINT8* Result);
BOOLEAN IsAtpEnabled();

// ---- Probes ----
BOOLEAN IsAcerPlatform();
BOOLEAN IsSecureBootSupport();
