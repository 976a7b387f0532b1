// RBU images and the OEM secure platform: the layout and checksums of a
// file, the 4Ch query and block table, and verify-then-flash against the
// simulated BIOS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/flows/Completion.h"
#include "driver/secure/BlockTable.h"
#include "driver/secure/Rbu.h"
#include "sim/bios/handlers/Reply.h"
#include "tests/driver/smi/TeluxHarness.h"
#include "tools/fixture/Rbu.h"

namespace rbutest {
namespace {

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }
// Each search restarts one character past the last match, so overlapping occurrences are counted
// too.
size_t Count(const std::string& Text, const std::string& Part) {
  size_t count = 0;
  for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) {
    count++;
  }
  return count;
}

// Byte i is the low byte of i*13+3. The FD content varies by position, so each checksum depends on
// every byte.
fixture::Bytes Fd(size_t Size) {
  fixture::Bytes fd(Size);
  for (size_t i = 0; i < Size; i++) {
    fd[i] = UINT8(i * 13 + 3);
  }
  return fd;
}

class Rbu : public smitest::TeluxTest {
 protected:
  // QueryStatus is the status the simulated BIOS returns for the RBU query, which sets the answer
  // to IsOemSecurePlatform.
  void Start(UINT8 QueryStatus) {
    SIM_BIOS_PROFILE profile{};
    SimBiosProfileSetDefaults(&profile);
    profile.SecureFlash.RbuQueryStatus = QueryStatus;
    StartBios(profile);
    Ready();
  }
  // The file in pool memory, where the BIOS can reach it; released at the
  // end of the test.
  UINT8* InPool(const fixture::Bytes& File) {
    // Pool memory from AllocatePool; every buffer is kept in Pool so that TearDown frees it.
    UINT8* copy = (UINT8*)AllocatePool(File.size());
    std::memcpy(copy, File.data(), File.size());
    Pool.push_back(copy);
    return copy;
  }
  // The pool buffers are freed before the base fixture is torn down.
  void TearDown() override {
    for (UINT8* buffer : Pool) {
      FreePool(buffer);
    }
    smitest::TeluxTest::TearDown();
  }
  // The block table of a logged 4Ch call: count, then (length, address).
  std::vector<std::pair<UINT64, UINT64>> Table(const SIM_BIOS_LOG_ENTRY& Entry, UINT32* BlockCount) const {
    const UINT8* kept = Bios->Log.Bytes + Entry.Staged[0].KeptOffset;
    *BlockCount = SimBiosGet32(kept);
    EXPECT_EQ(SimBiosGet32(kept + 4), 0u);
    std::vector<std::pair<UINT64, UINT64>> entries;
    for (UINT32 i = 0; i < 4; i++) {
      const UINT8* at = kept + 8 + 16 * i;
      entries.emplace_back(SimBiosGet32(at) | (UINT64(SimBiosGet32(at + 4)) << 32),
                           SimBiosGet32(at + 8) | (UINT64(SimBiosGet32(at + 12)) << 32));
    }
    return entries;
  }
  std::string Raw() { return Env.Screen().RawTranscript(); }
  std::vector<UINT8*> Pool;
};

TEST(RbuChecksum, IsTheComplementOfTheCrc32) {
  EXPECT_EQ(RbuChecksum((const UINT8*)"abc", 3), 0xCADBBE3Du);
  // Zero length and a null buffer both give 0. This is a separate case, not the complement of an
  // empty sum.
  EXPECT_EQ(RbuChecksum((const UINT8*)"abc", 0), 0u);
  EXPECT_EQ(RbuChecksum(nullptr, 3), 0u);
}

// ---- Layout ----

struct LayoutCase {
  const char* Name;
  fixture::RbuLayout Layout;
  UINT32 RawOffset;
};

class RbuLayout : public Rbu, public testing::WithParamInterface<LayoutCase> {};

TEST_P(RbuLayout, TheRawFdFollowsTheHeaderAndServerBlock) {
  const LayoutCase& c = GetParam();
  fixture::Bytes file = fixture::RbuImageFile(Fd(0x1000), c.Layout);
  ASSERT_TRUE(DetectRbuImage(file.data(), UINT32(file.size())));
  EXPECT_TRUE(IsRbuImage());
  EXPECT_EQ(gRbu.RawStart, file.data() + c.RawOffset);
  // The last 8 bytes of a file are two 32-bit checksums, the FD sum at size − 8 and the entire sum
  // at size − 4. They are excluded from the raw length.
  EXPECT_EQ(gRbu.RawLength, file.size() - c.RawOffset - 8);
  EXPECT_TRUE(CheckRbuChecksum(file.data(), UINT32(file.size())));
  std::string log = DebugLog();
  EXPECT_TRUE(Has(log, "===== RBU Info =====\r\n")) << log;
  // The server info banner appears only for a file that has a server block.
  EXPECT_EQ(Has(log, "===== DELL Server Info =====\r\n"), c.Layout.ServerBlock) << log;
  char line[96];
  std::snprintf(line, sizeof line, " RBU FD\r\n-----+------\r\n file  0x%zx\r\n  raw  0x%zx\r\n", file.size(),
                file.size() - c.RawOffset - 8);
  EXPECT_TRUE(Has(log, line)) << log;
  // Detection writes to the debug log only; nothing about the image reaches the screen.
  EXPECT_FALSE(Has(Raw(), "RBU image")) << Raw();
}

INSTANTIATE_TEST_SUITE_P(Rbu, RbuLayout,
                         testing::Values(LayoutCase{"HeaderOnly", {0x20, false, 0}, 0x20},
                                         LayoutCase{"ServerBlock", {0x20, true, 0x40}, 0x60}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.Name; });

TEST_F(Rbu, AFileWithoutTheSignatureIsNoRbuImage) {
  fixture::Bytes file = fixture::RbuImageFile(Fd(0x100));
  // Changing one signature byte makes detection fail. It then leaves RawStart null and logs
  // nothing about RBU.
  file[1] = 'X';
  EXPECT_FALSE(DetectRbuImage(file.data(), UINT32(file.size())));
  EXPECT_FALSE(IsRbuImage());
  EXPECT_EQ(gRbu.RawStart, nullptr);
  EXPECT_FALSE(Has(DebugLog(), "RBU")) << DebugLog();
}

// A server image whose FD is not a whole number of 512 KiB blocks reports
// the remainder as a certificate; the raw FD stays as the lengths state.
TEST_F(Rbu, AServerFdWithARemainderReportsItsCertificateLength) {
  // The FD length is 0x80300, one 0x80000 block plus 0x300. The remainder 0x300 is logged as the
  // certificate length, and the raw length stays at the full 0x80300.
  fixture::Bytes file = fixture::RbuImageFile(Fd(0x80000 + 0x300), {0x20, true, 0x40});
  ASSERT_TRUE(DetectRbuImage(file.data(), UINT32(file.size())));
  EXPECT_TRUE(Has(DebugLog(), " RBU secure FD\r\n-----+------\r\n  cer  0x300\r\n  raw  0x80300\r\n")) << DebugLog();
  EXPECT_EQ(gRbu.RawLength, 0x80300u);
  EXPECT_TRUE(CheckRbuChecksum(file.data(), UINT32(file.size())));
}

struct ChecksumCase {
  const char* Name;
  fixture::RbuChecksum Checksum;
};

class RbuBadChecksum : public Rbu, public testing::WithParamInterface<ChecksumCase> {};

TEST_P(RbuBadChecksum, IsReportedOnce) {
  fixture::Bytes file = fixture::RbuImageFile(Fd(0x2000), {}, GetParam().Checksum);
  ASSERT_TRUE(DetectRbuImage(file.data(), UINT32(file.size())));
  EXPECT_FALSE(CheckRbuChecksum(file.data(), UINT32(file.size())));
  // Either wrong checksum prints the screen message exactly once, not once per checksum checked.
  EXPECT_EQ(Count(Raw(), "RBU image checksum fail!\r\n"), 1u) << Raw();
  // The log has to show both stored values, read back from the file's trailer.
  const UINT32 fd = SimBiosGet32(file.data() + file.size() - 8);
  const UINT32 entire = SimBiosGet32(file.data() + file.size() - 4);
  char line[80];
  std::snprintf(line, sizeof line, " RBU Checksum: FD (0x%x), Entire (0x%x)\r\n", fd, entire);
  EXPECT_TRUE(Has(DebugLog(), line)) << DebugLog();
}

INSTANTIATE_TEST_SUITE_P(Rbu, RbuBadChecksum,
                         testing::Values(ChecksumCase{"Entire", fixture::RbuChecksum::WrongEntire},
                                         ChecksumCase{"Fd", fixture::RbuChecksum::WrongFd}),
                         [](const testing::TestParamInfo<ChecksumCase>& info) { return info.param.Name; });

// Lengths that point past the end of the file: recognised by its
// signature, refused before anything beyond it is read. Each file is
// exactly as long as stated, so a read past it is a sanitizer fault.
struct TruncatedCase {
  const char* Name;
  fixture::Bytes File;
};

// Takes the file by value and truncates the copy to Size bytes.
fixture::Bytes Cut(fixture::Bytes File, size_t Size) {
  File.resize(Size);
  return File;
}

// Overwrites the 16-bit little-endian value at 0x24–0x25, four bytes past the 0x20 header. A value
// of 0x8000 makes the server block reach far past the end of the small file.
fixture::Bytes WithServerLength(UINT16 Length) {
  fixture::Bytes file = fixture::RbuImageFile(Fd(0x100), {0x20, true, 0x40});
  file[0x24] = UINT8(Length);
  file[0x25] = UINT8(Length >> 8);
  return file;
}

class RbuTruncated : public Rbu, public testing::WithParamInterface<TruncatedCase> {};

TEST_P(RbuTruncated, IsRefusedWithoutReadingPastTheFile) {
  const fixture::Bytes& source = GetParam().File;
  UINT8* file = new UINT8[source.size()];
  std::memcpy(file, source.data(), source.size());
  // The signature alone is enough for detection to succeed. Only the checksum check refuses the
  // file.
  EXPECT_TRUE(DetectRbuImage(file, UINT32(source.size())));
  EXPECT_FALSE(CheckRbuChecksum(file, UINT32(source.size())));
  delete[] file;
  EXPECT_TRUE(Has(Raw(), "RBU image is truncated or its header does not fit the file!\r\n")) << Raw();
  // The refusal comes before any checksum is compared, so no checksum message may appear.
  EXPECT_FALSE(Has(Raw(), "checksum")) << Raw();
}

// NoRoomForTheTrailer needs 0x20 header bytes plus an 8-byte trailer, 0x28 in all, and is cut at
// 0x27. HeaderPastTheEnd declares a 0xF0 header in a file cut to 0x40.
INSTANTIATE_TEST_SUITE_P(
    Rbu, RbuTruncated,
    testing::Values(TruncatedCase{"SignatureOnly", Cut(fixture::RbuImageFile(Fd(0x10)), 4)},
                    TruncatedCase{"HeaderPastTheEnd", Cut(fixture::RbuImageFile(Fd(0x10), {0xF0}), 0x40)},
                    TruncatedCase{"NoRoomForTheTrailer", Cut(fixture::RbuImageFile(Fd(0)), 0x27)},
                    TruncatedCase{"ServerBlockPastTheEnd", WithServerLength(0x8000)}),
    [](const testing::TestParamInfo<TruncatedCase>& info) { return info.param.Name; });

// ---- 4Ch ----

struct QueryCase {
  const char* Name;
  UINT8 Status;
  BOOLEAN OemSecure;
};

class RbuQuery : public Rbu, public testing::WithParamInterface<QueryCase> {};

// Two queries cause a single 4Ch call, made with ECX 0 and EDI 1, but the platform line is logged
// once per query.
TEST_P(RbuQuery, IsAskedOnceWithAnEmptyTableAndLoggedAtEveryCall) {
  const QueryCase& c = GetParam();
  Start(c.Status);
  EXPECT_EQ(IsOemSecurePlatform(), c.OemSecure);
  EXPECT_EQ(IsOemSecurePlatform(), c.OemSecure);
  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x4C);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].In.Ecx, 0u);
  EXPECT_EQ(entries[0].In.Edi, 1u);
  const std::string line = c.OemSecure ? " Platform [OEM Secure]\r\n" : " Platform [Legacy]\r\n";
  EXPECT_EQ(Count(DebugLog(), line), 2u) << DebugLog();
  // The block table is inspected only for the two statuses that report an OEM secure platform.
  if (c.Status != 0xEF) {
    UINT32 count = 0;
    auto table = Table(entries[0], &count);
    EXPECT_EQ(count, 1u);
    // An empty table is sent as a count of 1 with an all-zero first entry.
    EXPECT_EQ(table[0], std::make_pair(UINT64(0), UINT64(0)));
  }
}

INSTANTIATE_TEST_SUITE_P(Rbu, RbuQuery,
                         testing::Values(QueryCase{"Success", 0x00, TRUE}, QueryCase{"StatusOne", 0x01, TRUE},
                                         QueryCase{"NotSupported", 0xEF, FALSE}),
                         [](const testing::TestParamInfo<QueryCase>& info) { return info.param.Name; });

struct TableCase {
  const char* Name;
  UINT32 Length;
  UINT32 Blocks;
  UINT64 LastLength;
};

class RbuTable : public Rbu, public testing::WithParamInterface<TableCase> {};

// Blocks of 512 KiB in place, the last one the remainder; the file itself
// is not an RBU image, so the BIOS refuses it after logging the table.
TEST_P(RbuTable, CutsTheImageIntoBlocksOf512KiB) {
  const TableCase& c = GetParam();
  Start(0);
  UINT8* data = InPool(fixture::Bytes(c.Length, 0x5A));
  UINT8 answer[RBU_ANSWER_SIZE] = {};
  FuncTelux_4Ch(data, c.Length, RBU_4CH_MODE_VERIFY, answer);
  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x4C);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].In.Ecx, c.Length);
  UINT32 count = 0;
  auto table = Table(entries[0], &count);
  EXPECT_EQ(count, c.Blocks);
  for (UINT32 i = 0; i < c.Blocks; i++) {
    EXPECT_EQ(table[i].first, i + 1 == c.Blocks ? c.LastLength : 0x80000u) << i;
    EXPECT_EQ(table[i].second, UINT64((UINTN)data) + i * 0x80000ull) << i;
  }
  // One all-zero entry follows the last block, which is why Table reads four entries.
  EXPECT_EQ(table[c.Blocks], std::make_pair(UINT64(0), UINT64(0)));
}

INSTANTIATE_TEST_SUITE_P(Rbu, RbuTable,
                         testing::Values(TableCase{"ExactMultiple", 0x100000, 2, 0x80000},
                                         TableCase{"OneByteMore", 0x100001, 3, 1},
                                         TableCase{"Small", 0x1234, 1, 0x1234}),
                         [](const testing::TestParamInfo<TableCase>& info) { return info.param.Name; });

// A length one byte over SECURE_MAX_FILE_SIZE is refused before any 4Ch call. This holds both for
// the bare request and for the full flash run, and the run also clears permitted.
TEST_F(Rbu, AnImageBeyondTheTableIsNotSent) {
  Start(0);
  TELUX_4CH_REQUEST request = {};
  request.ImageLength = SECURE_MAX_FILE_SIZE + 1;
  EXPECT_FALSE(Telux_4Ch(&request, RBU_4CH_MODE_VERIFY));
  EXPECT_EQ(Calls(0x4C), 0u);
  BOOLEAN permitted = TRUE;
  EXPECT_FALSE(RunOemSecureFlash(InPool(fixture::Bytes(16)), SECURE_MAX_FILE_SIZE + 1, &permitted));
  EXPECT_FALSE(permitted);
  EXPECT_EQ(Calls(0x4C), 0u);
  EXPECT_TRUE(Has(Raw(), "The RBU image is larger than 256 MB, more than the BIOS can take.\r\n")) << Raw();
}

// ---- Verify, then flash ----

// A BIOS whose verify answers CL 7 and whose flash answers CL 2.
VOID AnswerWithTwoActions(SIM_BIOS_CALL* Call) {
  // EDI 1 marks the verify call and EDI 0 the flash call, matching the order checked below.
  const BOOLEAN verify = Call->In.Edi == 1;
  SimBiosAnswerSuccess(Call, verify ? 0x01 : 0x04);
  SimBiosAnswerCl(Call, verify ? 7 : 2);
}

TEST_F(Rbu, TheCompletionActionComesFromTheFlashAnswer) {
  Start(0);
  SimBiosRegisterHandler(Bios.get(), 0x4C, AnswerWithTwoActions, nullptr, 0);
  fixture::Bytes file = fixture::RbuImageFile(Fd(0x1000));
  BOOLEAN permitted = TRUE;
  ASSERT_TRUE(RunOemSecureFlash(InPool(file), UINT32(file.size()), &permitted));
  // Even a successful secure flash leaves permitted FALSE.
  EXPECT_FALSE(permitted);
  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x4C);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].In.Edi, 1u);
  EXPECT_EQ(entries[1].In.Edi, 0u);
  // Index 2 asks for a shutdown; 7 would have meant a reboot.
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_SHUTDOWN);
  EXPECT_TRUE(Has(Raw(), "Update will take several minutes. Please wait...\r\n")) << Raw();
  EXPECT_TRUE(Has(Raw(), "\r\n                        Flash complete!\r\n")) << Raw();
}

// VerifyAh and VerifyStatus answer the verify call, and FlashStatus answers the flash call.
// Permitted is the value RunOemSecureFlash must leave in its out parameter. Screen and Reason are
// the console text and the exit-log reason.
struct RefusalCase {
  const char* Name;
  UINT8 VerifyAh;
  UINT8 VerifyStatus;
  UINT8 FlashStatus;  // the flash answers AH 0
  BOOLEAN Permitted;
  const char* Screen;
  const char* Reason;
};

// The handler is a plain function with no context argument, so the current row is reached through
// this global. It is set before the handler is registered.
const RefusalCase* gRefusal = nullptr;
VOID AnswerRefusal(SIM_BIOS_CALL* Call) {
  const BOOLEAN verify = Call->In.Edi == 1;
  SimBiosAnswerSuccess(Call, verify ? gRefusal->VerifyAh : 0);
  SimBiosSetStatus(Call, verify ? gRefusal->VerifyStatus : gRefusal->FlashStatus);
}

class RbuRefusal : public Rbu, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RbuRefusal, PrintsItsMessageAndSetsNoCompletion) {
  const RefusalCase& c = GetParam();
  Start(0);
  gRefusal = &c;
  SimBiosRegisterHandler(Bios.get(), 0x4C, AnswerRefusal, nullptr, 0);
  fixture::Bytes file = fixture::RbuImageFile(Fd(0x1000));
  // permitted starts as the opposite of the expected value, so the check below proves the function
  // wrote it.
  BOOLEAN permitted = !c.Permitted;
  EXPECT_FALSE(RunOemSecureFlash(InPool(file), UINT32(file.size()), &permitted));
  EXPECT_EQ(permitted, c.Permitted);
  EXPECT_TRUE(Has(Raw(), c.Screen)) << Raw();
  EXPECT_TRUE(Has(DebugLog(), std::string("<=== RunOemSecureFlash (") + c.Reason + ")\r\n")) << DebugLog();
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_NOTHING);
}

// A verify AH of 0x00 or 0x02 means not authenticated, and only 0x02 leaves permitted TRUE. AH
// 0x01 followed by a flash AH of 0 means the update failed. Status 0x25 on either call is reported
// as an interface error with its own reason.
INSTANTIATE_TEST_SUITE_P(
    Rbu, RbuRefusal,
    testing::Values(
        RefusalCase{"NotAuthenticated", 0x00, 0, 0, FALSE, "ROM file digital signature failed authentication.\r\n",
                    "cannot run secure flash"},
        RefusalCase{"NotAuthenticatedLegacyWrite", 0x02, 0, 0, TRUE,
                    "ROM file digital signature failed authentication.\r\n", "cannot run secure flash"},
        RefusalCase{"FlashNotDone", 0x01, 0, 0, FALSE, "Secure update failed!\r\n", "Secure flash result failed"},
        RefusalCase{"VerifyNotAnswered", 0x01, 0x25, 0, FALSE,
                    "Some error occur during calling secure flash interface.\r\n", "Cannot run secure flash"},
        RefusalCase{"FlashNotAnswered", 0x01, 0, 0x25, FALSE,
                    "Some error occur during calling secure flash interface.\r\n",
                    "Call secure flash interface failed"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace rbutest
