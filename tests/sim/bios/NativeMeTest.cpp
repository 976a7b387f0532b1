// 32h, the native ME update: the start and progress answers, the state
// between them, the requests it does not take, and the profile keys.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HandlersFixture.h"
#include "ProfileText.h"
#include "base/Crc32.h"
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/host/ProfileJson.h"

namespace simbios_test {
namespace {

// A 512-byte ME image, placed at S2 well inside the arena.
constexpr UINT32 kImageSize = 0x200;

class SimBiosNativeMeTest : public SimBiosHandlersTest {
 protected:
  // A BIOS with these answers, the ME image at S2.
  void StartMe(const std::vector<UINT8>& Progress, UINT32 StartCode = 0, UINT32 ProgressCode = 7) {
    // The progress list's size becomes its count, and the image at S2 gets the pattern i*3+1
    // (bytes 1, 4, 7 and on), so its logged copy and CRC can be checked against the arena.
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.Companions.Me.ProgressCount = UINT32(Progress.size());
    std::memcpy(profile.Companions.Me.Progress, Progress.data(), Progress.size());
    profile.Companions.Me.StartStatusCode = StartCode;
    profile.Companions.Me.ProgressStatusCode = ProgressCode;
    Restart(profile);
    for (UINT32 i = 0; i < kImageSize; i++) {
      *Arena(kS2 + i) = UINT8(i * 3 + 1);
    }
  }
  // The setting block at S1; the rest of S1's first 64 bytes a pattern.
  void PutBlock(UINT8 Command, UINT32 ImageSize) {
    // The first 64 bytes are marked and then the 48-byte block is zeroed, so bytes 48 to 63 keep
    // 0xA5 and show any write past the block.
    std::memset(Arena(kS1), 0xA5, 64);
    std::memset(Arena(kS1), 0, 48);
    std::memcpy(Arena(kS1), "$MEI", 4);
    // Byte 4 gives the block size, 48, byte 8 the command, and bytes 12 to 15 the image size,
    // copied in host byte order.
    Arena(kS1)[4] = 48;
    Arena(kS1)[8] = Command;
    std::memcpy(Arena(kS1) + 12, &ImageSize, 4);
  }
  struct Answer {
    UINT8 Al;
    std::string Signature;
    UINT32 Code;
    UINT8 Percent;
  };
  // Calls 32h with the block's address in ECX and the image address in ESI, then reads the answer
  // back: signature at 0, 32-bit code at 8, percent at 12.
  Answer Ask(UINT8 Command, UINT32 ImageSize, UINT32 Esi) {
    PutBlock(Command, ImageSize);
    HW_SMI_REGISTERS out = Smi(Call(0x32, kS1, Esi));
    return {simbios_test::Al(out), std::string(reinterpret_cast<char*>(Arena(kS1)), 4), Le32(Arena(kS1) + 8),
            *Arena(kS1 + 12)};
  }
  // Command 0 starts an update with the 512-byte image at S2, and command 1 asks for progress and
  // passes no image.
  Answer StartUpdate() { return Ask(0, kImageSize, kS2); }
  Answer Progress() { return Ask(1, 0, 0); }
};

TEST_F(SimBiosNativeMeTest, StartThenProgressFromTheListWithTheLastRepeating) {
  // The progress list is 0, 40, 100, the start code 0, and every progress answer carries code 7.
  StartMe({0, 40, 100}, 0, 7);

  Answer start = StartUpdate();
  std::vector<UINT8> percents;
  for (int i = 0; i < 4; i++) {
    Answer progress = Progress();
    EXPECT_EQ(progress.Al, SIM_BIOS_STATUS_SUCCESS);
    EXPECT_EQ(progress.Signature, "$MEO");
    EXPECT_EQ(progress.Code, 7u);
    percents.push_back(progress.Percent);
  }

  EXPECT_EQ(start.Al, SIM_BIOS_STATUS_SUCCESS);
  EXPECT_EQ(start.Signature, "$MEO");
  EXPECT_EQ(start.Code, 0u);
  EXPECT_EQ(start.Percent, 0);
  // Four questions against three entries: the fourth repeats the last entry, 100.
  EXPECT_EQ(percents, (std::vector<UINT8>{0, 40, 100, 100}));
  EXPECT_EQ(bios_->Companions.Me.Started, 1);
  EXPECT_EQ(bios_->Companions.Me.ProgressAnswers, 4u);
  // Only the 13 answer bytes change; the rest of the block stays.
  EXPECT_EQ(*Arena(kS1 + 13), 0);
  EXPECT_EQ(*Arena(kS1 + 48), 0xA5);
}

TEST_F(SimBiosNativeMeTest, TheStartLogsTheBlockAndTheImage) {
  StartMe({100});

  StartUpdate();

  const SIM_BIOS_LOG_ENTRY* entry = LastEntry();
  // Three buffers are staged: the 48-byte block read through ECX, the image read through ESI with
  // its CRC-32, and the 13 answer bytes written back through ECX.
  ASSERT_EQ(entry->StagedCount, 3);
  EXPECT_EQ(entry->Staged[0].Which, SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ECX);
  EXPECT_EQ(entry->Staged[0].Length, 48u);
  EXPECT_EQ(entry->Staged[1].Which, SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI);
  EXPECT_EQ(Kept(entry->Staged[1]), Bytes(kS2, kImageSize));
  EXPECT_EQ(entry->Staged[1].Crc32, CalculateCrc32(Arena(kS2), kImageSize));
  EXPECT_EQ(entry->Staged[2].Which, SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_ECX);
  EXPECT_EQ(Kept(entry->Staged[2]), Bytes(kS1, 13));
}

TEST_F(SimBiosNativeMeTest, ANewStartBeginsTheListAgain) {
  StartMe({10, 20, 30});
  StartUpdate();
  Progress();
  Progress();

  // A second start rewinds the list, so the next answer is its first entry, 10, and not the third.
  StartUpdate();

  EXPECT_EQ(Progress().Percent, 10);
}

struct RefusalCase {
  const char* What;
  UINT32 StartCode;
  bool Start;
};

TEST_F(SimBiosNativeMeTest, ProgressWithNoUpdateUnderWayAnswersNotStarted) {
  const RefusalCase cases[] = {
      {"no start", 0, false},
      {"a refused start", 0x55, true},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.What);
    StartMe({100}, c.StartCode);
    // A nonzero start code makes a refused start: the start answers that code, and no update is
    // under way afterwards.
    if (c.Start) {
      EXPECT_EQ(StartUpdate().Code, c.StartCode);
    }

    Answer progress = Progress();

    // Even with no update under way, progress succeeds at the call level, and the not-started
    // state shows only in the block's code and a zero percent.
    EXPECT_EQ(progress.Al, SIM_BIOS_STATUS_SUCCESS);
    EXPECT_EQ(progress.Signature, "$MEO");
    EXPECT_EQ(progress.Code, SIM_BIOS_ME_NOT_STARTED);
    EXPECT_EQ(progress.Percent, 0);
  }
}

TEST_F(SimBiosNativeMeTest, ARequestItDoesNotTakeAnswersEFhAndWritesNothing) {
  struct Case {
    const char* What;
    // Each case prepares one fault: a spoiled signature byte, block size 47, an unknown command, a
    // start with image size 0, an image or block address below the arena, or an image of
    // kArenaSize bytes from S2, which runs past the arena's end.
    std::function<HW_SMI_REGISTERS()> Prepare;
  } cases[] = {
      {"no $MEI", [this] { PutBlock(0, kImageSize); Arena(kS1)[3] = 'X'; return Call(0x32, kS1, kS2); }},
      {"another block size", [this] { PutBlock(1, 0); Arena(kS1)[4] = 47; return Call(0x32, kS1, 0); }},
      {"command 2", [this] { PutBlock(2, 0); return Call(0x32, kS1, 0); }},
      {"a start without an image", [this] { PutBlock(0, 0); return Call(0x32, kS1, 0); }},
      {"an image out of reach", [this] { PutBlock(0, kImageSize); return Call(0x32, kS1, kUnmapped); }},
      {"an image past the arena",
       [this] { PutBlock(0, kArenaSize); return Call(0x32, kS1, kS2); }},
      {"a block out of reach", [this] { PutBlock(1, 0); return Call(0x32, kUnmapped, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    StartMe({100});
    HW_SMI_REGISTERS registers = c.Prepare();
    // The snapshot is taken after Prepare, so only the handler's own writes would make a
    // difference.
    const std::vector<UINT8> before = WholeArena();

    EXPECT_EQ(Al(Smi(registers)), SIM_BIOS_STATUS_NOT_SUPPORTED);

    EXPECT_EQ(before, WholeArena());
    // A refused start must not leave an update under way.
    EXPECT_EQ(bios_->Companions.Me.Started, 0);
  }
}

TEST_F(SimBiosNativeMeTest, ABiosWithoutTheServiceAnswersEFh) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  // With the service marked as lacking, even a well-formed progress request is refused and the
  // block stays as written.
  profile.Companions.Lacks = SIM_BIOS_LACKS_NATIVE_ME;
  Restart(profile);
  PutBlock(1, 0);
  const std::vector<UINT8> before = WholeArena();

  EXPECT_EQ(Al(Smi(Call(0x32, kS1, 0))), SIM_BIOS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(before, WholeArena());
}

// The profile keys.
std::string Profile(const std::string& NativeMe) {
  // Wraps the nativeMe object in a companions key inside the small JSON profile TinyProfile
  // builds.
  return TinyProfile(R"("companions": { "nativeMe": )" + NativeMe + " }");
}

TEST(SimBiosNativeMeProfile, KeysFillTheAnswers) {
  SIM_BIOS_PROFILE p;
  std::string error;
  // Numbers may be given as hex strings, and supported false sets the lacks bit.
  ASSERT_TRUE(simbios::ParseProfileJson(
      Profile(R"({ "supported": false, "startStatusCode": "0x8086", "progressStatusCode": 3, "progress": [5, "0x50", 255] })"),
      &p, &error))
      << error;

  EXPECT_NE(p.Companions.Lacks & SIM_BIOS_LACKS_NATIVE_ME, 0u);
  EXPECT_EQ(p.Companions.Me.StartStatusCode, 0x8086u);
  EXPECT_EQ(p.Companions.Me.ProgressStatusCode, 3u);
  EXPECT_EQ(p.Companions.Me.ProgressCount, 3u);
  // Only three entries are given, so the other five of the eight-entry array read as zero.
  EXPECT_EQ(std::vector<UINT8>(p.Companions.Me.Progress, p.Companions.Me.Progress + 8),
            (std::vector<UINT8>{5, 0x50, 255, 0, 0, 0, 0, 0}));
}

TEST(SimBiosNativeMeProfile, DefaultsCompleteAtTheFirstQuestion) {
  SIM_BIOS_PROFILE p;
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(Profile("{}"), &p, &error)) << error;

  EXPECT_EQ(p.Companions.Lacks & SIM_BIOS_LACKS_NATIVE_ME, 0u);
  // By default the single answer is 100, so the first progress question already reports
  // completion.
  EXPECT_EQ(p.Companions.Me.ProgressCount, 1u);
  EXPECT_EQ(p.Companions.Me.Progress[0], 100);
  EXPECT_EQ(p.Companions.Me.StartStatusCode, 0u);
}

TEST(SimBiosNativeMeProfile, ValuesOutOfRangeAreErrorsNamingTheKey) {
  // Each error message must contain the dotted key path, with an index for a bad element: an empty
  // or nine-entry list, an entry above 255, a value that is not an array, a start code of 2^32
  // that overflows 32 bits, and an unknown key.
  struct Case {
    std::string NativeMe;
    std::string Error;
  } cases[] = {
      {R"({ "progress": [] })", "companions.nativeMe.progress: not 1 to 8 answers"},
      {R"({ "progress": [1, 2, 3, 4, 5, 6, 7, 8, 9] })", "companions.nativeMe.progress"},
      {R"({ "progress": [256] })", "companions.nativeMe.progress[0]"},
      {R"({ "progress": 100 })", "companions.nativeMe.progress"},
      {R"({ "startStatusCode": 4294967296 })", "companions.nativeMe.startStatusCode"},
      {R"({ "percent": 1 })", "percent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.NativeMe);
    SIM_BIOS_PROFILE p;
    std::string error;
    EXPECT_FALSE(simbios::ParseProfileJson(Profile(c.NativeMe), &p, &error));
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
  }
}

TEST(SimBiosNativeMeProfile, TheCheckRefusesACountOutsideTheList) {
  for (UINT32 count : {0u, 9u}) {
    SCOPED_TRACE(count);
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.Companions.Me.ProgressCount = count;

    // The profile check applies the 1 to 8 rule to a profile built in code, where no parser has
    // run.
    EXPECT_STREQ(SimBiosProfileCheck(&profile), "companions.nativeMe.progress: not 1 to 8 answers");
  }
}

TEST(SimBiosNativeMeProfile, TheShippedProfileAnswersZeroFortyHundred) {
  SIM_BIOS_PROFILE p;
  std::string error;
  // Reads the profile file installed under UPD_PROFILE_DIR, so this test follows that file's
  // contents.
  ASSERT_TRUE(simbios::LoadProfileJson(std::string(UPD_PROFILE_DIR) + "/native-me.json", &p, &error)) << error;

  EXPECT_EQ(p.Companions.Me.ProgressCount, 3u);
  EXPECT_EQ(std::vector<UINT8>(p.Companions.Me.Progress, p.Companions.Me.Progress + 3),
            (std::vector<UINT8>{0, 40, 100}));
  EXPECT_EQ(p.Companions.Lacks & SIM_BIOS_LACKS_NATIVE_ME, 0u);
}

}  // namespace
}  // namespace simbios_test
