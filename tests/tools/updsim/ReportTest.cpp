// The report's changed ranges and blocks, and its JSON form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/updsim/Report.h"

namespace updsim_test {
namespace {

using nlohmann::json;

// A case lists the offsets that differ and the inclusive start and end address of each run
// expected from them.
struct RangesCase {
  const char* Name;
  std::vector<size_t> Changed;  // offsets that differ
  std::vector<std::pair<UINT32, UINT32>> Ranges;
};

// With 256 bytes at this base the last byte sits at 0xFFFFFFFF, where an exclusive UINT32 end
// would wrap to 0.
constexpr UINT32 kBase = 0xFFFFFF00u;

// Offsets 1, 2 and 3 merge into one run ending at kBase + 3, while 7 stands alone. FirstAndLast
// gives one-byte runs at both ends.
const RangesCase kRanges[] = {
    {"None", {}, {}},
    {"OneByte", {5}, {{kBase + 5, kBase + 5}}},
    {"RunsMerge", {1, 2, 3, 7}, {{kBase + 1, kBase + 3}, {kBase + 7, kBase + 7}}},
    {"FirstAndLast", {0, 255}, {{kBase, kBase}, {0xFFFFFFFFu, 0xFFFFFFFFu}}},
};

class ChangedRangesTest : public testing::TestWithParam<RangesCase> {};

TEST_P(ChangedRangesTest, AreTheRunsOfDifferingBytesInclusive) {
  // Every byte starts as 0xFF and each listed offset becomes 0x00, so exactly those offsets
  // differ.
  const std::vector<UINT8> before(256, 0xFF);
  std::vector<UINT8> after = before;
  for (size_t at : GetParam().Changed) {
    after[at] = 0x00;
  }
  std::vector<std::pair<UINT32, UINT32>> ranges;
  for (const updsim::RomRange& range : updsim::ChangedRanges(before, after, kBase)) {
    ranges.push_back({range.Start, range.End});
  }
  EXPECT_EQ(ranges, GetParam().Ranges);
}

INSTANTIATE_TEST_SUITE_P(Updsim, ChangedRangesTest, testing::ValuesIn(kRanges),
                         [](const testing::TestParamInfo<RangesCase>& info) { return info.param.Name; });

TEST(UpdsimReportJson, HoldsEveryMember) {
  updsim::RunReport report;
  // EFI_UNSUPPORTED is written as its name and as its raw code, 9223372036854775811, which is 2^63
  // + 3: the UEFI error bit with code 3.
  report.LauncherStatus = EFI_UNSUPPORTED;
  report.Completions = std::vector<SIM_BIOS_COMPLETION>{{0x01, 0x02, 0x00}};
  // TeluxCalls keys become uppercase hex strings such as "1F". Sub-functions elsewhere, as in
  // retryDelays, stay plain numbers, so 0x15 is 21.
  report.TeluxCalls[0x10] = 1;
  report.TeluxCalls[0x1F] = 3;
  // The four Blocks counts map in order to written, skipped, verified and reserved.
  report.Blocks = {5, 1, 4, 7};
  report.FlashTimeNs = 123456789012ull;
  report.ChangedRanges = {{0xFF000000u, 0xFF00FFFFu}};
  report.ReportBytes = true;
  report.ChangedBlocks = {{0xFF000000u, 0xFF00FFFFu, 16, 0x10000}};
  report.DebugLog = std::string("/tmp/usb/Zephrun-Secure.Log");
  report.Variables = {"FlashINISettings"};
  // Each ExtraData entry is type, length and CRC-32, printed in decimal; for example, 0x12345678
  // becomes 305419896.
  report.ExtraData = {{4, 0x50000, 0x12345678u}, {0x0C, 4, 0xCBF43926u}};
  // Only the last three members of each Customization2 entry appear in the JSON, as action, status
  // and answer.
  report.Customization2 = {{0, 1, 0, 0}, {0, 2, 2, 0}};
  // A status left as std::nullopt comes out as JSON null.
  report.CompletionRequests = {{1, 2, 0, 0}, {1, 2, std::nullopt, 0xEF}};
  report.RetryDelays = {{0x15, 1, 0x25, 100000}, {0x16, 2, 0xEF, 0}};
  updsim::PowerCutReport cut;
  cut.At = "15h@2";
  cut.SubFunction = 0x15;
  cut.Call = 2;
  // The torn block is given as index, address and size, but only address and size reach the JSON.
  cut.TornBlock = SIM_FLASH_BLOCK{1, 0xFF001000u, 0x1000};
  cut.NewBlocks = {{0xFF000000u, 0xFF000FFFu, 1, 0x1000}};
  cut.TornBlocks = {{0xFF001000u, 0xFF001FFFu, 1, 0x1000}};
  cut.OldBlocks = {{0xFF002000u, 0xFF00FFFFu, 14, 0}};
  report.PowerCut = cut;

  // Both sides are parsed before comparing, so key order and spacing in the expected text do not
  // matter.
  EXPECT_EQ(json::parse(updsim::ReportJson(report)), json::parse(R"({
    "launcherStatus": "Unsupported",
    "launcherStatusCode": 9223372036854775811,
    "completion": [{"subCode": 1, "action": 2, "status": 0}],
    "teluxCalls": {"10": 1, "1F": 3},
    "blocks": {"written": 5, "skipped": 1, "verified": 4, "reserved": 7},
    "flashTimeNs": 123456789012,
    "changedBlocks": [{"start": 4278190080, "end": 4278255615, "blocks": 16, "changedBytes": 65536}],
    "changedRanges": [{"start": 4278190080, "end": 4278255615}],
    "debugLog": "/tmp/usb/Zephrun-Secure.Log",
    "variables": ["FlashINISettings"],
    "extraData": [{"type": 4, "length": 327680, "crc32": 305419896},
                  {"type": 12, "length": 4, "crc32": 3421780262}],
    "customization2": [{"action": 1, "status": 0, "answer": 0}, {"action": 2, "status": 2, "answer": 0}],
    "completionRequests": [{"subCode": 1, "action": 2, "status": 0, "answer": 0},
                           {"subCode": 1, "action": 2, "status": null, "answer": 239}],
    "retryDelays": [{"subFunction": 21, "call": 1, "status": 37, "delayUs": 100000},
                    {"subFunction": 22, "call": 2, "status": 239, "delayUs": 0}],
    "powerCut": {"at": "15h@2", "subFunction": 21, "call": 2,
                 "tornBlock": {"address": 4278194176, "size": 4096},
                 "blocks": {"new": [{"start": 4278190080, "end": 4278194175, "blocks": 1, "changedBytes": 4096}],
                            "torn": [{"start": 4278194176, "end": 4278198271, "blocks": 1, "changedBytes": 4096}],
                            "old": [{"start": 4278198272, "end": 4278255615, "blocks": 14, "changedBytes": 0}]}},
    "capsule": null
  })"));
  // Without --report-bytes the byte runs stay out; a run cut short has no
  // launcher status.
  report.ReportBytes = false;
  report.LauncherReturned = false;
  const json out = json::parse(updsim::ReportJson(report));
  EXPECT_FALSE(out.contains("changedRanges"));
  EXPECT_TRUE(out["launcherStatus"].is_null());
  EXPECT_TRUE(out["launcherStatusCode"].is_null());
}

// A capsule left with the BIOS, and the boot that applied it, nested.
TEST(UpdsimReportJson, CapsuleHoldsTheSecondBoot) {
  // The second boot is a whole RunReport nested under "capsule", so its empty members come out as
  // at the top level, such as variables as [].
  updsim::RunReport second;
  second.TeluxCalls[0x15] = 2;
  updsim::CapsuleRunReport capsule;
  capsule.Source = "esp";
  capsule.RebootRequested = true;
  capsule.Applied = true;
  capsule.SecondBoot = second;

  const json out = json::parse(updsim::ReportJson(updsim::RunReport{}, capsule));
  EXPECT_EQ(out["capsule"]["source"], "esp");
  EXPECT_EQ(out["capsule"]["rebootRequested"], true);
  EXPECT_EQ(out["capsule"]["applied"], true);
  // Refused was never set, so it comes out as null.
  EXPECT_TRUE(out["capsule"]["refused"].is_null());
  EXPECT_EQ(out["capsule"]["secondBoot"]["teluxCalls"], json({{"15", 2}}));
  EXPECT_EQ(out["capsule"]["secondBoot"]["variables"], json::array());
}

TEST(UpdsimReportJson, ShellRunsNameTheirQueryAndItsFile) {
  updsim::RunReport report;
  // Without Shell, "query" is left out entirely. With it, an update that has no query writes null.
  EXPECT_FALSE(json::parse(updsim::ReportJson(report)).contains("query")) << "updsim launch has no query";

  report.Shell = updsim::ShellRunReport{};
  json out = json::parse(updsim::ReportJson(report));
  EXPECT_TRUE(out["query"].is_null()) << "an update";
  EXPECT_TRUE(out["queryFile"].is_null());

  report.Shell->Query = "-g";
  report.Shell->HasQueryFile = true;
  report.Shell->QueryFilePath = "/tmp/usb/tools/saved.bin";
  report.Shell->QueryFileExists = true;
  out = json::parse(updsim::ReportJson(report));
  EXPECT_EQ(out["query"], "-g");
  EXPECT_EQ(out["queryFile"], json::parse(R"({"path": "/tmp/usb/tools/saved.bin", "exists": true})"));

  // With the path reset but HasQueryFile still set, queryFile stays an object whose path is null.
  report.Shell->QueryFilePath.reset();
  report.Shell->QueryFileExists = false;
  EXPECT_EQ(json::parse(updsim::ReportJson(report))["queryFile"], json::parse(R"({"path": null, "exists": false})"));
}

TEST(UpdsimReportJson, AbsentCompletionAndLogAreNull) {
  // A default RunReport reports Success, writes empty maps and lists as {} and [], and writes
  // unset optional members as null.
  const json out = json::parse(updsim::ReportJson(updsim::RunReport{}));
  EXPECT_EQ(out["launcherStatus"], "Success");
  EXPECT_TRUE(out["completion"].is_null());
  EXPECT_TRUE(out["debugLog"].is_null());
  EXPECT_EQ(out["teluxCalls"], json::object());
  EXPECT_EQ(out["changedBlocks"], json::array());
  EXPECT_EQ(out["extraData"], json::array());
  EXPECT_TRUE(out["powerCut"].is_null());
}

// Two 4 KiB blocks, then two of 16 KiB, at the top of 4 GiB.
SIM_BIOS_PROFILE TwoSizeProfile() {
  // 0xA000 is 2 × 0x1000 + 2 × 0x4000, the sum of the runs. The image ends at 4 GiB, so it starts
  // at 0xFFFF6000.
  SIM_BIOS_PROFILE profile;
  SimBiosProfileSetDefaults(&profile);
  profile.RomSize = 0xA000;
  profile.BlockRunCount = 2;
  profile.BlockRuns[0] = {2, 0x1000};
  profile.BlockRuns[1] = {2, 0x4000};
  return profile;
}

TEST(UpdsimBlockChanges, CountTheChangedBytesOfEveryEraseBlock) {
  const SIM_BIOS_PROFILE profile = TwoSizeProfile();
  const std::vector<UINT8> before(0xA000, 0xFF);
  std::vector<UINT8> after = before;
  // Block 0 spans 0x0000–0x0FFF, block 1 spans 0x1000–0x1FFF, block 2 spans 0x2000–0x5FFF and
  // block 3 spans 0x6000–0x9FFF. The changes therefore fall 1, 0, 1 and 2 to a block.
  after[0x0FFF] = 0;            // the last byte of block 0
  after[0x2000] = 0;            // block 2
  after[0x9FFE] = after[0x9FFF] = 0;  // the end of block 3
  // Every erase block is listed, including unchanged ones with zero changed bytes, so block 1
  // still appears.
  const std::vector<updsim::BlockChange> changes = updsim::ListBlockChanges(profile, before, after);

  ASSERT_EQ(4u, changes.size());
  const UINT32 base = 0xFFFF6000u;
  const UINT32 addresses[] = {base, base + 0x1000, base + 0x2000, base + 0x6000};
  const UINT32 sizes[] = {0x1000, 0x1000, 0x4000, 0x4000};
  const UINT32 changed[] = {1, 0, 1, 2};
  for (UINT32 i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, changes[i].Block.Index);
    EXPECT_EQ(addresses[i], changes[i].Block.Address);
    EXPECT_EQ(sizes[i], changes[i].Block.Size);
    EXPECT_EQ(changed[i], changes[i].ChangedBytes);
  }
  // Block 1 is equal: two runs, the second over both large blocks.
  const std::vector<updsim::BlockRun> runs = updsim::ChangedBlockRuns(changes);
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ(base, runs[0].Start);
  EXPECT_EQ(base + 0xFFF, runs[0].End);
  EXPECT_EQ(1u, runs[0].Blocks);
  EXPECT_EQ(base + 0x2000, runs[1].Start);
  // The second run ends at 0xFFFF6000 + 0xA000 − 1 and sums the changed bytes of blocks 2 and 3: 1
  // + 2 = 3.
  EXPECT_EQ(0xFFFFFFFFu, runs[1].End);
  EXPECT_EQ(2u, runs[1].Blocks);
  EXPECT_EQ(3u, runs[1].ChangedBytes);
  // Identical images give no runs at all, rather than runs with zero changed bytes.
  EXPECT_TRUE(updsim::ChangedBlockRuns(updsim::ListBlockChanges(profile, before, before)).empty());
}

}  // namespace
}  // namespace updsim_test
