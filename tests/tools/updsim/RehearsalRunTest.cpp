// The rehearsal options at work in whole runs of the real packages, on a
// 256 KiB platform of 64 blocks of 4 KiB so that a run takes moments: a
// verify fault, a failing write with and without retries, a variable the
// flow reads and deletes, a power cut at a call and at a block.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "UpdsimProcess.h"
#include "tools/fixture/BiosImage.h"
#include "tools/fixture/Bvdt.h"
#include "tests/support/ProductImages.h"

namespace updsim_test {
namespace {

using nlohmann::json;
using parcelor_test::ScratchDir;

constexpr UINT32 kRomBase = 0xFFFC0000u;
constexpr UINT32 kBlock = 0x1000;
constexpr UINT32 kBlocks = 64;

const char kProfile[] = R"({
  "name": "rehearsal-256k",
  "flash": { "romSize": "0x40000", "blockMap": [ { "count": 64, "blockSize": "0x1000" } ],
             "powerCutLeaves": "half-programmed" },
  "platformInfo": { "modelName": "Harrier 15 Pro", "modelVersion": "1.00" }
})";

// Every block of the old ROM and of the new image differs, so that every
// block is written, in ROM order.
fixture::Bytes Filled(UINT8 First) {
  fixture::Bytes bytes(kBlocks * kBlock);
  for (UINT32 i = 0; i < bytes.size(); i++) {
    bytes[i] = UINT8(First + i / kBlock);
  }
  return bytes;
}
fixture::Bytes OldRom() { return Filled(0x10); }
// The model's BVDT sits in the last block, which the engine writes last
// anyway.
fixture::Bytes NewImage() {
  fixture::BiosImage image(kBlocks * kBlock);
  const fixture::Bytes filled = Filled(0x80);
  image.Place(0, fixture::Bytes(filled.begin(), filled.end() - kBlock));
  fixture::Bvdt table;
  table.ModelName = "Harrier 15 Pro";
  table.Version = "2.00";
  fixture::PlaceBvdt(image, (kBlocks - 1) * kBlock, table);
  return image.Image();
}

json ReadJson(const std::string& Path) {
  const fixture::Bytes data = parcelor_test::ReadFile(Path);
  return json::parse(data.begin(), data.end());
}

json BlockRun(UINT32 Start, UINT32 End, UINT32 Blocks) {
  return {{"start", Start}, {"end", End}, {"blocks", Blocks}, {"changedBytes", Blocks * kBlock}};
}

fixture::Bytes Slice(const fixture::Bytes& Bytes, UINT32 Block, UINT32 Count = 1) {
  return fixture::Bytes(Bytes.begin() + Block * kBlock, Bytes.begin() + (Block + Count) * kBlock);
}

class UpdsimRehearsalRunTest : public testing::Test {
 protected:
  void SetUp() override {
    Dir.Write("rom.bin", OldRom());
    Dir.Write("profile.json", fixture::Bytes(kProfile, kProfile + sizeof(kProfile) - 1));
    std::filesystem::create_directories(Dir.Path("usb"));
  }

  Outcome Run(const std::string& Ini, const std::vector<std::string>& Extra) {
    testsupport::EnginePayloadSet payloads;
    payloads.Bios = NewImage();
    payloads.Ini = Ini;
    Dir.Write("pkg.efi", testsupport::PackLauncher(testsupport::PackEngine(payloads)));
    std::vector<std::string> args = {"launch", "--profile", Dir.Path("profile.json"), "--rom", Dir.Path("rom.bin"),
                                     "--out-rom", Dir.Path("out.bin"), "--report", Dir.Path("report.json"),
                                     "--volume", Dir.Path("usb"), "--keys", "\\n\\n\\n"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    args.push_back(Dir.Path("pkg.efi"));
    return RunUpdsim(Dir, args);
  }

  json Report() { return ReadJson(Dir.Path("report.json")); }
  fixture::Bytes OutRom() { return parcelor_test::ReadFile(Dir.Path("out.bin")); }
  std::string DebugLog() {
    const fixture::Bytes log = parcelor_test::ReadFile(Dir.Path("usb/Zephrun-Secure.Log"));
    return std::string(log.begin(), log.end());
  }

  ScratchDir Dir;
};

const char kLog[] = "[Log_file]\r\nFlag=1\r\nLevel=4\r\n";

// The engine writes a block up to VerifyErrorRetry (3) times while its
// read-back differs: two bad read-backs cost two writes more, three fail
// the update at that block, and the BIOS hears of it through 1Ah.
TEST_F(UpdsimRehearsalRunTest, AVerifyFaultRetriesTheBlockAndFailsWhenItLastsEveryAttempt) {
  const UINT32 faulty = kRomBase + 8 * kBlock;
  const struct Case {
    const char* Fault;
    int Status;
    UINT32 Writes;
  } cases[] = {
      {"0xFFFC8000x2", 0, kBlocks + 2},
      {"FFFC8000hx3", 1, 8 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fault);
    const Outcome outcome = Run(kLog, {"--verify-fault", c.Fault});
    ASSERT_EQ(c.Status, outcome.Status) << outcome.Out << outcome.Err;
    const json report = Report();
    EXPECT_EQ(c.Writes, report["teluxCalls"]["15"]);
    const std::string log = DebugLog();
    EXPECT_NE(std::string::npos, log.find("Verify failed (1)\r\n")) << log;
    if (c.Status == 0) {
      EXPECT_EQ(std::string::npos, log.find("Verify failed (2)"));
      EXPECT_EQ(json::array({json({{"action", 1}, {"status", 0}, {"answer", 0}}),
                             json({{"action", 2}, {"status", 1}, {"answer", 0}})}),
                report["customization2"]);
      EXPECT_EQ(NewImage(), OutRom());
      continue;
    }
    EXPECT_NE(std::string::npos, log.find("Verify failed (2)\r\n<=== SMI_WriteRom (Verify failed)")) << log;
    // The progress line ends at the column "Error" starts in.
    EXPECT_NE(std::string::npos, outcome.Out.find("Error\n: Update BIOS Failed!")) << outcome.Out;
    EXPECT_EQ(json({{"action", 2}, {"status", 2}, {"answer", 0}}), report["customization2"].back());
    EXPECT_EQ(report["launcherStatus"], "Unsupported");
    // The blocks before it are new; it holds the new bytes too (only its
    // read-backs were wrong); the blocks after it were never written.
    const fixture::Bytes rom = OutRom();
    EXPECT_EQ(Slice(NewImage(), 0, 9), Slice(rom, 0, 9));
    EXPECT_EQ(Slice(OldRom(), 9, kBlocks - 9), Slice(rom, 9, kBlocks - 9));
    EXPECT_EQ(json::array({BlockRun(kRomBase, faulty + kBlock - 1, 9)}), report["changedBlocks"]);
  }
}

// SMIErrorRetry=0: one attempt, no retry, and still the wait after it; with
// one retry the same one-off failure passes after that wait.
TEST_F(UpdsimRehearsalRunTest, AOneOffWriteFailureIsRetriedOnlyAsSMIErrorRetrySays) {
  const struct Case {
    const char* Retries;
    int Status;
    UINT32 Writes;
  } cases[] = {
      {"0", 1, 3},
      {"1", 0, kBlocks + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Retries);
    const Outcome outcome = Run(std::string("[Others]\r\nSMIErrorRetry=") + c.Retries + "\r\nSMIErrorRetryDelay=70\r\n",
                                {"--fault", "15h@3=25h"});
    ASSERT_EQ(c.Status, outcome.Status) << outcome.Out << outcome.Err;
    const json report = Report();
    EXPECT_EQ(c.Writes, report["teluxCalls"]["15"]);
    // The only failed call is the third 15h, and the driver waited 70 ms
    // after it before its next call.
    EXPECT_EQ(json::array({json({{"subFunction", 0x15}, {"call", 3}, {"status", 0x25}, {"delayUs", 70000}})}),
              report["retryDelays"]);
    if (c.Status == 1) {
      EXPECT_NE(std::string::npos, outcome.Out.find("Error: TELUX 15h failed.")) << outcome.Out;
      EXPECT_NE(std::string::npos, outcome.Out.find("FBTS: Write bios failed.")) << outcome.Out;
      EXPECT_EQ(json({{"action", 2}, {"status", 2}, {"answer", 0}}), report["customization2"].back());
      EXPECT_EQ(json::array({BlockRun(kRomBase, kRomBase + 2 * kBlock - 1, 2)}), report["changedBlocks"]);
    } else {
      EXPECT_EQ(NewImage(), OutRom());
    }
  }
}

// The flow takes its settings from FlashINISettings and deletes it; a
// variable it does not know stays, and --dump-vars writes what is left.
TEST_F(UpdsimRehearsalRunTest, AVariableGivenAtStartIsReadAndDeletedByTheFlow) {
  const std::string ini = kLog;
  Dir.Write("ini.txt", fixture::Bytes(ini.begin(), ini.end()));
  Dir.Write("keep.bin", fixture::Bytes{1, 2, 3});
  std::filesystem::create_directories(Dir.Path("vars"));
  // The package's own settings keep the debug log off: a log shows that
  // the variable's settings were taken. KeepMe is for boot and run time
  // only: volatile.
  const Outcome outcome =
      Run("[Log_file]\r\nFlag=0\r\n",
          {"--var", "382AF2BB-FFFF-ABCD-AAEE-CCE099338877:FlashINISettings=" + Dir.Path("ini.txt"), "--var",
           "11111111-2222-3333-4444-555555555555:KeepMe=" + Dir.Path("keep.bin") + ",6", "--dump-vars",
           Dir.Path("vars")});
  ASSERT_EQ(0, outcome.Status) << outcome.Out << outcome.Err;
  EXPECT_NE(std::string::npos, DebugLog().find("Reference configure from Variable"));
  EXPECT_EQ(json::array(), Report()["variables"]) << "KeepMe is not non-volatile";
  const json index = ReadJson(Dir.Path("vars/variables.json"));
  ASSERT_EQ(1u, index.size()) << index.dump(2);
  EXPECT_EQ(json({{"name", "KeepMe"},
                  {"guid", "11111111-2222-3333-4444-555555555555"},
                  {"attributes", 6},
                  {"size", 3},
                  {"file", "KeepMe-11111111-2222-3333-4444-555555555555.bin"}}),
            index[0]);
  EXPECT_EQ((fixture::Bytes{1, 2, 3}), parcelor_test::ReadFile(Dir.Path(
                                           "vars/KeepMe-11111111-2222-3333-4444-555555555555.bin")));
}

// The power goes in the middle of a write: the blocks written before it
// are new, the one being written half-programmed (this profile's flash
// model), the rest old; the run ends there with the outputs as the cut
// left them.
TEST_F(UpdsimRehearsalRunTest, APowerCutLeavesTheBlocksBeforeItNewAndAfterItOld) {
  const struct Case {
    const char* Cut;
    UINT32 Torn;  // block index
    UINT32 Call;  // the 15h call cut
  } cases[] = {
      {"15h@5", 4, 5},
      {"0xFFFD0000", 16, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Cut);
    const Outcome outcome = Run(kLog, {"--power-cut", c.Cut});
    ASSERT_EQ(1, outcome.Status) << outcome.Out << outcome.Err;
    EXPECT_EQ("updsim: the power went at " + std::string(c.Cut) + "; the run ends there\n", outcome.Err);
    EXPECT_EQ(std::string::npos, outcome.Out.find("Update Progress: Completed")) << outcome.Out;
    const fixture::Bytes rom = OutRom();
    EXPECT_EQ(Slice(NewImage(), 0, c.Torn), Slice(rom, 0, c.Torn));
    fixture::Bytes torn = Slice(NewImage(), c.Torn);
    std::fill(torn.begin() + kBlock / 2, torn.end(), 0xFF);
    EXPECT_EQ(torn, Slice(rom, c.Torn));
    EXPECT_EQ(Slice(OldRom(), c.Torn + 1, kBlocks - c.Torn - 1), Slice(rom, c.Torn + 1, kBlocks - c.Torn - 1));

    const json report = Report();
    EXPECT_TRUE(report["launcherStatus"].is_null());
    EXPECT_EQ(c.Call, report["teluxCalls"]["15"]);
    const UINT32 tornAddress = kRomBase + c.Torn * kBlock;
    json cut = report["powerCut"];
    EXPECT_EQ(c.Cut, cut["at"]);
    EXPECT_EQ(0x15, cut["subFunction"]);
    EXPECT_EQ(c.Call, cut["call"]);
    EXPECT_EQ(json({{"address", tornAddress}, {"size", kBlock}}), cut["tornBlock"]);
    EXPECT_EQ(json::array({BlockRun(kRomBase, tornAddress - 1, c.Torn)}), cut["blocks"]["new"]);
    EXPECT_EQ(json::array({BlockRun(tornAddress, tornAddress + kBlock - 1, 1)}), cut["blocks"]["torn"]);
    EXPECT_EQ(json::array({json({{"start", tornAddress + kBlock},
                                 {"end", 0xFFFFFFFFu},
                                 {"blocks", kBlocks - c.Torn - 1},
                                 {"changedBytes", 0}})}),
              cut["blocks"]["old"]);
  }
}

TEST_F(UpdsimRehearsalRunTest, AddressesThatStartNoBlockAreRefusedBeforeTheRun) {
  const struct Case {
    std::vector<std::string> Args;
    std::string Error;
  } cases[] = {
      {{"--verify-fault", "0xFFFC8010"}, "updsim: --verify-fault 0xFFFC8010: starts no erase block of the profile's flash part\n"},
      {{"--power-cut", "0xFFF00000"}, "updsim: --power-cut 0xFFF00000: starts no erase block of the profile's flash part\n"},
      {{"--var", "11111111-2222-3333-4444-555555555555:A=" + Dir.Path("missing.bin")}, "updsim: --var: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[1]);
    const Outcome outcome = Run(kLog, c.Args);
    EXPECT_EQ(2, outcome.Status);
    EXPECT_EQ(0u, outcome.Err.rfind(c.Error, 0)) << outcome.Err;
    EXPECT_FALSE(parcelor_test::Exists(Dir.Path("report.json")));
  }
}

}  // namespace
}  // namespace updsim_test
