// The usage text against the simulated platform: every entry and the
// paging without a command filter, only the permitted entries under one,
// and each page break waiting for a key between the BIOS's dialog hooks.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "driver/cmdline/Usage.h"
#include "driver/smi/Platform.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "tests/driver/init/PlatformFixture.h"

namespace {
using inittest::PlatformTest;

// Printed before the entry that opens a new page.
const char* const kPrompt = "\r\n Press a key to continue";

// The entries as the user reads them, numbered from 1.
const std::vector<std::string> kEntries = {
    "Usage: Zephrun-S.exe filename [Option]\r\n",
    "-h                This flash utility help.",
    "-ab               Check battery life percent.",
    "-ac               Do not check ac plug in.",
    "-acb              Check AC plug-in & battery percentage.",
    "-all              Flash all.",
    "-B                Flash PEI volume.",
    "-BIOS             Flash BIOS region.",
    "-dc               Disable comparison in force flash process.",
    "-desc             Flash DESC region.",
    "-di               Disable ID display.",
    "-e:Offset(Hex),Size(Hex),Address(Hex)\r\n"
    "                          Update fix size from file offset to physical address.",
    "-ecbp             Flash EC with BIOS with percentage",
    "-ecp              Flash EC with percentage",
    "-edt#@:\"VALUE\"    # : The type ID. Value 4 ~ C.\r\n"
    "                          @ : The data format. Value F, S, W, DW.\r\n"
    "                               F for file,\r\n"
    "                               S for string (Unicode string),\r\n"
    "                               W for word value,\r\n"
    "                               DW for double word value.\r\n"
    "                          Example:\r\n"
    "                              Update type 4 data, the source is file.\r\n"
    "                              And update type 5 data, the source is string.\r\n"
    "                                  -edt4f:logo.jpg -edt5s:\"Input string.\"\r\n"
    "                              Update a type 9 data, the source is WORD.\r\n"
    "                                  -edt9w:\"0x1234\"\r\n"
    "                              Update a type C data, the source is DWORD.\r\n"
    "                                  -edtcdw:\"0x12345678\"",
    "-eob              update BIOS only in FD file with EC",
    "-fd               Flash DXE.",
    "-fe               Flash EC.",
    "-fl               Flash Logo.",
    "-fm               Flash CPU Microcode.",
    "-fn               Flash OEM NVS.",
    "-fp               Flash password.",
    "-ft:Type          Flash OEM special type.",
    "-fv               Flash Variable",
    "-g                Save current BIOS to file.",
    "-gbe              Flash GbE region.",
    "-mc               Skip all platform model check.",
    "-me               Flash ME region.",
    "-n                Do not reboot after flash.",
    "-pbi:Type(Hex)    Flash BIOS protect region.\r\n"
    "                           Type is the protected region type.",
    "-pdr              Flash Platform Data region.",
    "-pq               Query ROM protection MAP in current ROM.",
    "-pr               Query region MAP in current ROM.",
    "-pw               Query whole MAP in current ROM.",
    "-r                Reboot after flash.",
    "-rt:Times,Delay   When SMI error, retry how many times and\r\n"
    "                           delay how many milliseconds between each retry.",
    "-s                Shutdown after flash.",
    "-u                Show confirm message.",
    "-vrt:Times        When verify error, retry how many times.",
};

// Entries 1 (the header line), -di, -e:, -pw, -rt: and -vrt: belong to no
// filter bit.
const std::vector<int> kUnfiltered = {1, 11, 12, 34, 36, 39};

// Returns the 1-based entry numbers not in Hidden, in list order.
std::vector<int> AllEntriesBut(const std::vector<int>& Hidden) {
  std::vector<int> shown;
  for (int n = 1; n <= int(kEntries.size()); n++) {
    if (std::find(Hidden.begin(), Hidden.end(), n) == Hidden.end()) {
      shown.push_back(n);
    }
  }
  return shown;
}

std::vector<int> Plus(std::vector<int> A, const std::vector<int>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// A dialog hook that reached the BIOS, with what the user saw and what was
// left to type at that moment.
struct HookSeen {
  // The dialog number the BIOS was given in ECX.
  UINT32 Number;
  // The screen's last kPrompt-length characters at the moment of the hook.
  std::string ScreenEnd;
  size_t KeysPending;
};

struct UsageCase {
  const char* Name;
  const char* Profile;
  // Filter bits in place of the profile's; none keeps the profile's.
  std::vector<UINT8> Bits;
  bool Filtered;
  std::vector<int> Shown;
  std::vector<int> PauseBefore;
};

void PrintTo(const UsageCase& Case, std::ostream* Out) { *Out << Case.Name; }

class UsageTest : public PlatformTest, public testing::WithParamInterface<UsageCase> {
 protected:
  // Bits, when given, replace the profile's filter bytes and mark the filter as present. The SMI
  // handler wraps the BIOS dispatch and records each call whose byte above AL is 0x1F. The
  // transcript is cleared and the log offset is saved, so only DisplayUsage's own output is
  // compared.
  void Start(const UsageCase& c) {
    SIM_BIOS_PROFILE profile = LoadProfile(c.Profile);
    if (!c.Bits.empty()) {
      profile.Handshake.CommandFilterPresent = 1;
      std::copy(c.Bits.begin(), c.Bits.end(), profile.Handshake.CommandFilter);
    }
    UseProfile(profile);
    Ready();
    ASSERT_TRUE(SMI_IsSupport());
    ASSERT_EQ(IsCommandFilterSupported(), c.Filtered ? 1 : 0);
    Env.Machine().SetSmiHandler([this](HW_SMI_REGISTERS& Registers) {
      if (UINT8(Registers.Eax >> 8) == 0x1F) {
        const std::string& raw = Env.Screen().RawTranscript();
        // The screen tail is clamped to the transcript length in case less than the prompt has
        // been printed.
        Hooks.push_back({Registers.Ecx, raw.substr(raw.size() - std::min(raw.size(), std::string(kPrompt).size())),
                         Env.Keys().Pending()});
      }
      SimBiosDispatch(Bios.get(), &Registers);
    });
    Env.Screen().ClearTranscripts();
    LogStart = Log("usb").size();
  }

  std::vector<HookSeen> Hooks;
  size_t LogStart = 0;
};

TEST_P(UsageTest, ListsPermittedEntriesInPages) {
  const UsageCase& c = GetParam();
  Start(c);
  const size_t keys = 3;
  // Three keys are more than the two page breaks any case has, so the count left shows how many
  // breaks read a key.
  Env.Keys().QueueText(u"abc");

  DisplayUsage();

  std::string expected;
  for (int n : c.Shown) {
    if (std::find(c.PauseBefore.begin(), c.PauseBefore.end(), n) != c.PauseBefore.end()) {
      expected += kPrompt;
    }
    // Each entry is written after "\r" and nine spaces and ends with CRLF; one extra CRLF closes
    // the list.
    expected += "\r         " + kEntries[n - 1] + "\r\n";
  }
  expected += "\r\n";
  EXPECT_EQ(Env.Screen().RawTranscript(), expected);

  // Each page break: the prompt is on the screen when the BIOS hears of
  // the dialog, and exactly one key is taken before it hears the end.
  ASSERT_EQ(Hooks.size(), 2 * c.PauseBefore.size());
  // Page break i sends hook 5 while the prompt is on screen and keys - i are pending, then hook 6
  // after exactly one key was read.
  for (size_t i = 0; i < c.PauseBefore.size(); i++) {
    EXPECT_EQ(Hooks[2 * i].Number, 5u);
    EXPECT_EQ(Hooks[2 * i].ScreenEnd, kPrompt);
    EXPECT_EQ(Hooks[2 * i].KeysPending, keys - i);
    EXPECT_EQ(Hooks[2 * i + 1].Number, 6u);
    EXPECT_EQ(Hooks[2 * i + 1].KeysPending, keys - i - 1);
  }
  EXPECT_EQ(Env.Keys().Pending(), keys - c.PauseBefore.size());

  const std::string log = Log("usb").substr(LogStart);
  const std::string filterLine = c.Filtered ? " Command filter feature enable\r\n" : "";
  const std::string start = "===> DisplayUsage\r\n" + filterLine;
  EXPECT_EQ(log.substr(0, start.size()), start);
  // When filtered, "Command filter" must first appear in the opening lines; when not filtered, it
  // must not appear at all.
  EXPECT_EQ(log.find("Command filter"), c.Filtered ? start.find("Command filter") : std::string::npos);
  const std::string end = "<=== DisplayUsage\r\n";
  ASSERT_GE(log.size(), end.size());
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, UsageTest,
    testing::Values(
        // 55 lines: entries 1-14 (15 lines), 15-24 (23), 25-39 (17); the
        // second break falls where the count would reach line 24 exactly.
        UsageCase{"NoFilter", "legacy-8m", {}, false, AllEntriesBut({}), {15, 25}},
        // Byte 2 permits only -BIOS.
        UsageCase{"ShippedProfile",
                  "command-filter",
                  {},
                  true,
                  AllEntriesBut(Plus(kUnfiltered, {10, 26, 28, 31})),
                  {15, 25}},
        UsageCase{"OnlyAb", "legacy-8m", {0, 0, 0, 0, 0x01, 0, 0, 0}, true, {3}, {}},
        UsageCase{"EveryBit", "legacy-8m", std::vector<UINT8>(8, 0xFF), true, AllEntriesBut(kUnfiltered), {15, 25}},
        UsageCase{"NoBit", "legacy-8m", std::vector<UINT8>(8, 0), true, {}, {}},
        // Without byte 1 the 14-line -edt text is gone and one break
        // remains, before -gbe.
        UsageCase{"WithoutByteOne",
                  "legacy-8m",
                  {0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  true,
                  AllEntriesBut(Plus(kUnfiltered, {15, 21, 23, 30})),
                  {26}}),
    [](const testing::TestParamInfo<UsageCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
