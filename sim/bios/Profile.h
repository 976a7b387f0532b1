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
};

// The same offsets in every flavour: no padding, no pointer-sized field.
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, SmiCommandPort) == 32, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, SmiFunction) == 44, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, Power) == 46, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, RomSize) == 48, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, BlockRuns) == 56, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, LockedRanges) == 188, "profile layout");
static_assert(OFFSET_OF(SIM_BIOS_PROFILE, Cost) == 316, "profile layout");
static_assert(sizeof(SIM_BIOS_PROFILE) == 328, "profile layout");

// An 8 MiB ROM of 4 KiB blocks, port B2h, function EFh published at
// F0000h, the "$H8J" signature, on AC with a full battery.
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
