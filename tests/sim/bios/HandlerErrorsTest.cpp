// What every standard handler does with a buffer it cannot reach or a
// request it does not take: an error status, and not a byte written.
#include <cstring>
#include <functional>
#include <vector>

#include "HandlersFixture.h"

namespace simbios_test {
namespace {

// A 10h block placed here has only 256 bytes of arena left, fewer than the 1024 bytes the tool
// information block spans.
constexpr UINT32 kPastTheEnd = kArenaBase + kArenaSize - 0x100;

// Adds Prepare, which gives each table case a freshly written arena.
class SimBiosHandlerErrorsTest : public SimBiosHandlersTest {
 protected:
  // Arena filled with a pattern, and the requests the driver would send
  // in place: 10h at S1, 11h and 17h at S2.
  void Prepare() {
    // The 0x5A fill gives every byte outside the request blocks a known value, so any stray write
    // shows in the whole-arena comparison.
    std::fill(arena_.begin(), arena_.end(), 0x5A);
    PutToolInformation(kS1);
    PutPlatformInfoRequest(kS2);
  }
};

TEST_F(SimBiosHandlerErrorsTest, ABufferOutOfReachAnswersAnErrorAndWritesNothing) {
  // Each case makes one pointer unreachable, either kUnmapped below the arena or a start too near
  // its end (e.g. 32 KiB left for a 64 KiB 13h block map), and names the status that sub-function
  // answers.
  struct Case {
    const char* what;
    HW_SMI_REGISTERS registers;
    UINT8 status;
  } cases[] = {
      {"10h block", Call(0x10, 0, 0, kUnmapped), SIM_BIOS_STATUS_NOT_SUPPORTED},
      {"10h block past the arena", Call(0x10, 0, 0, kPastTheEnd), SIM_BIOS_STATUS_NOT_SUPPORTED},
      {"11h request", Call(0x11, 0, kUnmapped, kS1), SIM_BIOS_STATUS_NOT_SUPPORTED},
      {"11h answer", Call(0x11, 0, kS2, kUnmapped), SIM_BIOS_STATUS_NOT_SUPPORTED},
      {"12h protection map", Call(0x12, 0, kS2, kUnmapped), SIM_BIOS_STATUS_UNKNOWN_ROM_MAP},
      {"12h private map", Call(0x12, 0, kUnmapped, kS1), SIM_BIOS_STATUS_UNKNOWN_ROM_MAP},
      {"13h information", Call(0x13, 0, kS2, kUnmapped), SIM_BIOS_STATUS_UNKNOWN_FLASH_PART},
      {"13h block map", Call(0x13, 0, kUnmapped, kS1), SIM_BIOS_STATUS_UNKNOWN_FLASH_PART},
      {"13h block map past the arena", Call(0x13, 0, kArenaBase + kArenaSize - 0x8000, kS1),
       SIM_BIOS_STATUS_UNKNOWN_FLASH_PART},
      {"17h request", Call(0x17, 4096, kUnmapped, kS1), SIM_BIOS_STATUS_NOT_SUPPORTED},
      {"17h answer", Call(0x17, 4096, kS2, kUnmapped), SIM_BIOS_STATUS_NOT_SUPPORTED},
      {"1Eh map", Call(0x1E, 0, 0, kUnmapped), SIM_BIOS_STATUS_NOT_SUPPORTED},
      {"1Eh map at address 0", Call(0x1E, 0, 0, 0), SIM_BIOS_STATUS_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Prepare runs once per case, so one case's writes never carry over into the next.
    Prepare();
    const std::vector<UINT8> before = WholeArena();
    HW_SMI_REGISTERS expected = c.registers;
    // Only AL may change: the expected registers are the input with its low byte replaced by the
    // case's status, so every other register and the upper EAX bits must come back as sent.
    expected.Eax = (expected.Eax & ~0xFFu) | c.status;
    EXPECT_EQ(expected, Smi(c.registers));
    EXPECT_EQ(before, WholeArena());
    // Every case here is an address fault: the log flags it and stages no buffer.
    EXPECT_NE(0, LastEntry()->Flags & SIM_BIOS_LOG_BAD_ADDRESS);
    EXPECT_EQ(0, LastEntry()->StagedCount);
  }
}

TEST_F(SimBiosHandlerErrorsTest, AMalformedRequestIsNotSupportedAndNothingIsWritten) {
  struct Case {
    const char* what;
    HW_SMI_REGISTERS registers;
    // Each spoil edits a fresh request; e.g. s2[9]=0x08 turns the 11h size bytes 00 10 00 00
    // (4096) into 00 08 00 00 (2048), and s2[10]=0x01 makes them 0x11000 (69632).
    std::function<void(UINT8* s1, UINT8* s2)> spoil;
  } cases[] = {
      {"10h without $VER", Call(0x10, 0, 0, kS1), [](UINT8* s1, UINT8*) { s1[0] = 'v'; }},
      {"10h without $TELUX", Call(0x10, 0, 0, kS1), [](UINT8* s1, UINT8*) { s1[14] = 'x'; }},
      {"10h with a version that is not digits", Call(0x10, 0, 0, kS1), [](UINT8* s1, UINT8*) { s1[17] = 'a'; }},
      {"10h with an empty block", Call(0x10, 0, 0, kS1), [](UINT8* s1, UINT8*) { std::memset(s1, 0, 1024); }},
      {"11h without $BUFFER_", Call(0x11, 0, kS2, kS1), [](UINT8*, UINT8* s2) { s2[7] = '-'; }},
      {"11h with a smaller buffer", Call(0x11, 0, kS2, kS1), [](UINT8*, UINT8* s2) { s2[9] = 0x08; }},
      {"11h with a larger buffer", Call(0x11, 0, kS2, kS1), [](UINT8*, UINT8* s2) { s2[10] = 0x01; }},
      {"13h with CL other than 0", Call(0x13, 1, kS2, kS1), [](UINT8*, UINT8*) {}},
      {"17h with ECX other than 4096", Call(0x17, 512, kS2, kS1), [](UINT8*, UINT8*) {}},
      {"17h with no length", Call(0x17, 0, kS2, kS1), [](UINT8*, UINT8*) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare();
    // Spoiling comes after Prepare and before the snapshot, so the final comparison catches only
    // the handler's own writes.
    c.spoil(Arena(kS1), Arena(kS2));
    const std::vector<UINT8> before = WholeArena();
    HW_SMI_REGISTERS expected = c.registers;
    expected.Eax = (expected.Eax & ~0xFFu) | SIM_BIOS_STATUS_NOT_SUPPORTED;
    EXPECT_EQ(expected, Smi(c.registers));
    EXPECT_EQ(before, WholeArena());
    // A malformed request is not an address fault, so the bad-address flag must stay clear.
    EXPECT_EQ(0, LastEntry()->Flags & SIM_BIOS_LOG_BAD_ADDRESS);
  }
}

}  // namespace
}  // namespace simbios_test
