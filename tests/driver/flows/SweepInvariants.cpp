/*
 * Checks what must hold after one sweep run, against the old image, the new image and the clean
 * run's baseline. IntendedRom builds the expected ROM from the new image, with the kept spans and
 * the blocks the BIOS skipped taken from the old image. ExpectInvariants then checks the result in
 * order: success claims, kept ranges and 15h targets, failure text, the state of each erase block,
 * the ordering of the BVDT block, and the updsim report. All spans are offsets from the ROM's
 * first byte, while the BIOS log, maps and report use absolute addresses, so each crossing
 * subtracts or adds the profile's ROM base.
 */
#include "tests/driver/flows/SweepInvariants.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/updsim/BlockStates.h"
#include "tools/updsim/Report.h"

namespace flowtest {

namespace {
constexpr UINT8 kWriteBlock = 0x15;
constexpr UINT8 kNvStorage = 0x06;
constexpr char kLauncherFailure[] = "Error: Update BIOS Failed!";
constexpr char kCompleted[] = "Update Progress: Completed";

// Five hex digits, zero-padded, so block offsets line up in messages: 0x8000 prints as "0x08000".
std::string Hex(UINT32 Value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%05X", Value);
  return text;
}

// Half-open ranges: {0,0x4000} and {0x4000,0x4000} only touch, so 0x4000 < 0x4000 fails and they
// do not overlap. A zero-length span never overlaps anything.
bool Overlap(const RomSpan& A, const RomSpan& B) {
  return A.Offset < B.Offset + B.Length && B.Offset < A.Offset + A.Length;
}

// True when Span overlaps any of Spans, even by one byte; it need not lie wholly within one.
bool Inside(const RomSpan& Span, const std::vector<RomSpan>& Spans) {
  for (const RomSpan& other : Spans) {
    if (Overlap(Span, other)) {
      return true;
    }
  }
  return false;
}

// Both vectors must cover Span; nothing here checks bounds. A zero-length span always compares
// equal.
bool SameBytes(const std::vector<UINT8>& A, const std::vector<UINT8>& B, const RomSpan& Span) {
  return std::memcmp(A.data() + Span.Offset, B.data() + Span.Offset, Span.Length) == 0;
}

// Converts each map entry's absolute Start to a ROM offset. Entries of size 0 are dropped, and a
// negative Type takes entries of every type.
void AddMapSpans(const SIM_BIOS_MAP& Map, UINT32 RomBase, int Type, std::vector<RomSpan>* Spans) {
  for (UINT32 i = 0; i < Map.Count; i++) {
    const SIM_BIOS_MAP_ENTRY& entry = Map.Entries[i];
    if (entry.Size != 0 && (Type < 0 || entry.Type == Type)) {
      Spans->push_back({entry.Start - RomBase, entry.Size});
    }
  }
}

// What a power cut in the middle of rewriting Block leaves, as the
// profile's flash model says.
std::vector<UINT8> TornPicture(const SIM_BIOS_PROFILE& Profile, const std::vector<UINT8>& Intended,
                               const RomSpan& Block) {
  // The block starts erased. Under the half-programmed model, the first Length/2 bytes carry the
  // intended data: for a 0x4000 block, 0x2000 intended bytes, then 0x2000 bytes of 0xFF.
  std::vector<UINT8> torn(Block.Length, 0xFF);
  if (Profile.FlashModel.PowerCutLeaves == SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED) {
    std::memcpy(torn.data(), Intended.data() + Block.Offset, Block.Length / 2);
  }
  return torn;
}

// The changed ranges of updsim's JSON report against the bytes that
// really differ, and its block states against the blocks that changed.
void ExpectReportAgrees(SweepRun& Run, EFI_STATUS Status, const std::vector<UINT8>& Intended) {
  const SIM_BIOS& bios = Run.Platform();
  const std::vector<UINT8>& before = Run.RomBefore();
  const std::vector<UINT8>& after = Run.RomNow();
  const UINT32 base = SimBiosProfileRomBase(&bios.Profile);
  // The report is built from the same before and after ROMs the test compares, so any disagreement
  // lies in the report's own accounting.
  updsim::RunReport runReport = updsim::ReportFromBios(bios, Status, before, after);
  runReport.ReportBytes = true;
  const nlohmann::json report = nlohmann::json::parse(updsim::ReportJson(runReport));
  // The per-block runs: every changed byte counted once, in a run that
  // covers its block.
  UINT64 changedBytes = 0;
  UINT64 blockRunBytes = 0;
  // The reference count, made directly from the two ROMs.
  for (size_t i = 0; i < after.size(); i++) {
    changedBytes += before[i] != after[i] ? 1 : 0;
  }
  for (const nlohmann::json& run : report.at("changedBlocks")) {
    const UINT64 start = run.at("start").get<UINT64>();
    const UINT64 end = run.at("end").get<UINT64>();
    UINT64 inRun = 0;
    // Report addresses are absolute. The bound on address - base keeps a run that reaches past the
    // ROM from reading beyond it.
    for (UINT64 address = start; address <= end && address - base < after.size(); address++) {
      inRun += before[address - base] != after[address - base] ? 1 : 0;
    }
    EXPECT_EQ(run.at("changedBytes").get<UINT64>(), inRun) << run.dump();
    blockRunBytes += inRun;
  }
  // Equal totals, with each run's own count already checked, mean no changed byte lies outside a
  // reported block run.
  EXPECT_EQ(blockRunBytes, changedBytes) << "changed bytes outside the report's changed blocks";
  std::vector<bool> reported(after.size(), false);
  UINT64 lastEnd = 0;
  for (const nlohmann::json& range : report.at("changedRanges")) {
    const UINT64 start = range.at("start").get<UINT64>();
    const UINT64 end = range.at("end").get<UINT64>();
    // Each range must lie within the ROM and run forward; a failure here stops the check before
    // the bitmap is indexed out of range.
    ASSERT_TRUE(start >= base && start <= end && end < UINT64(base) + after.size()) << range.dump();
    // Maximal runs in address order: two never touch.
    EXPECT_TRUE(lastEnd == 0 || start > lastEnd + 1) << "report ranges overlap or touch at " << range.dump();
    lastEnd = end;
    for (UINT64 address = start; address <= end; address++) {
      reported[address - base] = true;
    }
  }
  size_t wrong = 0;
  for (size_t i = 0; i < after.size(); i++) {
    // Counts both errors alike: a changed byte left unreported, and an unchanged byte reported.
    wrong += reported[i] != (before[i] != after[i]) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0u) << "bytes the report's changed ranges get wrong";

  std::optional<updsim::RomRange> torn;
  if (bios.PowerCut.BlockTorn) {
    // The report's torn range is inclusive, so its end is Address + Size - 1.
    torn = updsim::RomRange{bios.PowerCut.TornBlock.Address,
                            bios.PowerCut.TornBlock.Address + bios.PowerCut.TornBlock.Size - 1};
  }
  for (const updsim::BlockInfo& block : updsim::ClassifyBlocks(bios, before, after, torn)) {
    const RomSpan span{block.Address - base, block.Size};
    const bool changed = !SameBytes(before, after, span);
    SCOPED_TRACE("block " + Hex(span.Offset) + ": " + updsim::BlockStateText(block.State));
    switch (block.State) {
      case updsim::BlockState::Verified:
      case updsim::BlockState::Written:
      case updsim::BlockState::Failed:
      case updsim::BlockState::Torn:
        break;
      case updsim::BlockState::ChangedElsewhere:
      case updsim::BlockState::KeptUnexplained:
        ADD_FAILURE() << "the report cannot account for this block";
        break;
      default:
        // Any state not listed above claims the block was untouched, so its bytes must match the
        // run's start.
        EXPECT_FALSE(changed) << "the report says the block was left alone";
    }
    if (block.State == updsim::BlockState::Verified) {
      EXPECT_TRUE(SameBytes(after, Intended, span)) << "verified, yet not as intended";
    }
  }
}
}  // namespace

// Private and protected entries are kept whatever their type. The whole-ROM map adds only its
// NV-storage entries, and only when the platform has "SetupMode".
std::vector<RomSpan> KeptSpans(const SIM_BIOS_PROFILE& Profile) {
  const UINT32 base = SimBiosProfileRomBase(&Profile);
  std::vector<RomSpan> kept;
  AddMapSpans(Profile.PrivateMap, base, -1, &kept);
  AddMapSpans(Profile.ProtectedMap, base, -1, &kept);
  if (Profile.Platform.SetupModePresent != 0) {
    AddMapSpans(Profile.WholeMap, base, kNvStorage, &kept);
  }
  return kept;
}

std::vector<RomSpan> SkippedByBios(const SIM_BIOS& Bios) {
  std::vector<RomSpan> skipped;
  const UINT32 base = SimBiosProfileRomBase(&Bios.Profile);
  for (UINTN i = 0; i < Bios.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Bios.Log, i);
    if (entry.SubFunction == kWriteBlock && entry.Outcome == SIM_BIOS_SERVED &&
        UINT8(entry.Out.Eax) == SIM_BIOS_STATUS_WRITE_SKIPPED) {
      // Edi carries the absolute block address and Ecx its length. Only served calls whose low
      // byte of Eax is the write-skipped status count.
      skipped.push_back({entry.In.Edi - base, entry.In.Ecx});
    }
  }
  return skipped;
}

std::vector<UINT8> IntendedRom(const std::vector<UINT8>& Old, const std::vector<UINT8>& New,
                               const std::vector<RomSpan>& Kept) {
  // Old and New must both be ROM-sized, since spans are copied without bounds checks.
  std::vector<UINT8> intended = New;
  for (const RomSpan& span : Kept) {
    std::memcpy(intended.data() + span.Offset, Old.data() + span.Offset, span.Length);
  }
  return intended;
}

std::vector<RomSpan> EraseBlocks(const SIM_BIOS_PROFILE& Profile) {
  std::vector<RomSpan> blocks;
  UINT32 offset = 0;
  // Blocks are laid end to end from offset 0, run after run. For example, two 0x4000 blocks
  // followed by one 0x10000 block sit at 0, 0x4000 and 0x8000.
  for (UINT32 run = 0; run < Profile.BlockRunCount; run++) {
    for (UINT32 i = 0; i < Profile.BlockRuns[run].Count; i++) {
      blocks.push_back({offset, Profile.BlockRuns[run].BlockSize});
      offset += Profile.BlockRuns[run].BlockSize;
    }
  }
  return blocks;
}

RomSpan BvdtBlock(const SIM_BIOS_PROFILE& Profile) {
  for (const RomSpan& block : EraseBlocks(Profile)) {
    if (Inside({kBvdtOffset, 1}, {block})) {
      return block;
    }
  }
  // An empty span when no block holds kBvdtOffset. It compares equal everywhere, so the BVDT-order
  // check below never fires.
  return {0, 0};
}

bool ExpectInvariants(SweepRun& Run, EFI_STATUS Status, const SweepBaseline& Clean, FailureText Text) {
  const SIM_BIOS& bios = Run.Platform();
  const SIM_BIOS_PROFILE& profile = Run.PlatformProfile();
  const std::vector<UINT8>& rom = Run.RomNow();
  const std::vector<UINT8>& start = Run.RomBefore();
  const std::vector<RomSpan> kept = KeptSpans(profile);
  // Blocks the BIOS skipped count as old in the intended ROM, but they stay out of kept: a 15h may
  // still be sent to them.
  std::vector<RomSpan> keptOrSkipped = kept;
  for (const RomSpan& span : SkippedByBios(bios)) {
    keptOrSkipped.push_back(span);
  }
  const std::vector<UINT8> intended = IntendedRom(Run.OldImage(), Run.NewBiosImage(), keptOrSkipped);
  const std::string screen = Run.RunScreen();
  const bool success = Status == EFI_SUCCESS;

  // Success, told by the exit status or on the screen, only with the
  // intended ROM.
  if (success || screen.find(kCompleted) != std::string::npos) {
    // A block-by-block check, so the message names the first differing block rather than the whole
    // ROM.
    for (const RomSpan& block : EraseBlocks(profile)) {
      EXPECT_TRUE(SameBytes(rom, intended, block)) << "reported success with block " << Hex(block.Offset)
                                                   << " not as intended; status " << Status;
    }
  }

  // What the update keeps never changes, and no block write reaches it.
  for (const RomSpan& span : kept) {
    // Compared with the old image rather than the run's start, so a kept range changed by an
    // earlier run on the same ROM also fails.
    EXPECT_TRUE(SameBytes(rom, Run.OldImage(), span)) << "kept range " << Hex(span.Offset) << " changed";
  }
  const UINT32 base = SimBiosProfileRomBase(&profile);
  for (UINTN i = 0; i < bios.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&bios.Log, i);
    // Every 15h counts here, whatever the BIOS answered.
    if (entry.SubFunction == kWriteBlock) {
      const RomSpan span{entry.In.Edi - base, entry.In.Ecx};
      EXPECT_FALSE(Inside(span, kept)) << "15h call " << i << " at " << Hex(span.Offset) << " reached a kept block";
    }
  }

  // A failure shows a message of its own, something the clean run never
  // prints, and after the embedded update the launcher's line on a row of
  // its own. updshell has no line of its own; its exit status tells. A
  // step without console text of its own leaves its reason in the trace,
  // and the launcher's line follows whatever the screen showed last (the
  // progress bar of a block that never verifies).
  const std::vector<std::string> printed = PrintedPieces(Run.RunTranscript());
  const std::vector<std::string> rows = PrintedPieces(screen);
  const bool launcherLine = std::find(rows.begin(), rows.end(), kLauncherFailure) != rows.end();
  if (!success) {
    // Every failing run must end with this one status, whichever flow it took.
    EXPECT_EQ(Status, EFI_UNSUPPORTED);
  }
  if (!success && Text == FailureText::TraceOnly) {
    std::vector<std::string> reasons;
    for (const std::string& reason : TraceReasons(Run.RunDebugLog())) {
      // Only reasons the clean run never logged count as this failure's own.
      if (std::find(Clean.TraceReasons.begin(), Clean.TraceReasons.end(), reason) == Clean.TraceReasons.end()) {
        reasons.push_back(reason);
      }
    }
    EXPECT_FALSE(reasons.empty()) << "the failure leaves no trace reason of its own";
    if (Run.Flow() == SweepFlow::Embedded) {
      EXPECT_NE(Run.RunTranscript().find(kLauncherFailure), std::string::npos) << "no launcher failure line:\n"
                                                                                << screen;
    }
  } else if (!success) {
    std::vector<std::string> message;
    for (std::string piece : printed) {
      const size_t line = piece.find(kLauncherFailure);
      if (line != std::string::npos) {
        // Cuts the launcher line out of the piece it shares, so the remaining text can be checked
        // against the baseline; sizeof minus 1 drops the terminator.
        piece.erase(line, sizeof(kLauncherFailure) - 1);
      }
      const std::vector<std::string> rest = PrintedPieces(piece);
      // Only the first piece left after the cut is compared with what the clean run printed.
      if (!rest.empty() && std::find(Clean.Printed.begin(), Clean.Printed.end(), rest[0]) == Clean.Printed.end()) {
        message.push_back(rest[0]);
      }
    }
    EXPECT_FALSE(message.empty()) << "the failure shows no message of its own:\n" << screen;
    if (Run.Flow() == SweepFlow::Embedded) {
      EXPECT_TRUE(launcherLine) << "no launcher failure line on a row of its own:\n" << screen;
    }
  } else {
    EXPECT_FALSE(launcherLine) << screen;
  }

  // Every block as the run found it or as intended; after a power cut the
  // block it tore as the flash model leaves it.
  const SIM_BIOS_POWER_CUT& cut = bios.PowerCut;
  for (const RomSpan& block : EraseBlocks(profile)) {
    // A block that matches the start or the intended ROM passes, even if the two differ.
    if (SameBytes(rom, start, block) || SameBytes(rom, intended, block)) {
      continue;
    }
    // The cut records an absolute address, so the block's offset is rebased before comparing.
    if (cut.BlockTorn && cut.TornBlock.Address == base + block.Offset) {
      const std::vector<UINT8> torn = TornPicture(profile, intended, block);
      EXPECT_EQ(std::memcmp(rom.data() + block.Offset, torn.data(), block.Length), 0)
          << "torn block " << Hex(block.Offset) << " is not as the flash model leaves it";
      continue;
    }
    ADD_FAILURE() << "block " << Hex(block.Offset) << " is neither as found, nor as intended, nor torn by the cut";
  }

  // The BVDT goes last: the new one in place means every other block is new.
  const RomSpan bvdt = BvdtBlock(profile);
  // Only applies when the new BVDT differs from the old; if they are equal, nothing shows whether
  // the BVDT block was written.
  if (SameBytes(rom, intended, bvdt) && !SameBytes(Run.OldImage(), intended, bvdt)) {
    for (const RomSpan& block : EraseBlocks(profile)) {
      EXPECT_TRUE(SameBytes(rom, intended, block))
          << "the new BVDT is in place while block " << Hex(block.Offset) << " is not new";
    }
  }

  // The report is checked against the same intended ROM, which includes the blocks the BIOS
  // skipped.
  ExpectReportAgrees(Run, Status, intended);
  return success;
}

}  // namespace flowtest
