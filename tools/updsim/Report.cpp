/*
 * Builds the run report from the simulated BIOS and the ROM images before and after, and turns it
 * into the JSON text. ReportFromBios gathers counters, changed bytes and blocks, the rehearsal
 * parts and the extra-data CRCs into a RunReport. It leaves LauncherReturned, ReportBytes,
 * DebugLog, Variables and Shell at their defaults. ReportJson renders one boot with BootJson. When
 * a capsule brought a second boot, that boot is nested under "capsule" with the same layout.
 */
#include "tools/updsim/Report.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

#include "base/Crc32.h"
#include "base/Print.h"
#include "sim/bios/handlers/ExtraData.h"
#include "tools/updsim/RehearsalReport.h"

namespace updsim {

// Only the shorter length is compared, so bytes past the end of the shorter image never form a
// range.
std::vector<RomRange> ChangedRanges(fileio::ByteView Before, fileio::ByteView After, UINT32 RomBase) {
  std::vector<RomRange> ranges;
  const size_t size = Before.size() < After.size() ? Before.size() : After.size();
  for (size_t i = 0; i < size;) {
    if (Before[i] == After[i]) {
      i++;
      // Equal stretches, eight bytes a step.
      while (i + 8 <= size && std::memcmp(Before.data() + i, After.data() + i, 8) == 0) {
        i += 8;
      }
      continue;
    }
    const size_t first = i;
    while (i < size && Before[i] != After[i]) {
      i++;
    }
    // End is the last differing byte: with RomBase 0xFFF00000 and bytes 2 to 4 differing, the
    // range is 0xFFF00002-0xFFF00004.
    ranges.push_back({UINT32(RomBase + first), UINT32(RomBase + i - 1)});
  }
  return ranges;
}

RunReport ReportFromBios(const SIM_BIOS& Bios, EFI_STATUS LauncherStatus, fileio::ByteView RomBefore,
                         fileio::ByteView RomAfter, const std::vector<CallTime>& Times,
                         const std::string& CutAt) {
  RunReport report;
  report.LauncherStatus = LauncherStatus;
  // The first call, with no buffer, gives the count; the second fills a vector of exactly that
  // size.
  const UINT32 count = SimBiosCompletions(&Bios, nullptr, 0);
  std::vector<SIM_BIOS_COMPLETION> completions(count);
  SimBiosCompletions(&Bios, completions.data(), count);
  // A count of 0 leaves Completions empty, which the JSON writes as null rather than as an empty
  // list.
  if (count != 0) {
    report.Completions = completions;
  }
  for (int i = 0; i < 256; i++) {
    report.TeluxCalls[i] = Bios.Log.Calls[i];
  }
  report.Blocks = CountBlocks(Bios);
  report.FlashTimeNs = SimFlashVirtualTimeNs(&Bios.Flash);
  report.ChangedRanges = ChangedRanges(RomBefore, RomAfter, SimBiosProfileRomBase(&Bios.Profile));
  // The block list is computed once and shared by ChangedBlocks and the power-cut split.
  const std::vector<BlockChange> changes = ListBlockChanges(Bios.Profile, RomBefore, RomAfter);
  report.ChangedBlocks = ChangedBlockRuns(changes);
  report.Customization2 = RequestCalls(Bios, 0x1A);
  report.CompletionRequests = RequestCalls(Bios, 0x16);
  report.RetryDelays = RetryDelays(Bios, Times);
  report.PowerCut = PowerCutFrom(Bios, changes, CutAt);
  // Each type in the extra-data range is looked up, and types the BIOS does not hold are left out;
  // the report keeps only the length and CRC-32, not the bytes.
  for (UINT8 type = SIM_BIOS_EXTRA_DATA_FIRST_TYPE; type <= SIM_BIOS_EXTRA_DATA_LAST_TYPE; type++) {
    UINT32 length = 0;
    const UINT8* bytes = SimBiosExtraDataItem(&Bios, type, &length);
    if (bytes != nullptr) {
      report.ExtraData.push_back({type, length, CalculateCrc32(bytes, length)});
    }
  }
  return report;
}

namespace {
using nlohmann::json;

json RunsJson(const std::vector<BlockRun>& Runs) {
  json out = json::array();
  for (const BlockRun& run : Runs) {
    out.push_back({{"start", run.Start}, {"end", run.End}, {"blocks", run.Blocks}, {"changedBytes", run.ChangedBytes}});
  }
  return out;
}

// SubCode adds the "subCode" key, which 16h requests carry; a missing Status becomes null.
json RequestsJson(const std::vector<RequestReport>& Requests, bool SubCode) {
  json out = json::array();
  for (const RequestReport& request : Requests) {
    json item = {{"action", request.Action},
                 {"status", request.Status ? json(*request.Status) : json(nullptr)},
                 {"answer", request.Answer}};
    if (SubCode) {
      item["subCode"] = request.SubCode;
    }
    out.push_back(item);
  }
  return out;
}

json RetryDelaysJson(const std::vector<RetryDelayReport>& Delays) {
  json out = json::array();
  for (const RetryDelayReport& delay : Delays) {
    out.push_back({{"subFunction", delay.SubFunction},
                   {"call", delay.Call},
                   {"status", delay.Status},
                   {"delayUs", delay.DelayUs}});
  }
  return out;
}

json PowerCutJson(const std::optional<PowerCutReport>& Cut) {
  if (!Cut) {
    return nullptr;
  }
  json torn = nullptr;
  if (Cut->TornBlock) {
    torn = {{"address", Cut->TornBlock->Address}, {"size", Cut->TornBlock->Size}};
  }
  return {{"at", Cut->At},
          {"subFunction", Cut->SubFunction},
          {"call", Cut->Call},
          {"tornBlock", torn},
          {"blocks", {{"new", RunsJson(Cut->NewBlocks)}, {"old", RunsJson(Cut->OldBlocks)}, {"torn", RunsJson(Cut->TornBlocks)}}}};
}

json BootJson(const RunReport& Report) {
  json out = json::object();
  // %r prints the EFI_STATUS as text, and the numeric code is kept beside it.
  if (Report.LauncherReturned) {
    CHAR8 statusText[64];
    AsciiSPrint(statusText, sizeof(statusText), "%r", Report.LauncherStatus);
    out["launcherStatus"] = std::string(statusText);
    out["launcherStatusCode"] = UINT64(Report.LauncherStatus);
  } else {
    out["launcherStatus"] = nullptr;
    out["launcherStatusCode"] = nullptr;
  }
  if (Report.Completions) {
    json requests = json::array();
    for (const SIM_BIOS_COMPLETION& request : *Report.Completions) {
      requests.push_back({{"subCode", request.SubCode}, {"action", request.Action}, {"status", request.Status}});
    }
    out["completion"] = requests;
  } else {
    out["completion"] = nullptr;
  }
  json calls = json::object();
  for (int i = 0; i < 256; i++) {
    // Only sub-functions called at least once appear, keyed by two upper-case hex digits such as
    // "1A"; name[3] holds those two digits and the terminator.
    if (Report.TeluxCalls[i] != 0) {
      char name[3];
      std::snprintf(name, sizeof(name), "%02X", i);
      calls[name] = Report.TeluxCalls[i];
    }
  }
  out["teluxCalls"] = calls;
  out["blocks"] = {{"written", Report.Blocks.Written},
                   {"skipped", Report.Blocks.Skipped},
                   {"verified", Report.Blocks.Verified},
                   {"reserved", Report.Blocks.Reserved}};
  out["flashTimeNs"] = Report.FlashTimeNs;
  out["changedBlocks"] = RunsJson(Report.ChangedBlocks);
  // Without ReportBytes the "changedRanges" key is absent, not null.
  if (Report.ReportBytes) {
    json ranges = json::array();
    for (const RomRange& range : Report.ChangedRanges) {
      ranges.push_back({{"start", range.Start}, {"end", range.End}});
    }
    out["changedRanges"] = ranges;
  }
  out["customization2"] = RequestsJson(Report.Customization2, false);
  out["completionRequests"] = RequestsJson(Report.CompletionRequests, true);
  out["retryDelays"] = RetryDelaysJson(Report.RetryDelays);
  out["powerCut"] = PowerCutJson(Report.PowerCut);
  out["debugLog"] = Report.DebugLog ? json(*Report.DebugLog) : json(nullptr);
  out["variables"] = Report.Variables;
  json items = json::array();
  for (const ExtraDataReport& item : Report.ExtraData) {
    items.push_back({{"type", item.Type}, {"length", item.Length}, {"crc32", item.Crc32}});
  }
  out["extraData"] = items;
  // The query keys exist only in shell runs; a launcher report has neither key.
  if (Report.Shell) {
    out["query"] = Report.Shell->Query ? json(*Report.Shell->Query) : json(nullptr);
    if (Report.Shell->HasQueryFile) {
      out["queryFile"] = {
          {"path", Report.Shell->QueryFilePath ? json(*Report.Shell->QueryFilePath) : json(nullptr)},
          {"exists", Report.Shell->QueryFileExists}};
    } else {
      out["queryFile"] = nullptr;
    }
  }
  return out;
}
}  // namespace

// The second boot reuses BootJson, so it has the same keys as the top level but no "capsule" of
// its own.
std::string ReportJson(const RunReport& Report, const std::optional<CapsuleRunReport>& Capsule) {
  json out = BootJson(Report);
  if (Capsule) {
    out["capsule"] = {{"source", Capsule->Source},
                      {"rebootRequested", Capsule->RebootRequested},
                      {"applied", Capsule->Applied},
                      {"refused", Capsule->Refusal ? json(*Capsule->Refusal) : json(nullptr)},
                      {"secondBoot", Capsule->SecondBoot ? BootJson(*Capsule->SecondBoot) : json(nullptr)}};
  } else {
    out["capsule"] = nullptr;
  }
  // dump(2) indents by two spaces, and the added newline ends the text.
  return out.dump(2) + "\n";
}

}  // namespace updsim
