// The platform profile: everything that makes one simulated BIOS differ
// from another. A plain struct of fixed-width fields with no pointers, so
// that its bytes are the same on IA-32 and x86-64: the host writes it to
// disk (ProfileBinary.h) and simbios.efi reads it back unchanged.
// New fields are appended at the end and bump SIM_BIOS_PROFILE_FILE_VERSION.
#pragma once
#include "uefi/UefiBaseType.h"

#define SIM_BIOS_PROFILE_NAME_SIZE 32
#define SIM_BIOS_MAX_BLOCK_RUNS 16
#define SIM_BIOS_MAX_LOCKED_RANGES 16
// Upper bound of the erase-block map, twice what the driver's block table
// holds so that a profile can present a map the driver must refuse.
#define SIM_BIOS_MAX_BLOCKS 8192
#define SIM_BIOS_MAX_ROM_SIZE 0x10000000u
// The largest erase block the 13h block map can describe: its size field
// counts 256-byte units in 16 bits, and FFFFh ends the map.
#define SIM_BIOS_MAX_BLOCK_SIZE 0xFFFE00u

#define SIM_BIOS_MAX_MAP_ENTRIES 64
#define SIM_BIOS_MODEL_NAME_SIZE 32      // characters, 64 bytes of the 11h answer
#define SIM_BIOS_MODEL_VERSION_SIZE 128  // characters, 256 bytes of the 11h answer
#define SIM_BIOS_FLASH_TEXT_SIZE 32      // vendor (31 characters at most) and part type
#define SIM_BIOS_OEM_ID_SIZE 6
#define SIM_BIOS_COMMAND_FILTER_SIZE 8
// Where the "$CMDFILT" header may start in the 1024-byte 10h answer: after
// the fixed fields, with at least its signature inside the block.
#define SIM_BIOS_COMMAND_FILTER_FIRST_OFFSET 26
#define SIM_BIOS_COMMAND_FILTER_LAST_OFFSET 1016

// The legacy BIOS area the driver scans for "$TELUX".
#define SIM_BIOS_LEGACY_AREA_BASE 0xE0000u
#define SIM_BIOS_LEGACY_AREA_END 0x100000u
#define SIM_BIOS_TELUX_SIGNATURE_SIZE 7  // "$TELUX" and the function number

// "$H8J" with '$' in the most significant byte, as the caller loads EBX.
#define SIM_BIOS_DEFAULT_SIGNATURE 0x2448384Au

// A run of equally sized erase blocks; runs are laid from the ROM base up.
struct SIM_BIOS_BLOCK_RUN {
  UINT32 Count;
  UINT32 BlockSize;  // bytes, a multiple of 256
};

struct SIM_BIOS_RANGE {
  UINT32 Address;  // in the 4 GiB space
  UINT32 Length;
};

// Virtual time charged for each flash operation, in nanoseconds.
struct SIM_BIOS_COST_MODEL {
  UINT32 EraseBlockNs;   // per erase block, whatever its size
  UINT32 ProgramByteNs;  // per byte programmed
  UINT32 ReadByteNs;     // per byte read
};

struct SIM_BIOS_POWER_STATE {
  UINT8 AcPresent;       // 0 or 1
  UINT8 BatteryPercent;  // as the BIOS reports it; not limited to 100
};

// Who made the platform, as probes outside TELUX see it.
struct SIM_BIOS_PLATFORM_IDENTITY {
  UINT16 VendorId;                     // PCI vendor ID of the platform maker
  CHAR8 DsdtOemId[SIM_BIOS_OEM_ID_SIZE];  // ASCII, zero-padded
  UINT8 SetupModePresent;  // 0 or 1: the "SetupMode" variable exists
  UINT8 SetupMode;         // its value, 0 or 1
  UINT8 AntiTheft;         // the 1Ch state bits
  UINT8 Reserved;
};

// The 10h answer besides the power state.
struct SIM_BIOS_HANDSHAKE {
  UINT8 Permission;  // AH
  UINT8 MajorVersion;  // CH
  UINT8 MinorVersion;  // CL
  UINT8 BatteryBound;  // percent
  UINT32 Help1;
  UINT32 Help2;
  UINT8 BiosCheckPresent;  // 0 or 1: "$BIOSCHK" at byte 13
  UINT8 CheckBvdt;
  UINT8 CommandFilterPresent;  // 0 or 1: a "$CMDFILT" header
  UINT8 Reserved;
  UINT32 BiosCheckSize;
  UINT8 CommandFilter[SIM_BIOS_COMMAND_FILTER_SIZE];
  UINT32 CommandFilterOffset;  // where the header starts in the block
  UINT32 CommandFilterLength;  // its length field, header and table together
};

// The 11h answer. Texts are ASCII, zero-padded, and may fill their field
// without a terminator; the BIOS widens them to CHAR16.
struct SIM_BIOS_PLATFORM_INFO {
  CHAR8 ModelName[SIM_BIOS_MODEL_NAME_SIZE];
  CHAR8 ModelVersion[SIM_BIOS_MODEL_VERSION_SIZE];
  UINT8 Switches;  // AH
  UINT8 Reserved[3];
  UINT32 ExtendSwitch;  // ECX
};

// The 13h answer. The block map comes from the flash model's erase-block
// runs; the knobs below only change how it is reported.
struct SIM_BIOS_FLASH_PART {
  CHAR8 Vendor[SIM_BIOS_FLASH_TEXT_SIZE];    // ASCII, zero-padded, 31 at most
  CHAR8 PartType[SIM_BIOS_FLASH_TEXT_SIZE];  // ASCII, zero-padded
  UINT32 DeviceId;
  UINT32 SizeSpecified;     // reported when SizeSpecifiedSet, else the ROM size
  UINT8 SizeIndex;          // reported when SizeIndexSet, else derived
  UINT8 SizeIndexSet;       // 0 or 1
  UINT8 SizeSpecifiedSet;   // 0 or 1
  UINT8 Reserved;
  UINT16 BlocksPerEntry;    // most blocks one map entry reports; 0 = 0xFFFF
  UINT16 Reserved2;
  UINT32 AnswerCount;       // map entries answered; 0 = the map as it is
};

// One entry of a map the BIOS reports: the ROM maps of 12h and 1Eh, and
// the flash-descriptor region maps of 17h.
struct SIM_BIOS_MAP_ENTRY {
  UINT8 Type;
  UINT8 Reserved[3];
  UINT32 Start;       // an address in the 4 GiB space; for 17h, an offset from the ROM base
  UINT32 Size;
  UINT32 Attributes;  // the 1Eh attributes, or the 17h access byte
};

// AnswerCount lets a profile answer more (or fewer) entries than it
// lists: the BIOS writes that many, repeating the list from its start,
// as far as the reply block holds them. 0 answers the list as it is.
struct SIM_BIOS_MAP {
  UINT32 Count;
  UINT32 AnswerCount;
  SIM_BIOS_MAP_ENTRY Entries[SIM_BIOS_MAX_MAP_ENTRIES];
};

#define SIM_BIOS_CUSTOMIZATION_BLOCK_SIZE 256
#define SIM_BIOS_CONDITIONAL_TEXT_SIZE 64
#define SIM_BIOS_CONDITIONAL_SIGNATURE_SIZE 8

// Sub-functions of the permission checks a BIOS may lack (it answers EFh).
#define SIM_BIOS_LACKS_CUSTOMIZATION_1 0x01  // 19h
#define SIM_BIOS_LACKS_CUSTOMIZATION_2 0x02  // 1Ah
#define SIM_BIOS_LACKS_COMMON_FLASH 0x04     // 44h
#define SIM_BIOS_LACKS_CONDITIONAL 0x08      // 45h

// What the BIOS answers to the permission checks: 19h, 1Ah, 44h and 45h.
struct SIM_BIOS_PERMISSIONS {
  UINT32 Lacks;  // SIM_BIOS_LACKS_*
  // 19h: the block is answered as sent unless Customization1Length is
  // non-zero; then the block is cleared and these bytes written over it.
  UINT32 Customization1Length;
  UINT8 Customization1[SIM_BIOS_CUSTOMIZATION_BLOCK_SIZE];
  // 44h: the 6-byte answer.
  UINT16 CommonFlashPermit;
  UINT16 CommonFlashMessage;
  UINT16 CommonFlashAction;
  UINT16 Reserved;
  // 45h: the permit byte, except for data equal to ConditionalRefused
  // (zero-padded text; empty refuses nothing), which gets 0. The answer
  // signature and structure size are knobs for the tool's checks.
  UINT8 ConditionalPermit;
  UINT8 Reserved2[3];
  UINT32 ConditionalStructureSize;
  CHAR8 ConditionalSignature[SIM_BIOS_CONDITIONAL_SIGNATURE_SIZE];
  CHAR8 ConditionalRefused[SIM_BIOS_CONDITIONAL_TEXT_SIZE];
};

// Sub-functions of the companion firmware and extra data a BIOS may lack
// (it answers EFh).
#define SIM_BIOS_LACKS_EC_WRITE 0x01      // 20h
#define SIM_BIOS_LACKS_EC_INFO 0x02       // 21h
#define SIM_BIOS_LACKS_NATIVE_ME 0x04     // 32h
#define SIM_BIOS_LACKS_EXTRA_DATA 0x08    // 41h and 42h
#define SIM_BIOS_LACKS_FACTORY_COPY 0x10  // 49h

#define SIM_BIOS_MAX_EC_PARTS 10
#define SIM_BIOS_MAX_ME_PROGRESS 8

// The EC flash part behind 20h and 21h.
struct SIM_BIOS_EC {
  // 0 or 1: one part of PartSizes[0] bytes, reported through its size
  // index; 2..10: a "$ECINFO_" answer listing that many parts.
  UINT32 PartCount;
  UINT32 PartSizes[SIM_BIOS_MAX_EC_PARTS];
  UINT32 Reserved[4];
};
// The most the parts of an EC may hold together: the part's memory comes
// from the environment at the first write.
#define SIM_BIOS_MAX_EC_SIZE 0x1000000
// The single part's size, or the sum of the parts.
UINT32 SimBiosEcWholeSize(const SIM_BIOS_EC* Ec);

// The native ME service behind 32h.
struct SIM_BIOS_NATIVE_ME {
  UINT32 StartStatusCode;     // BIOS status code of the start request
  UINT32 ProgressStatusCode;  // BIOS status code of every progress answer
  UINT32 ProgressCount;       // answers listed in Progress; the last repeats
  UINT8 Progress[SIM_BIOS_MAX_ME_PROGRESS];
  UINT32 Reserved[4];
};

// The PFAT service behind 41h and 42h.
struct SIM_BIOS_PFAT {
  UINT8 Supported;      // 0 or 1: 41h 58h answers without status bit 15
  UINT8 BlockSizeByte;  // answer byte 8; 0xFF as a BIOS should
  UINT8 SizeIndex;      // answer byte 9: 0..8, or 0xFF for PhysicalSize
  UINT8 FailBlockSet;   // 0 or 1: the block FailBlock fails
  UINT32 PhysicalSize;  // bytes one 42h write may carry (SizeIndex 0xFF)
  // The PFAT block of this index is not written; 5Ah reports this
  // non-zero return code for it.
  UINT32 FailBlock;
  UINT32 FailReturnCodeLow;
  UINT32 FailReturnCodeHigh;
  UINT32 Reserved2[5];
};

struct SIM_BIOS_COMPANIONS {
  UINT32 Lacks;  // SIM_BIOS_LACKS_EC_* ... SIM_BIOS_LACKS_FACTORY_COPY
  SIM_BIOS_EC Ec;
  SIM_BIOS_NATIVE_ME Me;
  SIM_BIOS_PFAT Pfat;
  UINT8 FactoryCopyUnknown;  // 0 or 1: 49h answers status bit 15
  UINT8 Reserved[3];
};

// The secure flash services: signed capsules through 48h and RBU images
// through 4Ch. A platform whose 48h query answers anything but EFh is
// secure: it refuses the tool's 15h block writes except while it applies
// an accepted capsule itself.
struct SIM_BIOS_SECURE_FLASH {
  UINT8 CapsuleQueryStatus;    // AL of the 48h query; EFh: a legacy platform
  UINT8 EspCapable;            // 0 or 1: the "$EXO" answer sets capability bit 0
  UINT8 CapsuleAction;         // CL of an accepted capsule: the completion action index
  UINT8 CapsuleRefusedStatus;  // AL for a capsule whose signature does not verify
  UINT8 RbuQueryStatus;        // AL of the 4Ch query; EFh: not an OEM secure platform
  UINT8 RbuAction;             // CL of a successful 4Ch flash
  UINT8 RbuLegacyWrite;        // 0 or 1: a refused verify sets AH bit 1
  UINT8 Reserved;
  UINT32 Reserved2[4];
};

// What a flash part holds in a block whose write power failure cut short:
// the erase had finished, the program had not.
#define SIM_BIOS_POWER_CUT_LEAVES_ERASED 0          // the whole block 0xFF
#define SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED 1  // its first half new, the rest 0xFF

struct SIM_BIOS_FLASH_MODEL {
  UINT8 PowerCutLeaves;  // SIM_BIOS_POWER_CUT_LEAVES_*
  UINT8 Reserved[3];
  UINT32 Reserved2[3];
};

struct SIM_BIOS_PROFILE {
  CHAR8 Name[SIM_BIOS_PROFILE_NAME_SIZE];  // ASCII, NUL-terminated, zero-padded
  // How the driver finds and calls the BIOS.
  UINT32 SmiCommandPort;  // FADT SMI_CMD; the BIOS listens on its low 16 bits
  UINT32 Signature;       // the EBX it accepts
  UINT32 TeluxAddress;    // where "$TELUX" is published
  UINT8 SmiFunction;      // the AL it answers to
  UINT8 PublishTelux;     // 0 or 1
  SIM_BIOS_POWER_STATE Power;  // at start
  // The flash part.
  UINT32 RomSize;
  UINT32 BlockRunCount;
  SIM_BIOS_BLOCK_RUN BlockRuns[SIM_BIOS_MAX_BLOCK_RUNS];
  UINT32 LockedRangeCount;
  SIM_BIOS_RANGE LockedRanges[SIM_BIOS_MAX_LOCKED_RANGES];
  SIM_BIOS_COST_MODEL Cost;
  // What the BIOS answers (version 2).
  SIM_BIOS_PLATFORM_IDENTITY Platform;  // 1Ch and the probes outside TELUX
  SIM_BIOS_HANDSHAKE Handshake;         // 10h
  SIM_BIOS_PLATFORM_INFO PlatformInfo;  // 11h
  SIM_BIOS_FLASH_PART FlashPart;        // 13h
  SIM_BIOS_MAP ProtectedMap;            // 12h
  SIM_BIOS_MAP PrivateMap;              // 12h
  SIM_BIOS_MAP WholeMap;                // 1Eh
  SIM_BIOS_MAP CurrentRegions;          // 17h, as on the flash part
  SIM_BIOS_MAP NewRegions;              // 17h, as a new image lays them out
  // Version 3.
  SIM_BIOS_PERMISSIONS Permissions;     // 19h, 1Ah, 44h, 45h
  // Version 4.
  SIM_BIOS_COMPANIONS Companions;       // 20h, 21h, 32h, 41h, 42h, 49h
  // Version 5.
  SIM_BIOS_SECURE_FLASH SecureFlash;    // 48h, 4Ch
  // Version 6.
  SIM_BIOS_FLASH_MODEL FlashModel;      // the flash part under power failure
};

// The same offsets in every flavour: no padding, no pointer-sized field.
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, SmiCommandPort) == 32, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, SmiFunction) == 44, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, Power) == 46, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, RomSize) == 48, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, BlockRuns) == 56, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, LockedRanges) == 188, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, Cost) == 316, "profile layout");
static_assert(sizeof(SIM_BIOS_PLATFORM_IDENTITY) == 12, "profile layout");
static_assert(sizeof(SIM_BIOS_HANDSHAKE) == 36, "profile layout");
static_assert(sizeof(SIM_BIOS_PLATFORM_INFO) == 168, "profile layout");
static_assert(sizeof(SIM_BIOS_FLASH_PART) == 84, "profile layout");
static_assert(sizeof(SIM_BIOS_MAP) == 8 + 16 * SIM_BIOS_MAX_MAP_ENTRIES, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, Platform) == 328, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, Handshake) == 340, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, PlatformInfo) == 376, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, FlashPart) == 544, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, ProtectedMap) == 628, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, NewRegions) == 4756, "profile layout");
static_assert(sizeof(SIM_BIOS_PERMISSIONS) == 352, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, Permissions) == 5788, "profile layout");
static_assert(sizeof(SIM_BIOS_EC) == 60, "profile layout");
static_assert(sizeof(SIM_BIOS_NATIVE_ME) == 36, "profile layout");
static_assert(sizeof(SIM_BIOS_PFAT) == 40, "profile layout");
static_assert(sizeof(SIM_BIOS_COMPANIONS) == 144, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, Companions) == 6140, "profile layout");
static_assert(sizeof(SIM_BIOS_SECURE_FLASH) == 24, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, SecureFlash) == 6284, "profile layout");
static_assert(sizeof(SIM_BIOS_FLASH_MODEL) == 16, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, FlashModel) == 6308, "profile layout");
static_assert(sizeof(SIM_BIOS_PROFILE) == 6324, "profile layout");

// An 8 MiB ROM of 4 KiB blocks, port B2h, function EFh published at
// F0000h, the "$H8J" signature, on AC with a full battery; a BIOS that
// grants permission with TELUX 16h.00h, has no secure boot, no anti-theft
// and no command filter, reports empty ROM and region maps, and permits
// every CommonFlash request (44h) and conditional data item (45h); a legacy
// platform for 48h and 4Ch.
VOID SimBiosProfileSetDefaults(SIM_BIOS_PROFILE* Profile);

// NULL when the profile is consistent, else what is wrong, naming the
// field by its key in the profile file (docs/profiles.md).
const CHAR8* SimBiosProfileCheck(const SIM_BIOS_PROFILE* Profile);

// 4 GiB - ROM size: the address of the ROM's first byte.
UINT32 SimBiosProfileRomBase(const SIM_BIOS_PROFILE* Profile);

// Writes "$TELUX" and the function number into the legacy area when the
// profile publishes them. Area holds AreaLength bytes from address
// AreaBase. FALSE when the published address lies outside the area.
BOOLEAN SimBiosProfilePublishTelux(const SIM_BIOS_PROFILE* Profile, UINT8* Area, UINT32 AreaBase,
                                   UINT32 AreaLength);
