// The report's changed ranges and its JSON form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/updsim/Report.h"

namespace updsim_test {
namespace {

using nlohmann::json;

struct RangesCase {
  const char* Name;
  std::vector<size_t> Changed;  // offsets that differ
  std::vector<std::pair<UINT32, UINT32>> Ranges;
};

constexpr UINT32 kBase = 0xFFFFFF00u;

const RangesCase kRanges[] = {
    {"None", {}, {}},
    {"OneByte", {5}, {{kBase + 5, kBase + 5}}},
    {"RunsMerge", {1, 2, 3, 7}, {{kBase + 1, kBase + 3}, {kBase + 7, kBase + 7}}},
    {"FirstAndLast", {0, 255}, {{kBase, kBase}, {0xFFFFFFFFu, 0xFFFFFFFFu}}},
};

class ChangedRangesTest : public testing::TestWithParam<RangesCase> {};

TEST_P(ChangedRangesTest, AreTheRunsOfDifferingBytesInclusive) {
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
  report.LauncherStatus = EFI_UNSUPPORTED;
  report.Completions = std::vector<SIM_BIOS_COMPLETION>{{0x01, 0x02, 0x00}};
  report.TeluxCalls[0x10] = 1;
  report.TeluxCalls[0x1F] = 3;
  report.Blocks = {5, 1, 4, 7};
  report.FlashTimeNs = 123456789012ull;
  report.ChangedRanges = {{0xFF000000u, 0xFF00FFFFu}};
  report.DebugLog = std::string("/tmp/usb/Zephrun-Secure.Log");
  report.Variables = {"FlashINISettings"};
  report.ExtraData = {{4, 0x50000, 0x12345678u}, {0x0C, 4, 0xCBF43926u}};

  EXPECT_EQ(json::parse(updsim::ReportJson(report)), json::parse(R"({
    "launcherStatus": "Unsupported",
    "launcherStatusCode": 9223372036854775811,
    "completion": [{"subCode": 1, "action": 2, "status": 0}],
    "teluxCalls": {"10": 1, "1F": 3},
    "blocks": {"written": 5, "skipped": 1, "verified": 4, "reserved": 7},
    "flashTimeNs": 123456789012,
    "changedRanges": [{"start": 4278190080, "end": 4278255615}],
    "debugLog": "/tmp/usb/Zephrun-Secure.Log",
    "variables": ["FlashINISettings"],
    "extraData": [{"type": 4, "length": 327680, "crc32": 305419896},
                  {"type": 12, "length": 4, "crc32": 3421780262}],
    "capsule": null
  })"));
}

// A capsule left with the BIOS, and the boot that applied it, nested.
TEST(UpdsimReportJson, CapsuleHoldsTheSecondBoot) {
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
  EXPECT_TRUE(out["capsule"]["refused"].is_null());
  EXPECT_EQ(out["capsule"]["secondBoot"]["teluxCalls"], json({{"15", 2}}));
  EXPECT_EQ(out["capsule"]["secondBoot"]["variables"], json::array());
}

TEST(UpdsimReportJson, ShellRunsNameTheirQueryAndItsFile) {
  updsim::RunReport report;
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

  report.Shell->QueryFilePath.reset();
  report.Shell->QueryFileExists = false;
  EXPECT_EQ(json::parse(updsim::ReportJson(report))["queryFile"], json::parse(R"({"path": null, "exists": false})"));
}

TEST(UpdsimReportJson, AbsentCompletionAndLogAreNull) {
  const json out = json::parse(updsim::ReportJson(updsim::RunReport{}));
  EXPECT_EQ(out["launcherStatus"], "Success");
  EXPECT_TRUE(out["completion"].is_null());
  EXPECT_TRUE(out["debugLog"].is_null());
  EXPECT_EQ(out["teluxCalls"], json::object());
  EXPECT_EQ(out["changedRanges"], json::array());
  EXPECT_EQ(out["extraData"], json::array());
}

}  // namespace
}  // namespace updsim_test
