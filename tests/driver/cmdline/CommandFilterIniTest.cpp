// The BIOS's command filter on the settings: every load of an INI text
// puts a setting whose bit is clear back to its default, and without the
// "-ft:" bit the force types that only Type# keys set are cleared.
#include <string>
#include <vector>

#include "driver/config/Settings.h"
#include "tests/driver/cmdline/CommandFilterFixture.h"

namespace {
using cmdlinetest::CommandFilterTest;
using cmdlinetest::FilterBits;

// Every setting a filter bit governs away from its default, and Type#0c
// and Type#20, which only their keys set.
const char* const kIni =
    "[AC_Adapter]\nFlag=0\nBatteryCheck=1\n"
    "[Platform_Check]\nFlag=0\n"
    "[PlatformVersion]\nFlag=1\n"
    "[Bios_Version_Check]\nFlag=0\nCheckByBios=1\n"
    "[BIOSVersionFormat]\nBIOSVFEnable=1\n"
    "[FlashComplete]\nAction=0\n"
    "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=0\n"
    "[ForceFlash]\nALL=1\nBB_PEI=1\nCPU_Microcode=1\nVariable=1\nDXE=1\nEC=1\nPassword=1\nOEM_NVS=1\nLogo=1\n"
    "Type#0c=1\nType#20=1\nALP=1\n"
    "[Region]\nBIOS=1\nGbE=1\nME=1\nDESC=1\nPlatform_Data=1\n"
    "[UpdateEC]\nProgress_Bar=0\n"
    "[Others]\nSMIErrorRetry=0\nSMIErrorRetryDelay=0\n"
    "[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1\nUpdateFactoryCopy=1\n"
    "[EngineeringErrorDisable]\nSkipSecureBootProtectionCheck=1\n";

struct Governed {
  UINT8 Byte;
  UINT8 Bit;
  const char* Name;
  UINT32 (*Value)();
  UINT32 FromIni;
  UINT32 Default;
};

#define SETTING(member) #member, [] { return UINT32(gSettings.member); }

// In the order the filter goes through them.
const Governed kGoverned[] = {
    {0, 0, SETTING(ForceFlash.ALL), 1, 0},
    {0, 1, SETTING(ForceFlash.Type[0x00]), 1, 0},
    {0, 2, SETTING(ForceFlash.Type[0x01]), 1, 0},
    {0, 3, SETTING(ForceFlash.Type[0x02]), 1, 0},
    {0, 4, SETTING(ForceFlash.Type[0x03]), 1, 0},
    {0, 5, SETTING(ForceFlash.Type[0x04]), 1, 0},
    {0, 6, SETTING(ForceFlash.Type[0x05]), 1, 0},
    {0, 7, SETTING(ForceFlash.Type[0x0F]), 1, 0},
    {1, 0, SETTING(ForceFlash.Type[0x10]), 1, 0},
    {1, 5, SETTING(SecurityFlashFactoryUpdate.UpdateNvStorage), 1, 0},
    {1, 6, SETTING(SecurityFlashFactoryUpdate.UpdateFactoryCopy), 1, 0},
    {1, 7, SETTING(ForceFlash.ALP), 1, 0},
    {2, 0, SETTING(Region.BIOS), 1, 0},
    {2, 1, SETTING(Region.GbE), 1, 0},
    {2, 2, SETTING(Region.ME), 1, 0},
    {2, 3, SETTING(Region.DESC), 1, 0},
    {2, 4, SETTING(Region.Platform_Data), 1, 0},
    {3, 2, SETTING(UpdateEC.Progress_Bar), 0, 1},
    {3, 3, SETTING(UpdateEC.Progress_Bar), 0, 1},
    {3, 4, SETTING(UpdateEC.Progress_Bar), 0, 1},
    {4, 7, SETTING(EngineeringErrorDisable.SkipSecureBootProtectionCheck), 1, 0},
    {5, 0, SETTING(AC_Adapter.BatteryCheck), 1, 0},
    {5, 1, SETTING(AC_Adapter.Flag), 0, 1},
    {5, 2, SETTING(Platform_Check.Flag), 0, 3},
    {5, 2, SETTING(PlatformVersion.Flag), 1, 0},
    {5, 3, SETTING(Bios_Version_Check.Flag), 0, 2},
    {5, 3, SETTING(Bios_Version_Check.CheckByBios), 1, 0},
    {5, 3, SETTING(BIOSVersionFormat.BIOSVFEnable), 1, 0},
    {7, 3, SETTING(FlashComplete.Action), 0, 2},
    {7, 4, SETTING(FlashSecureBIOSOverride.EnableFlashSecureBIOSOverride), 1, 0},
    {7, 4, SETTING(FlashSecureBIOSOverride.Action), 0, 1},
};

// The types only Type# keys set.
const UINT8 kTypeKeyTypes[] = {0x0C, 0x20};

class CommandFilterIniTest : public CommandFilterTest {
 protected:
  void Load() {
    std::string text = kIni;
    UINT32 length = UINT32(text.size());
    ASSERT_TRUE(LoadOption(text.data(), &length, FALSE));
  }
  // The debug lines of a filter that forces Forced (entries of kGoverned).
  static std::string FilterLines(const std::vector<const Governed*>& Forced) {
    std::string lines = "INI filter() |enable|\r\n===> ChkFilterTblIni\r\n";
    for (const Governed* entry : Forced) {
      lines += "filter ini " + std::to_string(entry->Byte) + ", " + std::to_string(entry->Bit) + "\r\n";
    }
    return lines + "<=== ChkFilterTblIni\r\n";
  }
};

TEST_F(CommandFilterIniTest, EachClearedBitPutsItsSettingsBackToTheirDefaults) {
  for (const Governed& cleared : kGoverned) {
    SCOPED_TRACE(std::to_string(cleared.Byte) + "." + std::to_string(cleared.Bit));
    UseFilter(FilterBits(0xFF, cleared.Byte, cleared.Bit, false));
    Load();
    std::vector<const Governed*> forced;
    for (const Governed& entry : kGoverned) {
      const bool sameBit = entry.Byte == cleared.Byte && entry.Bit == cleared.Bit;
      if (sameBit) {
        forced.push_back(&entry);
      }
      // Progress_Bar has three bits: any one of them cleared forces it.
      const bool sharesField = std::string(entry.Name) == cleared.Name;
      EXPECT_EQ(entry.Value(), sameBit || sharesField ? entry.Default : entry.FromIni) << entry.Name;
    }
    for (UINT8 type : kTypeKeyTypes) {
      EXPECT_EQ(gSettings.ForceFlash.Type[type], 1) << int(type);
    }
    EXPECT_NE(FilterLog().find(FilterLines(forced)), std::string::npos) << FilterLog();
  }
}

TEST_F(CommandFilterIniTest, AnAllZeroTableForcesEverySettingAndClearsTheTypeKeys) {
  UseFilter(std::vector<UINT8>(8, 0));
  Load();
  std::vector<const Governed*> forced;
  for (const Governed& entry : kGoverned) {
    forced.push_back(&entry);
    EXPECT_EQ(entry.Value(), entry.Default) << entry.Name;
  }
  for (UINTN type = 0; type < FORCE_FLASH_TYPES; type++) {
    EXPECT_EQ(gSettings.ForceFlash.Type[type], 0) << type;
  }
  EXPECT_NE(FilterLog().find(FilterLines(forced)), std::string::npos) << FilterLog();
}

// Without the "-ft:" bit the named types stay: their own bits decide.
TEST_F(CommandFilterIniTest, WithoutTheFtBitOnlyTheTypeKeysAreCleared) {
  UseFilter(FilterBits(0xFF, 1, 1, false));
  Load();
  for (UINT8 type : kTypeKeyTypes) {
    EXPECT_EQ(gSettings.ForceFlash.Type[type], 0) << int(type);
  }
  for (UINT8 type : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0F, 0x10}) {
    EXPECT_EQ(gSettings.ForceFlash.Type[type], 1) << type;
  }
  EXPECT_NE(FilterLog().find(FilterLines({})), std::string::npos) << FilterLog();
}

TEST_F(CommandFilterIniTest, WithoutAFilterTheTextDecides) {
  UseFilter({});
  Load();
  for (const Governed& entry : kGoverned) {
    EXPECT_EQ(entry.Value(), entry.FromIni) << entry.Name;
  }
  for (UINT8 type : kTypeKeyTypes) {
    EXPECT_EQ(gSettings.ForceFlash.Type[type], 1) << int(type);
  }
  EXPECT_EQ(FilterLog().find("ChkFilterTblIni"), std::string::npos) << FilterLog();
}

// The shipped profile permits only the BIOS region.
TEST_F(CommandFilterIniTest, ByteTwoOfOneKeepsTheBiosRegionAndDropsTheMe) {
  UseFilterProfile("command-filter");
  std::string text = "[Region]\nBIOS=1\nME=1\n";
  UINT32 length = UINT32(text.size());
  ASSERT_TRUE(LoadOption(text.data(), &length, FALSE));
  EXPECT_EQ(gSettings.Region.BIOS, 1);
  EXPECT_EQ(gSettings.Region.ME, 0);
  // A later load reads the text again and is filtered again.
  text = "[Region]\nME=1\nGbE=1\n";
  length = UINT32(text.size());
  ASSERT_TRUE(LoadOption(text.data(), &length, FALSE));
  EXPECT_EQ(gSettings.Region.BIOS, 0);
  EXPECT_EQ(gSettings.Region.ME, 0);
  EXPECT_EQ(gSettings.Region.GbE, 0);
}

}  // namespace
