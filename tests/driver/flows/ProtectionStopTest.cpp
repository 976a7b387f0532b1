// An update whose protection cannot be worked out stops before the first
// write: memory that runs out for a copy of the ROM maps after the BIOS was
// told the flash is about to begin, or a BIOS that cannot say whether the
// ME region is locked. What the user sees, the trace reason, and a ROM and
// a call log without a single 15h.
#include <gtest/gtest.h>

#include <string>

#include "tests/driver/flows/ShellFlowFixture.h"

namespace {
using namespace flowtest;

constexpr char kFailed[] = "Error: Update BIOS Failed!\n";
constexpr char kProtectionText[] = "Error: Allocate memory for protected regions failed.\n";
constexpr char kMovementText[] = "Error: Allocate memory for region movement failed.\n";
constexpr char kMeText[] = "Error: Read ME region failed.\n";

constexpr UINT32 At(UINT32 Block) { return kBase + Block * kBlock; }

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Variable storage at block 2, a private region at block 5 and the NV
// storage of the whole map at block 8: what a failed copy would let the
// update write over.
void Maps(SIM_BIOS_PROFILE* Profile) {
  Profile->ProtectedMap.Entries[Profile->ProtectedMap.Count++] = {0x02, {}, At(2), kBlock, 0};
  Profile->PrivateMap.Entries[Profile->PrivateMap.Count++] = {0x00, {}, At(5), kBlock, 0};
  Profile->WholeMap.Entries[Profile->WholeMap.Count++] = {0x06, {}, At(8), kBlock, 0};
}

void SecureBoot(SIM_BIOS_PROFILE* Profile) {
  Maps(Profile);
  Profile->Platform.SetupModePresent = 1;
}

// Descriptor, BIOS and ME regions on the part, for an update that selects
// the ME region.
void WithMe(SIM_BIOS_PROFILE* Profile) {
  Maps(Profile);
  AddRegion(Profile, 0x00, 0, kBlock);
  AddRegion(Profile, 0x02, kBlock, 15 * kBlock);
  AddRegion(Profile, 0x01, 16 * kBlock, kRomSize - 16 * kBlock);
}

// Arms the failures when the BIOS hears that the flash is about to begin
// (1Ah, action 1): everything after it belongs to the update.
struct Arming {
  hostenv::Environment* Env = nullptr;
  SIM_BIOS_HANDLER_SLOT Real{};
  UINT64 Allocation = 0;  // the Nth allocation from then on fails; 0: none
  UINT8 ReadStatus = 0;   // every 14h from then on answers this (retries too); 0: none
};
Arming gArming;

VOID AnnounceThenArm(SIM_BIOS_CALL* Call) {
  Call->Context = gArming.Real.Context;
  gArming.Real.Handler(Call);
  const UINT8 action = UINT8(Call->In.Ecx & 0xFF);
  if (action != 1) {
    return;
  }
  if (gArming.Allocation != 0) {
    gArming.Env->Memory().FailNthAllocation(gArming.Allocation);
  }
  if (gArming.ReadStatus != 0) {
    SimBiosFaultsAddStatus(&Call->Bios->Faults, 0x14, Call->Bios->Log.Calls[0x14] + 1, gArming.ReadStatus,
                           SIM_BIOS_FAULT_FOREVER);
  }
}

class ProtectionStop : public ShellFlowTest {
 protected:
  void TearDown() override {
    Env.Memory().ClearAllocationFailures();
    gArming = Arming{};
    ShellFlowTest::TearDown();
  }

  // The platform on Edit, with the failures to arm at the announcement.
  void Start(void (*Edit)(SIM_BIOS_PROFILE*), UINT64 Allocation, UINT8 ReadStatus = 0) {
    SIM_BIOS_PROFILE profile = FlowProfile();
    Edit(&profile);
    StartPlatform(profile);
    gArming.Env = &Env;
    gArming.Real = Bios->Handlers[0x1A];
    ASSERT_NE(gArming.Real.Handler, nullptr) << "the standard handlers answer 1Ah";
    gArming.Allocation = Allocation;
    gArming.ReadStatus = ReadStatus;
    SimBiosRegisterHandler(Bios.get(), 0x1A, AnnounceThenArm, nullptr, gArming.Real.Flags);
  }

  // Nothing reached the flash part.
  void ExpectRomUntouched() {
    EXPECT_EQ(Calls(0x15), 0u);
    EXPECT_TRUE(RomIs(OldRom));
  }
};

struct StopCase {
  const char* Name;
  std::string Ini;
  void (*Edit)(SIM_BIOS_PROFILE*);
  std::vector<fixture::BvdtRomMapEntry> ImageMap;
  UINT64 Allocation;  // after the announcement; 0: none
  UINT8 FailingRead;  // what every 14h after the announcement answers; 0: none
  const char* Screen;
  std::vector<std::string> Reasons;  // trace lines of the debug log
};

class EmbeddedProtectionStop : public ProtectionStop, public testing::WithParamInterface<StopCase> {};

TEST_P(EmbeddedProtectionStop, BeforeAnyWrite) {
  const StopCase& c = GetParam();
  Payloads.Ini = std::string(kLoggedIni) + c.Ini;
  if (!c.ImageMap.empty()) {
    fixture::Bvdt table = NewBvdt();
    table.RomMap = c.ImageMap;
    SetNewImage(table);
  }
  Start(c.Edit, c.Allocation, c.FailingRead);

  EXPECT_EQ(RunLauncher(), EFI_UNSUPPORTED);

  ExpectRomUntouched();
  const std::string screen = Screen();
  const size_t shown = screen.find(c.Screen);
  ASSERT_NE(shown, std::string::npos) << screen;
  // The launcher's failure line follows the message.
  EXPECT_TRUE(Has(screen.substr(shown), kFailed)) << screen;
  EXPECT_FALSE(Has(screen, "Update Progress: Completed")) << screen;
  for (const std::string& reason : c.Reasons) {
    EXPECT_TRUE(Has(DebugLog(), reason)) << reason << "\n" << DebugLog();
  }
  EXPECT_TRUE(EndedWith("Update BIOS failed")) << DebugLog();
}

const char kMovement[] = "[Others]\r\nEnablePrivateRegionMovement=1\r\n";

const StopCase kStops[] = {
    {"PrivateMapCopy", "", Maps, {}, 1, 0, kProtectionText,
     {"<=== SetRsvd_13h (Copy ROM map failed)\r\n", "<=== EfiUpdate_via15h (FuncSize_entire failed)\r\n"}},
    {"ProtectionMapCopy", "", Maps, {}, 2, 0, kProtectionText,
     {"<=== SetRsvd_13h (Copy ROM map failed)\r\n", "<=== EfiUpdate_via15h (FuncSize_entire failed)\r\n"}},
    {"WholeMapCopyKeepingTheNvStorage", "", SecureBoot, {}, 3, 0, kProtectionText,
     {"<=== SetTypeReserve_1Eh (Allocate memory failed)\r\n", "<=== SetRsvd_13h (Copy whole ROM map failed)\r\n"}},
    {"MovementMapCopy", kMovement, Maps, {{0xFE, At(40), kBlock, 0}}, 3, 0, kMovementText,
     {"<=== DoRegionMovement (Allocate memory failed)\r\n", "<=== EfiUpdate_via15h (Region movement failed)\r\n"}},
    {"MeLockProbeMemory", "[Region]\r\nME=1\r\n", WithMe, {}, 3, 0, kMeText,
     {"<=== EfiUpdate_via15h (Check ME lock failed)\r\n"}},
    {"MeLockProbeRefused", "[Region]\r\nME=1\r\n", WithMe, {}, 0, 0x82, kMeText,
     {"<=== SMI_ReadRom (TELUX 14h failed)\r\n", "<=== EfiUpdate_via15h (Check ME lock failed)\r\n"}},
};

INSTANTIATE_TEST_SUITE_P(Flow, EmbeddedProtectionStop, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.Name; });

// The shell flow plans through the same policy.
TEST_F(ProtectionStop, ShellUpdateStopsWhenTheProtectionMapCannotBeCopied) {
  PutImage("new.bin", NewImage);
  // The staging image, then the private map's copy, then the protection map's.
  Start(Maps, 3);

  EXPECT_FALSE(RunShell({u"new.bin"}));

  ExpectRomUntouched();
  EXPECT_TRUE(Has(Screen(), kProtectionText)) << Screen();
  EXPECT_TRUE(Has(DebugLog(), "<=== FuncUpdate_via15h (FuncSize_entire failed)\r\n")) << DebugLog();
  EXPECT_TRUE(ShellEndedWith("BIOS update failed")) << DebugLog();
}

// With memory to spare the same platforms update, keeping what they
// protect: the stops above are the failures', not the platforms'.
TEST_F(ProtectionStop, SamePlatformUpdatesWithMemoryToSpare) {
  Start(SecureBoot, 0);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  std::vector<UINT8> expected = NewImage;
  for (UINT32 block : {2u, 5u, 8u}) {
    std::copy(OldRom.begin() + block * kBlock, OldRom.begin() + (block + 1) * kBlock, expected.begin() + block * kBlock);
  }
  EXPECT_TRUE(RomIs(expected));
}

}  // namespace
