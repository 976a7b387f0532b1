// REPORT.TXT as simbios.efi writes it, over a simulated BIOS that served a
// known series of calls; and the addresses its firmware environment takes.
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "sim/efi/FirmwareEnvironment.h"
#include "sim/efi/Report.h"
#include "tests/sim/bios/HandlersFixture.h"

namespace simbios_test {
namespace {

// Each line must end in CR LF, hold an '=', and name a key not seen before. Each breach is
// recorded as a failure, but parsing goes on.
std::map<std::string, std::string> Parse(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
    line.pop_back();
    const size_t equals = line.find('=');
    EXPECT_NE(std::string::npos, equals) << line;
    EXPECT_TRUE(keys.emplace(line.substr(0, equals), line.substr(equals + 1)).second) << "twice: " << line;
  }
  return keys;
}

class SimEfiReportTest : public SimBiosHandlersTest {
 protected:
  // The buffer is cut to the length the formatter returns, so a return of 0 yields an empty
  // report.
  std::string Report(UINTN capacity = SIM_EFI_REPORT_MAX_SIZE) {
    std::string text(capacity, '\0');
    text.resize(SimEfiFormatReport(bios_.get(), text.data(), capacity));
    return text;
  }
  // Writes a 13-byte "$FINISHI" block at kS2 with the status in byte 12, then calls 16h with Ecx =
  // subCode<<8 | action. Sub-code 1 with action 2 gives 0x0102.
  void Complete(UINT8 subCode, UINT8 action, UINT8 status) {
    UINT8* block = Arena(kS2);
    std::memcpy(block, "$FINISHI", 8);
    block[8] = 13;
    block[9] = block[10] = block[11] = 0;
    block[12] = status;
    Smi(Call(0x16, UINT32(subCode) << 8 | action, kS2));
  }
};

// The 0x1800-byte write from kRomBase+0x1000 touches two 4 KiB blocks. That gives 2 erases of 8192
// bytes and 6144 bytes programmed. The 11h call with Ebx 0 counts as refused, so no calls.11 key
// appears.
TEST_F(SimEfiReportTest, CountsWhatTheBiosServed) {
  PutToolInformation(kS1);
  Smi(Call(0x10, 0, 0, kS1));
  Smi(Call(0x1F, 0x31));
  Smi(Call(0x1F, 0x42));
  std::memset(Arena(kS1), 0x5A, 0x1800);
  ASSERT_EQ(0, Al(Smi(Call(0x15, 0x1800, kS1, kRomBase + 0x1000))));  // blocks 1 and 2 of 4 KiB
  Complete(0x01, 0x02, 0x00);
  Smi([] { auto r = Call(0x11); r.Ebx = 0; return r; }());  // the wrong signature

  const auto keys = Parse(Report());
  const std::map<std::string, std::string> expected = {
      {"profile", std::string(bios_->Profile.Name)},
      {"romSize", "0x00010000"},
      {"calls.10", "1"},
      {"calls.15", "1"},
      {"calls.16", "1"},
      {"calls.1F", "2"},
      {"calls.refused", "1"},
      {"completions", "1"},
      {"completion.1.subCode", "0x01"},
      {"completion.1.action", "0x02"},
      {"completion.1.status", "0x00"},
      {"flash.erases", "2"},
      {"flash.programs", "2"},
      {"flash.blocksErased", "2"},
      {"flash.blocksProgrammed", "2"},
      {"flash.bytesErased", "8192"},
      {"flash.bytesWritten", "6144"},
      {"flash.virtualNs", std::to_string(SimFlashVirtualTimeNs(&bios_->Flash))},
      {"hookPoints", "2"},
      {"hookPoint.1", "0x00000031"},
      {"hookPoint.2", "0x00000042"},
      {"ec.writes", "0"},
      {"pfat.blocks", "0"},
      {"factoryCopy.restores", "0"},
  };
  EXPECT_EQ(expected, keys);
  EXPECT_NE("0", keys.at("flash.virtualNs"));
}

// Of 67 completions only the first 64 are listed: entry 64 carries action 0x3F (i = 63) and entry
// 65 is absent, while the count reports all 67.
TEST_F(SimEfiReportTest, ListsTheFirstCompletionsAndCountsAll) {
  for (UINT32 i = 0; i < SIM_EFI_REPORT_MAX_LISTED + 3; i++) {
    Complete(0x00, UINT8(i), 0x00);
  }
  const auto keys = Parse(Report());
  EXPECT_EQ(std::to_string(SIM_EFI_REPORT_MAX_LISTED + 3), keys.at("completions"));
  EXPECT_EQ("0x3F", keys.at("completion.64.action"));
  EXPECT_EQ(0u, keys.count("completion.65.action"));
}

// A 200-byte buffer gives an empty string, not a cut-off report.
TEST_F(SimEfiReportTest, ABufferTooSmallGivesNoReport) {
  EXPECT_FALSE(Report().empty());
  EXPECT_EQ("", Report(200));
}

// A range ending exactly at 4 GiB (0xFFFFF000 + 0x1000) fails while one byte less passes. Address
// 0 fails, and a zero length at 0x1000 passes.
TEST(SimEfiRangeTest, AddressesBelowTheTopOfFourGibOnly) {
  struct Case {
    UINT32 Address;
    UINT32 Length;
    bool Addressable;
  } const cases[] = {
      {0x00100000, 0x1000, true},   {0xFFFFF000, 0xFFF, true},  {0xFFFFF000, 0x1000, false},
      {0xFFFFFFFF, 1, false},       {0x80000000, 0x80000000, false}, {0x00000000, 16, false},
      {0x00001000, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Addressable, bool(SimEfiRangeIsAddressable(c.Address, c.Length)))
        << std::hex << c.Address << "+" << c.Length;
  }
}

}  // namespace
}  // namespace simbios_test
