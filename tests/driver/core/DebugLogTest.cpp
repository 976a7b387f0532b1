// The debug log: which levels reach it, its bytes, the routine trace, the
// hex dump, and its removal at every driver start.
#include <string>
#include <vector>

#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/DebugBlockMap.h"
#include "driver/core/HostValues.h"
#include "driver/core/Payloads.h"
#include "tests/driver/core/DriverHarness.h"

namespace {
using drivertest::DriverTest;

// Starts the driver on a single USB volume, where the debug log lands.
class DebugLogTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    AddVolume("usb", VolumeKind::Usb);
    ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  }
};

// Only the log on the volume the driver uses is removed at start; the one on the hard disk keeps
// its contents.
TEST_F(DriverTest, OldLogIsDeletedAtDriverStart) {
  AddVolume("usb", VolumeKind::Usb);
  AddVolume("hdd", VolumeKind::HardDisk);
  PutFile("usb", "Zephrun-Secure.Log", "last run\r\n");
  PutFile("hdd", "Zephrun-Secure.Log", "elsewhere\r\n");

  ASSERT_EQ(StartDriver(), EFI_SUCCESS);

  EXPECT_FALSE(HasFile("usb", "Zephrun-Secure.Log"));
  EXPECT_EQ(Log("hdd"), "elsewhere\r\n");
}

struct LevelCase {
  const char* Name;
  BOOLEAN Switch;
  UINT32 Flag;
  UINT32 Level;
  const char* Log;
};

class LogLevelTest : public DebugLogTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevelTest, WritesOnlyEnabledLevels) {
  const LevelCase& c = GetParam();
  // The switch and the Settings flag are two independent ways of turning output on; the level
  // applies only to the flag.
  SetDebugSwitch(c.Switch);
  gSettings.Log_file.Flag = c.Flag;
  gSettings.Log_file.Level = c.Level;

  // One line of each kind in turn: a level-0 message, the trace pair, and a level-4 message
  // between them.
  DebugMessage(0, u"key event %d\r\n", 7);
  TraceEnter(u"Routine");
  DebugMessage(4, u"detail\r\n");
  TraceExit(u"Routine", u"why");

  EXPECT_EQ(Log("usb"), c.Log);
  // Output counts as on when the switch is set or the flag is any non-zero value, as the
  // AnyFlagValue case with flag 2 shows.
  EXPECT_EQ(IsDebugOutputOn(), c.Switch || c.Flag != 0);
}

constexpr const char* kAllLevels = "key event 7\r\n===> Routine\r\ndetail\r\n<=== Routine (why)\r\n";

// Flag with level 0 keeps only the level-0 message, level 2 adds the trace lines, and level 4 adds
// the level-4 detail. The switch writes everything whatever the level, even when the flag asks for
// level 0.
INSTANTIATE_TEST_SUITE_P(
    Levels, LogLevelTest,
    testing::Values(LevelCase{"Off", FALSE, 0, 4, ""}, LevelCase{"FlagLevel0", FALSE, 1, 0, "key event 7\r\n"},
                    LevelCase{"FlagLevel2", FALSE, 1, 2, "key event 7\r\n===> Routine\r\n<=== Routine (why)\r\n"},
                    LevelCase{"FlagLevel4", FALSE, 1, 4, kAllLevels},
                    LevelCase{"AnyFlagValue", FALSE, 2, 0, "key event 7\r\n"},
                    LevelCase{"Switch", TRUE, 0, 0, kAllLevels},
                    LevelCase{"SwitchOverFlagLevel0", TRUE, 1, 0, kAllLevels}),
    [](const testing::TestParamInfo<LevelCase>& Info) { return std::string(Info.param.Name); });

TEST_F(DebugLogTest, TraceExitWithoutReason) {
  SetDebugSwitch(TRUE);

  TraceEnter(u"Initialize");
  // With a null reason the exit line ends at the routine name, without the parenthesised text.
  TraceExit(u"Initialize", nullptr);

  EXPECT_EQ(Log("usb"), "===> Initialize\r\n<=== Initialize\r\n");
}

TEST_F(DebugLogTest, CharactersKeepTheirLowByte) {
  SetDebugSwitch(TRUE);

  // Each UCS-2 character is written as its low byte: U+00E9 as E9h and U+0141 as 41h, which reads
  // as A; the ASCII argument is copied byte for byte.
  DebugMessage(0, u"%s|%a\r\n", u"\u00e9\u0141x", "ascii");

  EXPECT_EQ(Log("usb"),
            "\xe9"
            "Ax|ascii\r\n");
}

TEST_F(DebugLogTest, OneMessageHoldsAtMost4095Characters) {
  SetDebugSwitch(TRUE);
  const std::u16string text(5000, u'z');

  DebugMessage(0, u"%s", text.c_str());

  // Of the 5000 characters only 4095 reach the log, and nothing else follows them.
  EXPECT_EQ(Log("usb"), std::string(4095, 'z'));
}

TEST_F(DebugLogTest, LinesFollowTheOrderOfCalls) {
  SetDebugSwitch(TRUE);
  for (int i = 0; i < 3; i++) {
    // Level 4 reaches the log here because the switch turns on every level.
    DebugMessage(4, u"line %d\r\n", i);
  }

  EXPECT_EQ(Log("usb"), "line 0\r\nline 1\r\nline 2\r\n");
}

TEST_F(DebugLogTest, HexDumpOfTwentyBytes) {
  SetDebugSwitch(TRUE);
  const UINT8 bytes[20] = {'A',  'B',  'C',  'D',  'E', 'F', 'G', 'H',  0x7B, 0x20,
                           0x7A, 0x1F, 0x80, 0xFF, 'i', 'j', 'k', 0x7B, 0x00, 'z'};

  DumpHex(bytes, sizeof(bytes));

  // Sixteen bytes per line, a dash between the 8th and 9th, and a four-digit hex offset. Bytes
  // from 20h to 7Ah show as themselves in the text column and all others as dots, so 7Bh is a dot
  // while 7Ah shows as z. The 4-byte last line pads the 12 missing bytes with 3 spaces each,
  // making 36.
  EXPECT_EQ(Log("usb"),
            "0000:  41 42 43 44 45 46 47 48-7B 20 7A 1F 80 FF 69 6A     ABCDEFGH. z...ij\r\n"
            "0010:  6B 7B 00 7A " +
                std::string(36, ' ') + "    k..z\r\n");
}

TEST_F(DebugLogTest, HexDumpIsLevelFour) {
  // Flag on at level 2 writes trace lines, yet the dump writes nothing, so it needs a level above
  // 2.
  gSettings.Log_file.Flag = 1;
  gSettings.Log_file.Level = 2;
  const UINT8 bytes[4] = {1, 2, 3, 4};

  DumpHex(bytes, sizeof(bytes));

  EXPECT_EQ(Log("usb"), "");
}

// The payload lookup at driver entry, with debug output already on.
struct PayloadCase {
  const char* Name;
  drivertest::DriverImage Image;
  BOOLEAN Result;
  const char* Log;
};

class PayloadTraceTest : public DriverTest, public testing::WithParamInterface<PayloadCase> {};

// The image is loaded but never started, so the lookup runs only through the direct call below.
// DriverHandle stays null, which is why the test unloads the image itself instead of TearDown.
TEST_P(PayloadTraceTest, TracesTheLookup) {
  AddVolume("usb", VolumeKind::Usb);
  EFI_HANDLE image = LoadDriverImage(GetParam().Image);
  UseDriverDirectly();
  SetDebugSwitch(TRUE);

  EXPECT_EQ(InitialModuleVariable(image), GetParam().Result);

  EXPECT_EQ(Log("usb"), GetParam().Log);
  EXPECT_EQ(Env.BootServices()->UnloadImage(image), EFI_SUCCESS);
}

// The default image carries only the BIOS and INI containers. Each optional container that is not
// found logs its own notice with no line break between them. A missing BIOS or INI ends the lookup
// with FALSE and the reason on the exit line.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadTraceTest,
    testing::Values(
        PayloadCase{"OnlyRequired",
                    {},
                    TRUE,
                    "===> InitialModuleVariable\r\nCapsule not pack ECCapsule not pack MECapsule not pack OEM ID"
                    "Capsule not pack PFAT headerCapsule not pack PFAT cer<=== InitialModuleVariable\r\n"},
        PayloadCase{"PfatBeforeEc",
                    {true, true, {PayloadTagPfatHeader, PayloadTagPfatCertificate, PayloadTagEcImage}},
                    TRUE,
                    "===> InitialModuleVariable\r\nCapsule not pack MECapsule not pack OEM ID"
                    "<=== InitialModuleVariable\r\n"},
        // The scan ends once the BIOS, INI and EC containers are found.
        PayloadCase{"ScanStopsAtEc",
                    {true, true, {PayloadTagEcImage, PayloadTagMeImage}},
                    TRUE,
                    "===> InitialModuleVariable\r\nCapsule not pack MECapsule not pack OEM ID"
                    "Capsule not pack PFAT headerCapsule not pack PFAT cer<=== InitialModuleVariable\r\n"},
        PayloadCase{"NoBios",
                    {false, true, {}},
                    FALSE,
                    "===> InitialModuleVariable\r\n<=== InitialModuleVariable (BIOS image pointer is NULL)\r\n"},
        PayloadCase{"NoIni",
                    {true, false, {}},
                    FALSE,
                    "===> InitialModuleVariable\r\n<=== InitialModuleVariable (ini image pointer is NULL)\r\n"}),
    [](const testing::TestParamInfo<PayloadCase>& Info) { return std::string(Info.param.Name); });

TEST_F(DriverTest, LogFollowsTheCurrentDirectory) {
  AddVolume("usb", VolumeKind::Usb);
  std::filesystem::create_directories(HostPath("usb", "Work"));
  ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  // Switches to the Work directory after start; later log output goes to the log there, not in the
  // root.
  SetCurrentDirectory(const_cast<CHAR16*>(u"fs0:\\Work"));
  SetDebugSwitch(TRUE);

  DebugMessage(0, u"here\r\n");

  EXPECT_EQ(Log("usb", "Work"), "here\r\n");
  EXPECT_EQ(Log("usb"), "");
}
}  // namespace

namespace {
// What the debug output holds is released when the driver is unloaded.
TEST_F(DriverTest, UnloadReleasesTheDebugBuffers) {
  AddVolume("usb", VolumeKind::Usb);
  // Baseline of allocations still held before the driver exists, so only what the driver allocates
  // is compared.
  const size_t before = Env.Memory().OutstandingPool().size();
  ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  SetDebugSwitch(TRUE);
  // Logging a block status while output is on makes the debug code hold buffers, as the ASSERT_GT
  // confirms.
  LogBlockStatus(0xFF000000, u'W');
  ASSERT_GT(Env.Memory().OutstandingPool().size(), before);

  ASSERT_EQ(Env.BootServices()->UnloadImage(DriverHandle), EFI_SUCCESS);
  // Clears the handle so TearDown does not unload the image a second time.
  DriverHandle = nullptr;

  EXPECT_EQ(Env.Memory().OutstandingPool().size(), before);
}
}  // namespace
