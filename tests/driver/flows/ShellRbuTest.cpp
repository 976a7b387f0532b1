// The command-line update of RBU images: the engine chosen on OEM secure
// and legacy platforms, the checks of the file before it, and the BIOS's
// refusal with and without leave to write the raw FD.
#include <gtest/gtest.h>

#include "driver/flows/Completion.h"
#include "sim/bios/handlers/Permission.h"
#include "sim/bios/handlers/Reply.h"
#include "tests/driver/flows/ShellFlowFixture.h"
#include "tools/fixture/Rbu.h"

namespace {
using namespace flowtest;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }
// Counts occurrences of Part. The next search starts one character after the last hit, so overlaps
// count: "aa" in "aaa" gives 2. The tests expect 1 to show that a message is printed once and not
// repeated.
size_t Count(const std::string& Text, const std::string& Part) {
  size_t count = 0;
  for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) {
    count++;
  }
  return count;
}

// Both markers keep the "\r\n" endings, so they match only the raw transcript from Raw(), not
// Screen(). OEM secure rows expect the first marker and legacy rows the second.
constexpr char kFlashComplete[] = "\r\n                        Flash complete!\r\n";
constexpr char kCompleted[] = "\r\n                           Update Progress: Completed\r\n";
// An OEM secure BIOS that asks for a shutdown (index 2) after a flash.
constexpr UINT8 kShutdownIndex = 2;

class ShellRbu : public ShellFlowTest {
 protected:
  // RbuQueryStatus 0x00 makes the BIOS report an OEM secure platform and 0xEF a legacy one.
  // RbuAction is always the shutdown index, which is what the completion check further down relies
  // on.
  void Start(bool OemSecure, UINT8 LegacyWrite = 0) {
    SIM_BIOS_PROFILE profile = FlowProfile();
    profile.SecureFlash.RbuQueryStatus = OemSecure ? 0x00 : 0xEF;
    profile.SecureFlash.RbuLegacyWrite = LegacyWrite;
    profile.SecureFlash.RbuAction = kShutdownIndex;
    StartPlatform(profile);
  }
  // The raw transcript keeps carriage returns as printed, unlike Screen().
  std::string Raw() { return Env.Screen().RawTranscript(); }
  // Keeps only customization-2 requests whose Action is 2, as (Action, Status) pairs. In these
  // tests Status 1 follows a successful flash and Status 2 a refused one.
  std::vector<std::pair<UINT8, UINT8>> AfterFlashHooks() const {
    SIM_BIOS_CUSTOMIZATION_2 requests[16];
    UINT32 count = SimBiosCustomization2Requests(Bios.get(), requests, 16);
    std::vector<std::pair<UINT8, UINT8>> hooks;
    // Bounding by 16 as well as count keeps the loop inside the array even if the BIOS reports
    // more requests.
    for (UINT32 i = 0; i < count && i < 16; i++) {
      if (requests[i].Action == 2) {
        hooks.emplace_back(requests[i].Action, requests[i].Status);
      }
    }
    return hooks;
  }
  // 4Ch calls beyond the query.
  size_t Handovers() const {
    // A 4Ch call with ECX 0 is the query. Every call with a nonzero ECX counts, so a verify plus a
    // flash gives 2.
    size_t count = 0;
    for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x4C)) {
      count += entry.In.Ecx != 0;
    }
    return count;
  }
};

// ---- Engine choice ----

enum class FileKind { Rbu, RbuWithServerBlock, Plain, WrongFd, WrongEntire, Truncated };

// One row of the engine table, which the parameterized test compares against one run. Screen must
// occur exactly once in the raw transcript, and Handovers is the expected result of Handovers().
struct EngineCase {
  const char* Name;
  bool OemSecure;
  FileKind File;
  const char* Ini;  // added to the logged platform.ini
  bool Written;
  const char* Screen;
  size_t Handovers;  // verify and flash
};

class ShellRbuEngine : public ShellRbu, public testing::WithParamInterface<EngineCase> {
 protected:
  // Builds the image file for each kind from the same FD bytes, so a successful run always leaves
  // NewImage in the ROM.
  fixture::Bytes File(FileKind Kind) const {
    const fixture::Bytes fd(NewImage.begin(), NewImage.end());
    switch (Kind) {
      case FileKind::Rbu:
        return fixture::RbuImageFile(fd);
      case FileKind::RbuWithServerBlock:
        return fixture::RbuImageFile(fd, {0x20, true, 0x40});
      case FileKind::Plain:
        return fd;
      case FileKind::WrongFd:
        return fixture::RbuImageFile(fd, {}, fixture::RbuChecksum::WrongFd);
      case FileKind::WrongEntire:
        return fixture::RbuImageFile(fd, {}, fixture::RbuChecksum::WrongEntire);
      // The header bytes are altered and the file is cut to 0x8000 bytes, so the row expects the
      // truncated-or-header-does-not-fit message and no write.
      case FileKind::Truncated: {
        fixture::Bytes file = fixture::RbuImageFile(fd, {0x20, true, 0x40});
        file[0x24] = 0xF0;
        file[0x25] = 0xFF;
        file.resize(0x8000);
        return file;
      }
    }
    return {};
  }
};

TEST_P(ShellRbuEngine, TakesTheRowOfThePlatformAndImage) {
  const EngineCase& c = GetParam();
  PutIni(std::string(kLoggedIni) + c.Ini);
  PutImage("RBU.BIN", File(c.File));
  Start(c.OemSecure);

  // RunShell's result must match Written: true only when the image was flashed.
  EXPECT_EQ(RunShell({u"RBU.BIN"}), c.Written);

  EXPECT_TRUE(RomIs(c.Written ? NewImage : OldRom));
  EXPECT_EQ(Count(Raw(), c.Screen), 1u) << Raw();
  EXPECT_EQ(Handovers(), c.Handovers);
  EXPECT_TRUE(Has(DebugLog(), c.OemSecure ? " Platform [OEM Secure]\r\n" : " Platform [Legacy]\r\n")) << DebugLog();
  if (c.Written) {
    EXPECT_TRUE(ShellEndedWith(""));
    // The BIOS writes the file itself on an OEM secure platform.
    EXPECT_EQ(Calls(0x15) == 0, c.OemSecure);
  } else {
    // A refused file must never reach the 15h write call, whatever engine was chosen.
    EXPECT_TRUE(ShellEndedWith("BIOS update failed"));
    EXPECT_EQ(Calls(0x15), 0u);
  }
}

// Legacy rows succeed with 0 handovers because the legacy engine writes through 15h itself. Every
// refused OEM secure row also has 0 handovers, since the checks end the run before verify.
const EngineCase kEngineRows[] = {
    {"OemSecureRbu", true, FileKind::Rbu, "", true, kFlashComplete, 2},
    {"OemSecureServerRbu", true, FileKind::RbuWithServerBlock, "", true, kFlashComplete, 2},
    {"OemSecurePrivateMovement", true, FileKind::Rbu, "[Others]\r\nEnablePrivateRegionMovement=1\r\n", false,
     "RBU BIOS updata can't set Platform.ini [Others] EnablePrivateRegionMovement = 1\r\n", 0},
    {"OemSecureProtectionMovement", true, FileKind::Rbu, "[Others]\r\nEnableProtectionRegionMovement=1\r\n", false,
     "RBU BIOS updata can't set Platform.ini [Others] EnableProtectionRegionMovement = 1\r\n", 0},
    {"OemSecurePlainImage", true, FileKind::Plain, "", false,
     "It only supports to flash RBU BIOS on current platform.\r\nThe image to be updated is not a RBU BIOS.\r\n", 0},
    {"LegacyRbu", false, FileKind::Rbu, "", true, kCompleted, 0},
    {"LegacyServerRbu", false, FileKind::RbuWithServerBlock, "", true, kCompleted, 0},
    {"WrongFdChecksum", true, FileKind::WrongFd, "", false, "RBU image checksum fail!\r\n", 0},
    {"WrongEntireChecksum", false, FileKind::WrongEntire, "", false, "RBU image checksum fail!\r\n", 0},
    {"TruncatedFile", true, FileKind::Truncated, "", false,
     "RBU image is truncated or its header does not fit the file!\r\n", 0},
};

INSTANTIATE_TEST_SUITE_P(Flow, ShellRbuEngine, testing::ValuesIn(kEngineRows),
                         [](const testing::TestParamInfo<EngineCase>& info) { return info.param.Name; });

// A successful OEM secure flash leaves the BIOS's completion action
// pending, and tells the after-flash hook it succeeded.
TEST_F(ShellRbu, OemSecureFlashEndsWithTheBiosAction) {
  // Because RbuAction was set to the shutdown index, the final completion must be a shutdown, and
  // the after-flash hook gets status 1.
  PutImage("RBU.BIN", fixture::RbuImageFile(fixture::Bytes(NewImage.begin(), NewImage.end())));
  Start(true);

  EXPECT_TRUE(RunShell({u"RBU.BIN"}));

  ASSERT_FALSE(Completions().empty());
  EXPECT_EQ(Completions().back().Action, COMPLETION_ACTION_SHUTDOWN);
  EXPECT_EQ(Completions().back().Status, COMPLETION_STATUS_TERMINATED);
  EXPECT_EQ(AfterFlashHooks(), (std::vector<std::pair<UINT8, UINT8>>{{2, 1}}));
  EXPECT_TRUE(Has(Raw(), "Update will take several minutes. Please wait...\r\n")) << Raw();
}

// ---- The BIOS refuses the file ----

// Verify answers "not authenticated", with AH bit 1 when LegacyWrite.
UINT8 gRefusalAh = 0;
// The query (ECX 0) still succeeds, so the platform stays OEM secure. A call with EDI 1 answers
// with gRefusalAh, and every other call answers with AH 0. The handler reads a global because it
// is registered with a null context.
VOID RefuseVerify(SIM_BIOS_CALL* Call) {
  if (Call->In.Ecx == 0) {
    SimBiosAnswerSuccess(Call, 0);
    return;
  }
  SimBiosAnswerSuccess(Call, Call->In.Edi == 1 ? gRefusalAh : 0);
}

struct RefusalCase {
  const char* Name;
  UINT8 VerifyAh;
  bool Written;
};

class ShellRbuRefused : public ShellRbu, public testing::WithParamInterface<RefusalCase> {};

// Without leave the update fails and the after-flash hook hears of it;
// with leave the raw FD goes through the legacy engine.
TEST_P(ShellRbuRefused, WritesTheRawFdOnlyWithTheBiosLeave) {
  const RefusalCase& c = GetParam();
  PutImage("RBU.BIN", fixture::RbuImageFile(fixture::Bytes(NewImage.begin(), NewImage.end()), {0x20, true, 0x40}));
  Start(true);
  // This must be set before RunShell, since RefuseVerify reads it on every 4Ch call.
  gRefusalAh = c.VerifyAh;
  SimBiosRegisterHandler(Bios.get(), 0x4C, RefuseVerify, nullptr, 0);

  EXPECT_EQ(RunShell({u"RBU.BIN"}), c.Written);

  EXPECT_EQ(Count(Raw(), "ROM file digital signature failed authentication.\r\n"), 1u) << Raw();
  // Only one handover happens: the refusal stops the run before the BIOS flash call, whether or
  // not the legacy engine then writes the raw FD.
  EXPECT_EQ(Handovers(), 1u);
  EXPECT_TRUE(RomIs(c.Written ? NewImage : OldRom));
  // The failure hook is the (2, 2) pair, and it must appear exactly when nothing was written.
  const bool failureHook = !AfterFlashHooks().empty() && AfterFlashHooks().front() == std::make_pair(UINT8(2), UINT8(2));
  EXPECT_EQ(failureHook, !c.Written);
  if (c.Written) {
    // With leave from the BIOS the raw FD goes through the legacy engine, which is why 15h is
    // called.
    EXPECT_GE(Calls(0x15), 1u);
  } else {
    EXPECT_EQ(AfterFlashHooks().size(), 1u);
    EXPECT_TRUE(ShellEndedWith("BIOS update failed"));
  }
}

INSTANTIATE_TEST_SUITE_P(Flow, ShellRbuRefused,
                         testing::Values(RefusalCase{"WithoutLeave", 0x00, false},
                                         RefusalCase{"WithLeaveToWriteTheFd", 0x02, true}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

}  // namespace
