// The 48h hand-over against the simulated BIOS: the secure-platform query
// and its cache, the block table and extension record the BIOS reads, the
// address sent with and without the ESP, the size limit of the table, the
// refusal and the completion the BIOS asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/config/Settings.h"
#include "driver/flows/Completion.h"
#include "driver/secure/BlockTable.h"
#include "driver/secure/Capsule.h"
#include "driver/secure/CapsuleCalls.h"
#include "sim/bios/handlers/SecureCapsule.h"
#include "tests/driver/smi/TeluxHarness.h"
#include "tests/support/TrustedCapsule.h"

namespace {

// Screen text expected when the BIOS refuses a capsule, matched verbatim including both CRLF line
// ends.
constexpr char kRefused[] =
    "The BIOS image to be updated is invalid or\r\nonboard BIOS does not support Secure Flash.\r\n";

// One 16-byte row of the staged block table, an 8-byte length followed by an 8-byte address, as
// Table reads it with memcpy; operator== lets gtest compare whole vectors of rows.
struct TableEntry {
  UINT64 Length;
  UINT64 Address;
  bool operator==(const TableEntry& Other) const { return Length == Other.Length && Address == Other.Address; }
};

// gtest finds this overload by argument-dependent lookup and prints a failing row as {0xlength,
// 0xaddress} in hex.
void PrintTo(const TableEntry& Entry, std::ostream* Out) {
  *Out << std::hex << "{0x" << Entry.Length << ", 0x" << Entry.Address << "}";
}

class CapsuleHandOver : public smitest::TeluxTest {
 protected:
  // Frees every buffer Capsule handed out and withdraws trust from the verifier before the harness
  // tears down, so neither memory nor a trusted capsule carries into the next test.
  void TearDown() override {
    for (UINT8* buffer : Buffers) {
      FreePool(buffer);
    }
    testsupport::TrustNoCapsule();
    smitest::TeluxTest::TearDown();
  }

  // A BIOS answering the query with QueryStatus; the capsule verifier
  // trusts what the test says.
  void Start(UINT8 QueryStatus, UINT8 EspCapable = 0, UINT8 Action = 1, UINT8 ViaEsp = 0) {
    SIM_BIOS_PROFILE profile{};
    SimBiosProfileSetDefaults(&profile);
    profile.SecureFlash.CapsuleQueryStatus = QueryStatus;
    profile.SecureFlash.EspCapable = EspCapable;
    profile.SecureFlash.CapsuleAction = Action;
    StartBios(profile);
    // Set after StartBios so the simulated BIOS accepts exactly the bytes most recently passed to
    // TrustCapsule and refuses any others.
    Bios->Environment.VerifyCapsule = testsupport::VerifyTrustedCapsule;
    // Staged returns only KeptLength bytes, so this limit must leave room for the whole block
    // table that Table checks against SECURE_TABLE_SIZE.
    SimBiosLogSetKeepLimit(&Bios->Log, 0x4000);
    Ready();
    // Decides the flag byte at offset 8 of the $EXT record that every later 48h call stages.
    SetSecureUpdateViaEsp(ViaEsp);
  }
  // Length bytes of pool memory (below 4 GiB, as the BIOS reads it).
  UINT8* Capsule(UINT32 Length) {
    UINT8* buffer = static_cast<UINT8*>(AllocatePool(Length));
    EXPECT_NE(buffer, nullptr);
    for (UINT32 i = 0; i < Length; i++) {
      // The byte depends on position, so a block placed at the wrong address changes what the BIOS
      // gathers; for example i = 251 gives 251*7 + 1 = 1758, stored as 1758 - 6*256 = 222.
      buffer[i] = UINT8(i * 7 + i / 251);
    }
    // Recorded so TearDown can free it.
    Buffers.push_back(buffer);
    return buffer;
  }
  // Keeps only the low 32 bits of the pointer, which holds while pool memory stays below 4 GiB.
  static UINT32 Address(const UINT8* Buffer) { return UINT32(reinterpret_cast<uintptr_t>(Buffer)); }

  // The staged bytes Which of the last 48h call.
  std::vector<UINT8> Staged(UINT8 Which) const {
    // Looks only at the most recent 48h call; Which combines the direction flag with the register
    // that pointed at the staged bytes.
    std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x48);
    EXPECT_FALSE(entries.empty());
    for (UINT32 i = 0; !entries.empty() && i < entries.back().StagedCount; i++) {
      const SIM_BIOS_STAGED& staged = entries.back().Staged[i];
      if (staged.Which == Which) {
        const UINT8* bytes = SimBiosLogStagedBytes(&Bios->Log, &staged);
        return std::vector<UINT8>(bytes, bytes + staged.KeptLength);
      }
    }
    // Records the failure and returns an empty vector, so the caller's comparisons fail instead of
    // reading past the end.
    ADD_FAILURE() << "nothing staged as " << int(Which);
    return {};
  }
  // The block table of the last 48h call: its count and entries.
  std::vector<TableEntry> Table(UINT32* Count) const {
    std::vector<UINT8> table = Staged(SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI);
    EXPECT_EQ(table.size(), SECURE_TABLE_SIZE);
    std::vector<TableEntry> entries;
    if (table.size() != SECURE_TABLE_SIZE) {
      return entries;
    }
    // Table layout: a 4-byte count, a 4-byte field that must be zero, then SECURE_MAX_BLOCKS rows
    // of 16 bytes from offset 8; row 1, for example, has its length at 24 and its address at 32.
    std::memcpy(Count, table.data(), 4);
    UINT32 zero = 1;
    std::memcpy(&zero, table.data() + 4, 4);
    EXPECT_EQ(zero, 0u);
    for (UINT32 i = 0; i < SECURE_MAX_BLOCKS; i++) {
      TableEntry entry{};
      std::memcpy(&entry.Length, table.data() + 8 + 16 * i, 8);
      std::memcpy(&entry.Address, table.data() + 16 + 16 * i, 8);
      // Rows past the count must be all zero; they are checked but left out, so the result holds
      // exactly Count rows.
      if (i >= *Count) {
        EXPECT_EQ(entry, (TableEntry{0, 0})) << "entry " << i << " past the count";
        continue;
      }
      entries.push_back(entry);
    }
    return entries;
  }
  std::vector<UINT8> Accepted() const { return testsupport::AcceptedCapsule(Bios.get()); }
  bool Logged(const std::string& Text) const { return DebugLog().find(Text) != std::string::npos; }
  size_t CountLogged(const std::string& Text) const {
    size_t count = 0;
    std::string log = DebugLog();
    // Restarts one character past each match, so overlapping occurrences are counted too.
    for (size_t at = log.find(Text); at != std::string::npos; at = log.find(Text, at + 1)) {
      count++;
    }
    return count;
  }
  // Everything printed to the screen, with line ends kept as sent.
  std::string Raw() { return Env.Screen().RawTranscript(); }

  std::vector<UINT8*> Buffers;
};

struct QueryCase {
  const char* Name;
  UINT8 QueryStatus;
  UINT8 EspCapable;
  bool Secure;
};

class SecureQuery : public CapsuleHandOver, public testing::WithParamInterface<QueryCase> {};

TEST_P(SecureQuery, IsAskedOnceAndLoggedAtEveryAsk) {
  const QueryCase& c = GetParam();
  Start(c.QueryStatus, c.EspCapable, 1, 1);

  // Asked twice: the second answer must come from the cache, yet each ask still logs the platform
  // line.
  EXPECT_EQ(IsSecurePlatform(), c.Secure);
  EXPECT_EQ(IsSecurePlatform(), c.Secure);

  EXPECT_EQ(Calls(0x48), 1u);
  EXPECT_EQ(CountLogged(c.Secure ? " Platform [Secure]\r\n" : " Platform [Legacy]\r\n"), 2u) << DebugLog();
  // The ESP capability is kept only on a secure platform; NotSupported reports EspCapable 1 and
  // still expects FALSE.
  EXPECT_EQ(gSecurePlatform.EspCapable, c.Secure && c.EspCapable ? TRUE : FALSE);
  std::vector<SIM_BIOS_LOG_ENTRY> calls = Entries(0x48);
  ASSERT_EQ(calls.size(), 1u);
  // A query carries no capsule, so ECX, which holds the capsule size in a flash call, is zero.
  EXPECT_EQ(calls[0].In.Ecx, 0u);
  // The query carries the via-ESP wish and no blocks.
  if (c.Secure) {
    std::vector<UINT8> record = Staged(SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_EDI);
    // The record holds the $EXT signature, a 32-bit length of 9 covering the whole record, then
    // the via-ESP flag, here 1.
    EXPECT_EQ(record, (std::vector<UINT8>{'$', 'E', 'X', 'T', 9, 0, 0, 0, 1}));
  }
  EXPECT_TRUE(Logged(c.Secure ? "<=== SMI_IsSecurePlatform\r\n" : "<=== SMI_IsSecurePlatform (TELUX 48h failed)\r\n"));
}

// Status 0x05 still counts as secure along with 0x00; of these values only 0xEF is treated as a
// legacy platform.
INSTANTIATE_TEST_SUITE_P(Bios, SecureQuery,
                         testing::Values(QueryCase{"AnsweredZero", 0x00, 0, true},
                                         QueryCase{"AnsweredOtherStatus", 0x05, 0, true},
                                         QueryCase{"EspCapable", 0x00, 1, true},
                                         QueryCase{"NotSupported", 0xEF, 1, false}),
                         [](const testing::TestParamInfo<QueryCase>& Info) { return std::string(Info.param.Name); });

struct BlockCase {
  const char* Name;
  UINT32 Size;
  std::vector<TableEntry> Offsets;  // addresses relative to the capsule
};

class BlockTable : public CapsuleHandOver, public testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTable, DescribesTheCapsuleInBlocksOf512KiB) {
  const BlockCase& c = GetParam();
  Start(0x00);
  UINT8* capsule = Capsule(c.Size);
  // Trusting the same bytes that were allocated lets the BIOS accept the capsule, so the test
  // reaches the table.
  testsupport::TrustCapsule(std::vector<UINT8>(capsule, capsule + c.Size));

  EXPECT_TRUE(SMI_SecureCapsuleFlash(capsule, c.Size));

  UINT32 count = 0;
  std::vector<TableEntry> expected;
  for (const TableEntry& entry : c.Offsets) {
    // Case offsets are relative to the capsule; the expected row address is the buffer's 32-bit
    // address plus the offset.
    expected.push_back({entry.Length, Address(capsule) + entry.Address});
  }
  EXPECT_EQ(Table(&count), expected);
  EXPECT_EQ(count, c.Offsets.size());
  // In a flash call ECX carries the capsule size.
  EXPECT_EQ(Entries(0x48).back().In.Ecx, c.Size);
  EXPECT_EQ(Staged(SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_EDI),
            (std::vector<UINT8>{'$', 'E', 'X', 'T', 9, 0, 0, 0, 0}));
  // The BIOS gathered exactly the capsule from the blocks.
  EXPECT_EQ(Accepted(), std::vector<UINT8>(capsule, capsule + c.Size));
  char counted[64];
  std::snprintf(counted, sizeof(counted), " Block Count 0x%x\r\n Capsule Size 0x%x\r\n", UINT32(c.Offsets.size()),
                c.Size);
  EXPECT_TRUE(Logged(counted)) << DebugLog();
}

// Blocks are 0x80000 bytes with the last holding the remainder; for instance 0x100010 = 2*0x80000
// + 0x10 gives three rows at offsets 0, 0x80000 and 0x100000.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BlockTable,
    testing::Values(BlockCase{"OneByte", 1, {{1, 0}}},
                    BlockCase{"OneWholeBlock", 0x80000, {{0x80000, 0}}},
                    BlockCase{"OneByteMore", 0x80001, {{0x80000, 0}, {1, 0x80000}}},
                    BlockCase{"ThreeBlocks", 0x100010, {{0x80000, 0}, {0x80000, 0x80000}, {0x10, 0x100000}}}),
    [](const testing::TestParamInfo<BlockCase>& Info) { return std::string(Info.param.Name); });

struct EspAddressCase {
  const char* Name;
  UINT8 EspCapable;
  UINT8 ViaEsp;
  bool AddressZero;
};

class EspAddress : public CapsuleHandOver, public testing::WithParamInterface<EspAddressCase> {};

TEST_P(EspAddress, ZeroOnlyWhereTheBiosReadsTheEsp) {
  const EspAddressCase& c = GetParam();
  Start(0x00, c.EspCapable, 1, c.ViaEsp);
  ASSERT_TRUE(IsSecurePlatform());
  UINT8* capsule = Capsule(0x80001);
  testsupport::TrustCapsule(std::vector<UINT8>(capsule, capsule + 0x80001));

  EXPECT_TRUE(SMI_SecureCapsuleFlash(capsule, 0x80001));

  // Only when the platform is capable and the ESP was asked for do the row addresses start from 0
  // rather than from the buffer; 0x80001 bytes always give two rows.
  const UINT64 base = c.AddressZero ? 0 : Address(capsule);
  UINT32 count = 0;
  EXPECT_EQ(Table(&count), (std::vector<TableEntry>{{0x80000, base}, {1, base + 0x80000}}));
  // The via-ESP wish is sent as asked, even to a platform that cannot read the ESP.
  EXPECT_EQ(Staged(SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_EDI)[8], c.ViaEsp);
  EXPECT_EQ(SimBiosCapsuleOnEsp(Bios.get()), c.AddressZero ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Platforms, EspAddress,
                         testing::Values(EspAddressCase{"CapableAndAsked", 1, 1, true},
                                         EspAddressCase{"AskedButNotCapable", 0, 1, false},
                                         EspAddressCase{"CapableNotAsked", 1, 0, false}),
                         [](const testing::TestParamInfo<EspAddressCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// The table ends at 512 blocks: a full one is sent, one byte more is not.
TEST_F(CapsuleHandOver, TheBlockTableHoldsAtMost256MiB) {
  Start(0x00, 1, 1, 1);
  ASSERT_TRUE(IsSecurePlatform());
  // Prefilled so the call must overwrite it.
  UINT8 reply[CAPSULE_REPLY_SIZE] = {0xAA, 0xAA, 0xAA};
  // Address 0: the BIOS takes the capsule from the ESP, no memory is read.
  CAPSULE_48H_REQUEST full = {SECURE_MAX_FILE_SIZE, CAPSULE_FLAG_VIA_ESP, 0};
  EXPECT_TRUE(Telux_48h(&full, reply));
  UINT32 count = 0;
  std::vector<TableEntry> entries = Table(&count);
  EXPECT_EQ(count, 512u);
  ASSERT_EQ(entries.size(), 512u);
  EXPECT_EQ(entries.back(), (TableEntry{0x80000, 511ull * 0x80000}));
  // One call from the secure-platform query plus this one.
  EXPECT_EQ(Calls(0x48), 2u);

  CAPSULE_48H_REQUEST over = {SECURE_MAX_FILE_SIZE + 1, CAPSULE_FLAG_VIA_ESP, 0};
  EXPECT_FALSE(Telux_48h(&over, reply));
  // The oversized request is refused without reaching the BIOS, so the count stays at 2.
  EXPECT_EQ(Calls(0x48), 2u);
  EXPECT_TRUE(Logged("<=== Telux_48h (Capsule too large)\r\n")) << DebugLog();
}

// The capsule update refuses a capsule the table cannot describe before
// anything is sent: not the ME update, not 17h, 1Bh or 48h. The length
// is never read: the refusal comes first.
TEST_F(CapsuleHandOver, ACapsuleOver256MiBIsRefusedBeforeAnythingIsSent) {
  Start(0x00);
  ASSERT_TRUE(IsSecurePlatform());
  UINT8* capsule = Capsule(0x100);
  // Sets the parse results directly, so FuncUpdate_via48h sees a capsule, a signer and a BIOS
  // section without parsing anything.
  gCapsule.CapsuleFound = TRUE;
  gCapsule.SignerFound = TRUE;
  gCapsule.BiosFound = TRUE;
  gCapsule.BiosData = capsule + 0x40;
  gCapsule.BiosSize = 0x80;
  // An unchanged log count afterwards shows that no BIOS call of any kind was made.
  const UINTN before = Bios->Log.Count;

  EXPECT_FALSE(FuncUpdate_via48h(capsule, SECURE_MAX_FILE_SIZE + 1));

  EXPECT_EQ(Bios->Log.Count, before);
  // The size check compares 0x10000001 with the 0x10000000-byte limit.
  EXPECT_NE(Raw().find("Error: Capsule size 0x10000001 exceeds the 0x10000000 bytes the BIOS can take.\r\n"),
            std::string::npos)
      << Raw();
  EXPECT_TRUE(Logged("<=== FuncUpdate_via48h (Capsule too large)\r\n")) << DebugLog();
  EXPECT_FALSE(IsCapsuleFlashed());
}

TEST_F(CapsuleHandOver, ARefusedCapsuleShowsTheRefusalAndRecordsNoCompletion) {
  Start(0x00, 0, 2);
  ASSERT_TRUE(IsSecurePlatform());
  UINT8* capsule = Capsule(0x1000);
  // The trusted bytes are all 0x11 while the buffer holds the position pattern, so the BIOS
  // verifier refuses the capsule.
  testsupport::TrustCapsule(std::vector<UINT8>(0x1000, 0x11));
  // A marker value: if it is still there afterwards, no completion was recorded.
  gCompletion.PendingAction = 0x77;

  EXPECT_FALSE(FlashCapsule(capsule, 0x1000));

  EXPECT_NE(Raw().find(kRefused), std::string::npos) << Raw();
  EXPECT_EQ(UINT8(Entries(0x48).back().Out.Eax), SIM_BIOS_STATUS_CAPSULE_REFUSED);
  // 0x2b is the refusal status logged from the BIOS's AL.
  EXPECT_TRUE(Logged("TELUX 48h failed. (0x2b)\r\n")) << DebugLog();
  EXPECT_TRUE(Logged("<=== SMI_SecureCapsuleFlash (TELUX 48h failed)\r\n")) << DebugLog();
  EXPECT_EQ(gCompletion.PendingAction, 0x77);
  EXPECT_FALSE(IsCapsuleFlashed());
  EXPECT_TRUE(Accepted().empty());
}

struct CompletionCase {
  const char* Name;
  UINT8 BiosAction;
  UINT8 ViaEsp;
  UINT8 Expected;
};

class CapsuleCompletion : public CapsuleHandOver, public testing::WithParamInterface<CompletionCase> {};

// By address the BIOS says what follows; from the ESP the configured
// action stays ([FlashComplete] Action 1 here: shutdown).
TEST_P(CapsuleCompletion, FollowsTheBiosOnlyByAddress) {
  const CompletionCase& c = GetParam();
  Start(0x00, 1, c.BiosAction, c.ViaEsp);
  ASSERT_TRUE(IsSecurePlatform());
  // The configured action; the via-ESP case must keep it.
  gSettings.FlashComplete.Action = COMPLETION_ACTION_SHUTDOWN;
  // Puts an \EFI directory on a USB volume so the ESP copy in the via-ESP case has a volume to
  // land on.
  PutFile("usb", "EFI/Boot/bootia32.efi", "boot");
  UINT8* capsule = Capsule(0x1000);
  testsupport::TrustCapsule(std::vector<UINT8>(capsule, capsule + 0x1000));

  EXPECT_TRUE(FlashCapsule(capsule, 0x1000));

  EXPECT_EQ(gCompletion.PendingAction, c.Expected);
  // The pending status is TERMINATED on both paths; only the pending action differs.
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_TERMINATED);
  EXPECT_TRUE(IsCapsuleFlashed());
  EXPECT_TRUE(Logged(c.ViaEsp ? " Capsule update via ESP\r\n" : " Capsule Update via 48h\r\n")) << DebugLog();
  char action[48];
  std::snprintf(action, sizeof(action), "BIOS return action (%d)\r\n", c.BiosAction);
  EXPECT_TRUE(Logged(action)) << DebugLog();
  EXPECT_EQ(SimBiosCapsuleOnEsp(Bios.get()), c.ViaEsp ? TRUE : FALSE);
}

// BIOS actions 1, 2 and 3 map to reboot, shutdown and nothing, and the unknown 9 falls back to
// reboot; via the ESP the BIOS's 3 is ignored and the configured shutdown stays.
INSTANTIATE_TEST_SUITE_P(
    Actions, CapsuleCompletion,
    testing::Values(CompletionCase{"BiosAsksReboot", 1, 0, COMPLETION_ACTION_REBOOT},
                    CompletionCase{"BiosAsksShutdown", 2, 0, COMPLETION_ACTION_SHUTDOWN},
                    CompletionCase{"BiosAsksNothing", 3, 0, COMPLETION_ACTION_NOTHING},
                    CompletionCase{"UnknownIndexReboots", 9, 0, COMPLETION_ACTION_REBOOT},
                    CompletionCase{"ViaEspKeepsTheConfiguredAction", 3, 1, COMPLETION_ACTION_SHUTDOWN}),
    [](const testing::TestParamInfo<CompletionCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
