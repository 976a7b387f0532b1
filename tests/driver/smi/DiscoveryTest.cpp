// Where TELUX answers: the SMI function number from the legacy BIOS area,
// the command port from the FADT found through RSDP and RSDT, and the
// transport's one-time initialisation.
#include <cstring>
#include <functional>

#include "driver/smi/Transport.h"
#include "sim/uefi/Acpi.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {
using smitest::TeluxTest;
using testing::HasSubstr;
using testing::Not;

// One mark placement: the physical address where the mark is written, the function number
// InitialSmi should end with, and the exact debug log expected.
struct MarkCase {
  const char* Name;
  UINT32 Address;  // 0: no mark
  UINT8 Expected;
  const char* Log;
};

class TeluxFunctionNumberTest : public TeluxTest, public testing::WithParamInterface<MarkCase> {};

// The whole legacy area is zeroed first, so the only mark present is the one this case writes. The
// byte after the mark text, 0x6B, is the number the function returns when it finds the mark.
TEST_P(TeluxFunctionNumberTest, ReadsMarkOnParagraphsOnly) {
  const MarkCase& c = GetParam();
  auto& area = Env.Machine().LegacyBiosArea();
  area.fill(0);
  if (c.Address != 0) {
    // Subtracting kLegacyBase turns the physical address into an index into the area's array. For
    // example, 0xE0000 becomes 0xE0000 minus kLegacyBase.
    std::memcpy(&area[c.Address - hostenv::MachineModel::kLegacyBase], "$TELUX\x6B", 7);
  }

  EXPECT_EQ(GetSmiMainFunctionNumberFromPhysicalMemory(), c.Expected);
  EXPECT_EQ(DebugLog(), c.Log);
}

// 0xFFFF0 and 0xE0000 are multiples of 16, so both are found. 0xEF008 is 8 bytes past a paragraph
// start, so it is missed and gives the same default 0xEF and log as having no mark.
INSTANTIATE_TEST_SUITE_P(
    Marks, TeluxFunctionNumberTest,
    testing::Values(
        MarkCase{"LastParagraph", 0xFFFF0, 0x6B, " SMI main function number 0x6b found in 0xffff0\r\n"},
        MarkCase{"FirstParagraph", 0xE0000, 0x6B, " SMI main function number 0x6b found in 0xe0000\r\n"},
        MarkCase{"OffBoundary", 0xEF008, 0xEF,
                 " TELUX signature not found.\r\n Using default value 0xEF for SMI main function number.\r\n"},
        MarkCase{"Absent", 0, 0xEF,
                 " TELUX signature not found.\r\n Using default value 0xEF for SMI main function number.\r\n"}),
    [](const testing::TestParamInfo<MarkCase>& info) { return info.param.Name; });

// The default tables give port 0xB2. Moving SMI_CMD to 0xB4 after the first call would change
// CommandPort only if the second call searched again.
TEST_F(TeluxTest, InitialSmiLooksOnceAndReportsTheSecondCall) {
  ASSERT_TRUE(InitialSmi());
  Env.Acpi().SetSmiCommandPort(0xB4);  // a second look would see this

  EXPECT_TRUE(InitialSmi());

  EXPECT_EQ(gTelux.CommandPort, 0xB2);
  EXPECT_EQ(gTelux.FunctionNumber, 0xEF);
  const std::string log = DebugLog();
  // find and rfind agree only when the entry line occurs at most once, so the port search ran a
  // single time.
  EXPECT_EQ(log.find("===> FindSMICommandPort"), log.rfind("===> FindSMICommandPort"));
  EXPECT_THAT(log, HasSubstr("<=== InitialSmi\r\n===> InitialSmi\r\n<=== InitialSmi (Already initialed)\r\n"));
}

// SMI_CMD holds 0x5A5A00B2, and only its low 16 bits, 0x00B2, become the port. The 1Fh call that
// follows reaches the BIOS once, which shows the truncated port is the one used.
TEST_F(TeluxTest, CommandPortIsLow16BitsOfSmiCmd) {
  Env.Acpi().SetSmiCommandPort(0x5A5A00B2);

  ASSERT_TRUE(InitialSmi());

  EXPECT_EQ(gTelux.CommandPort, 0xB2);
  EXPECT_THAT(DebugLog(), HasSubstr(" SMI command port = 0x00b2\r\n"));
  EXPECT_TRUE(Telux_1Fh(1));
  EXPECT_EQ(Calls(0x1F), 1u);
}

TEST_F(TeluxTest, FacpIsFoundAndDumped) {
  UINT32 facp = 0;
  ASSERT_TRUE(GetFacpTableAddress(&facp));

  // The pointer is cut to its low 32 bits before the comparison, matching the UINT32 the function
  // reports.
  EXPECT_EQ(facp, UINT32(reinterpret_cast<uintptr_t>(Env.Acpi().Fadt())));
  const std::string log = DebugLog();
  char line[64];
  std::snprintf(line, sizeof(line), " FACP table address = 0x%08x\r\n", facp);
  EXPECT_THAT(log, HasSubstr(line));
  EXPECT_THAT(log, HasSubstr("===== ACPI TABLE FACP =====\r\n"));
  EXPECT_THAT(log, HasSubstr("<=== GetFacpTableAddress\r\n"));
}

// The tables as a firmware might publish them, and what the transport
// makes of them.
struct AcpiCase {
  // Edit changes the default tables before InitialSmi runs. Initialised and Port are the outcomes
  // expected afterwards.
  const char* Name;
  std::function<void(hostenv::AcpiModel&)> Edit;
  bool Initialised;
  UINT16 Port;
  const char* Screen;      // a console line that must appear, or ""
  const char* ExitReason;  // GetFacpTableAddress's, or "" for success
};

class TeluxAcpiTest : public TeluxTest, public testing::WithParamInterface<AcpiCase> {};

TEST_P(TeluxAcpiTest, FindsPortThroughRsdtOnly) {
  const AcpiCase& c = GetParam();
  c.Edit(Env.Acpi());

  EXPECT_EQ(InitialSmi(), c.Initialised);

  EXPECT_EQ(gTelux.Initialised, c.Initialised);
  EXPECT_EQ(gTelux.CommandPort, c.Port);
  const std::string log = DebugLog();
  // An empty Screen means the console must show no line containing "Error".
  if (*c.Screen != 0) {
    EXPECT_THAT(Screen(), HasSubstr(c.Screen));
  } else {
    EXPECT_THAT(Screen(), Not(HasSubstr("Error")));
  }
  if (*c.ExitReason != 0) {
    EXPECT_THAT(log, HasSubstr(std::string("<=== GetFacpTableAddress (") + c.ExitReason + ")\r\n"));
  } else {
    EXPECT_THAT(log, HasSubstr("<=== GetFacpTableAddress\r\n"));
  }
  // When initialisation fails, its exit reason must name the port search.
  if (!c.Initialised) {
    EXPECT_THAT(log, HasSubstr("<=== InitialSmi (Find SMI command port failed)\r\n"));
  }
}

// RSDT lengths are in bytes. 36 plus 4 is the header plus one 4-byte entry, so the second entry is
// never reached. 20 is shorter than the header, so no entry is read. 0x0F000000 runs past
// simulated memory. An SMI_CMD of 0x12340000 has zero in its low 16 bits and counts as no port.
INSTANTIATE_TEST_SUITE_P(
    Tables, TeluxAcpiTest,
    testing::Values(
        // The 2.0 RSDP replaces the 1.0 one, and its RSDT (not its XSDT,
        // whose FADT names port B3h) is read.
        AcpiCase{"Acpi20WinsOverBrokenAcpi10", [](hostenv::AcpiModel& a) { a.Rsdp10()->RsdtAddress = 0; }, true,
                 0xB2, "", ""},
        AcpiCase{"Acpi20WithoutRsdt", [](hostenv::AcpiModel& a) { a.Rsdp20()->RsdtAddress = 0; }, false, 0,
                 "Error: RSDT not found!", "RSDT not found"},
        AcpiCase{"Acpi20OnlyUsesRsdt", [](hostenv::AcpiModel& a) { a.Publish(hostenv::RsdpPublication::Acpi20); },
                 true, 0xB2, "", ""},
        AcpiCase{"Acpi10Only", [](hostenv::AcpiModel& a) { a.Publish(hostenv::RsdpPublication::Acpi10); }, true,
                 0xB2, "", ""},
        AcpiCase{"NoRsdp", [](hostenv::AcpiModel& a) { a.Publish(hostenv::RsdpPublication::None); }, false, 0,
                 "Error: RSDP not found!\nError: FACP not found!", "RSDP not found"},
        AcpiCase{"NoFacp", [](hostenv::AcpiModel& a) { a.Fadt()->Header.Signature = 0x54534554; }, false, 0,
                 "Error: FACP not found!", "Not found"},
        // The FADT is the RSDT's second entry: a length of one entry hides it.
        AcpiCase{"RsdtLengthCountsEntries", [](hostenv::AcpiModel& a) { a.Rsdt()->Length = 36 + 4; }, false, 0,
                 "Error: FACP not found!", "Not found"},
        AcpiCase{"RsdtShorterThanHeader", [](hostenv::AcpiModel& a) { a.Rsdt()->Length = 20; }, false, 0,
                 "Error: FACP not found!", "Not found"},
        AcpiCase{"RsdtRunsPastMemory", [](hostenv::AcpiModel& a) { a.Rsdt()->Length = 0x0F000000; }, false, 0,
                 "Error: FACP not found!", "Not found"},
        AcpiCase{"SmiCmdZero", [](hostenv::AcpiModel& a) { a.SetSmiCommandPort(0x12340000); }, false, 0,
                 "Error: SMI command port not found!", ""},
        // A FADT that ends before SMI_CMD names no port; nothing past it is read.
        AcpiCase{"FadtEndsBeforeSmiCmd", [](hostenv::AcpiModel& a) { a.Fadt()->Header.Length = 48; }, false, 0,
                 "Error: SMI command port not found!", ""}),
    [](const testing::TestParamInfo<AcpiCase>& info) { return info.param.Name; });

// The FADT's signature is replaced, so the RSDT names no FACP. The output starts as 0xFFFFFFFF and
// must be written to 0 on failure.
TEST_F(TeluxTest, FacpOutputIsClearedWhenRsdtHasNone) {
  Env.Acpi().Fadt()->Header.Signature = 0x54534554;
  UINT32 facp = 0xFFFFFFFF;

  EXPECT_FALSE(GetFacpTableAddress(&facp));

  EXPECT_EQ(facp, 0u);
}

}  // namespace
