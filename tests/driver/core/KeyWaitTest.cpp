// Key waits against the scripted keyboard, and the pause at the end of a
// successful update.
#include <string>

#include "driver/config/Settings.h"
#include "driver/core/KeyWait.h"
#include "tests/driver/core/DriverHarness.h"

namespace {
using drivertest::DriverTest;

class KeyWaitTest : public DriverTest {
 protected:
  // Clearing the screen transcripts after setup leaves only the test's own output for the
  // transcript checks below.
  void SetUp() override {
    DriverTest::SetUp();
    UseDriverDirectly();
    Env.Screen().ClearTranscripts();
  }

  // Installs a platform.ini text as the configuration.
  void LoadIni(std::string Text) {
    // LoadOption takes the text's length by address. The length excludes the terminator.
    // ASSERT_TRUE ends only this helper on failure, not the calling test.
    UINT32 length = static_cast<UINT32>(Text.size());
    ASSERT_TRUE(LoadOption(Text.data(), &length, FALSE));
  }
};

// With "ab" queued, PauseForKey consumes exactly one key and leaves 'b'. PauseForKeyChar then
// returns the character of the next key and empties the queue.
TEST_F(KeyWaitTest, PauseForKeyTakesOneKey) {
  Env.Keys().QueueText(u"ab");

  PauseForKey();

  EXPECT_EQ(Env.Keys().Pending(), 1u);
  EXPECT_EQ(PauseForKeyChar(), u'b');
  EXPECT_EQ(Env.Keys().Pending(), 0u);
}

// A key queued only by scan code carries no character, so WaitKey reports 0.
TEST_F(KeyWaitTest, KeyWithoutCharacterGivesZero) {
  Env.Keys().QueueScan(SCAN_ESC);

  EXPECT_EQ(WaitKey(), 0);
}

struct PauseCase {
  const char* Name;
  const char* Ini;
  const char* Shown;  // nullptr: no pause at all
};

class PauseAtCompletionTest : public KeyWaitTest, public testing::WithParamInterface<PauseCase> {};

// One key is queued first. With no pause, nothing is written and the key stays pending. Otherwise
// the output is CRLF, 27 blanks, the message and one blank, and the key is consumed.
TEST_P(PauseAtCompletionTest, ShowsTheWarningAndWaits) {
  LoadIni(GetParam().Ini);
  Env.Keys().QueueText(u"x");

  PauseAtCompletion();

  if (GetParam().Shown == nullptr) {
    EXPECT_EQ(Env.Screen().RawTranscript(), "");
    EXPECT_EQ(Env.Keys().Pending(), 1u);
  } else {
    EXPECT_EQ(Env.Screen().RawTranscript(), "\r\n" + std::string(27, ' ') + GetParam().Shown + " ");
    EXPECT_EQ(Env.Keys().Pending(), 0u);
  }
}

// Pause=0 disables the pause. A PauseWarning key missing from the message table falls back to the
// default text. A key found there shows the table text without its quotes, followed by CRLF.
INSTANTIATE_TEST_SUITE_P(
    Settings, PauseAtCompletionTest,
    testing::Values(PauseCase{"Off", "[FlashComplete]\r\nPause=0\r\n", nullptr},
                    PauseCase{"DefaultText", "[FlashComplete]\r\nPause=1\r\n", "Press any key to continue..."},
                    PauseCase{"UnknownKey", "[FlashComplete]\r\nPause=1\r\nPauseWarning=Missing\r\n",
                              "Press any key to continue..."},
                    PauseCase{"MessageFromTable",
                              "[FlashComplete]\r\nPause=1\r\nPauseWarning=MyPause\r\n"
                              "[MessageStringTable]\r\nMyPause=\"Hit a key\"\r\n",
                              "Hit a key\r\n"}),
    [](const testing::TestParamInfo<PauseCase>& Info) { return std::string(Info.param.Name); });
}  // namespace
