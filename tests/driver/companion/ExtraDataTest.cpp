// The -edt command against the simulated BIOS: each token becomes one item
// of its type, announced through 41h and written through 42h, in 64 KiB
// pieces above 256 KiB; the command stops at the first item that fails.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/Crc32.h"
#include "driver/cmdline/CommandLine.h"
#include "driver/cmdline/Options.h"
#include "driver/companion/ExtraData.h"
#include "driver/config/Settings.h"
#include "sim/bios/handlers/ExtraData.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {

// The progress line shown once an item is written; the CR returns to column 0 before the indent.
const char* const kCompleted = "\r                           Update Progress: Completed  \n";

// The type is printed in lowercase hex without padding, e.g. 0x0C as "0xc".
std::string TypeLine(UINT8 Type) {
  char line[64];
  std::snprintf(line, sizeof(line), "\r                           Update type - 0x%x  \n", Type);
  return line;
}

// One 42h write as the BIOS received it.
struct Piece {
  // Low byte of ECX: 0xEF on every piece but the last, and 0 on the last or only one.
  UINT8 Action;
  UINT8 Block;
  UINT32 Length;
  bool operator==(const Piece& Other) const {
    return Action == Other.Action && Block == Other.Block && Length == Other.Length;
  }
};

void PrintTo(const Piece& P, std::ostream* Out) {
  *Out << "{action " << int(P.Action) << ", block " << int(P.Block) << ", length 0x" << std::hex << P.Length << "}";
}

// The console shows every line feed of a text as CR LF.
std::string Shown(const std::string& Text) {
  std::string shown;
  for (char c : Text) {
    // A CR is added only where it is not already there, so text already using CR LF is left as it
    // is.
    if (c == '\n' && (shown.empty() || shown.back() != '\r')) {
      shown += '\r';
    }
    shown += c;
  }
  return shown;
}

std::vector<UINT8> Pattern(size_t Length) {
  std::vector<UINT8> bytes(Length);
  for (size_t i = 0; i < Length; i++) {
    // i*7 alone repeats every 256 bytes; i >> 16 shifts each 64K piece, so a piece stored in the
    // wrong place shows up.
    bytes[i] = UINT8(i * 7 + (i >> 16));
  }
  return bytes;
}

class ExtraDataTest : public smitest::TeluxTest {
 protected:
  void SetUp() override {
    TeluxTest::SetUp();
    Ready();
    // Retries and their delay are zeroed, so a refused call fails at once.
    gSettings.Others.SMIErrorRetry = 0;
    gSettings.Others.SMIErrorRetryDelay = 0;
    Env.Screen().ClearTranscripts();
  }
  // The tokens accepted as the command line accepts them, then the command.
  bool Run(const std::vector<std::u16string>& Tokens) {
    for (const std::u16string& token : Tokens) {
      std::vector<CHAR16> text(token.begin(), token.end());
      // A null ends the CHAR16 copy, since ProcessArgument receives only a pointer.
      text.push_back(0);
      EXPECT_TRUE(ProcessArgument(text.data())) << drivertest::Ascii(token);
    }
    // Cleared again so the output of argument parsing does not enter the comparison.
    Env.Screen().ClearTranscripts();
    return FuncCommand_edt();
  }
  void PutBytes(const std::string& Name, const std::vector<UINT8>& Bytes) const {
    PutFile("usb", Name, std::string(Bytes.begin(), Bytes.end()));
  }
  // The item of Type the BIOS keeps; empty when it has none.
  std::vector<UINT8> Item(UINT8 Type) const {
    UINT32 length = 0;
    const UINT8* bytes = SimBiosExtraDataItem(Bios.get(), Type, &length);
    return bytes == nullptr ? std::vector<UINT8>() : std::vector<UINT8>(bytes, bytes + length);
  }
  std::vector<Piece> Pieces() const {
    std::vector<Piece> pieces;
    for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x42)) {
      // CL is the action byte, CH the block number and EDI the length of each 42h call.
      pieces.push_back({UINT8(entry.In.Ecx), UINT8(entry.In.Ecx >> 8), entry.In.Edi});
    }
    return pieces;
  }
  // Type and size of every 41h announcement, in order.
  std::vector<std::pair<UINT8, UINT32>> Announcements() const {
    std::vector<std::pair<UINT8, UINT32>> seen;
    for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x41)) {
      // The first staged buffer of each 41h call: byte 8 is the type, byte 9 must be 0xFF, and
      // bytes 10 to 13 are the size, little endian; e.g. 00 00 04 00 gives 0x40000.
      const UINT8* request = Bios->Log.Bytes + entry.Staged[0].KeptOffset;
      EXPECT_GE(entry.Staged[0].KeptLength, 14u);
      EXPECT_EQ(request[9], 0xFF);
      seen.push_back({request[8], UINT32(request[10] | request[11] << 8 | request[12] << 16 | UINT32(request[13]) << 24)});
    }
    return seen;
  }
};

struct FormatCase {
  const char* Name;
  std::u16string Token;
  UINT8 Type;
  std::vector<UINT8> Data;
};

// Only the name is printed, which keeps gtest's parameter output short.
void PrintTo(const FormatCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ExtraDataFormats : public ExtraDataTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(ExtraDataFormats, WriteTheItemInOnePiece) {
  const FormatCase& c = GetParam();
  // Put for every case; only the File case reads it.
  PutBytes("LOGO.JPG", Pattern(300));

  EXPECT_TRUE(Run({c.Token}));

  EXPECT_EQ(Item(c.Type), c.Data);
  EXPECT_EQ(Announcements(), (std::vector<std::pair<UINT8, UINT32>>{{c.Type, UINT32(c.Data.size())}}));
  EXPECT_EQ(Pieces(), (std::vector<Piece>{{0, 0, UINT32(c.Data.size())}}));
  EXPECT_EQ(Env.Screen().RawTranscript(), Shown("\n\n\n" + TypeLine(c.Type) + kCompleted));
}

// The type digit after edt is hex (c is 0x0C, A is 0x0A). w stores 2 bytes, dw 4, s UTF-16
// characters and f the file, all little endian. 12345 without a prefix is read as 0x12345, and w
// keeps 0x2345, stored as 0x45 0x23.
INSTANTIATE_TEST_SUITE_P(
    Edt, ExtraDataFormats,
    testing::Values(FormatCase{"Word", u"-edt9w:0x1234", 9, {0x34, 0x12}},
                    FormatCase{"DoubleWord", u"-edtcdw:0x12345678", 0x0C, {0x78, 0x56, 0x34, 0x12}},
                    FormatCase{"WordKeepsTheLow16Bits", u"-edt9w:12345", 9, {0x45, 0x23}},
                    FormatCase{"String", u"-edt5s:AB", 5, {0x41, 0x00, 0x42, 0x00}},
                    FormatCase{"UpperCaseSlashForm", u"/EDTADW:FFFFFFFF", 0x0A, {0xFF, 0xFF, 0xFF, 0xFF}},
                    FormatCase{"File", u"-edt4f:LOGO.JPG", 4, Pattern(300)}),
    [](const testing::TestParamInfo<FormatCase>& Info) { return std::string(Info.param.Name); });

struct PlanCase {
  const char* Name;
  UINT32 Length;
  std::vector<Piece> Pieces;
};

void PrintTo(const PlanCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ExtraDataPlans : public ExtraDataTest, public testing::WithParamInterface<PlanCase> {};

TEST_P(ExtraDataPlans, LargeFilesGoInPiecesAndArriveWhole) {
  const PlanCase& c = GetParam();
  const std::vector<UINT8> file = Pattern(c.Length);
  PutBytes("BIG.BIN", file);

  EXPECT_TRUE(Run({u"-edt6f:BIG.BIN"}));

  EXPECT_EQ(Pieces(), c.Pieces);
  const std::vector<UINT8> kept = Item(6);
  ASSERT_EQ(kept.size(), file.size());
  // The CRCs give a short failure first; the byte comparison goes through EXPECT_TRUE so a failure
  // does not print megabytes of bytes.
  EXPECT_EQ(CalculateCrc32(kept.data(), kept.size()), CalculateCrc32(file.data(), file.size()));
  EXPECT_TRUE(kept == file);
}

// Count-1 full 64K pieces with action 0xEF and block numbers from 0, then the last with action 0.
std::vector<Piece> FullPieces(UINT32 Count, UINT32 LastLength) {
  std::vector<Piece> pieces;
  for (UINT32 i = 0; i + 1 < Count; i++) {
    pieces.push_back({0xEF, UINT8(i), 0x10000});
  }
  pieces.push_back({0, UINT8(Count - 1), LastLength});
  return pieces;
}

// Up to 0x40000 bytes go in one write. 0x40001 is four full pieces plus a 1-byte fifth. 0xFF0000
// is 255 pieces, blocks 0 to 254, the most the 8-bit block number allows.
INSTANTIATE_TEST_SUITE_P(
    Edt, ExtraDataPlans,
    testing::Values(PlanCase{"ExactlyOneWrite", 0x40000, {{0, 0, 0x40000}}},
                    PlanCase{"OneByteMore", 0x40001, FullPieces(5, 1)},
                    PlanCase{"WholePieces", 0x50000, FullPieces(5, 0x10000)},
                    PlanCase{"TheLargestItem", 0xFF0000, FullPieces(255, 0x10000)}),
    [](const testing::TestParamInfo<PlanCase>& Info) { return std::string(Info.param.Name); });

// The block number has 8 bits: a larger item is refused before the BIOS
// hears of it.
TEST_F(ExtraDataTest, AnItemTooLargeForTheBlockNumberIsRefused) {
  // One byte more than 255 pieces of 64K.
  PutBytes("HUGE.BIN", std::vector<UINT8>(0xFF0001, 0x5A));

  EXPECT_FALSE(Run({u"-edt6f:HUGE.BIN"}));

  EXPECT_EQ(Calls(0x41), 0u);
  EXPECT_EQ(Calls(0x42), 0u);
  EXPECT_EQ(Env.Screen().RawTranscript(),
            Shown("\n\n\n" + TypeLine(6) + "\rData size (0xFF0001) is over the limit (0xFF0000).\n"));
}

TEST_F(ExtraDataTest, AMissingFileStopsTheCommandAfterTheItemsBefore) {
  // The word item is written in full before the missing file stops the run, so the string item
  // after it is never announced.
  EXPECT_FALSE(Run({u"-edt9w:0x1234", u"-edt4f:MISSING.JPG", u"-edt5s:AB"}));

  EXPECT_EQ(Item(9), (std::vector<UINT8>{0x34, 0x12}));
  EXPECT_TRUE(Item(5).empty());
  EXPECT_EQ(Announcements(), (std::vector<std::pair<UINT8, UINT32>>{{9, 2}}));
  EXPECT_EQ(Env.Screen().RawTranscript(),
            Shown("\n\n\n" + TypeLine(9) + TypeLine(4) + "\rLoad file (MISSING.JPG) fail.\n"));
  EXPECT_NE(DebugLog().find("<=== FuncCommand_edt ()\r\n"), std::string::npos) << DebugLog();
}

TEST_F(ExtraDataTest, AnEmptyValueStopsWithoutAWord) {
  // An empty value after the colon stops before any 41h call, with only the type line on the
  // screen.
  EXPECT_FALSE(Run({u"-edt5s:"}));
  EXPECT_EQ(Calls(0x41), 0u);
  EXPECT_EQ(Env.Screen().RawTranscript(), Shown("\n\n\n" + TypeLine(5)));
  EXPECT_NE(DebugLog().find("command (edt5s:)\r\nvalue   ()\r\n\r\n"), std::string::npos) << DebugLog();
}

TEST_F(ExtraDataTest, ARefusedAnnouncementWritesNothing) {
  // Once the announcement fails, no piece is sent and no completion line is shown.
  Fail(0x41, 0x31);
  EXPECT_FALSE(Run({u"-edt9w:1"}));
  EXPECT_EQ(Calls(0x42), 0u);
  EXPECT_TRUE(Item(9).empty());
  EXPECT_EQ(Env.Screen().RawTranscript(), Shown("\n\n\n" + TypeLine(9)));
}

// The pieces already sent stay sent; the BIOS never gets the item whole.
TEST_F(ExtraDataTest, AFailingPieceStopsTheItem) {
  PutBytes("BIG.BIN", Pattern(0x50000));
  // From the counts, two pieces go through and the third 42h call fails; the item is not kept, and
  // the 9w token after it is never announced.
  Fail(0x42, 0x30, 3);

  EXPECT_FALSE(Run({u"-edt6f:BIG.BIN", u"-edt9w:1"}));

  EXPECT_EQ(Calls(0x42), 3u);
  EXPECT_TRUE(Item(6).empty());
  EXPECT_EQ(Calls(0x41), 1u);
  EXPECT_NE(DebugLog().find("<=== SMI_WriteCustomizeData (Extra data write failed)\r\n"), std::string::npos)
      << DebugLog();
}

TEST_F(ExtraDataTest, AllNineEntriesAreWritten) {
  std::vector<std::u16string> tokens;
  const char16_t digits[] = u"456789abc";
  // Types 4 to 0x0C are named by the hex digits 4 to c, each with value i+1, so type t must hold
  // t-3 as a little-endian word.
  for (int i = 0; i < EDT_COMMAND_COUNT; i++) {
    tokens.push_back(std::u16string(u"-edt") + digits[i] + u"w:" + std::u16string(1, u"123456789"[i]));
  }

  EXPECT_TRUE(Run(tokens));

  for (UINT8 type = 4; type <= 0x0C; type++) {
    EXPECT_EQ(Item(type), (std::vector<UINT8>{UINT8(type - 3), 0})) << int(type);
  }
  EXPECT_EQ(Calls(0x41), 9u);
}

TEST_F(ExtraDataTest, LoadEdtValueRefusesAnUnknownFormat) {
  UINT8* data = nullptr;
  UINT32 length = 7;
  // x is no known format, and data is left null.
  EXPECT_FALSE(LoadEdtValue(u"edt9x:1", &data, &length));
  EXPECT_EQ(data, nullptr);
  EXPECT_NE(DebugLog().find("raw format(x:1)\r\n"), std::string::npos) << DebugLog();
}

TEST_F(ExtraDataTest, NoDataIsRefusedBeforeTheBiosIsCalled) {
  // A null buffer is refused before any 42h call is made.
  EXPECT_FALSE(SMI_WriteCustomizeData(nullptr, 4));
  EXPECT_NE(DebugLog().find("<=== SMI_WriteCustomizeData (Input buffer is NULL)\r\n"), std::string::npos);
  EXPECT_EQ(Calls(0x42), 0u);
}

}  // namespace
