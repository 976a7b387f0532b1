// What the driver keeps of the 10h, 11h and 1Ch answers, and the vendor,
// Acer and secure-boot probes, against the simulated BIOS.
#include <cstring>
#include <string>

#include "driver/smi/Platform.h"
#include "tests/driver/init/PlatformFixture.h"

namespace {
using inittest::PlatformTest;

// Ready() runs after the base SetUp and before each test chooses its profile.
class PlatformAnswersTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    Ready();
  }
};

// Accepted is the expected SMI_IsSupport result. Reason is a trace fragment to look for, or null
// when none is checked.
struct VersionCase {
  UINT8 Permission, Major, Minor;
  bool Accepted;
  const char* Reason;
};

class HandshakeVersionTest : public PlatformAnswersTest, public testing::WithParamInterface<VersionCase> {};

// The version bytes are stored in gPlatform.Status whether or not the version is accepted. The
// "cannot support" console line appears only when Permission is not 1, so a version that is too
// old is refused without printing it.
TEST_P(HandshakeVersionTest, AcceptsOnlyPermittedRecentInterfaces) {
  const VersionCase& c = GetParam();
  SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
  profile.Handshake.Permission = c.Permission;
  profile.Handshake.MajorVersion = c.Major;
  profile.Handshake.MinorVersion = c.Minor;
  UseProfile(profile);
  EXPECT_EQ(SMI_IsSupport(), c.Accepted);
  EXPECT_EQ(gPlatform.Status.MajorVersion, c.Major);
  EXPECT_EQ(gPlatform.Status.MinorVersion, c.Minor);
  EXPECT_EQ(Screen().find("Current system cannot support this version of flash utility.") != std::string::npos,
            c.Permission != 1);
  if (c.Reason != nullptr) {
    EXPECT_NE(DebugLog().find(c.Reason), std::string::npos);
  }
  // Asked once: a second question is answered from memory.
  EXPECT_EQ(SMI_IsSupport(), c.Accepted);
  // The 10h answer, including a refusal, is kept, so the second SMI_IsSupport call does not reach
  // the BIOS.
  EXPECT_EQ(Calls(0x10), 1u);
}

// 15h.03h is too old, while 15h.04h and 16h.00h pass. 02h.04h also passes, so acceptance is not a
// plain ordering of versions. Permission 0 is refused whatever the version.
INSTANTIATE_TEST_SUITE_P(Versions, HandshakeVersionTest,
                         testing::Values(VersionCase{1, 0x15, 0x03, false, "(BIOS TELUX version too old)"},
                                         VersionCase{1, 0x15, 0x04, true, nullptr},
                                         VersionCase{1, 0x16, 0x00, true, nullptr},
                                         VersionCase{1, 0x02, 0x04, true, nullptr},
                                         VersionCase{0, 0x16, 0x00, false, "(BIOS not support TELUX)"}));

// The block is compared as raw bytes over TOOL_INFORMATION_SIZE, embedded zero included. A null
// buffer returns false instead of being written.
TEST(ToolInformationTest, NamesTheToolAndItsInterface) {
  UINT8 block[TOOL_INFORMATION_SIZE] = {};
  ASSERT_TRUE(Prepare10hInputStructure(block));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), sizeof(block)),
            std::string("$VER\x04\x00" "13p$TELUX209", TOOL_INFORMATION_SIZE));
  EXPECT_FALSE(Prepare10hInputStructure(nullptr));
}

// Revised says whether the trace should report the vendor ID being revised.
struct VendorCase {
  const char* Profile;
  UINT16 Vendor;
  bool Revised;
};

class VendorTest : public PlatformAnswersTest, public testing::WithParamInterface<VendorCase> {};

// Only the acer-varaza profile logs the change from 0x1656 to 0x1025. After that, IsPlatformVendor
// matches the revised ID.
TEST_P(VendorTest, KnowsThePlatformMaker) {
  UseProfile(GetParam().Profile);
  ASSERT_TRUE(SMI_IsSupport());
  EXPECT_TRUE(IsPlatformVendor(GetParam().Vendor));
  EXPECT_EQ(DebugLog().find(" Revise Vendor ID from 0x1656 to 0x1025 for OEM\r\n") != std::string::npos,
            GetParam().Revised);
}

INSTANTIATE_TEST_SUITE_P(Profiles, VendorTest,
                         testing::Values(VendorCase{"dell-0x1028", 0x1028, false},
                                         VendorCase{"toshiba-0x1179", 0x1179, false},
                                         VendorCase{"lenovo-0x17aa", 0x17AA, false},
                                         VendorCase{"acer-varaza", 0x1025, true}));

TEST_F(PlatformAnswersTest, AcerAliasStaysWithoutTheDsdtMark) {
  // Once the DSDT OEM ID no longer carries the mark, IsAcerPlatform fails and the vendor stays at
  // VENDOR_ID_ACER_ALIAS.
  UseProfile("acer-varaza", [](SIM_BIOS_PROFILE* p) { std::memcpy(p->Platform.DsdtOemId, "OTHERS", 6); });
  ASSERT_TRUE(SMI_IsSupport());
  EXPECT_TRUE(IsPlatformVendor(VENDOR_ID_ACER_ALIAS));
  EXPECT_NE(DebugLog().find("<=== IsAcerPlatform (Not acer platform)"), std::string::npos);
}

TEST_F(PlatformAnswersTest, AcerMarkNeedsAFadtThatHoldsTheDsdtAddress) {
  UseProfile("acer-varaza");
  ASSERT_TRUE(SMI_IsSupport());
  ASSERT_TRUE(IsAcerPlatform());
  // The FADT length is cut to end exactly where the Dsdt field starts. Refreshing the checksums
  // keeps the table otherwise valid, so only the missing Dsdt field makes IsAcerPlatform false.
  Env.Acpi().Fadt()->Header.Length = OFFSET_OF(EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE, Dsdt);
  Env.Acpi().RefreshChecksums();
  EXPECT_FALSE(IsAcerPlatform());
  EXPECT_NE(DebugLog().find("<=== IsAcerPlatform (Not acer platform)"), std::string::npos);
}

TEST_F(PlatformAnswersTest, KeepsPowerAndBiosCheck) {
  UseProfile("legacy-16m");
  ASSERT_TRUE(SMI_IsSupport());
  UINT8 power[POWER_STATUS_SIZE] = {};
  ASSERT_TRUE(GetPowerStatus(power));
  // These are the first four power bytes from the legacy-16m answer. A null buffer for
  // GetPowerStatus returns false.
  EXPECT_EQ(std::vector<UINT8>(power, power + 4), (std::vector<UINT8>{1, 1, 30, 87}));
  EXPECT_EQ(gPlatform.Status.SkipBvdtCheck, 1);  // "$BIOSCHK", size 13, check BVDT 0
  EXPECT_FALSE(GetPowerStatus(nullptr));
}

TEST_F(PlatformAnswersTest, BatteryPresenceFollowsTheReportedLife) {
  // Each pass restarts the BIOS with its own battery value. Only lives of 1 to 100 give battery
  // presence 1; 0 and 101 both give 0.
  for (UINT8 life : {0, 1, 100, 101}) {
    SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
    profile.Power.BatteryPercent = life;
    UseProfile(profile);
    ASSERT_TRUE(FuncIsSupport());
    UINT8 power[POWER_STATUS_SIZE] = {};
    GetPowerStatus(power);
    EXPECT_EQ(power[1], life >= 1 && life <= 100 ? 1 : 0) << int(life);
  }
}

TEST_F(PlatformAnswersTest, CommandFilterHeaderIsKept) {
  // The header found in the command-filter answer is kept as Length 8 with its eight bit bytes.
  UseProfile("command-filter");
  ASSERT_TRUE(SMI_IsSupport());
  EXPECT_EQ(IsCommandFilterSupported(), 1);
  COMMAND_FILTER_TABLE table = {};
  ASSERT_TRUE(GetCommandFilterTable(&table));
  EXPECT_EQ(UINT32(table.Length), 8u);
  EXPECT_EQ(std::vector<UINT8>(table.Bits, table.Bits + 8),
            (std::vector<UINT8>{0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(PlatformAnswersTest, WithoutFilterTheTableIsZero) {
  UseProfile("legacy-8m");
  ASSERT_TRUE(SMI_IsSupport());
  EXPECT_EQ(IsCommandFilterSupported(), 0);
  COMMAND_FILTER_TABLE table = {};
  // The bits are prefilled with 0xAA to show that, without a filter, GetCommandFilterTable still
  // sets Length 8 and writes zeros over them.
  std::memset(table.Bits, 0xAA, sizeof(table.Bits));
  ASSERT_TRUE(GetCommandFilterTable(&table));
  EXPECT_EQ(UINT32(table.Length), 8u);
  EXPECT_EQ(std::vector<UINT8>(table.Bits, table.Bits + 8), std::vector<UINT8>(8, 0));
}

// A header whose signature fits but whose length and bits would lie past
// the 1024-byte answer is not taken.
TEST_F(PlatformAnswersTest, HeaderCrossingTheBlockEndIsNotTaken) {
  SIM_BIOS_PROFILE profile = LoadProfile("command-filter");
  // Offset 1010 leaves 14 bytes before the end of the 1024-byte answer, so the filter is reported
  // as unsupported.
  profile.Handshake.CommandFilterOffset = 1010;
  UseProfile(profile);
  ASSERT_TRUE(SMI_IsSupport());
  EXPECT_EQ(IsCommandFilterSupported(), 0);
}

TEST_F(PlatformAnswersTest, PlatformInfoAndSwitches) {
  // The model name is UTF-16 at the start of the info block and the version is UTF-16 at byte 512.
  // Switch byte 43h yields the eight switches, and the compare switch reads back as 1. The second
  // SMI_GetPlatformInfo call is answered without another 11h.
  UseProfile("legacy-16m");  // switches 43h
  UINT8 info[PLATFORM_INFO_SIZE] = {};
  ASSERT_TRUE(SMI_GetPlatformInfo(info));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info)), u"Harrier 15 Pro");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info + 512)), u"2.03.11");
  UINT8 switches[BIOS_CONTROL_SWITCHES] = {};
  GetBiosControlSwitches(switches);
  EXPECT_EQ(std::vector<UINT8>(switches, switches + 8), (std::vector<UINT8>{1, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(IsCompareDisabledByBios(), 1);
  ASSERT_TRUE(SMI_GetPlatformInfo(info));
  EXPECT_EQ(Calls(0x11), 1u);
}

// Switch is the platform switch byte, Extend is the extended switch, and Switches are the eight
// derived switch values.
struct SwitchCase {
  UINT8 Switch;
  UINT32 Extend;
  std::vector<UINT8> Switches;
};

class SwitchTest : public PlatformAnswersTest, public testing::WithParamInterface<SwitchCase> {};

// IsAlpAllowedByBios must equal the eighth derived switch.
TEST_P(SwitchTest, DerivesTheEightSwitches) {
  SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
  profile.PlatformInfo.Switches = GetParam().Switch;
  profile.PlatformInfo.ExtendSwitch = GetParam().Extend;
  UseProfile(profile);
  UINT8 info[PLATFORM_INFO_SIZE];
  ASSERT_TRUE(FuncGetPlatformInfo(info));
  UINT8 switches[BIOS_CONTROL_SWITCHES] = {};
  GetBiosControlSwitches(switches);
  EXPECT_EQ(std::vector<UINT8>(switches, switches + 8), GetParam().Switches);
  EXPECT_EQ(IsAlpAllowedByBios(), GetParam().Switches[7]);
}

// 0x00 and 0x7F give opposite values in each of the first seven switches, so each of them follows
// one of the seven low bits, some inverted. The eighth is 1 only when bit 7 is set and Extend is
// 1.
INSTANTIATE_TEST_SUITE_P(Bytes, SwitchTest,
                         testing::Values(SwitchCase{0x00, 0, {0, 0, 1, 1, 0, 1, 0, 0}},
                                         SwitchCase{0x80, 1, {0, 0, 1, 1, 0, 1, 0, 1}},
                                         SwitchCase{0x80, 0, {0, 0, 1, 1, 0, 1, 0, 0}},
                                         SwitchCase{0x7F, 1, {1, 1, 0, 0, 1, 0, 1, 0}}));

// A model version of all zeros is reported as "N/A", while the model name is kept.
TEST_F(PlatformAnswersTest, EmptyModelTextsBecomeNotAvailable) {
  SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
  std::memset(profile.PlatformInfo.ModelVersion, 0, sizeof(profile.PlatformInfo.ModelVersion));
  UseProfile(profile);
  UINT8 info[PLATFORM_INFO_SIZE];
  ASSERT_TRUE(SMI_GetPlatformInfo(info));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info)), u"Kestrel 14");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info + 512)), u"N/A");
}

TEST_F(PlatformAnswersTest, FullLengthModelNameEndsAtItsField) {
  SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
  // The name fills its field with no terminator. The result is exactly 32 characters, so the copy
  // stops at the field end.
  std::memset(profile.PlatformInfo.ModelName, 'M', sizeof(profile.PlatformInfo.ModelName));
  UseProfile(profile);
  UINT8 info[PLATFORM_INFO_SIZE];
  ASSERT_TRUE(SMI_GetPlatformInfo(info));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info)), std::u16string(32, u'M'));
}

// Passes is the expected SMI_CheckATpStatus result, Present the expected IsAtpEnabled result, and
// Console the text expected on screen, with null meaning an empty screen.
struct AntiTheftCase {
  UINT8 State;
  bool Passes;
  bool Present;
  const char* Console;
};

class AntiTheftTest : public PlatformAnswersTest, public testing::WithParamInterface<AntiTheftCase> {};

TEST_P(AntiTheftTest, DecidesOnTheStateBits) {
  const AntiTheftCase& c = GetParam();
  SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
  profile.Platform.AntiTheft = c.State;
  UseProfile(profile);
  EXPECT_EQ(SMI_CheckATpStatus(), c.Passes);
  EXPECT_EQ(IsAtpEnabled(), c.Present);
  if (c.Console != nullptr) {
    EXPECT_NE(Screen().find(c.Console), std::string::npos) << Screen();
  } else {
    EXPECT_EQ(Screen(), "");
  }
}

// 0x00, 0x80 and 0xC7 pass, and the last two also report anti-theft as present. 0x81, 0x83 and
// 0xC3 are refused, each with its own console text, and report it as not present.
INSTANTIATE_TEST_SUITE_P(
    States, AntiTheftTest,
    testing::Values(AntiTheftCase{0x00, true, false, nullptr}, AntiTheftCase{0x80, true, true, nullptr},
                    AntiTheftCase{0xC7, true, true, nullptr},
                    AntiTheftCase{0x81, false, false, "The system is in stolen mode. BIOS update is aborted!\n"},
                    AntiTheftCase{0x83, false, false, "Please un-enroll the client (Intel(R) Anti-Theft Service"},
                    AntiTheftCase{0xC3, false, false, "The timer is not enough to program image!\n"}));

TEST_F(PlatformAnswersTest, SecureBootFollowsSetupModeExistence) {
  UseProfile("legacy-8m");
  EXPECT_FALSE(IsSecureBootSupport());
  // Secure-boot support follows whether SetupMode exists, not its value: a SetupMode of 0 still
  // counts as support.
  UseProfile("secure-boot");  // SetupMode 0: present, value ignored
  EXPECT_TRUE(IsSecureBootSupport());
}

}  // namespace
