/*
 * Fills a profile with defaults and checks it, returning the first problem as a message or NULL.
 * It also computes the ROM base and writes the $TELUX signature into a caller's legacy-area
 * buffer. The checks run in order: name, flags, TELUX address, ROM size, flash model, block map,
 * locked ranges, then the answers.
 */
#include "sim/bios/Profile.h"

#include "base/BaseMemory.h"
#include "sim/bios/ProfileAnswers.h"

namespace {

const CHAR8 kDefaultName[] = "default";
const CHAR8 kTelux[] = "$TELUX";

const CHAR8* CheckBlockMap(const SIM_BIOS_PROFILE* Profile) {
  if (Profile->BlockRunCount == 0 || Profile->BlockRunCount > SIM_BIOS_MAX_BLOCK_RUNS) {
    return "flash.blockMap: needs 1 to 16 runs";
  }
  UINT64 bytes = 0;
  UINT64 blocks = 0;
  for (UINT32 i = 0; i < Profile->BlockRunCount; i++) {
    const SIM_BIOS_BLOCK_RUN& run = Profile->BlockRuns[i];
    if (run.Count == 0) {
      return "flash.blockMap: a run has a count of 0";
    }
    if (run.BlockSize == 0 || run.BlockSize % 256 != 0) {
      return "flash.blockMap: a block size is not a non-zero multiple of 256";
    }
    if (run.BlockSize > SIM_BIOS_MAX_BLOCK_SIZE) {
      return "flash.blockMap: a block size above 0xFFFE00 does not fit the 13h block map";
    }
    // Summed in 64 bits so that 16 large runs cannot wrap before the totals are compared.
    bytes += (UINT64)run.Count * run.BlockSize;
    blocks += run.Count;
  }
  if (blocks > SIM_BIOS_MAX_BLOCKS) {
    return "flash.blockMap: more than 8192 blocks";
  }
  // The runs must cover the ROM exactly, which lets SimFlashFindBlock map every ROM offset to one
  // block.
  if (bytes != Profile->RomSize) {
    return "flash.blockMap: the blocks do not add up to flash.romSize";
  }
  return NULL;
}

const CHAR8* CheckLockedRanges(const SIM_BIOS_PROFILE* Profile) {
  if (Profile->LockedRangeCount > SIM_BIOS_MAX_LOCKED_RANGES) {
    return "flash.locked: more than 16 ranges";
  }
  const UINT64 base = SimBiosProfileRomBase(Profile);
  for (UINT32 i = 0; i < Profile->LockedRangeCount; i++) {
    const SIM_BIOS_RANGE& range = Profile->LockedRanges[i];
    if (range.Length == 0) {
      return "flash.locked: a range has a length of 0";
    }
    // With the default 8 MiB ROM, ranges must lie within FF800000h up to the end of the 32-bit
    // space.
    if (range.Address < base || (UINT64)range.Address + range.Length > 0x100000000ull) {
      return "flash.locked: a range lies outside the ROM";
    }
  }
  return NULL;
}

}  // namespace

VOID SimBiosProfileSetDefaults(SIM_BIOS_PROFILE* Profile) {
  ZeroMem(Profile, sizeof(*Profile));
  // sizeof counts the terminating zero, so Name ends terminated.
  CopyMem(Profile->Name, kDefaultName, sizeof(kDefaultName));
  Profile->SmiCommandPort = 0xB2;
  Profile->Signature = SIM_BIOS_DEFAULT_SIGNATURE;
  Profile->TeluxAddress = 0xF0000;
  Profile->SmiFunction = 0xEF;
  Profile->PublishTelux = 1;
  Profile->Power.AcPresent = 1;
  Profile->Power.BatteryPercent = 100;
  Profile->RomSize = 0x800000;
  Profile->BlockRunCount = 1;
  // 2048 blocks of 4 KiB make exactly the 8 MiB RomSize, so the defaults pass the block-map check.
  Profile->BlockRuns[0].Count = 2048;
  Profile->BlockRuns[0].BlockSize = 0x1000;
  // A 4 KiB sector erase of a SPI NOR part, its page program rate, and
  // reads through the memory-mapped flash window.
  Profile->Cost.EraseBlockNs = 45000000;
  Profile->Cost.ProgramByteNs = 2500;
  Profile->Cost.ReadByteNs = 50;
  SimBiosProfileSetAnswerDefaults(Profile);
}

const CHAR8* SimBiosProfileCheck(const SIM_BIOS_PROFILE* Profile) {
  UINT32 nameLength = 0;
  while (nameLength < SIM_BIOS_PROFILE_NAME_SIZE && Profile->Name[nameLength] != 0) {
    nameLength++;
  }
  // A length equal to the buffer size means no terminator was found inside it.
  if (nameLength == 0 || nameLength == SIM_BIOS_PROFILE_NAME_SIZE) {
    return "name: needs 1 to 31 characters";
  }
  if (!SimBiosIsFlag(Profile->PublishTelux)) {
    return "smi.publishTelux: not 0 or 1";
  }
  // The whole signature must fit before the area's end, so the highest address allowed is the end
  // minus the signature size.
  if (Profile->PublishTelux != 0 &&
      (Profile->TeluxAddress < SIM_BIOS_LEGACY_AREA_BASE ||
       Profile->TeluxAddress > SIM_BIOS_LEGACY_AREA_END - SIM_BIOS_TELUX_SIGNATURE_SIZE)) {
    return "smi.teluxAddress: outside the legacy area E0000h-FFFFFh";
  }
  if (!SimBiosIsFlag(Profile->Power.AcPresent)) {
    return "power.acPresent: not 0 or 1";
  }
  if (Profile->RomSize == 0 || Profile->RomSize % 256 != 0 || Profile->RomSize > SIM_BIOS_MAX_ROM_SIZE) {
    return "flash.romSize: not a non-zero multiple of 256 up to 256 MiB";
  }
  if (Profile->FlashModel.PowerCutLeaves > SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED) {
    return "flash.powerCutLeaves: neither erased nor half-programmed";
  }
  const CHAR8* problem = CheckBlockMap(Profile);
  if (problem == NULL) {
    problem = CheckLockedRanges(Profile);
  }
  // Answers are checked only once the structural checks pass.
  return problem != NULL ? problem : SimBiosProfileCheckAnswers(Profile);
}

// An 8 MiB ROM gives 100000000h - 800000h = FF800000h; any non-zero RomSize fits the 32-bit
// result.
UINT32 SimBiosProfileRomBase(const SIM_BIOS_PROFILE* Profile) { return (UINT32)(0x100000000ull - Profile->RomSize); }

BOOLEAN SimBiosProfilePublishTelux(const SIM_BIOS_PROFILE* Profile, UINT8* Area, UINT32 AreaBase,
                                   UINT32 AreaLength) {
  if (Profile->PublishTelux == 0) {
    return TRUE;
  }
  if (Profile->TeluxAddress < AreaBase ||
      (UINT64)Profile->TeluxAddress + SIM_BIOS_TELUX_SIGNATURE_SIZE > (UINT64)AreaBase + AreaLength) {
    return FALSE;
  }
  UINT8* at = Area + (Profile->TeluxAddress - AreaBase);
  CopyMem(at, kTelux, SIM_BIOS_TELUX_SIGNATURE_SIZE - 1);
  // The signature's last byte carries SmiFunction, EFh in the defaults.
  at[SIM_BIOS_TELUX_SIGNATURE_SIZE - 1] = Profile->SmiFunction;
  return TRUE;
}
