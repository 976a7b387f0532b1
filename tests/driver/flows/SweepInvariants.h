// What must hold after any whole update, whatever the BIOS answered or
// wherever the power went: the run never reports success while the ROM
// differs from the intended ROM; no 15h reaches a block the update keeps;
// a failure shows its message and the host's failure; the JSON report's
// changed ranges and block states agree with the real difference; every
// block is old, new or (after a power cut) the one torn block; and the
// BVDT block holds the new BVDT only once every other block is new.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tests/driver/flows/SweepRun.h"

namespace flowtest {

// Bytes of the ROM by offset from its first byte.
struct RomSpan {
  UINT32 Offset;
  UINT32 Length;
};

// What the update must leave as it is: the private and protected regions
// of the 12h maps, and on a secure-boot platform the NV storage of the
// whole ROM map.
std::vector<RomSpan> KeptSpans(const SIM_BIOS_PROFILE& Profile);

// The blocks whose 15h the BIOS answered 29h: it keeps them itself.
std::vector<RomSpan> SkippedByBios(const SIM_BIOS& Bios);

// The new image outside Kept, the old ROM inside.
std::vector<UINT8> IntendedRom(const std::vector<UINT8>& Old, const std::vector<UINT8>& New,
                               const std::vector<RomSpan>& Kept);

// The erase blocks of the profile's flash part, by offset.
std::vector<RomSpan> EraseBlocks(const SIM_BIOS_PROFILE& Profile);

// Where the engine puts the new image's BVDT: the block that holds its
// first byte.
RomSpan BvdtBlock(const SIM_BIOS_PROFILE& Profile);

// How a failing run tells the user why: a console message of its own, or,
// for the steps that have no console text of their own (a block that
// never verifies, the BIOS refusing the announcement before flashing or
// the model-check skip), the trace reason in the debug log alone.
enum class FailureText { Console, TraceOnly };

// Checks every invariant on the run as it ended with Status, and returns
// whether it reported success. A power cut allows its one torn block;
// Clean is what the same update printed and logged without a fault.
bool ExpectInvariants(SweepRun& Run, EFI_STATUS Status, const SweepBaseline& Clean,
                      FailureText Text = FailureText::Console);

}  // namespace flowtest
