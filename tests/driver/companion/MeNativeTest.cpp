// The native ME update against the simulated BIOS's 32h: what the user
// sees, how long the driver waits, what reaches the BIOS, and how each
// failure ends the update.
#include <cstring>
#include <string>
#include <vector>

#include "driver/companion/Me.h"
#include "driver/companion/MeNative.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "base/Crc32.h"
#include "sim/bios/handlers/Handlers.h"
#include "tests/driver/smi/TeluxHarness.h"
#include "tools/fixture/CompanionImages.h"

namespace {
using smitest::TeluxTest;
using testing::HasSubstr;
using testing::Not;

// Every screen string below starts after this 27-space indent, so the transcript checks compare
// byte for byte with what the driver prints.
const std::string kIndent(27, ' ');
const std::string kStart = "\r\n" + kIndent + "Start Native ME Update\r\n\r\n";
// The leading carriage return without a line feed puts the complete line over the last progress
// line on the same row, while the start and failed lines begin a new row.
const std::string kComplete = "\r" + kIndent + "Updating Native ME complete.\r\n\r\n";
const std::string kFailed = "\r\n" + kIndent + "Updating Native ME failed.\r\n";
const std::string kPause = "Press any key to continue...\r\n";
// One second in microseconds, the unit of WaitedUs (nanoseconds divided by 1000).
const UINT64 kSecond = 1000000;

// No line end, so each percent overwrites the row; ProgressLine(40) is a carriage return, 27
// spaces, then "Updating Native ME 40%".
std::string ProgressLine(int Percent) { return "\r" + kIndent + "Updating Native ME " + std::to_string(Percent) + "%"; }

// Reads four bytes little-endian; bytes {0x30, 0, 0, 0} give 48.
UINT32 Le32(const UINT8* At) { return UINT32(At[0]) | UINT32(At[1]) << 8 | UINT32(At[2]) << 16 | UINT32(At[3]) << 24; }

class NativeMeTest : public TeluxTest {
 protected:
  // A BIOS whose progress answers are Progress, then the transport.
  void StartWith(const std::vector<UINT8>& Progress, UINT32 StartCode = 0, UINT32 ProgressCode = 0) {
    // Works on a copy, so whatever a test set on Profile beforehand, such as Lacks in Prepare, is
    // carried over while the fixture's own profile stays unchanged.
    SIM_BIOS_PROFILE profile = Profile;
    // The count tells the simulated BIOS how many answers are given; the list must fit the
    // profile's Progress array because the copy takes Progress.size() bytes as they are.
    profile.Companions.Me.ProgressCount = UINT32(Progress.size());
    std::memcpy(profile.Companions.Me.Progress, Progress.data(), Progress.size());
    // A zero code lets the start or progress call succeed; the failure cases pass codes such as
    // 0x1234 to make one of them fail.
    profile.Companions.Me.StartStatusCode = StartCode;
    profile.Companions.Me.ProgressStatusCode = ProgressCode;
    // The BIOS must be started and ready before Update or any direct 32h call.
    StartBios(profile);
    Ready();
  }
  // The update with the fixture's image and OEM ID; the virtual time it
  // waited in WaitedUs, the settle waits after its SMIs left out.
  BOOLEAN Update(BOOLEAN Pause) {
    // Only the driver's own waits are counted, so answers {0, 40, 100} come out as exactly two
    // seconds however long the SMIs take to settle.
    const UINT64 before = OwnWaitNs();
    BOOLEAN done = UpdateNativeMe(Image.data(), UINT32(Image.size()), OemId.data(), Pause);
    WaitedUs = (OwnWaitNs() - before) / 1000;
    return done;
  }
  UINT64 OwnWaitNs() { return Env.Clock().Nanoseconds() - Env.Machine().SettledNanoseconds(); }
  std::string Raw() { return Env.Screen().RawTranscript(); }
  // Returns the KeptLength bytes of the first staged buffer matching Which, or an empty vector
  // when none was staged, so the size asserts fail instead of reading past the log.
  std::vector<UINT8> Kept(const SIM_BIOS_LOG_ENTRY& Entry, UINT8 Which) {
    for (UINT8 i = 0; i < Entry.StagedCount; i++) {
      if (Entry.Staged[i].Which == Which) {
        const UINT8* bytes = SimBiosLogStagedBytes(&Bios->Log, &Entry.Staged[i]);
        return {bytes, bytes + Entry.Staged[i].KeptLength};
      }
    }
    return {};
  }

  // A 0x900-byte image by default; a test that needs another size replaces it before calling
  // StartWith.
  fixture::Bytes Image = fixture::MeImage(0x900);
  // The block check compares this with bytes 16 to 31 of the start block.
  fixture::Bytes OemId = fixture::OemId("OEM-ME-ID-0042");
  UINT64 WaitedUs = 0;
};

// Each answer short of 100 prints a line and costs one second; 100 prints the complete line with
// no further wait.
TEST_F(NativeMeTest, ProgressZeroFortyHundredShowsTwoLinesAndWaitsTwoSeconds) {
  StartWith({0, 40, 100});

  EXPECT_TRUE(Update(FALSE));

  EXPECT_EQ(Raw(), kStart + ProgressLine(0) + ProgressLine(40) + kComplete);
  EXPECT_EQ(WaitedUs, 2 * kSecond);
  std::vector<SIM_BIOS_LOG_ENTRY> calls = Entries(0x32);
  // One start call plus one progress question per answer: 1 + 3.
  ASSERT_EQ(calls.size(), 4u);
  // The start: the setting block in ECX, the image in ESI.
  std::vector<UINT8> block = Kept(calls[0], SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ECX);
  // Bytes 32 to the end are 16 zeros, so the block is 48 bytes, the value checked at offset 4; the
  // command is at 8, the image size at 12 and the OEM ID at 16 to 31.
  ASSERT_EQ(block.size(), size_t(ME_SETTING_BLOCK_SIZE));
  EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "$MEI");
  EXPECT_EQ(Le32(&block[4]), 48u);
  EXPECT_EQ(block[8], ME_COMMAND_START);
  EXPECT_EQ(Le32(&block[12]), Image.size());
  EXPECT_EQ(std::vector<UINT8>(block.begin() + 16, block.begin() + 32), OemId);
  EXPECT_EQ(std::vector<UINT8>(block.begin() + 32, block.end()), std::vector<UINT8>(16, 0));
  EXPECT_EQ(Kept(calls[0], SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI), Image);
  // The progress questions: command 1, no size, no image.
  for (size_t i = 1; i < calls.size(); i++) {
    std::vector<UINT8> question = Kept(calls[i], SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ECX);
    ASSERT_EQ(question.size(), size_t(ME_SETTING_BLOCK_SIZE));
    EXPECT_EQ(question[8], ME_COMMAND_PROGRESS);
    EXPECT_EQ(Le32(&question[12]), 0u);
    EXPECT_EQ(calls[i].In.Esi, 0u);
  }
  EXPECT_THAT(DebugLog(), HasSubstr("===== Setting Structure =====\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("===== ME Data =====\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("===== Result Structure =====\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== UpdateNativeMe\r\n"));
}

TEST_F(NativeMeTest, ALargeImageReachesTheBiosWhole) {
  Image = fixture::MeImage(0x30000);  // beyond the staging buffer's first size
  StartWith({100});

  EXPECT_TRUE(Update(FALSE));

  std::vector<SIM_BIOS_LOG_ENTRY> calls = Entries(0x32);
  ASSERT_EQ(calls.size(), 2u);
  // The staged record's Length and CRC are checked rather than its kept bytes, so the comparison
  // covers the whole 0x30000 bytes whatever part of them the log keeps.
  const SIM_BIOS_STAGED* image = nullptr;
  for (UINT8 i = 0; i < calls[0].StagedCount; i++) {
    if (calls[0].Staged[i].Which == (SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI)) {
      image = &calls[0].Staged[i];
    }
  }
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Length, Image.size());
  EXPECT_EQ(image->Crc32, CalculateCrc32(Image.data(), Image.size()));
}

// Each entry in Lines costs one progress question and one second of waiting.
struct CompletionCase {
  const char* Name;
  std::vector<UINT8> Progress;
  std::vector<int> Lines;  // progress lines before the complete line
};

class NativeMeCompletionTest : public NativeMeTest, public testing::WithParamInterface<CompletionCase> {};

TEST_P(NativeMeCompletionTest, CompletesAtOneHundredOrMore) {
  const CompletionCase& c = GetParam();
  StartWith(c.Progress);

  EXPECT_TRUE(Update(FALSE));

  std::string expected = kStart;
  for (int percent : c.Lines) {
    expected += ProgressLine(percent);
  }
  EXPECT_EQ(Raw(), expected + kComplete);
  EXPECT_EQ(WaitedUs, c.Lines.size() * kSecond);
  // One start call, one question per shown line, and the final question that reached completion;
  // {99, 101} gives 3 calls and 1 second.
  EXPECT_EQ(Calls(0x32), 2 + c.Lines.size());
}

// 150 and 255 end the update like 100; once the list runs out, the simulated BIOS repeats its last
// answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, NativeMeCompletionTest,
    testing::Values(CompletionCase{"HundredAtOnce", {100}, {}}, CompletionCase{"OneHundredFifty", {150}, {}},
                    CompletionCase{"NinetyNineThenMore", {99, 101}, {99}},
                    CompletionCase{"RepeatsTheLastUntilItMoves", {10, 10, 10, 255}, {10, 10, 10}}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.Name); });

// Lacks is a mask of services the simulated BIOS leaves out; StartCode and ProgressCode are the
// status codes of the start and the progress answers.
struct FailureCase {
  const char* Name;
  UINT32 StartCode;
  UINT32 ProgressCode;
  UINT32 Lacks;
  std::string Shown;   // the whole screen text before any pause
  const char* Reason;  // FuncUpdateNativeMe's exit reason
};

class NativeMeFailureTest : public NativeMeTest, public testing::WithParamInterface<FailureCase> {
 protected:
  // Lacks has to be on Profile before StartWith copies it; the queued key lets the pause case show
  // the key being read and the other case show it left unread.
  void Prepare() {
    const FailureCase& c = GetParam();
    Profile.Companions.Lacks = c.Lacks;
    gSettings.Others.SMIErrorRetry = 0;
    StartWith({40, 100}, c.StartCode, c.ProgressCode);
    Env.Keys().QueueText(u"x");
  }
};

// With Pause the failure text is followed by the prompt and the one queued key is taken.
TEST_P(NativeMeFailureTest, EndsTheUpdateAndWaitsForAKeyWithPause) {
  const FailureCase& c = GetParam();
  Prepare();

  EXPECT_FALSE(Update(TRUE));

  EXPECT_EQ(Raw(), c.Shown + kPause);
  EXPECT_EQ(Env.Keys().Pending(), 0u);
  EXPECT_THAT(DebugLog(), HasSubstr(std::string("<=== FuncUpdateNativeMe (") + c.Reason + ")\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== UpdateNativeMe (Update filed)\r\n"));
}

// Without Pause the screen ends at the failure text and the key stays queued.
TEST_P(NativeMeFailureTest, EndsTheUpdateWithoutWaitingWithoutPause) {
  Prepare();

  EXPECT_FALSE(Update(FALSE));

  EXPECT_EQ(Raw(), GetParam().Shown);
  EXPECT_EQ(Env.Keys().Pending(), 1u);
}

// The status is shown in hex and then decimal: 0x1234 (4660).
const std::string kCodeText = "\r\nError: Update Intel native ME failed!\r\nBIOS return status code ";

// The start line is printed before the first call in every case; a missing service shows internal
// code 0xEF and "Function not supported." instead of a BIOS status.
INSTANTIATE_TEST_SUITE_P(
    Failures, NativeMeFailureTest,
    testing::Values(
        FailureCase{"StartRefused", 0x1234, 0, 0, kStart + kCodeText + "0x1234 (4660).\r\n" + kFailed,
                    "BIOS return status code not success"},
        FailureCase{"ProgressRefused", 0, 0x2001, 0, kStart + kCodeText + "0x2001 (8193).\r\n" + kFailed,
                    "BIOS return status code not success"},
        FailureCase{"NoNativeMeService", 0, 0, SIM_BIOS_LACKS_NATIVE_ME,
                    kStart + "\r\n\r\nError: TELUX 32h failed.\r\nInternal Error Code 0xEF.\r\n"
                             "Function not supported.\r\n" + kFailed,
                    "TELUX 32h failed"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Name); });

// The refused call's code appears in the debug log in lowercase hex.
TEST_F(NativeMeTest, ARefusedCallIsLogged) {
  Profile.Companions.Lacks = SIM_BIOS_LACKS_NATIVE_ME;
  gSettings.Others.SMIErrorRetry = 0;
  StartWith({100});

  EXPECT_FALSE(Update(FALSE));

  EXPECT_THAT(DebugLog(), HasSubstr("TELUX 32h failed. (0xef)\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== Telux_32h (BIOS return not success)\r\n"));
}

// Answers every 32h request with the given first bytes and status code 0.
VOID WrongSignatureHandler(SIM_BIOS_CALL* Call) {
  // If the block at ECX cannot be mapped the handler sets no status; otherwise every answer starts
  // with "$MEX" rather than the "$MEI" the start block carries.
  UINT8* block = SimBiosMap(Call, Call->In.Ecx, ME_ANSWER_SIZE, 0xEF);
  if (block != NULL) {
    std::memcpy(block, "$MEX\0\0\0\0\0\0\0\0\x64", ME_ANSWER_SIZE);
    SimBiosSetStatus(Call, 0);
  }
}

// Registered after StartWith so it answers in place of the simulated 32h service; the first answer
// is rejected, so only the start call is made and no status text is shown.
TEST_F(NativeMeTest, AnAnswerWithoutTheSignatureFails) {
  StartWith({100});
  SimBiosRegisterHandler(Bios.get(), 0x32, WrongSignatureHandler, nullptr, 0);

  EXPECT_FALSE(Update(FALSE));

  EXPECT_EQ(Raw(), kStart + kFailed);
  EXPECT_EQ(Calls(0x32), 1u);
  EXPECT_THAT(DebugLog(), HasSubstr("<=== FuncUpdateNativeMe (Output structure signature incorrect)\r\n"
                                    "<=== SMI_WriteIntelNativeMe (failed)\r\n"));
}

TEST_F(NativeMeTest, MissingBuffersAreRefusedBeforeAnyCall) {
  StartWith({100});
  // A 48-byte block signed "$MEI" with image size 0x10 at offset 12.
  UINT8 block[ME_SETTING_BLOCK_SIZE] = {'$', 'M', 'E', 'I', 48};
  block[12] = 0x10;  // an image size
  UINT8 status = 0;
  UINT8 answer[ME_ANSWER_SIZE] = {};
  // A size of 0x10 with no image buffer, refused as a missing ME buffer.
  NATIVE_ME_REQUEST sizeWithoutImage = {ME_COMMAND_START, 0x10, nullptr, nullptr, nullptr};
  NATIVE_ME_RESULT result = {};

  EXPECT_FALSE(Telux_32h(nullptr, Image.data(), &status, answer));
  EXPECT_FALSE(Telux_32h(block, nullptr, &status, answer));
  EXPECT_FALSE(Telux_32h(block, Image.data(), nullptr, answer));
  EXPECT_FALSE(Telux_32h(block, Image.data(), &status, nullptr));
  EXPECT_FALSE(FuncUpdateNativeMe(nullptr, &result));
  EXPECT_FALSE(FuncUpdateNativeMe(&sizeWithoutImage, &result));
  EXPECT_FALSE(SMI_QueryUpdatePercentage(nullptr));

  // Every null argument is refused before any 32h call reaches the BIOS.
  EXPECT_EQ(Calls(0x32), 0u);
  EXPECT_THAT(DebugLog(), HasSubstr("<=== Telux_32h (Input buffer is NULL)\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== FuncUpdateNativeMe (Input buffer is NULL)\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== FuncUpdateNativeMe (ME buffer must not be NULL)\r\n"));
}

TEST_F(NativeMeTest, AProgressQuestionHandsBackThePercent) {
  StartWith({0, 40, 100});
  // A null OEM ID is allowed; the block then carries zeros in its place.
  ASSERT_TRUE(SMI_WriteIntelNativeMe(Image.data(), UINT32(Image.size()), nullptr));
  std::vector<UINT8> percents;

  for (int i = 0; i < 4; i++) {
    // 0xEE is never an answer here, so each value read shows the call wrote the percent.
    UINT8 percent = 0xEE;
    ASSERT_TRUE(SMI_QueryUpdatePercentage(&percent));
    percents.push_back(percent);
  }

  // The fourth question gets 100 again, the last answer repeated.
  EXPECT_EQ(percents, (std::vector<UINT8>{0, 40, 100, 100}));
  std::vector<UINT8> block = Kept(Entries(0x32)[0], SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ECX);
  ASSERT_EQ(block.size(), size_t(ME_SETTING_BLOCK_SIZE));
  EXPECT_EQ(std::vector<UINT8>(block.begin() + 16, block.end()), std::vector<UINT8>(32, 0));  // no OEM ID
}

TEST_F(NativeMeTest, ABiosStuckShortOfCompletionEndsTheUpdateAfterTenMinutes) {
  StartWith({50});
  SetDebugSwitch(FALSE);

  EXPECT_FALSE(Update(FALSE));

  // The first answer, then 600 seconds of the same one.
  EXPECT_EQ(WaitedUs, 601 * kSecond);
  // One start call plus one question for each waited second.
  EXPECT_EQ(Calls(0x32), 1u + 601u);
  // Only the tail is checked, since many progress lines come before it.
  EXPECT_EQ(Raw().substr(Raw().size() - kFailed.size()), kFailed);
}

}  // namespace
