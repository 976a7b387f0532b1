// FlashINISettings: what the shell flow stores for the run after the
// reboot, and how the embedded flow takes it, deletes it, or falls back to
// the INI text it carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/config/OverrideVariable.h"
#include "driver/config/Settings.h"
#include "driver/config/Sources.h"
#include "tests/driver/config/SourcesFixture.h"

namespace {

struct StoreCase {
  std::string Name;
  std::string Text;
  std::string Stored;
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.Name; }

class OverrideStoreTest : public SourcesTest, public testing::WithParamInterface<StoreCase> {};

TEST_P(OverrideStoreTest, StoresTheSectionsTheNextRunNeeds) {
  const StoreCase& c = GetParam();
  std::string text = c.Text;
  // A writable copy is passed because the function takes a non-const pointer. Comparing it
  // afterwards shows that the input is left unchanged.
  ASSERT_TRUE(SetIniOverrideVariable(text.data(), static_cast<UINT32>(text.size())));
  EXPECT_EQ(Override().value_or("<none>"), c.Stored);
  EXPECT_EQ(text, c.Text);
}

// Sections such as region, ui, others and BIOSVersionFormat are stored as they appear in the
// input. Every section named in EveryRunSection is dropped with its keys, and option and optionx
// are both dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverrideStoreTest,
    testing::Values(
        StoreCase{"RegionKeptRunSectionsDropped",
                  "[multi_fd]\r\nflag=1\r\nfd#01=a.bin\r\n[region]\r\nbios=1\r\n"
                  "[option]\r\nx=1\r\n[optionx]\r\ny=2\r\n",
                  "[region]\r\nbios=1\r\n"},
        StoreCase{"TextBeforeTheFirstSectionGoes", "bios=1\r\n[ui]\r\nelapse=1\r\n", "[ui]\r\nelapse=1\r\n"},
        StoreCase{"NamesCompareWithoutCase", "[Version]\r\na=1\r\n[BIOSVersionFormat]\r\nbiosvfenable=1\r\n",
                  "[BIOSVersionFormat]\r\nbiosvfenable=1\r\n"},
        StoreCase{"EveryRunSection",
                  "[version]\r\n[fdfile]\r\n[backuprom]\r\n[updateblock]\r\n[flashsecurebiosoverride]\r\n[option]\r\n"
                  "[returnerrorcode]\r\n[updateextradata]\r\n[returncodedefinition]\r\n[variable]\r\n[multi_fd]\r\n"
                  "[permitflashversion]\r\n[passwordcheck]\r\n[others]\r\nsmierrorretry=3\r\n",
                  "[others]\r\nsmierrorretry=3\r\n"},
        StoreCase{"EmptySectionAfterTheFirstEndsTheText", "[ui]\r\nelapse=1\r\n[[region]\r\nbios=1\r\n",
                  "[ui]\r\nelapse=1\r\n"},
        StoreCase{"NothingToHandOnStoresNothing", "[multi_fd]\r\nflag=1\r\n", "<none>"}),
    [](const testing::TestParamInfo<StoreCase>& info) { return info.param.Name; });

TEST_F(SourcesTest, StoresTheCurrentTextWithItsAttributesAndLogsWhatItDrops) {
  ASSERT_TRUE(Load("[MULTI_FD]\r\nFlag = 0\r\n[Region]\r\nBIOS = 1\r\n[Option]\r\nA=1\r\n[OptionX]\r\nB=2\r\n"));
  LogOn();
  // With a null text, the currently loaded text is stored instead. Its spaces and capitals are
  // gone from what is stored.
  ASSERT_TRUE(SetIniOverrideVariable(nullptr, 0));
  EXPECT_EQ(Override().value_or("<none>"), "[region]\r\nbios=1\r\n");
  EXPECT_EQ(OverrideAttributes(), 7u);
  // Each dropped section is listed in the log, and Region, which is kept, is not.
  EXPECT_EQ(Logged(),
            " Variable FlashINISettings()\r\n-----+---------------------------\r\n"
            "       MULTI_FD\r\n       Option\r\n       Option\r\n");
}

TEST_F(SourcesTest, LongSectionsAndTextsAreStoredWhole) {
  // Sections far beyond 767 bytes, a text beyond 65535 bytes.
  Env.Variables().SetLimits(1 << 20, 1 << 20);
  std::string text;
  for (int i = 0; text.size() < 70000; i++) {
    text += "[s" + std::to_string(i) + "]\r\nkey=" + std::string(1500, 'v') + "\r\n";
  }
  ASSERT_TRUE(SetIniOverrideVariable(text.data(), static_cast<UINT32>(text.size())));
  EXPECT_EQ(Override().value_or("<none>"), text);
}

TEST_F(SourcesTest, AVariableTheFirmwareRefusesIsReported) {
  // With the store's limits left as set, a text of more than 0x10000 bytes is refused and nothing
  // is stored.
  std::string text = "[ui]\r\nkey=" + std::string(0x10000, 'v') + "\r\n";
  EXPECT_FALSE(SetIniOverrideVariable(text.data(), static_cast<UINT32>(text.size())));
  EXPECT_FALSE(Override().has_value());
}

TEST_F(SourcesTest, ClearDeletesTheVariableAndAnAbsentOneIsNoFailure) {
  PresetOverride("[ui]\r\nelapse=1\r\n");
  EXPECT_TRUE(ClearIniOverrideVariable());
  EXPECT_FALSE(Override().has_value());
  // Deleting again finds no variable and still returns TRUE.
  EXPECT_TRUE(ClearIniOverrideVariable());
}

TEST_F(SourcesTest, NoVariableIsTheNormalPath) {
  LogOn();
  gSettings.Log_file.Level = 4;
  // A missing variable returns FALSE and logs the not-found status together with the size-query
  // reason.
  EXPECT_FALSE(GetIniOverrideVariable());
  EXPECT_NE(Logged().find("GetIniOverrideVariable failed Not Found\r\n"), std::string::npos) << Logged();
  EXPECT_NE(Logged().find("<=== GetIniOverrideVariable (Get variable size failed)\r\n"), std::string::npos);
}

TEST_F(SourcesTest, TheVariableIsReadWithinItsSize) {
  // No terminator and no line end: the value ends with the variable.
  const std::string text = kLogAll + "[Others]\r\nSMIErrorRetry=9";
  PresetOverride(text);
  LogOn();
  gSettings.Log_file.Level = 4;
  ASSERT_TRUE(GetIniOverrideVariable());
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 9u);
  char size[48];
  // The size is logged in upper-case hexadecimal: 29 bytes of kLogAll plus 25 make 54, logged as
  // 0x36.
  std::snprintf(size, sizeof(size), "FlashINISettings size 0x%zX\r\n", text.size());
  EXPECT_NE(Logged().find(size), std::string::npos) << Logged();
  // Once the variable has been read, it is deleted.
  EXPECT_FALSE(Override().has_value());
}

TEST_F(SourcesTest, AVariableThatCannotBeLoadedIsKeptForTheNextRun) {
  const std::string text = "[others]\r\nsmierrorretry=9\r\n";
  PresetOverride(text);
  // Allocations of 43 bytes or more (27 + 16) fail. The load fails, the variable stays for the
  // next run and the default 5 is kept.
  Env.Memory().FailAllocationsOfAtLeast(text.size() + 16);
  EXPECT_FALSE(GetIniOverrideVariable());
  Env.Memory().ClearAllocationFailures();
  EXPECT_EQ(Override().value_or("<none>"), text);
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 5u);
}

TEST_F(SourcesTest, EmbeddedRunTakesTheVariableOnceThenItsOwnIni) {
  StartEngine(Engine(kLogAll + "[Others]\r\nSMIErrorRetry=6\r\n"));
  PresetOverride(kLogAll + "[others]\r\nsmierrorretry=9\r\n");

  // The first load takes 9 from the variable, deletes it and logs that the variable was the
  // source.
  ASSERT_TRUE(LoadEmbeddedConfiguration());
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 9u);
  EXPECT_FALSE(Override().has_value());
  EXPECT_NE(Log("usb").find("Reference configure from Variable\r\n"), std::string::npos);
  EXPECT_EQ(Log("usb").find("Reference configure from capsule"), std::string::npos);

  InitialIniStructure();
  // With the variable gone, the second load falls back to the INI carried in the image, which sets
  // 6.
  ASSERT_TRUE(LoadEmbeddedConfiguration());
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 6u);
  EXPECT_NE(Log("usb").find("Reference configure from capsule\r\n"), std::string::npos);
}

TEST_F(SourcesTest, EmbeddedRunWithAnEmptyIniFails) {
  StartEngine(Engine(""));
  EXPECT_FALSE(LoadEmbeddedConfiguration());
  // An engine whose INI container is empty fails with this message on the screen.
  EXPECT_EQ(Screen(), "Error:\nSettings buffer is empty!\n");
}

TEST_F(SourcesTest, NativeMeOnlyLoadsNoConfiguration) {
  // With no BIOS image, neither the carried INI nor the variable is read, so 5 stays and the
  // variable is kept.
  StartEngine(Engine("[Others]\r\nSMIErrorRetry=6\r\n", true));
  PresetOverride("[others]\r\nsmierrorretry=9\r\n");
  ASSERT_TRUE(LoadEmbeddedConfiguration());
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 5u);
  EXPECT_TRUE(Override().has_value());
}

}  // namespace
