// Initialize and CallingNecessarySmi: the handshake in the order the BIOS
// sees it, and each way it fails with its console text and trace reason.
#include "base/MemoryAllocation.h"
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Initialize.h"
#include "driver/core/Resources.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/Platform.h"
#include "tests/driver/init/PlatformFixture.h"

namespace {
using inittest::PlatformTest;

class HandshakeTest : public PlatformTest {};

// Initialize sends 10h, 1Fh, 11h, 1Eh and 1Ch, and CallingNecessarySmi adds 12h and 13h. CallOrder
// reads this sequence from the simulated BIOS log, so moving any step in the driver breaks the
// vector comparison. The ROM size of 0x800000 over 2048 blocks gives 4096 bytes per block.
TEST_F(HandshakeTest, ReachesTheBiosInTheFixedOrder) {
  UseProfile("legacy-8m");
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(CallingNecessarySmi());

  EXPECT_EQ(CallOrder(), (std::vector<UINT8>{0x10, 0x1F, 0x11, 0x1E, 0x1C, 0x12, 0x13}));
  EXPECT_EQ(HookPoints(), std::vector<UINT32>{1});
  EXPECT_NE(gWorkBuffers.LargeWork, nullptr);
  EXPECT_NE(gWorkBuffers.EcImage, nullptr);
  EXPECT_EQ(GetRomSize(), 0x800000u);
  EXPECT_EQ(GetBlockCount(), 2048u);
  EXPECT_EQ(gPlatformRomMap.ProtectionCount, 6u);
  EXPECT_EQ(gWholeRomMap.Count, 10);
  EXPECT_NE(DebugLog().find("<=== CallingNecessarySmi\r\n"), std::string::npos);
}

// When Initialize runs twice, 10h, 11h, 1Eh and 1Ch each reach the BIOS once, so their answers are
// reused within the load. 1Fh is sent again on each call and is counted twice.
TEST_F(HandshakeTest, AsksEachPlatformQuestionOncePerLoad) {
  UseProfile("legacy-8m");
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(Initialize());
  EXPECT_EQ(Calls(0x10), 1u);
  EXPECT_EQ(Calls(0x11), 1u);
  EXPECT_EQ(Calls(0x1E), 1u);
  EXPECT_EQ(Calls(0x1C), 1u);
  EXPECT_EQ(Calls(0x1F), 2u);
}

// FreeResource resets LargeWork to nullptr, and a later Initialize allocates both work buffers
// again instead of treating the first load as done.
TEST_F(HandshakeTest, AllocatesAgainAfterFreeResource) {
  UseProfile("legacy-8m");
  ASSERT_TRUE(Initialize());
  FreeResource();
  EXPECT_EQ(gWorkBuffers.LargeWork, nullptr);
  ASSERT_TRUE(Initialize());
  EXPECT_NE(gWorkBuffers.LargeWork, nullptr);
  EXPECT_NE(gWorkBuffers.EcImage, nullptr);
  EXPECT_NE(DebugLog().find("<=== FreeResource\r\n"), std::string::npos);
}

TEST_F(HandshakeTest, WithoutSixteenMegabytesSendsNothing) {
  UseProfile("legacy-8m");
  // Every request of LARGE_WORK_BUFFER_SIZE or more fails, so the first allocation fails.
  // Bios->Log.Count of 0 shows the buffers are allocated before any SMI is sent.
  Env.Memory().FailAllocationsOfAtLeast(LARGE_WORK_BUFFER_SIZE);
  EXPECT_FALSE(Initialize());
  EXPECT_NE(Screen().find("Error: Initialize\nAllocate memory failed. (16M)"), std::string::npos);
  EXPECT_NE(DebugLog().find("<=== Initialize (allocate memory failed)"), std::string::npos);
  EXPECT_EQ(Bios->Log.Count, 0u);
}

// Only the EC image allocation fails here. Because LargeWork is preset, Initialize does not
// request it again. The test then shows that the 2M failure still frees the large buffer. The
// trace text spells "Allocate" with a capital A, unlike the 16M path.
TEST_F(HandshakeTest, WithoutTwoMegabytesReleasesTheLargeBuffer) {
  UseProfile("legacy-8m");
  ASSERT_TRUE(Initialize());
  FreeResource();
  SimBiosLogClear(&Bios->Log);
  Env.Memory().FailAllocationsOfAtLeast(EC_IMAGE_BUFFER_SIZE);
  gWorkBuffers.LargeWork = (UINT8*)AllocateZeroPool(0x100);  // present: not asked for again
  EXPECT_FALSE(Initialize());
  EXPECT_NE(Screen().find("Error: Initialize\nAllocate memory failed. (2M)"), std::string::npos);
  EXPECT_NE(DebugLog().find("<=== Initialize (Allocate memory failed)"), std::string::npos);
  EXPECT_EQ(gWorkBuffers.LargeWork, nullptr);
  EXPECT_EQ(Bios->Log.Count, 0u);
}

TEST_F(HandshakeTest, WithoutAnSmiPortStops) {
  UseProfile("legacy-8m");
  // An SMI command port of 0 in the ACPI settings means no port is found. Initialize stops before
  // sending any SMI and leaves no large buffer behind.
  Env.Acpi().SetSmiCommandPort(0);
  EXPECT_FALSE(Initialize());
  EXPECT_NE(Screen().find("Error: Initialize\nFind SMI port failed."), std::string::npos);
  EXPECT_NE(DebugLog().find("<=== Initialize (Initial SMI failed)"), std::string::npos);
  EXPECT_EQ(gWorkBuffers.LargeWork, nullptr);
  EXPECT_EQ(Bios->Log.Count, 0u);
}

// Calls is the expected BIOS log up to and including the sub-function that is made to fail.
struct FailureCase {
  const char* Name;
  UINT8 SubFunction;
  bool Necessary;  // a step of CallingNecessarySmi
  const char* Console;
  const char* Reason;
  std::vector<UINT8> Calls;
};

class HandshakeFailureTest : public PlatformTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(HandshakeFailureTest, ReportsAndReleases) {
  const FailureCase& c = GetParam();
  UseProfile("legacy-8m");
  // Necessary decides whether the failure should come from CallingNecessarySmi after a successful
  // Initialize, or from Initialize itself. In both cases the test expects both work buffers to end
  // up nullptr.
  Fail(c.SubFunction, 0x05);
  if (c.Necessary) {
    ASSERT_TRUE(Initialize());
    EXPECT_FALSE(CallingNecessarySmi());
  } else {
    EXPECT_FALSE(Initialize());
  }
  EXPECT_NE(Screen().find(c.Console), std::string::npos) << Screen();
  EXPECT_NE(DebugLog().find(c.Reason), std::string::npos);
  EXPECT_EQ(gWorkBuffers.LargeWork, nullptr);
  EXPECT_EQ(gWorkBuffers.EcImage, nullptr);
  EXPECT_EQ(CallOrder(), c.Calls);
}

// Each Calls vector ends at the failing sub-function, so nothing more is sent after a failure. 1Fh
// and 1Eh have no case here because refusing them does not stop Initialize. Failures of 12h and
// 13h still print "Error: Initialize". The lambda turns each Name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Steps, HandshakeFailureTest,
    testing::Values(
        FailureCase{"Handshake", 0x10, false, "\nError: Initialize\nTELUX 10h failed.\n",
                    "<=== Initialize (SMI_IsSupport fail)", {0x10}},
        FailureCase{"PlatformInfo", 0x11, false, "\nError: Initialize\nTELUX 11h failed.\n",
                    "<=== Initialize (Get platform information failed)", {0x10, 0x1F, 0x11}},
        FailureCase{"AntiTheft", 0x1C, false, "\nError: Initialize\nTELUX 1Ch failed.\n",
                    "<=== Initialize (Get ATp information failed)", {0x10, 0x1F, 0x11, 0x1E, 0x1C}},
        FailureCase{"PlatformRomMap", 0x12, true, "\nError: Initialize\nTELUX 12h failed.\n",
                    "<=== CallingNecessarySmi (Get platform ROM map failed)",
                    {0x10, 0x1F, 0x11, 0x1E, 0x1C, 0x12}},
        FailureCase{"FlashPart", 0x13, true, "\nError: Initialize\nTELUX 13h failed.\n",
                    "<=== CallingNecessarySmi (Get flash part information failed)",
                    {0x10, 0x1F, 0x11, 0x1E, 0x1C, 0x12, 0x13}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Name); });

// With both 1Fh and 1Eh refused, Initialize still succeeds. gWholeRomMap.Count stays 0, where the
// first test sees 10.
TEST_F(HandshakeTest, RefusedHookPointAndWholeMapDoNotStop) {
  UseProfile("legacy-8m");
  Fail(0x1F, 0x05);
  Fail(0x1E, 0x05);
  EXPECT_TRUE(Initialize());
  EXPECT_EQ(gWholeRomMap.Count, 0);
}

TEST_F(HandshakeTest, OversizedBlockMapIsRefused) {
  // BlocksPerEntry 0x800 times AnswerCount 3 gives 6144 blocks. That is above the 0x1000 (4096)
  // limit, so FuncTelux_13h refuses the map and GetBlockCount stays 0.
  UseProfile("legacy-8m", [](SIM_BIOS_PROFILE* p) {
    p->FlashPart.BlocksPerEntry = 0x800;
    p->FlashPart.AnswerCount = 3;  // 6144 blocks, repeating the map
  });
  ASSERT_TRUE(Initialize());
  EXPECT_FALSE(CallingNecessarySmi());
  EXPECT_NE(Screen().find("TELUX 13h failed."), std::string::npos);
  EXPECT_NE(DebugLog().find("<=== FuncTelux_13h (Block count > 0x1000)"), std::string::npos);
  EXPECT_EQ(GetBlockCount(), 0u);
}

// ---- secure boot ----

class SecureBootTest : public PlatformTest {};

// On the secure-boot profile, a single whole-map entry is enough for the protection check to pass.
TEST_F(SecureBootTest, AnyWholeMapEntryPasses) {
  UseProfile("secure-boot", [](SIM_BIOS_PROFILE* p) { p->WholeMap.Count = 1; });
  EXPECT_TRUE(Initialize());
  EXPECT_NE(DebugLog().find("<=== IsSecureBootSupport (Support)"), std::string::npos);
}

// An empty whole map on a secure-boot platform prints the termination warning without the "Error:
// Initialize" prefix. Initialize stops before 1Ch is ever sent and releases the large buffer.
TEST_F(SecureBootTest, EmptyWholeMapStopsWithTheWarning) {
  UseProfile("secure-boot", [](SIM_BIOS_PROFILE* p) { p->WholeMap.Count = 0; });
  EXPECT_FALSE(Initialize());
  EXPECT_NE(Screen().find("Flash process will be terminated!\n\nCurrent platform supports secure boot feature,"),
            std::string::npos);
  EXPECT_NE(Screen().find("        SkipSecureBootProtectionCheck=1\n"), std::string::npos);
  EXPECT_EQ(Screen().find("Error: Initialize"), std::string::npos);
  EXPECT_NE(DebugLog().find("<=== Initialize (Secure Boot Protection check failed)"), std::string::npos);
  EXPECT_EQ(gWorkBuffers.LargeWork, nullptr);
  EXPECT_EQ(Calls(0x1C), 0u);
}

TEST_F(SecureBootTest, TheOptionSkipsTheCheck) {
  UseProfile("secure-boot", [](SIM_BIOS_PROFILE* p) { p->WholeMap.Count = 0; });
  // Setting the command-line flag alone lets Initialize pass the empty-map check.
  gOptions.Flags[OptionSkipSbp] = 1;
  EXPECT_TRUE(Initialize());
}

TEST_F(SecureBootTest, TheSettingSkipsTheCheck) {
  UseProfile("secure-boot", [](SIM_BIOS_PROFILE* p) { p->WholeMap.Count = 0; });
  // The engineering setting alone has the same effect as the command-line flag.
  gSettings.EngineeringErrorDisable.SkipSecureBootProtectionCheck = 1;
  EXPECT_TRUE(Initialize());
}

TEST_F(SecureBootTest, NoSetupModeMeansNoCheck) {
  // The legacy-8m profile leaves SetupMode unset, so IsSecureBootSupport reports no support and
  // even an empty whole map does not stop Initialize.
  UseProfile("legacy-8m", [](SIM_BIOS_PROFILE* p) { p->WholeMap.Count = 0; });
  EXPECT_TRUE(Initialize());
  EXPECT_NE(DebugLog().find("<=== IsSecureBootSupport (Not support)"), std::string::npos);
}

// ---- anti-theft ----

TEST_F(HandshakeTest, StolenPlatformStops) {
  // On the stolen profile the anti-theft check fails. The console shows both the stolen-mode text
  // and the generic 1Ch failure.
  UseProfile("anti-theft-stolen");
  EXPECT_FALSE(Initialize());
  EXPECT_NE(Screen().find("The system is in stolen mode. BIOS update is aborted!\n"), std::string::npos);
  EXPECT_NE(Screen().find("TELUX 1Ch failed."), std::string::npos);
  EXPECT_NE(DebugLog().find("<=== FuncCheckATpStatus (AT is enrolled, not allow flash.)"), std::string::npos);
}

TEST_F(HandshakeTest, ListsThePayloadSignatures) {
  // Even a successful Initialize writes the payload signature section to the trace.
  UseProfile("legacy-8m");
  ASSERT_TRUE(Initialize());
  EXPECT_NE(DebugLog().find("===== Signature Info =====\r\n"), std::string::npos);
}

}  // namespace
