// The flash map of a real run: the embedded update of a BIOS-region-only
// package on a platform whose BIOS keeps private, protected and NV storage
// ranges. Every cell of the picture updsim draws must show what the call
// log and the ROMs of the same run say of its block, worked out here on
// their own; and --map writes the picture only when the run is complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "FlashMapSvgCells.h"
#include "UpdsimProcess.h"
#include "tests/support/ProductImages.h"
#include "tools/updsim/Boot.h"
#include "tools/updsim/FlashMap.h"

namespace updsim_test {
namespace {

using parcelor_test::ScratchDir;
using updsim::BlockState;

constexpr UINT32 kRomBase = 0xFF000000u;
constexpr UINT32 kBiosRegion = 0xFF700000u;  // the descriptor's BIOS region, to the end
constexpr size_t kMicrocode = 0xF00000;      // offset of the CPU microcode region

// legacy-16m, a secure-boot platform whose whole ROM map names the NV
// storage where legacy-16m has its logo, and whose BIOS leaves compare
// before write on (switch bit 6 clear).
const char kProfile[] = R"({
  "base": "@BASE@",
  "name": "map-test",
  "platform": { "setupMode": 1 },
  "platformInfo": { "switches": "0x03" },
  "romMaps": { "whole": { "entries": [
    { "type": "0x02", "address": "0xFF700000", "size": "0x80000" },
    { "type": "0x08", "address": "0xFF780000", "size": "0x10000" },
    { "type": "0x07", "address": "0xFF790000", "size": "0x80000" },
    { "type": "0x09", "address": "0xFF810000", "size": "0x10000" },
    { "type": "0x0B", "address": "0xFF820000", "size": "0x10000" },
    { "type": "0x0F", "address": "0xFF830000", "size": "0x10000" },
    { "type": "0x10", "address": "0xFF840000", "size": "0x10000" },
    { "type": "0x16", "address": "0xFF850000", "size": "0x40000" },
    { "type": "0x06", "address": "0xFF890000", "size": "0x70000" },
    { "type": "0x03", "address": "0xFF900000", "size": "0x600000" },
    { "type": "0x01", "address": "0xFFF00000", "size": "0x80000" },
    { "type": "0x00", "address": "0xFFF80000", "size": "0x80000" }
  ] } }
})";

struct Range {
  UINT32 Start;
  UINT32 Size;
  bool Holds(UINT32 Address, UINT32 Length) const { return Address < Start + Size && Start < Address + Length; }
};
// legacy-16m's 12h maps, and the NV storage above.
const Range kPrivate[] = {{0xFF820000, 0x8000}, {0xFF830000, 0x10000}};
const Range kProtected[] = {{0xFF700000, 0x80000}, {0xFF780000, 0x10000}, {0xFF790000, 0x80000},
                            {0xFF810000, 0x10000}, {0xFF820000, 0x10000}, {0xFF830000, 0x10000},
                            {0xFF840000, 0x10000}, {0xFF850000, 0x40000}};
const Range kNvStorage = {0xFF890000, 0x70000};

template <size_t N>
bool AnyHolds(const Range (&Ranges)[N], UINT32 Address, UINT32 Length) {
  for (const Range& range : Ranges) {
    if (range.Holds(Address, Length)) {
      return true;
    }
  }
  return false;
}

// What the log keeps of a call, copied before the platform goes away.
struct LoggedCall {
  UINT8 SubFunction;
  UINT8 Status;
  UINT32 Ecx;
  UINT32 Edi;
};

class FlashMapRunTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string profile = kProfile;
    profile.replace(profile.find("@BASE@"), 6, ProfilePath("legacy-16m"));
    Dir.Write("map-test.json", fixture::Bytes(profile.begin(), profile.end()));
    Dir.Write("rom.bin", OldRom());
    std::filesystem::create_directories(Dir.Path("usb"));
    testsupport::EnginePayloadSet payloads;
    payloads.Bios = NewImage();
    payloads.Ini = "[Log_file]\r\nFlag=0\r\n[Region]\r\nBIOS=1\r\n";
    Dir.Write("pkg.efi", testsupport::PackLauncher(testsupport::PackEngine(payloads)));
  }

  static fixture::Bytes OldRom() { return Legacy16mImage("1.00", 0x10); }
  // Its CPU microcode is the old one: blocks the engine finds equal.
  static fixture::Bytes NewImage() {
    fixture::Bytes image = Legacy16mImage("2.00", 0x20);
    const fixture::Bytes old = OldRom();
    std::copy(old.begin() + kMicrocode, old.begin() + kMicrocode + 0x80000, image.begin() + kMicrocode);
    return image;
  }

  std::vector<std::string> Arguments(const std::vector<std::string>& Extra) {
    std::vector<std::string> args = {"launch", "--profile", Dir.Path("map-test.json"), "--rom", Dir.Path("rom.bin"),
                                     "--volume", Dir.Path("usb")};
    args.insert(args.end(), Extra.begin(), Extra.end());
    args.push_back(Dir.Path("pkg.efi"));
    return args;
  }

  ScratchDir Dir;
};

// The state of the block at Address worked out from the calls: kept blocks
// by the map that names them, the others by the 14h and 15h calls after the
// start-of-write notice.
BlockState ExpectedState(const std::vector<LoggedCall>& Calls, UINT32 Address, UINT32 Size) {
  if (AnyHolds(kPrivate, Address, Size)) {
    return BlockState::KeptPrivate;
  }
  if (AnyHolds(kProtected, Address, Size)) {
    return BlockState::KeptProtected;
  }
  if (kNvStorage.Holds(Address, Size)) {
    return BlockState::KeptNvStorage;
  }
  if (Address < kBiosRegion) {
    return BlockState::KeptUnselected;
  }
  bool writing = false;
  bool read = false;
  bool verified = false;
  for (size_t i = 0; i < Calls.size(); i++) {
    writing = writing || (Calls[i].SubFunction == 0x1F && Calls[i].Ecx == 3);
    if (!writing || Calls[i].Edi != Address || Calls[i].Ecx != Size) {
      continue;
    }
    read = read || Calls[i].SubFunction == 0x14;
    if (Calls[i].SubFunction == 0x15) {
      verified = Calls[i].Status == 0 && i + 1 < Calls.size() && Calls[i + 1].SubFunction == 0x14 &&
                 Calls[i + 1].Edi == Address && Calls[i + 1].Status == 0;
    }
  }
  return verified ? BlockState::Verified : read ? BlockState::Equal : BlockState::Idle;
}

TEST_F(FlashMapRunTest, EveryCellShowsWhatTheRunDidToItsBlock) {
  updsim::RunPlan plan;
  std::string error;
  ASSERT_TRUE(updsim::ParseCommandLine(Arguments({"--map", Dir.Path("map.svg")}), &plan.Given, &error)) << error;
  ASSERT_TRUE(updsim::LoadInputs(plan.Given, &plan.In, &error)) << error;
  plan.Volumes = plan.Given.Volumes;
  plan.PackagePath = updsim::PathOnVolume(plan.Volumes.front().Directory, plan.Given.Package);
  updsim::BootSetup setup;
  setup.Rom = plan.In.Rom;
  std::vector<LoggedCall> calls;
  std::vector<SIM_FLASH_BLOCK> blocks;
  std::ostringstream console;
  const updsim::BootOutcome boot =
      updsim::RunBoot(plan, setup, console, [&](hostenv::Environment& Env, updsim::SimulatedPlatform& Platform) {
        const EFI_STATUS status = Env.StartFromShell(
            {{plan.In.Package.data(), plan.In.Package.size()}, Env.MappedVolume(0), plan.PackagePath, {}});
        const SIM_BIOS& bios = Platform.Bios();
        for (UINTN i = 0; i < bios.Log.Count; i++) {
          const SIM_BIOS_LOG_ENTRY* entry = SimBiosLogEntry(&bios.Log, i);
          if (entry->Outcome == SIM_BIOS_SERVED) {
            calls.push_back({entry->SubFunction, UINT8(entry->Out.Eax), entry->In.Ecx, entry->In.Edi});
          }
        }
        SIM_FLASH_BLOCK block;
        for (UINT64 at = kRomBase; at < 0x100000000ull; at += block.Size) {
          EXPECT_TRUE(SimFlashFindBlock(&bios.Flash, UINT32(at), &block));
          blocks.push_back(block);
        }
        return status;
      });
  ASSERT_EQ(boot.Status, EFI_SUCCESS) << console.str();

  const std::vector<SvgCell> cells = SvgCells(boot.FlashMap);
  ASSERT_EQ(cells.size(), blocks.size());
  ASSERT_EQ(cells.size(), 271u);
  const fixture::Bytes oldRom = OldRom();
  const fixture::Bytes newImage = NewImage();
  size_t seen[updsim::kBlockStateCount] = {};
  for (size_t i = 0; i < blocks.size(); i++) {
    const UINT32 address = blocks[i].Address;
    const BlockState expected = ExpectedState(calls, address, blocks[i].Size);
    seen[size_t(expected)]++;
    EXPECT_EQ(cells[i].Fill, updsim::BlockStateColour(expected))
        << cells[i].Title << ", expected " << updsim::BlockStateText(expected);
    EXPECT_EQ(cells[i].Title.rfind(Hex(address) + "-", 0), 0u) << cells[i].Title;
    // The ROMs agree: a written block holds the image, any other its old bytes.
    const size_t offset = address - kRomBase;
    const auto first = [&](const fixture::Bytes& Bytes) { return Bytes.begin() + offset; };
    const fixture::Bytes& holds = expected == BlockState::Verified ? newImage : oldRom;
    EXPECT_TRUE(std::equal(first(holds), first(holds) + blocks[i].Size, first(boot.Rom))) << cells[i].Title;
    if (expected == BlockState::Equal) {
      EXPECT_TRUE(std::equal(first(newImage), first(newImage) + blocks[i].Size, first(oldRom))) << cells[i].Title;
    }
  }
  for (BlockState state : {BlockState::Verified, BlockState::Equal, BlockState::KeptPrivate,
                           BlockState::KeptProtected, BlockState::KeptNvStorage, BlockState::KeptUnselected}) {
    EXPECT_GT(seen[size_t(state)], 0u) << "the run shows no block " << updsim::BlockStateText(state);
  }
  EXPECT_EQ(seen[size_t(BlockState::Idle)], 0u);
  // The report's reserved blocks are the kept ones.
  EXPECT_EQ(boot.Report.Blocks.Reserved,
            seen[size_t(BlockState::KeptPrivate)] + seen[size_t(BlockState::KeptProtected)] +
                seen[size_t(BlockState::KeptNvStorage)] + seen[size_t(BlockState::KeptUnselected)]);
}

TEST_F(FlashMapRunTest, MapIsWrittenWithTheOtherOutputsOfACompleteRun) {
  const Outcome done = RunUpdsim(Dir, Arguments({"--map", Dir.Path("map.svg"), "--out-rom", Dir.Path("out.bin")}));
  ASSERT_EQ(done.Status, 0) << done.Out << done.Err;
  const fixture::Bytes svg = parcelor_test::ReadFile(Dir.Path("map.svg"));
  EXPECT_EQ(SvgCells(std::string(svg.begin(), svg.end())).size(), 271u);
  EXPECT_TRUE(parcelor_test::Exists(Dir.Path("out.bin")));

  // A run that stops waiting for a key writes neither.
  testsupport::EnginePayloadSet payloads;
  payloads.Bios = NewImage();
  payloads.Ini = "[FlashComplete]\r\nPause=1\r\n";
  Dir.Write("pkg.efi", testsupport::PackLauncher(testsupport::PackEngine(payloads)));
  const Outcome stopped = RunUpdsim(Dir, Arguments({"--map", Dir.Path("stopped.svg"), "--out-rom", Dir.Path("stopped.bin")}));
  EXPECT_EQ(stopped.Status, 1);
  EXPECT_FALSE(parcelor_test::Exists(Dir.Path("stopped.svg")));
  EXPECT_FALSE(parcelor_test::Exists(Dir.Path("stopped.bin")));
}

TEST_F(FlashMapRunTest, MapFolderMustExist) {
  const Outcome outcome = RunUpdsim(Dir, Arguments({"--map", Dir.Path("none/map.svg")}));
  EXPECT_EQ(outcome.Status, 2);
  EXPECT_EQ(outcome.Err, "updsim: " + Dir.Path("none/map.svg") + ": the folder for --map does not exist\n");
  EXPECT_EQ(outcome.Out, "");
}

}  // namespace
}  // namespace updsim_test
