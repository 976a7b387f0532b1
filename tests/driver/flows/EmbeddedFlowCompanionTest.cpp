// The embedded update with companion firmware and on PFAT platforms: the EC
// image checked before and written after the BIOS, the native ME before it
// or alone, the PFAT path that replaces the legacy one, and the
// factory-copy restore after it.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/bios/handlers/Ec.h"
#include "tests/driver/flows/EmbeddedFlowFixture.h"
#include "tools/fixture/CompanionImages.h"
#include "tools/fixture/Pfat.h"

namespace {
using namespace flowtest;

constexpr UINT32 kEcSize = 0x20000;
constexpr UINT32 kMeSize = 0x8000;
constexpr UINT32 kPfatBlock = 0x10000;
constexpr char kFailed[] = "Error: Update BIOS Failed!\n";
constexpr char kCompleted[] = "Update Progress: Completed";

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

void WithEcPart(SIM_BIOS_PROFILE* Profile) {
  Profile->Companions.Ec.PartCount = 1;
  Profile->Companions.Ec.PartSizes[0] = kEcSize;
}
void WithSmallEcPart(SIM_BIOS_PROFILE* Profile) {
  WithEcPart(Profile);
  Profile->Companions.Ec.PartSizes[0] = kEcSize / 2;
}
void WithEcPartNotWritable(SIM_BIOS_PROFILE* Profile) {
  WithEcPart(Profile);
  Profile->Companions.Lacks |= SIM_BIOS_LACKS_EC_WRITE;
}
void WithNativeMe(SIM_BIOS_PROFILE* Profile) {
  Profile->Companions.Me.ProgressCount = 1;
  Profile->Companions.Me.Progress[0] = 100;
}
void WithNativeMeRefusing(SIM_BIOS_PROFILE* Profile) {
  WithNativeMe(Profile);
  Profile->Companions.Me.StartStatusCode = 1;
}
void WithPfat(SIM_BIOS_PROFILE* Profile) {
  WithEcPart(Profile);
  Profile->Companions.Pfat.Supported = 1;
  Profile->Companions.Pfat.BlockSizeByte = 0xFF;
  Profile->Companions.Pfat.SizeIndex = 0xFF;
  // A block travels with its header and certificate entries.
  Profile->Companions.Pfat.PhysicalSize = 2 * kPfatBlock;
}
void WithoutFactoryCopy(SIM_BIOS_PROFILE* Profile) { Profile->Companions.Lacks |= SIM_BIOS_LACKS_FACTORY_COPY; }

class EmbeddedCompanionFlow : public EmbeddedFlowTest {
 protected:
  void CarryEc() { Payloads.Ec = fixture::EcImage(kEcSize); }
  void CarryMe() {
    Payloads.Me = fixture::MeImage(kMeSize);
    Payloads.OemId = fixture::OemId("ZEPHYR-OEM");
  }
  // The PFAT pair vouching for Data, block by block from the ROM base.
  void CarryPfatFor(const std::vector<UINT8>& Data) {
    const fixture::PfatSections sections = fixture::PfatSectionsFor(Data, {kPfatBlock, kBase});
    Payloads.PfatHeader = sections.Header;
    Payloads.PfatCertificate = sections.Certificate;
  }
  // Where the first call of SubFunction came in the call log; -1 when none.
  long FirstCall(UINT8 SubFunction) const {
    const std::vector<UINT8> order = CallOrder();
    auto it = std::find(order.begin(), order.end(), SubFunction);
    return it == order.end() ? -1 : long(it - order.begin());
  }
  long LastCall(UINT8 SubFunction) const {
    const std::vector<UINT8> order = CallOrder();
    auto it = std::find(order.rbegin(), order.rend(), SubFunction);
    return it == order.rend() ? -1 : long(order.rend() - it - 1);
  }
  std::vector<UINT8> EcPart() const {
    UINT32 size = 0;
    const UINT8* part = SimBiosEcPart(Bios.get(), &size);
    return part == nullptr ? std::vector<UINT8>() : std::vector<UINT8>(part, part + size);
  }
};

TEST_F(EmbeddedCompanionFlow, EcImageIsCheckedBeforeAndWrittenAfterTheBios) {
  CarryEc();
  SIM_BIOS_PROFILE profile = FlowProfile();
  WithEcPart(&profile);
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_EQ(EcPart(), *Payloads.Ec);
  EXPECT_LT(FirstCall(0x21), FirstCall(0x15));
  EXPECT_GT(FirstCall(0x20), LastCall(0x15));
  EXPECT_TRUE(Has(Screen(), "                           Loading New BIOS Image: Done\n"
                            "                           Loading EC Image: Done\n\n"))
      << Screen();
  EXPECT_TRUE(Has(Screen(), kCompleted));
}

// The EC part may be larger than the buffer the image waits in: an image
// the part takes but the buffer cannot hold would leave the EC update
// without its image, so the size check fails.
TEST_F(EmbeddedCompanionFlow, EcImageLargerThanItsBufferFailsTheSizeCheck) {
  constexpr UINT32 kLargePart = 0x400000;
  Payloads.Ec = fixture::EcImage(kLargePart);
  SIM_BIOS_PROFILE profile = FlowProfile();
  profile.Companions.Ec.PartCount = 2;
  profile.Companions.Ec.PartSizes[0] = kLargePart;
  profile.Companions.Ec.PartSizes[1] = kEcSize;
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_UNSUPPORTED);

  EXPECT_TRUE(Has(DebugLog(), "<=== SMI_CheckEcPartSize\r\n")) << DebugLog();
  EXPECT_TRUE(EndedWith("EC size check failed"));
  EXPECT_TRUE(RomIs(OldRom));
  EXPECT_EQ(Calls(0x20), 0u);
}

TEST_F(EmbeddedCompanionFlow, EcUpdateFailingAfterTheBiosKeepsTheResult) {
  CarryEc();
  SIM_BIOS_PROFILE profile = FlowProfile();
  WithEcPartNotWritable(&profile);
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_EQ(SimBiosEcWrites(Bios.get()), 0u);
  EXPECT_TRUE(Has(Screen(), kCompleted));
  EXPECT_FALSE(Has(Screen(), kFailed));
  EXPECT_TRUE(EndedWith(""));
}

TEST_F(EmbeddedCompanionFlow, NativeMeIsUpdatedBeforeTheBios) {
  CarryMe();
  SIM_BIOS_PROFILE profile = FlowProfile();
  WithNativeMe(&profile);
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_GE(FirstCall(0x32), 0);
  EXPECT_LT(LastCall(0x32), FirstCall(0x15));
  EXPECT_TRUE(Has(Screen(), "                           Loading New BIOS Image: Done\n"
                            "                           Loading Native ME Image: Done\n\n"))
      << Screen();
}

// The OEM identification travels in the ME request's second row; a
// container too short for its 16 bytes is sent as none, not read past.
struct OemIdCase {
  const char* Name;
  fixture::Bytes OemId;
  const char* RequestRow;  // the debug log's dump of the request, row 0010
};

class EmbeddedOemId : public EmbeddedCompanionFlow, public testing::WithParamInterface<OemIdCase> {};

TEST_P(EmbeddedOemId, TravelsWithTheMeRequest) {
  CarryMe();
  Payloads.OemId = GetParam().OemId;
  SIM_BIOS_PROFILE profile = FlowProfile();
  WithNativeMe(&profile);
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  const std::string log = DebugLog();
  const size_t block = log.find("===== Setting Structure =====\r\n");
  ASSERT_NE(block, std::string::npos) << log;
  EXPECT_EQ(log.find(GetParam().RequestRow, block), log.find("0010:", block)) << log.substr(block, 400);
}

const OemIdCase kOemIds[] = {
    {"Whole", fixture::OemId("ZEPHYR-OEM"), "0010:  5A 45 50 48 59 52 2D 4F-45 4D 00 00 00 00 00 00"},
    {"TooShort", fixture::Bytes(8, 'Q'), "0010:  00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00"},
};

INSTANTIATE_TEST_SUITE_P(Flow, EmbeddedOemId, testing::ValuesIn(kOemIds),
                         [](const testing::TestParamInfo<OemIdCase>& info) { return info.param.Name; });

// Native ME only: the carried settings would ask for the adapter, but no
// configuration is loaded and no power check runs.
TEST_F(EmbeddedCompanionFlow, NativeMeOnlyLoadsNoSettingsAndChecksNoPower) {
  CarryMe();
  Payloads.Bios.clear();
  Payloads.Ini = std::string(kLoggedIni) + "[AC_Adapter]\r\nFlag=1\r\n";
  SIM_BIOS_PROFILE profile = FlowProfile();
  WithNativeMe(&profile);
  profile.Power.AcPresent = 0;
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(OldRom));
  EXPECT_GE(FirstCall(0x32), 0);
  EXPECT_EQ(Calls(0x15), 0u);
  const std::string screen = Screen();
  EXPECT_TRUE(Has(screen, "1.00.48.00")) << screen;
  EXPECT_FALSE(Has(screen, "Loading New BIOS Image")) << screen;
  EXPECT_FALSE(Has(screen, kCompleted)) << screen;
  // Without the carried [Log_file] the debug log stays off.
  EXPECT_EQ(DebugLog(), "");
}

TEST_F(EmbeddedCompanionFlow, NativeMeOnlyFollowsTheProgressToTheEnd) {
  CarryMe();
  Payloads.Bios.clear();
  StartPlatform(LoadProfile("native-me"));

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  // The start and one question for each of 0, 40 and 100 percent.
  EXPECT_EQ(Calls(0x32), 4u);
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_FALSE(Has(Screen(), kFailed));
}

TEST_F(EmbeddedCompanionFlow, PfatUpdateReturnsAtOnceWithoutTheEcUpdate) {
  CarryEc();
  CarryPfatFor(NewImage);
  SIM_BIOS_PROFILE profile = FlowProfile();
  WithPfat(&profile);
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_GE(FirstCall(0x42), 0);
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_EQ(Calls(0x20), 0u);
  EXPECT_TRUE(Has(DebugLog(), "Embedded PFAT Image\r\n"));
  EXPECT_TRUE(EndedWith("Update PFAT Success"));
  EXPECT_FALSE(Has(Screen(), kCompleted)) << Screen();
}

// A flow that stops in a companion step or on the PFAT path.
struct CompanionStop {
  const char* Name;
  void (*Edit)(SIM_BIOS_PROFILE*);
  bool Ec, Me, MeOnly, Pfat;
  std::string Ini;
  int KeysNeeded;
  const char* Text;  // as written to the console
  const char* Reason;  // empty: the log is off
  bool BiosWritten;
};

class EmbeddedCompanionStops : public EmbeddedCompanionFlow, public testing::WithParamInterface<CompanionStop> {};

TEST_P(EmbeddedCompanionStops, WithItsMessageAndReason) {
  const CompanionStop& c = GetParam();
  Payloads.Ini = c.Ini;
  if (c.Ec) {
    CarryEc();
  }
  if (c.Me || c.MeOnly) {
    CarryMe();
  }
  if (c.MeOnly) {
    Payloads.Bios.clear();
  }
  if (c.Pfat) {
    // Vouching for other data than the image carries: every block fails.
    CarryPfatFor(OldRom);
  }
  SIM_BIOS_PROFILE profile = FlowProfile();
  c.Edit(&profile);
  StartPlatform(profile);
  for (int i = 0; i < c.KeysNeeded; i++) {
    Env.Keys().QueueText(u"k");
  }

  EXPECT_EQ(RunLauncher(), EFI_UNSUPPORTED);

  const std::string screen = Screen();
  EXPECT_TRUE(Has(Env.Screen().RawTranscript(), c.Text)) << screen;
  EXPECT_TRUE(Has(screen, kFailed)) << screen;
  EXPECT_FALSE(Has(screen, kCompleted)) << screen;
  if (*c.Reason != '\0') {
    EXPECT_TRUE(EndedWith(c.Reason)) << DebugLog();
  }
  EXPECT_TRUE(RomIs(c.BiosWritten ? NewImage : OldRom));
  EXPECT_EQ(Calls(0x20), 0u);
}

const char kFactoryCopyText[] =
    "Flash process will be terminated!\r\nRestoring factory copy failed.\r\n"
    "It may cause by onboard BIOS doesn't support the TELUX interface of factory copy restore.\r\n"
    "Please contact OEM BIOS engineer to add the feature.\r\n\r\nPress any key to end flash process.\r\n";

const CompanionStop kCompanionStops[] = {
    {"EcPartTooSmall", WithSmallEcPart, true, false, false, false, kLoggedIni, 0, "", "EC size check failed", false},
    {"MeRefusedBeforeTheBios", WithNativeMeRefusing, false, true, false, false, kLoggedIni, 1, "",
     "Update Native ME failed", false},
    {"MeOnlyRefused", WithNativeMeRefusing, false, false, true, false, kLoggedIni, 1, "", "", false},
    {"PfatPlatformWithoutPfatImage", WithPfat, false, false, false, false, kLoggedIni, 0,
     "It only supports to flash PFAT BIOS on current platform.\r\nThe image to be updated is not a PFAT BIOS.\r\n",
     "Update BIOS failed", false},
    {"PfatBlocksRefused", WithPfat, true, false, false, true, kLoggedIni, 0, "", "Update PFAT failed", false},
    {"FactoryCopyRestoreUnsupported", WithoutFactoryCopy, false, false, false, false,
     std::string(kLoggedIni) + "[FactoryCopy]\r\nRestore=1\r\n", 1, kFactoryCopyText, "Factory copy restore failed",
     true},
};

INSTANTIATE_TEST_SUITE_P(Flow, EmbeddedCompanionStops, testing::ValuesIn(kCompanionStops),
                         [](const testing::TestParamInfo<CompanionStop>& info) { return info.param.Name; });

TEST_F(EmbeddedCompanionFlow, FactoryCopyIsRestoredAfterTheBios) {
  Payloads.Ini = std::string(kLoggedIni) + "[FactoryCopy]\r\nRestore=1\r\n";
  StartPlatform(FlowProfile());

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_EQ(Bios->Companions.FactoryCopyRestores, 1u);
  EXPECT_GT(FirstCall(0x49), LastCall(0x15));
  EXPECT_TRUE(Has(Screen(), kCompleted));
}

}  // namespace
