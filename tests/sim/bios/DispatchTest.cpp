// The dispatcher: which calls the BIOS serves, the signature check, the
// handler table, address translation and the call log.
#include <string>
#include <vector>

#include "SimBiosFixture.h"
#include "base/Crc32.h"

namespace simbios_test {
namespace {

// kRequest and kReply lie 0x700 bytes apart inside the arena, so requests of up to 0x700 bytes,
// such as the 0x400 used below, never overlap the reply.
constexpr UINT8 kEcho = 0x42;
constexpr UINT32 kRequest = kArenaBase + 0x100;
constexpr UINT32 kReply = kArenaBase + 0x800;

// The context EchoHandler receives. runs counts its invocations, and ordinal keeps the Ordinal of
// the latest one, which the tests show counting calls per sub-function from 1.
struct Probe {
  int runs = 0;
  UINT32 ordinal = 0;
};

// Reads ECX bytes at ESI, writes them inverted at EDI, answers ECX * 2.
VOID EchoHandler(SIM_BIOS_CALL* call) {
  auto* probe = static_cast<Probe*>(call->Context);
  probe->runs++;
  probe->ordinal = call->Ordinal;
  UINT32 length = call->In.Ecx;
  UINT8* request = SimBiosMap(call, call->In.Esi, length, SIM_BIOS_STATUS_READ_FAILED);
  // The reply is mapped only after the request has mapped, and the handler returns before writing
  // or logging if either fails. The address test below shows this leaves AL at
  // SIM_BIOS_STATUS_READ_FAILED, ECX as sent and the arena unchanged.
  UINT8* reply = request == NULL ? NULL : SimBiosMap(call, call->In.Edi, length, SIM_BIOS_STATUS_READ_FAILED);
  if (reply == NULL) {
    return;
  }
  // The request is logged before the reply, so under a keep limit the request uses the call's
  // share first, as the keep-limit test checks.
  SimBiosLogStaged(call, SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI, request, length);
  for (UINT32 i = 0; i < length; i++) {
    reply[i] = UINT8(~request[i]);
  }
  SimBiosLogStaged(call, SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, reply, length);
  // Doubling ECX marks the result as the handler's own: 16 bytes in gives ECX 32, where a
  // pass-through would leave 16.
  call->Out->Ecx = length * 2;
  SimBiosSetStatus(call, SIM_BIOS_STATUS_SUCCESS);
}

class SimBiosDispatchTest : public SimBiosTest {
 protected:
  void SetUp() override {
    SimBiosTest::SetUp();
    SimBiosRegisterHandler(bios_.get(), kEcho, EchoHandler, &probe_, 0);
  }
  // Returns null once the index is past the logged entries, as it is after SimBiosLogClear.
  const SIM_BIOS_LOG_ENTRY* Entry(UINTN index) { return SimBiosLogEntry(&bios_->Log, index); }
  // The log retains only KeptLength bytes, which may be fewer than the staged Length.
  std::vector<UINT8> Kept(const SIM_BIOS_STAGED& staged) {
    const UINT8* bytes = SimBiosLogStagedBytes(&bios_->Log, &staged);
    return std::vector<UINT8>(bytes, bytes + staged.KeptLength);
  }
  // Byte i is i*7+1 (01, 08, 0F, ...), so every byte of a 16-byte request differs and the
  // inversion shows.
  void FillRequest(UINT32 length) {
    for (UINT32 i = 0; i < length; i++) {
      *Arena(kRequest + i) = UINT8(i * 7 + 1);
    }
  }

  Probe probe_;
};

// Each case breaks one condition of a call meant for this BIOS, and none of them may change a
// register, run the handler or add a log entry. The last case shows the port is checked before the
// signature, because a wrong signature on the right port is counted as refused.
TEST_F(SimBiosDispatchTest, CallsNotForThisBiosLeaveTheRegistersAlone) {
  struct Case {
    const char* what;
    HW_SMI_REGISTERS registers;
  } cases[] = {
      {"another port", [] { auto r = Call(kEcho); r.Edx = 0xB3; return r; }()},
      {"port only in the upper half of EDX", [] { auto r = Call(kEcho); r.Edx = UINT32(kPort) << 16; return r; }()},
      {"another function number", [] { auto r = Call(kEcho); r.Eax = (r.Eax & ~0xFFu) | 0x5F; return r; }()},
      {"wrong signature on another port", [] { auto r = Call(kEcho); r.Ebx = 0; r.Edx = 0x80; return r; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.registers, Smi(c.registers));
  }
  EXPECT_EQ(0, probe_.runs);
  EXPECT_EQ(0u, bios_->Log.Count);
}

// Only the low 16 bits are compared, so profile port 0x000500B2 and EDX 0x777700B2 both reduce to
// 00B2. ECX 0 makes this an empty echo that still succeeds.
TEST_F(SimBiosDispatchTest, ListensOnTheLow16BitsOfSmiCmdAndOfEdx) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  profile.SmiCommandPort = 0x000500B2;
  Start(profile);
  SimBiosRegisterHandler(bios_.get(), kEcho, EchoHandler, &probe_, 0);
  HW_SMI_REGISTERS in = Call(kEcho);
  in.Edx = 0x7777'00B2;
  in.Ecx = 0;
  in.Esi = in.Edi = kRequest;
  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Smi(in).Eax & 0xFF);
  EXPECT_EQ(1, probe_.runs);
}

TEST_F(SimBiosDispatchTest, AWrongSignatureIsRefusedWithStatus01) {
  HW_SMI_REGISTERS in = Call(kEcho, 4, kRequest, kReply);
  in.Ebx = 0x4A384824;  // "$H8J" with its bytes the other way round
  HW_SMI_REGISTERS expected = in;
  // A refusal changes only AL. The call counts in Refused and in the log, but not in Calls for its
  // sub-function.
  expected.Eax = (in.Eax & ~0xFFu) | SIM_BIOS_STATUS_ACCESS_PROHIBITED;

  EXPECT_EQ(expected, Smi(in));
  EXPECT_EQ(0, probe_.runs);
  EXPECT_EQ(1u, bios_->Log.Refused);
  EXPECT_EQ(0u, bios_->Log.Calls[kEcho]);
  const SIM_BIOS_LOG_ENTRY* entry = Entry(0);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(SIM_BIOS_REFUSED_SIGNATURE, entry->Outcome);
  EXPECT_EQ(kEcho, entry->SubFunction);
  EXPECT_EQ(in, entry->In);
  EXPECT_EQ(expected, entry->Out);
}

TEST_F(SimBiosDispatchTest, ASubFunctionWithNoHandlerLeavesAlAsLoaded) {
  // With no handler, every register comes back as sent, so AL still holds the function number
  // kFunction. The call is still counted and logged, and the second call's entry has ordinal 2.
  HW_SMI_REGISTERS in = Call(0x1C);
  EXPECT_EQ(in, Smi(in));
  EXPECT_EQ(kFunction, Smi(in).Eax & 0xFF);  // reads back as status EFh, not supported
  EXPECT_EQ(2u, bios_->Log.Calls[0x1C]);
  ASSERT_NE(nullptr, Entry(1));
  EXPECT_EQ(SIM_BIOS_NO_HANDLER, Entry(1)->Outcome);
  EXPECT_EQ(2u, Entry(1)->Ordinal);
}

TEST_F(SimBiosDispatchTest, ARegisteredHandlerServesTheCallAndItIsLogged) {
  FillRequest(16);
  HW_SMI_REGISTERS in = Call(kEcho, 16, kRequest, kReply);
  HW_SMI_REGISTERS out = Smi(in);

  EXPECT_EQ(1, probe_.runs);
  EXPECT_EQ(1u, probe_.ordinal);
  EXPECT_EQ(in.Eax & ~0xFFu, out.Eax & ~0xFFu);
  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, out.Eax & 0xFF);
  EXPECT_EQ(32u, out.Ecx);
  std::vector<UINT8> request(Arena(kRequest), Arena(kRequest) + 16);
  std::vector<UINT8> reply(Arena(kReply), Arena(kReply) + 16);
  for (size_t i = 0; i < 16; i++) {
    EXPECT_EQ(UINT8(~request[i]), reply[i]) << i;
  }

  const SIM_BIOS_LOG_ENTRY* entry = Entry(0);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(SIM_BIOS_SERVED, entry->Outcome);
  EXPECT_EQ(in, entry->In);
  EXPECT_EQ(out, entry->Out);
  ASSERT_EQ(2, entry->StagedCount);
  EXPECT_EQ(SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI, entry->Staged[0].Which);
  EXPECT_EQ(request, Kept(entry->Staged[0]));
  EXPECT_EQ(CalculateCrc32(request.data(), 16), entry->Staged[0].Crc32);
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, entry->Staged[1].Which);
  EXPECT_EQ(reply, Kept(entry->Staged[1]));
  EXPECT_EQ(16u, entry->Staged[1].Length);
  EXPECT_EQ(CalculateCrc32(reply.data(), 16), entry->Staged[1].Crc32);
}

// The limit is 24 bytes per call. The 0x400-byte request keeps 24 bytes and leaves the reply none,
// while the 8-byte call keeps 8 + 8 = 16, within the limit. Length and CRC always cover the whole
// buffer.
TEST_F(SimBiosDispatchTest, TheLogKeepsBytesUpToTheLimitPerCallAndAlwaysLengthAndCrc) {
  SimBiosLogSetKeepLimit(&bios_->Log, 24);
  FillRequest(0x400);
  Smi(Call(kEcho, 0x400, kRequest, kReply));
  Smi(Call(kEcho, 8, kRequest, kReply));

  const SIM_BIOS_LOG_ENTRY* big = Entry(0);
  ASSERT_EQ(2, big->StagedCount);
  EXPECT_EQ(24u, big->Staged[0].KeptLength);
  EXPECT_EQ(0u, big->Staged[1].KeptLength);  // the first one used the call's share
  EXPECT_EQ(0x400u, big->Staged[1].Length);
  EXPECT_EQ(std::vector<UINT8>(Arena(kRequest), Arena(kRequest) + 24), Kept(big->Staged[0]));
  EXPECT_EQ(CalculateCrc32(Arena(kRequest), 0x400), big->Staged[0].Crc32);
  EXPECT_EQ(CalculateCrc32(Arena(kReply), 0x400), big->Staged[1].Crc32);

  const SIM_BIOS_LOG_ENTRY* small = Entry(1);
  EXPECT_EQ(8u, small->Staged[0].KeptLength);
  EXPECT_EQ(8u, small->Staged[1].KeptLength);
  EXPECT_EQ(std::vector<UINT8>(Arena(kReply), Arena(kReply) + 8), Kept(small->Staged[1]));
}

// Declares the ECX bytes at ESI as a record, kept whole.
VOID RecordHandler(SIM_BIOS_CALL* call) {
  UINT8* block = SimBiosMap(call, call->In.Esi, call->In.Ecx, SIM_BIOS_STATUS_READ_FAILED);
  if (block != NULL) {
    SimBiosLogRecord(call, SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI, block, call->In.Ecx);
    SimBiosSetStatus(call, SIM_BIOS_STATUS_SUCCESS);
  }
}

// Turning staged CRCs off leaves Crc32 at 0 on staged buffers but keeps their lengths and kept
// bytes. The record logged in between still gets its CRC, and turning staged CRCs back on restores
// both CRCs.
TEST_F(SimBiosDispatchTest, WithoutStagedCrcTheLogKeepsLengthsAndBytesAndRecordsKeepTheirCrc) {
  constexpr UINT8 kRecord = 0x1D;
  SimBiosRegisterHandler(bios_.get(), kRecord, RecordHandler, nullptr, 0);
  SimBiosLogSetKeepLimit(&bios_->Log, 24);
  FillRequest(0x400);
  SimBiosLogSetStagedCrc(&bios_->Log, FALSE);
  Smi(Call(kEcho, 0x400, kRequest, kReply));
  Smi(Call(kRecord, 0x40, kRequest));
  SimBiosLogSetStagedCrc(&bios_->Log, TRUE);
  Smi(Call(kEcho, 0x400, kRequest, kReply));

  const SIM_BIOS_LOG_ENTRY* quiet = Entry(0);
  ASSERT_EQ(2, quiet->StagedCount);
  EXPECT_EQ(0x400u, quiet->Staged[0].Length);
  EXPECT_EQ(0x400u, quiet->Staged[1].Length);
  EXPECT_EQ(0u, quiet->Staged[0].Crc32);
  EXPECT_EQ(0u, quiet->Staged[1].Crc32);
  EXPECT_EQ(std::vector<UINT8>(Arena(kRequest), Arena(kRequest) + 24), Kept(quiet->Staged[0]));

  const SIM_BIOS_LOG_ENTRY* record = Entry(1);
  ASSERT_EQ(1, record->StagedCount);
  EXPECT_EQ(0x40u, record->Staged[0].KeptLength);
  EXPECT_EQ(CalculateCrc32(Arena(kRequest), 0x40), record->Staged[0].Crc32);

  const SIM_BIOS_LOG_ENTRY* again = Entry(2);
  EXPECT_EQ(CalculateCrc32(Arena(kRequest), 0x400), again->Staged[0].Crc32);
  EXPECT_EQ(CalculateCrc32(Arena(kReply), 0x400), again->Staged[1].Crc32);
}

TEST_F(SimBiosDispatchTest, TheLogGrowsAndCountsCallsPerSubFunction) {
  // Each pass logs two calls, as entries 2i and 2i+1, so 300 passes give 600 entries and the
  // refused call makes 601. Entry(599) is the 0x1F call of pass 299, its 300th, with ECX 299.
  // Entry(596) is the echo of pass 298, whose reply equals the current one because the request
  // never changes.
  for (int i = 0; i < 300; i++) {
    Smi(Call(kEcho, 64, kRequest, kReply));
    Smi(Call(0x1F, UINT32(i)));
  }
  Smi([] { auto r = Call(0x1F); r.Ebx = 0; return r; }());
  EXPECT_EQ(601u, bios_->Log.Count);
  EXPECT_EQ(300u, bios_->Log.Calls[kEcho]);
  EXPECT_EQ(300u, bios_->Log.Calls[0x1F]);
  EXPECT_EQ(1u, bios_->Log.Refused);
  EXPECT_EQ(299u, Entry(599)->In.Ecx);
  EXPECT_EQ(300u, Entry(599)->Ordinal);
  EXPECT_EQ(std::vector<UINT8>(Arena(kReply), Arena(kReply) + 64), Kept(Entry(596)->Staged[1]));

  // Clearing resets the count, the per-sub-function tallies and the ordinals, so the next echo is
  // ordinal 1 again.
  SimBiosLogClear(&bios_->Log);
  EXPECT_EQ(0u, bios_->Log.Count);
  EXPECT_EQ(0u, bios_->Log.Calls[kEcho]);
  EXPECT_EQ(nullptr, Entry(0));
  Smi(Call(kEcho, 64, kRequest, kReply));
  EXPECT_EQ(1u, probe_.ordinal);
}

// Each case clears the log so that Entry(0) is that case's call. ECX comes back as sent because
// the handler returns before doubling it. 0xFFFFFFF0 + 0x20 runs past 32 bits.
TEST_F(SimBiosDispatchTest, AnAddressThatDoesNotTranslateGetsAnErrorAndNothingIsWritten) {
  struct Case {
    const char* what;
    UINT32 esi, edi, length;
  } cases[] = {
      {"reply runs past the arena", kRequest, kArenaBase + kArenaSize - 4, 16},
      {"request below the arena", kArenaBase - 8, kReply, 16},
      {"request wraps past 4 GiB", 0xFFFFFFF0u, kReply, 0x20},
  };
  FillRequest(16);
  const std::vector<UINT8> before = arena_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimBiosLogClear(&bios_->Log);
    HW_SMI_REGISTERS out = Smi(Call(kEcho, c.length, c.esi, c.edi));
    EXPECT_EQ(SIM_BIOS_STATUS_READ_FAILED, out.Eax & 0xFF);
    EXPECT_EQ(c.length, out.Ecx);
    EXPECT_EQ(before, arena_);
    EXPECT_TRUE(Entry(0)->Flags & SIM_BIOS_LOG_BAD_ADDRESS);
  }
}

TEST_F(SimBiosDispatchTest, AnEmptiedSlotNoLongerServes) {
  // Registering a NULL handler empties the slot, context included, and the call then passes
  // through unchanged.
  SimBiosRegisterHandler(bios_.get(), kEcho, NULL, &probe_, SIM_BIOS_HANDLER_CHECKS_FAULTS);
  HW_SMI_REGISTERS in = Call(kEcho, 4, kRequest, kReply);
  EXPECT_EQ(in, Smi(in));
  EXPECT_EQ(0, probe_.runs);
  EXPECT_EQ(nullptr, bios_->Handlers[kEcho].Context);
}

// Each case changes one input from the fixture's profile, ROM size and environment, and
// SimBiosInit must return FALSE for every case. A separate SIM_BIOS is used, so the fixture's
// bios_ is not touched.
TEST_F(SimBiosDispatchTest, InitRefusesWhatCannotWork) {
  SIM_BIOS_PROFILE good = SmallProfile();
  SIM_BIOS_PROFILE unevenMap = good;
  unevenMap.BlockRuns[1].Count = 3;
  SIM_BIOS_ENVIRONMENT environment = Environment();
  SIM_BIOS_ENVIRONMENT noFatal = environment;
  noFatal.Fatal = nullptr;
  struct Case {
    const char* what;
    const SIM_BIOS_PROFILE* profile;
    UINT32 romLength;
    const SIM_BIOS_ENVIRONMENT* environment;
  } cases[] = {
      {"inconsistent profile", &unevenMap, kRomSize, &environment},
      {"ROM buffer of another size", &good, kRomSize - 1, &environment},
      {"environment without Fatal", &good, kRomSize, &noFatal},
      {"no profile", nullptr, kRomSize, &environment},
  };
  std::vector<UINT8> rom(kRomSize);
  std::unique_ptr<SIM_BIOS> other(new SIM_BIOS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(SimBiosInit(other.get(), c.profile, rom.data(), c.romLength, c.environment));
  }
}

// The area starts at 0xE0000, so TeluxAddress 0xFFFF0 is offset 0x1FFF0: six signature bytes, then
// the function number 0x5F, then a zero. The 0x10000-byte area ends at 0xF0000, short of that
// address, so the call fails. With PublishTelux 0 the call succeeds and writes nothing.
TEST(SimBiosPublishTelux, WritesTheSignatureAndFunctionNumberWhereTheProfileSays) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  profile.SmiFunction = 0x5F;
  profile.TeluxAddress = 0xFFFF0;
  std::vector<UINT8> area(0x20000, 0);
  ASSERT_TRUE(SimBiosProfilePublishTelux(&profile, area.data(), 0xE0000, UINT32(area.size())));
  EXPECT_EQ("$TELUX\x5F", std::string(reinterpret_cast<char*>(&area[0x1FFF0]), 7));
  EXPECT_EQ(0, area[0x1FFF7]);

  std::vector<UINT8> smaller(0x10000, 0);
  EXPECT_FALSE(SimBiosProfilePublishTelux(&profile, smaller.data(), 0xE0000, UINT32(smaller.size())));

  profile.PublishTelux = 0;
  std::vector<UINT8> untouched(0x20000, 0);
  EXPECT_TRUE(SimBiosProfilePublishTelux(&profile, untouched.data(), 0xE0000, UINT32(untouched.size())));
  EXPECT_EQ(std::vector<UINT8>(0x20000, 0), untouched);
}

}  // namespace
}  // namespace simbios_test
