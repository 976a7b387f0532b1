// The register shaping of every trigger routine: what the BIOS saw in its
// registers and what the routine hands back from the BIOS's answer.
#include <functional>

#include "driver/smi/Transport.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {
using smitest::TeluxTest;

// The function code the BIOS profile is started with, so the driver puts it in AL of every
// trigger. For example, row 10h must show EAX 0x105A.
constexpr UINT8 kFunction = 0x5A;
// Two distinct buffer values, so a routine that swaps its ESI and EDI arguments fails the row.
constexpr UINT32 kA = 0x04011000;
constexpr UINT32 kB = 0x04022000;

// One row per trigger routine. Ah is the sub-function the routine must put in AH.
struct TriggerCase {
  const char* Name;
  UINT8 Ah;
  // Calls the routine with the row's arguments. Only the 11h row passes the output pointer on;
  // every other row leaves it at 0.
  std::function<UINT32(UINT32* Output)> Trigger;
  UINT32 Ecx, Esi, Edi;            // as the BIOS saw them
  UINT32 AnswerEax, AnswerEcx;     // what the BIOS left
  UINT32 Returned;                 // what the routine returned
  UINT32 Output;                   // 11h: the extend switch
};

class TeluxTriggerTest : public TeluxTest, public testing::WithParamInterface<TriggerCase> {
 protected:
  // The BIOS is started with the profile's function code changed to kFunction. InitialSmi must
  // succeed before any trigger runs, so a failure there stops the test.
  void SetUp() override {
    TeluxTest::SetUp();
    SIM_BIOS_PROFILE profile = Profile;
    profile.SmiFunction = kFunction;
    StartBios(profile);
    ASSERT_TRUE(InitialSmi());
  }
};

TEST_P(TeluxTriggerTest, ShapesRegistersPerRow) {
  const TriggerCase& c = GetParam();
  HW_SMI_REGISTERS seen = {};
  int smis = 0;
  // Records the registers the SMI arrived with and counts the SMIs. It answers with the row's EAX
  // and ECX and fills EBX, EDX, ESI and EDI with 0xDDDDDDDD, so any of those read back would show
  // in the returned value.
  Env.Machine().SetSmiHandler([&](HW_SMI_REGISTERS& Registers) {
    seen = Registers;
    smis++;
    Registers.Eax = c.AnswerEax;
    Registers.Ecx = c.AnswerEcx;
    Registers.Ebx = Registers.Edx = Registers.Esi = Registers.Edi = 0xDDDDDDDD;
  });

  UINT32 output = 0;
  // A nonzero start, so reading zero afterwards proves the settle loop counted all the way down.
  gTelux.SettleCounter = 0x1234;
  const UINT64 start = VirtualNs();
  EXPECT_EQ(c.Trigger(&output), c.Returned);

  EXPECT_EQ(smis, 1);
  // AH carries the sub-function and AL the function code.
  EXPECT_EQ(seen.Eax, (UINT32(c.Ah) << 8) | kFunction);
  // Every routine is expected to send the same EBX and EDX, whatever its row.
  EXPECT_EQ(seen.Ebx, 0x2448384Au);
  EXPECT_EQ(seen.Edx, 0xB2u);
  EXPECT_EQ(seen.Ecx, c.Ecx);
  EXPECT_EQ(seen.Esi, c.Esi);
  EXPECT_EQ(seen.Edi, c.Edi);
  EXPECT_EQ(output, c.Output);
  // The settle wait ran to its end and cost virtual time, not host time.
  EXPECT_EQ(gTelux.SettleCounter, 0u);
  // Exactly one settle wait, measured in virtual time.
  EXPECT_EQ(VirtualNs() - start, SettleNs(1));
}

// Answers: AL 03h under noise in the upper bytes, CL C5h for the rows that
// return it as AH.
constexpr UINT32 kEax = 0xA1B2C303;
// For example, 10h returns AX (C303h) in the high word and CX (F6C5h) in the low word, 0xC303F6C5,
// while 4Ch returns the two the other way round. 11h returns AX and hands all of ECX to the
// output. 1Ch, 21h and 48h return CL as AH over AL, 0xC503. The remaining rows return AL alone.
constexpr UINT32 kEcx = 0xD4E5F6C5;

// The ECX columns show how byte arguments are packed. For 16h, (03h, 81h) gives 0x0381, with the
// first argument in CH. For 1Ah, (02h, 01h) gives 0x0102, with the first argument in CL. Test
// names come out as "Ah10h" and so on.
INSTANTIATE_TEST_SUITE_P(
    Rows, TeluxTriggerTest,
    testing::Values(
        TriggerCase{"10h", 0x10, [](UINT32*) { return TeluxTrigger_10h(kA); }, 0, 0, kA, kEax, kEcx, 0xC303F6C5, 0},
        TriggerCase{"11h", 0x11, [](UINT32* o) { return TeluxTrigger_11h(kA, kB, o); }, 0, kB, kA, kEax, kEcx,
                    0xC303, kEcx},
        TriggerCase{"12h", 0x12, [](UINT32*) { return TeluxTrigger_12h(kA, kB); }, 0, kB, kA, kEax, kEcx, 0x03, 0},
        TriggerCase{"13h", 0x13, [](UINT32*) { return TeluxTrigger_13h(kA, kB); }, 0, kB, kA, kEax, kEcx, 0x03, 0},
        TriggerCase{"14h", 0x14, [](UINT32*) { return TeluxTrigger_14h(0x1000, 0xFFF80000, kA); }, 0x1000, kA,
                    0xFFF80000, kEax, kEcx, 0x03, 0},
        TriggerCase{"15h", 0x15, [](UINT32*) { return TeluxTrigger_15h(0x10000, 0xFFF90000, kA); }, 0x10000, kA,
                    0xFFF90000, kEax, kEcx, 0x03, 0},
        TriggerCase{"16h", 0x16, [](UINT32*) { return TeluxTrigger_16h(0x03, 0x81, kA); }, 0x0381, kA, 0, kEax,
                    kEcx, 0x03, 0},
        TriggerCase{"17h", 0x17, [](UINT32*) { return TeluxTrigger_17h(kA, kB); }, 4096, kB, kA, kEax, kEcx, 0x03, 0},
        TriggerCase{"19h", 0x19, [](UINT32*) { return TeluxTrigger_19h(kA); }, 1, 0, kA, kEax, kEcx, 0x03, 0},
        TriggerCase{"1Ah", 0x1A, [](UINT32*) { return TeluxTrigger_1Ah(0x02, 0x01); }, 0x0102, 0, 0, kEax, kEcx,
                    0x03, 0},
        TriggerCase{"1Bh", 0x1B, [](UINT32*) { return TeluxTrigger_1Bh(0x2008, 0x77, kA); }, 0x2008, kA, 0x77,
                    kEax, kEcx, 0x03, 0},
        TriggerCase{"1Ch", 0x1C, [](UINT32*) { return TeluxTrigger_1Ch(); }, 0, 0, 0, kEax, kEcx, 0xC503, 0},
        TriggerCase{"1Eh", 0x1E, [](UINT32*) { return TeluxTrigger_1Eh(kA); }, 0, 0, kA, kEax, kEcx, 0x03, 0},
        TriggerCase{"1Fh", 0x1F, [](UINT32*) { return TeluxTrigger_1Fh(9); }, 9, 0, 0, kEax, kEcx, 0x03, 0},
        TriggerCase{"20h", 0x20, [](UINT32*) { return TeluxTrigger_20h(0x11, 0x22, 0x800, kA); }, 0x2211, kA,
                    0x800, kEax, kEcx, 0x03, 0},
        TriggerCase{"21h", 0x21, [](UINT32*) { return TeluxTrigger_21h(0x77, kA); }, 0x7700, kA, 0, kEax, kEcx,
                    0xC503, 0},
        TriggerCase{"32h", 0x32, [](UINT32*) { return TeluxTrigger_32h(kA, kB); }, kA, kB, 0, kEax, kEcx, 0x03, 0},
        TriggerCase{"41h", 0x41, [](UINT32*) { return TeluxTrigger_41h(kA); }, kA, 0, 0, kEax, kEcx, 0x03, 0},
        TriggerCase{"42h", 0x42, [](UINT32*) { return TeluxTrigger_42h(0x05, 0x06, 0x300, kA); }, 0x0605, kA,
                    0x300, kEax, kEcx, 0x03, 0},
        TriggerCase{"44h", 0x44, [](UINT32*) { return TeluxTrigger_44h(kA, kB); }, 0, kB, kA, kEax, kEcx, 0x03, 0},
        TriggerCase{"45h", 0x45, [](UINT32*) { return TeluxTrigger_45h(kA); }, kA, 0, 0, kEax, kEcx, 0x03, 0},
        TriggerCase{"48h", 0x48, [](UINT32*) { return TeluxTrigger_48h(0x1234, kA, kB); }, 0x1234, kB, kA, kEax,
                    kEcx, 0xC503, 0},
        TriggerCase{"49h", 0x49, [](UINT32*) { return TeluxTrigger_49h(kA); }, kA, 0, 0, kEax, kEcx, 0x03, 0},
        TriggerCase{"4Ch", 0x4C, [](UINT32*) { return TeluxTrigger_4Ch(0x4321, 0x9B, kA); }, 0x4321, kA, 0x9B,
                    kEax, kEcx, 0xF6C5C303, 0}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return std::string("Ah") + info.param.Name; });

}  // namespace
