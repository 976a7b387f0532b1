// The standard call of every TELUX wrapper: attempts and delays of the
// retry policy, ending statuses, the error display, copying back, and the
// calls that must send nothing.
#include <cstring>
#include <vector>

#include "driver/config/Settings.h"
#include "driver/smi/Transport.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {
using smitest::TeluxTest;
using testing::HasSubstr;

// Byte size of the map buffers that the 12h, 1Eh and 48h shapes use.
constexpr UINT32 kMap = 2048;

// Each adapter passes the call's staged addresses and Args in the order its sub-function's trigger
// takes them.
UINT32 Trigger12h(TELUX_CALL* Call) { return TeluxTrigger_12h(Call->StageAddress[0], Call->StageAddress[1]); }
UINT32 Trigger14h(TELUX_CALL* Call) { return TeluxTrigger_14h(Call->Arg[0], Call->Arg[1], Call->StageAddress[0]); }
UINT32 Trigger15h(TELUX_CALL* Call) { return TeluxTrigger_15h(Call->Arg[0], Call->Arg[1], Call->StageAddress[0]); }
UINT32 Trigger1Eh(TELUX_CALL* Call) { return TeluxTrigger_1Eh(Call->StageAddress[0]); }
// 48h takes Arg[0] first, then the second staged address, then the first.
UINT32 Trigger48h(TELUX_CALL* Call) {
  return TeluxTrigger_48h(Call->Arg[0], Call->StageAddress[1], Call->StageAddress[0]);
}

// Calls shaped as their sub-functions' wrappers shape them.
struct CallShapes {
  // 0xEE fill lets tests tell bytes copied back from bytes left untouched.
  std::vector<UINT8> Protection = std::vector<UINT8>(kMap, 0xEE);
  std::vector<UINT8> Private = std::vector<UINT8>(kMap, 0xEE);
  std::vector<UINT8> Block;

  // The brace lists appear to give source, source length, length to stage, destination and
  // destination length. Both buffers are staged from, and copied back into, the same vectors.
  // TELUX_CALL_DISPLAY makes failures print to the console.
  TELUX_CALL RomMap() {
    TELUX_CALL call = {};
    call.Name = u"Telux_12h";
    call.SubFunction = 0x12;
    call.Flags = TELUX_CALL_DISPLAY;
    call.Stage[0] = {Protection.data(), kMap, kMap, Protection.data(), kMap};
    call.Stage[1] = {Private.data(), kMap, kMap, Private.data(), kMap};
    call.Trigger = Trigger12h;
    return call;
  }
  // Nothing is sent in. 2048 bytes are staged and copied into Protection only when the call
  // succeeds. Without DISPLAY, a failure prints nothing.
  TELUX_CALL WholeRomMap() {
    TELUX_CALL call = {};
    call.Name = u"Telux_1Eh";
    call.SubFunction = 0x1E;
    call.Flags = TELUX_CALL_COPY_ON_SUCCESS;
    call.Stage[0] = {nullptr, 0, kMap, Protection.data(), kMap};
    call.Trigger = Trigger1Eh;
    return call;
  }
  // The per-block calls: 14h reads into Block, 15h writes it.
  TELUX_CALL BlockCall(bool Write, UINT32 Length) {
    Block.assign(Length, Write ? 0x3C : 0xEE);
    TELUX_CALL call = {};
    call.Name = Write ? u"Telux_15h" : u"Telux_14h";
    call.SubFunction = Write ? 0x15 : 0x14;
    call.Flags = TELUX_CALL_DISPLAY | TELUX_CALL_QUIET | TELUX_CALL_NO_ENTRY_TRACE;
    call.EndingStatus = Write ? 0x29 : 0x2A;
    call.EndingMessage = Write ? u"Skip this write block\r\n" : u"Read failed because ME is locked\r\n";
    if (Write) {
      call.Stage[0] = {Block.data(), Length, Length, nullptr, 0};
    } else {
      call.Stage[0] = {nullptr, 0, Length, Block.data(), Length};
    }
    call.Arg[0] = Length;
    call.Arg[1] = 0xFFFF0000;
    call.Trigger = Write ? Trigger15h : Trigger14h;
    return call;
  }
  TELUX_CALL Read(UINT32 Length) { return BlockCall(false, Length); }
  TELUX_CALL Write(UINT32 Length) { return BlockCall(true, Length); }
  // TELUX_CALL_SINGLE limits the call to one attempt. Stage 1 sends nothing and returns 9 bytes
  // into Protection.
  TELUX_CALL SecureCapsule() {
    Block.assign(8200, 0x48);
    TELUX_CALL call = {};
    call.Name = u"Telux_48h";
    call.SubFunction = 0x48;
    call.Flags = TELUX_CALL_SINGLE;
    call.Stage[0] = {Block.data(), 8200, 8200, nullptr, 0};
    call.Stage[1] = {nullptr, 0, 9, Protection.data(), 9};
    call.Trigger = Trigger48h;
    return call;
  }
};

// Every test gets a ready transport and fresh CallShapes vectors.
class TeluxCallTest : public TeluxTest {
 protected:
  void SetUp() override {
    TeluxTest::SetUp();
    Ready();
  }
  CallShapes Shapes;
};

// Staging copies Protection and Private in, and a successful call copies the staging contents
// back. After it, each vector must equal its buffer.
TEST_F(TeluxCallTest, SuccessCopiesBothBuffersBack) {
  TELUX_CALL call = Shapes.RomMap();

  ASSERT_TRUE(TeluxStandardCall(&call));

  EXPECT_EQ(call.Status, 0);
  EXPECT_EQ(Calls(0x12), 1u);
  EXPECT_EQ(std::memcmp(Shapes.Protection.data(), gTelux.Staging[0].Address, kMap), 0);
  EXPECT_EQ(std::memcmp(Shapes.Private.data(), gTelux.Staging[1].Address, kMap), 0);
  EXPECT_THAT(DebugLog(), HasSubstr("===> Telux_12h\r\nCall TELUX success\r\n<=== Telux_12h\r\n"));
}

// Calls is Retry plus one attempts; Retry 255 makes none. WaitedUs is one 100 ms delay per
// attempt, for example Retry 1 gives 2 calls and 200000 us.
struct RetryCase {
  const char* Name;
  UINT32 Retry;
  UINT8 Status;
  UINT32 Calls;
  UINT64 WaitedUs;
  const char* Screen;
  const char* Log;
};

class TeluxRetryTest : public TeluxCallTest, public testing::WithParamInterface<RetryCase> {};

// Elapsed time is the retry delays plus what SettleNs gives for that many SMIs.
TEST_P(TeluxRetryTest, AttemptsWaitsAndShowsError) {
  const RetryCase& c = GetParam();
  gSettings.Others.SMIErrorRetry = c.Retry;
  gSettings.Others.SMIErrorRetryDelay = 100;
  Fail(0x12, c.Status);
  TELUX_CALL call = Shapes.RomMap();
  const UINT64 start = VirtualNs();

  EXPECT_FALSE(TeluxStandardCall(&call));

  // With Retry 255 no SMI is sent and the call reports 0xFF rather than the injected status.
  EXPECT_EQ(call.Status, c.Retry == 255 ? 0xFF : c.Status);
  EXPECT_EQ(Calls(0x12), c.Calls);
  EXPECT_EQ(VirtualNs() - start, c.WaitedUs * 1000 + SettleNs(c.Calls));
  EXPECT_EQ(Screen(), c.Screen);
  EXPECT_EQ(DebugLog(), c.Log);
}

// Statuses 0x02 and 0x01 add an explanatory console line, while 0x05 shows only the code. The
// Retry Count in the log counts attempts from 01.
INSTANTIATE_TEST_SUITE_P(
    Policy, TeluxRetryTest,
    testing::Values(
        RetryCase{"OneAttemptOneDelay", 0, 0x05, 1, 100000,
                  "\n\nError: TELUX 12h failed.\nInternal Error Code 0x05.\n",
                  "===> Telux_12h\r\nCall TELUX failed. Error Code: 0x05, Retry Count: 01\r\n"
                  "<=== Telux_12h (BIOS return not success)\r\n"},
        RetryCase{"NoAttemptAt255", 255, 0x05, 0, 0, "\n\nError: TELUX 12h failed.\nInternal Error Code 0xFF.\n",
                  "===> Telux_12h\r\n<=== Telux_12h (BIOS return not success)\r\n"},
        RetryCase{"StatusWithText", 1, 0x02, 2, 200000,
                  "\n\nError: TELUX 12h failed.\nInternal Error Code 0x02.\nOutput buffer length too small.\n",
                  "===> Telux_12h\r\nCall TELUX failed. Error Code: 0x02, Retry Count: 01\r\n"
                  "Call TELUX failed. Error Code: 0x02, Retry Count: 02\r\n"
                  "<=== Telux_12h (BIOS return not success)\r\n"},
        RetryCase{"AccessProhibitedText", 0, 0x01, 1, 100000,
                  "\n\nError: TELUX 12h failed.\nInternal Error Code 0x01.\n"
                  "Access prohibited. (Need provide secure mechanism to work for it, EBX='$H8J')\n",
                  "===> Telux_12h\r\nCall TELUX failed. Error Code: 0x01, Retry Count: 01\r\n"
                  "<=== Telux_12h (BIOS return not success)\r\n"},
        RetryCase{"DefaultSixAttempts", 5, 0x05, 6, 600000,
                  "\n\nError: TELUX 12h failed.\nInternal Error Code 0x05.\n",
                  "===> Telux_12h\r\nCall TELUX failed. Error Code: 0x05, Retry Count: 01\r\n"
                  "Call TELUX failed. Error Code: 0x05, Retry Count: 02\r\n"
                  "Call TELUX failed. Error Code: 0x05, Retry Count: 03\r\n"
                  "Call TELUX failed. Error Code: 0x05, Retry Count: 04\r\n"
                  "Call TELUX failed. Error Code: 0x05, Retry Count: 05\r\n"
                  "Call TELUX failed. Error Code: 0x05, Retry Count: 06\r\n"
                  "<=== Telux_12h (BIOS return not success)\r\n"}),
    [](const testing::TestParamInfo<RetryCase>& info) { return info.param.Name; });

// The first two 12h calls return 0x24 and the third succeeds, so attempts stop at three and the
// console stays empty.
TEST_F(TeluxCallTest, LaterSuccessEndsAttempts) {
  Fail(0x12, 0x24, 1, 2);
  TELUX_CALL call = Shapes.RomMap();

  EXPECT_TRUE(TeluxStandardCall(&call));

  EXPECT_EQ(Calls(0x12), 3u);
  EXPECT_EQ(Screen(), "");
}

struct EndingCase {
  const char* Name;
  bool Write;
  UINT8 Status;
  bool Result;
  UINT32 Calls;
  const char* Log;
};

class TeluxEndingStatusTest : public TeluxCallTest, public testing::WithParamInterface<EndingCase> {};

// An ending status counts only for its own sub-function: 0x29 for writes, 0x2A for reads. The
// other one is an ordinary failure, retried for six attempts with 600 ms of delays under the
// default settings.
TEST_P(TeluxEndingStatusTest, EndsAttemptsOnlyForItsSubFunction) {
  const EndingCase& c = GetParam();
  const UINT8 ah = c.Write ? 0x15 : 0x14;
  Fail(ah, c.Status);
  TELUX_CALL call = c.Write ? Shapes.Write(0x1000) : Shapes.Read(0x1000);
  const UINT64 start = VirtualNs();

  EXPECT_EQ(TeluxStandardCall(&call), c.Result);

  EXPECT_EQ(call.Status, c.Status);
  EXPECT_EQ(Calls(ah), c.Calls);
  EXPECT_EQ(VirtualNs() - start, (c.Result ? 0u : 600000000u) + SettleNs(c.Calls));
  // Only a prefix is compared. NO_ENTRY_TRACE leaves out the "===>" line, so the log begins with
  // the ending message or the first failure line.
  EXPECT_EQ(DebugLog().substr(0, std::strlen(c.Log)), c.Log);
  if (c.Result) {
    EXPECT_EQ(Screen(), "");
  } else {
    EXPECT_THAT(Screen(), HasSubstr("Internal Error Code"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, TeluxEndingStatusTest,
    testing::Values(EndingCase{"WriteSkipped", true, 0x29, true, 1, "Skip this write block\r\n<=== Telux_15h\r\n"},
                    EndingCase{"ReadMeLocked", false, 0x2A, true, 1,
                               "Read failed because ME is locked\r\n<=== Telux_14h\r\n"},
                    EndingCase{"WriteMeLockedIsFailure", true, 0x2A, false, 6,
                               "Call TELUX failed. Error Code: 0x2a, Retry Count: 01\r\n"},
                    EndingCase{"ReadSkippedIsFailure", false, 0x29, false, 6,
                               "Call TELUX failed. Error Code: 0x29, Retry Count: 01\r\n"}),
    [](const testing::TestParamInfo<EndingCase>& info) { return info.param.Name; });

// An ending status still copies the zeroed staging area back into Block.
TEST_F(TeluxCallTest, ReadEndedByMeLockStillCopiesBack) {
  Fail(0x14, 0x2A);
  TELUX_CALL call = Shapes.Read(0x100);

  ASSERT_TRUE(TeluxStandardCall(&call));

  EXPECT_EQ(Shapes.Block, std::vector<UINT8>(0x100, 0));
}

// With COPY_ON_SUCCESS, a failed call leaves Protection at its 0xEE fill.
TEST_F(TeluxCallTest, CopyOnSuccessOnlyKeepsDestinationOnFailure) {
  gSettings.Others.SMIErrorRetry = 0;
  Fail(0x1E, 0x05);
  TELUX_CALL call = Shapes.WholeRomMap();

  EXPECT_FALSE(TeluxStandardCall(&call));

  EXPECT_EQ(Shapes.Protection, std::vector<UINT8>(kMap, 0xEE));
  EXPECT_EQ(Screen(), "");  // 1Eh does not display
}

// Without that flag, a failure still copies back. Staging byte 0 going from 0x11 to 0xEE shows
// Protection was staged in, and the copy back returns the same bytes.
TEST_F(TeluxCallTest, FailedCallStillCopiesBack) {
  gSettings.Others.SMIErrorRetry = 0;
  Fail(0x12, 0x05);
  TELUX_CALL call = Shapes.RomMap();
  gTelux.Staging[0].Address[0] = 0x11;  // overwritten by the staging

  EXPECT_FALSE(TeluxStandardCall(&call));

  EXPECT_EQ(Shapes.Protection, std::vector<UINT8>(kMap, 0xEE));
  EXPECT_EQ(gTelux.Staging[0].Address[0], 0xEE);
}

// Under the default retry settings, SINGLE still makes exactly one attempt, with no delay and no
// console error.
TEST_F(TeluxCallTest, SingleAttemptHasNoRetryNoDelay) {
  Fail(0x48, 0x05);
  TELUX_CALL call = Shapes.SecureCapsule();
  const UINT64 start = VirtualNs();

  EXPECT_FALSE(TeluxStandardCall(&call));

  EXPECT_EQ(Calls(0x48), 1u);
  EXPECT_EQ(VirtualNs() - start, SettleNs(1));
  EXPECT_EQ(Screen(), "");
}

// The handler replaces the BIOS: it records the registers, reads 8200 bytes at ESI, and clears AL
// to report success. ESI and EDI must point at Staging[0] and Staging[1]. Bytes past SourceLength
// 100 must be zero. Stage 1 has no source, so the 9 bytes copied back are zero even though
// Staging[1] was filled with 0x77.
TEST_F(TeluxCallTest, StagedAreaBeyondCallerBytesIsZero) {
  HW_SMI_REGISTERS seen = {};
  std::vector<UINT8> request;
  Env.Machine().SetSmiHandler([&](HW_SMI_REGISTERS& Registers) {
    seen = Registers;
    const UINT8* s1 = reinterpret_cast<const UINT8*>(static_cast<uintptr_t>(Registers.Esi));
    request.assign(s1, s1 + 8200);
    Registers.Eax &= ~0xFFu;
  });
  std::memset(gTelux.Staging[1].Address, 0x77, 16);
  TELUX_CALL call = Shapes.SecureCapsule();
  call.Stage[0].SourceLength = 100;  // the rest of the 8200 bytes: zero

  ASSERT_TRUE(TeluxStandardCall(&call));

  EXPECT_EQ(seen.Esi, TeluxRegisterAddress(gTelux.Staging[0].Address));
  EXPECT_EQ(seen.Edi, TeluxRegisterAddress(gTelux.Staging[1].Address));
  std::vector<UINT8> expected(8200, 0);
  std::memset(expected.data(), 0x48, 100);
  EXPECT_EQ(request, expected);
  EXPECT_EQ(std::vector<UINT8>(Shapes.Protection.begin(), Shapes.Protection.begin() + 9), std::vector<UINT8>(9, 0));
}

// A 0x30000-byte write exceeds the buffer, so Staging[0] grows to exactly that length. ECX carries
// the length and ESI points at the full 0x3C data.
TEST_F(TeluxCallTest, BlockLongerThanBufferGrowsIt) {
  const UINT32 length = 0x30000;
  UINT32 seenLength = 0;
  bool seenData = false;
  Env.Machine().SetSmiHandler([&](HW_SMI_REGISTERS& Registers) {
    seenLength = Registers.Ecx;
    const UINT8* data = reinterpret_cast<const UINT8*>(static_cast<uintptr_t>(Registers.Esi));
    seenData = std::vector<UINT8>(data, data + length) == std::vector<UINT8>(length, 0x3C);
    Registers.Eax &= ~0xFFu;
  });
  TELUX_CALL call = Shapes.Write(length);

  ASSERT_TRUE(TeluxStandardCall(&call));

  EXPECT_EQ(seenLength, length);
  EXPECT_TRUE(seenData);
  EXPECT_EQ(gTelux.Staging[0].Capacity, length);
}

// When growth fails, no SMI is raised, the status is 0xFF, and Block keeps its 0xEE fill.
TEST_F(TeluxCallTest, BufferThatCannotGrowSendsNothing) {
  Env.Memory().FailAllocationsOfAtLeast(0x30000);
  TELUX_CALL call = Shapes.Read(0x30000);

  EXPECT_FALSE(TeluxStandardCall(&call));

  EXPECT_EQ(Env.Machine().SmisHandled(), 0u);
  EXPECT_EQ(call.Status, 0xFF);
  EXPECT_EQ(Shapes.Block, std::vector<UINT8>(0x30000, 0xEE));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== Telux_14h (Staging buffer cannot grow)\r\n"));
}

// A null destination stops the call before any SMI, with only the entry and exit lines logged.
TEST_F(TeluxCallTest, MissingBufferSendsNothing) {
  TELUX_CALL call = Shapes.RomMap();
  call.Stage[1].Destination = nullptr;

  EXPECT_FALSE(TeluxStandardCall(&call));

  EXPECT_EQ(Env.Machine().SmisHandled(), 0u);
  EXPECT_EQ(DebugLog(), "===> Telux_12h\r\n<=== Telux_12h (Input buffer is NULL)\r\n");
}

// Buffers exist but InitialSmi never ran, so neither an SMI nor any port write may happen.
TEST_F(TeluxTest, CallBeforeInitialSmiSendsNothing) {
  ASSERT_TRUE(AllocateTeluxBuffers());
  CallShapes shapes;
  TELUX_CALL call = shapes.RomMap();

  EXPECT_FALSE(TeluxStandardCall(&call));

  EXPECT_EQ(Env.Machine().SmisHandled(), 0u);
  EXPECT_TRUE(Env.Machine().UnclaimedWrites().empty());
  EXPECT_THAT(DebugLog(), HasSubstr("<=== Telux_12h (TELUX not initialized)\r\n"));
}

}  // namespace
