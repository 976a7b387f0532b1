/*
 * Runs one whole update, embedded or shell, in a fresh fixture, and keeps marks so that screen,
 * transcript and ROM are read for the last run only. The constructor prepares the old ROM and the
 * platform before calling StartPlatform. Run records the marks and then starts the packed tool,
 * and SwitchOnAgain restarts the BIOS over the ROM the run left. RunClean produces the baseline
 * that failing runs are compared against, while the slice helpers choose which block cases a
 * default run covers and split the sweep into shards.
 */
#include "tests/driver/flows/SweepRun.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tests/driver/flows/SweepInvariants.h"

namespace flowtest {

namespace {
constexpr UINT32 kSweepBlock = 0x4000;
constexpr char16_t kImageFile[] = u"NEW.BIN";

void AddEntry(SIM_BIOS_MAP* Map, UINT8 Type, UINT32 Offset, UINT32 Size) {
  // Stores an absolute address, kBase + Offset, and grows Count by one per entry.
  Map->Entries[Map->Count++] = SIM_BIOS_MAP_ENTRY{Type, {}, kBase + Offset, Size, 0};
}
}  // namespace

const char* SweepFlowName(SweepFlow Flow) { return Flow == SweepFlow::Embedded ? "Embedded" : "Shell"; }

SIM_BIOS_PROFILE SweepRun::SmallProfile() {
  SIM_BIOS_PROFILE profile = FlowProfile();
  profile.BlockRuns[0] = {kRomSize / kSweepBlock, kSweepBlock};
  AddEntry(&profile.ProtectedMap, 0x09, 0x08000, kSweepBlock);  // SMBIOS Log
  AddEntry(&profile.PrivateMap, 0, 0x14000, kSweepBlock);
  AddEntry(&profile.WholeMap, 0x06, 0x20000, 2 * kSweepBlock);  // NV Storage
  AddEntry(&profile.WholeMap, 0x07, 0x28000, kSweepBlock);      // FTW Backup, written
  // OEM Data: where the engine looks for the BVDT on the flash part, to
  // write its block last.
  AddEntry(&profile.WholeMap, 0x0A, kBvdtOffset, kSweepBlock);
  // "SetupMode" exists: a secure-boot platform, whose NV storage stays.
  profile.Platform.SetupModePresent = 1;
  // Only SetupModePresent decides whether KeptSpans keeps the NV storage; this value does not.
  profile.Platform.SetupMode = 0;
  return profile;
}

SweepRun::SweepRun(SweepFlow Flow, const SIM_BIOS_PROFILE& NewProfile) : Flow_(Flow) {
  // SetUp and TearDown are called by hand, since this object is built directly rather than by a
  // gtest runner.
  SetUp();
  // The running BIOS carries its own BVDT where the new image has its.
  fixture::BiosImage current(kRomSize);
  fixture::Bvdt table;
  table.ModelName = kCurrentModel;
  table.Version = kCurrentVersion;
  const size_t end = fixture::PlaceBvdt(current, kBvdtOffset, table);
  // Only the BVDT bytes, from kBvdtOffset to end, are copied into OldRom; the rest of the old ROM
  // is left as it is.
  std::copy(current.Image().begin() + kBvdtOffset, current.Image().begin() + end, OldRom.begin() + kBvdtOffset);
  StartPlatform(NewProfile);
  if (Flow_ == SweepFlow::Shell) {
    PutFile("usb", "platform.ini", Payloads.Ini);
    PutFile("usb", "NEW.BIN", std::string(NewImage.begin(), NewImage.end()));
  }
}

SweepRun::~SweepRun() { TearDown(); }

EFI_STATUS SweepRun::Run() {
  // Packing reads the product images; every run of a process carries the
  // same payloads.
  static std::map<SweepFlow, fixture::Bytes> packed;
  // Packed once per flow per process, from the payloads of the first run. Later runs reuse those
  // bytes even if their Payloads differ.
  if (packed.count(Flow_) == 0) {
    packed[Flow_] = Flow_ == SweepFlow::Embedded ? testsupport::PackLauncher(testsupport::PackEngine(Payloads))
                                                 : testsupport::PackShell(testsupport::PackShellEngine());
  }
  // Marks taken before starting, so RunScreen, RunTranscript and RomBefore cover this run alone.
  ScreenMark = Screen().size();
  TranscriptMark = Env.Screen().RawTranscript().size();
  RomAtStart = Rom;
  if (Flow_ == SweepFlow::Embedded) {
    return Env.StartFromShell({packed[Flow_], nullptr, u"\\updlaunch.efi", {}});
  }
  // The shell tool is started from the first mapped volume, with NEW.BIN, which the constructor
  // placed there, as its argument.
  return Env.StartFromShell({packed[Flow_], Env.MappedVolume(0), u"\\updshell.efi", {kImageFile}});
}

void SweepRun::SwitchOnAgain() {
  // The ROM is saved before UseProfile and restored after it, so the fresh BIOS starts on what the
  // cut left.
  const std::vector<UINT8> left = Rom;
  UseProfile(SIM_BIOS_PROFILE(Profile));
  Rom = left;
}

std::string SweepRun::RunScreen() { return Screen().substr(ScreenMark); }

std::string SweepRun::RunTranscript() { return Env.Screen().RawTranscript().substr(TranscriptMark); }

std::vector<std::string> PrintedPieces(const std::string& Transcript) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < Transcript.size()) {
    // Either \r or \n ends a piece, so "  Done \r\n\rX" gives "Done" and "X". Empty and all-blank
    // pieces are dropped, and only spaces are trimmed.
    size_t end = Transcript.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = Transcript.size();
    }
    const std::string piece = Transcript.substr(start, end - start);
    const size_t first = piece.find_first_not_of(' ');
    if (first != std::string::npos) {
      pieces.push_back(piece.substr(first, piece.find_last_not_of(' ') - first + 1));
    }
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> TraceReasons(const std::string& DebugLog) {
  std::vector<std::string> reasons;
  size_t at = 0;
  while ((at = DebugLog.find("<=== ", at)) != std::string::npos) {
    const size_t end = DebugLog.find("\r\n", at);
    const std::string line = DebugLog.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Only lines that end with a reason are kept: "<=== F (no image)" stays, while a bare "<=== F"
    // is skipped.
    if (!line.empty() && line.back() == ')') {
      reasons.push_back(line);
    }
    // Moves past the marker, so the same line is not found again.
    at += 5;
  }
  return reasons;
}

SweepBaseline RunClean(SweepFlow Flow, const SIM_BIOS_PROFILE& Profile,
                       const std::function<void(const SIM_BIOS&)>& Take) {
  SCOPED_TRACE("the clean run");
  SweepRun clean(Flow, Profile);
  const EFI_STATUS status = clean.Run();
  // The baseline comes from the clean run itself, so its own invariant check compares it against
  // its own output.
  SweepBaseline baseline{PrintedPieces(clean.RunTranscript()), TraceReasons(clean.RunDebugLog())};
  EXPECT_TRUE(ExpectInvariants(clean, status, baseline)) << clean.RunScreen();
  Take(clean.Platform());
  return baseline;
}

bool FullSweep() {
  const char* sweep = std::getenv("UPD_SWEEP");
  // Any other value, including an empty one, keeps the default slice.
  return sweep != nullptr && std::string(sweep) == "full";
}

std::vector<UINT32> WrittenBlocks(const SIM_BIOS& Clean) {
  std::vector<UINT32> written;
  for (UINTN i = 0; i < Clean.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Clean.Log, i);
    // Every 15h counts, whatever its outcome; a block written again keeps the place of its first
    // write.
    if (entry.SubFunction == 0x15 && std::find(written.begin(), written.end(), entry.In.Edi) == written.end()) {
      written.push_back(entry.In.Edi);
    }
  }
  return written;
}

std::vector<UINT32> SliceBlocks(const SIM_BIOS& Clean) {
  const std::vector<UINT32> written = WrittenBlocks(Clean);
  std::vector<UINT32> slice;
  if (written.empty()) {
    return slice;
  }
  // The index list is first, middle, one before last, and last. For 10 blocks that is 0, 5, 8 and
  // 9; for 2 blocks it is 0, 1, 0, 1, and duplicates are kept only once.
  for (size_t index : {size_t(0), written.size() / 2, written.size() - (written.size() > 1 ? 2 : 1),
                       written.size() - 1}) {
    if (std::find(slice.begin(), slice.end(), written[index]) == slice.end()) {
      slice.push_back(written[index]);
    }
  }
  return slice;
}

bool InSlice(const SIM_BIOS_LOG_ENTRY& Call, const std::vector<UINT32>& Blocks) {
  // A call other than 14h or 15h is always in the slice.
  return (Call.SubFunction != 0x14 && Call.SubFunction != 0x15) ||
         std::find(Blocks.begin(), Blocks.end(), Call.In.Edi) != Blocks.end();
}

std::vector<SweepSlice> SweepSlices(const std::vector<SweepFlow>& Flows, UINT32 Shards) {
  std::vector<SweepSlice> slices;
  for (SweepFlow flow : Flows) {
    for (UINT32 shard = 0; shard < Shards; shard++) {
      // Shards are numbered from 0 within each flow; a Shards value of 0 yields no slices.
      slices.push_back({flow, shard, Shards});
    }
  }
  return slices;
}

std::string SweepSliceName(const testing::TestParamInfo<SweepSlice>& Info) {
  // The shard is shown counting from one: Shell, shard 0 of 3, is named "Shell_1of3".
  return std::string(SweepFlowName(Info.param.Flow)) + "_" + std::to_string(Info.param.Shard + 1) + "of" +
         std::to_string(Info.param.Shards);
}

}  // namespace flowtest
