// The settings record: every default, and what LoadOption stores from an
// INI text, load after load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "tests/driver/config/ConfigFixture.h"

namespace {

// Read-only alias used to check fields; the tests that write gSettings do so directly.
const INI_SETTINGS& S = gSettings;

// One checked field: its member path as written in FIELD, its rendered value and the value
// expected.
struct Field {
  std::string Name;
  std::string Actual;
  std::string Expected;
};

// N renders numbers for the Read lambdas; the Shown overloads let FIELD take numeric and text
// members alike.
std::string N(UINT64 Value) { return std::to_string(Value); }
std::string Shown(UINT64 Value) { return N(Value); }
std::string Shown(const CHAR8* Text) { return Text; }

// One field of gSettings, named by its member path.
#define FIELD(Member, Expected) Field{#Member, Shown(S.Member), Expected}

// Each mismatch is reported with the member path, so one call checks many fields without stopping
// at the first.
void ExpectFields(const std::vector<Field>& Fields) {
  for (const Field& f : Fields) {
    EXPECT_EQ(f.Actual, f.Expected) << f.Name;
  }
}

class SettingsTest : public ConfigTest {};

// The 0x5A fill makes any field InitialIniStructure leaves unwritten show up as garbage instead of
// passing as zero.
TEST_F(SettingsTest, InitialIniStructureSetsEveryDefault) {
  std::memset(&gSettings, 0x5A, sizeof(gSettings));
  InitialIniStructure();
  ExpectFields({
      FIELD(Log_file.Flag, "0"),
      FIELD(Log_file.Level, "0"),
      FIELD(Log_file.FileName, "Zephrun.Log"),
      FIELD(CommonFlash.Present, "0"),
      FIELD(CommonFlash.SwitchString, ""),
      FIELD(MULTI_FD.Flag, "0"),
      FIELD(UI.Elapse, "0"),
      FIELD(AC_Adapter.Flag, "1"),
      FIELD(AC_Adapter.BatteryCheck, "0"),
      FIELD(AC_Adapter.BatteryBound, "255"),
      FIELD(AC_Adapter.LauncherAcWarning, "messagestringA02"),
      FIELD(AC_Adapter.SecurityAcWarning, "messagestringA02"),
      FIELD(Platform_Check.Flag, "3"),
      FIELD(PlatformVersion.Flag, "0"),
      FIELD(Bios_Version_Check.Flag, "2"),
      FIELD(Bios_Version_Check.CheckByBios, "0"),
      FIELD(Bios_Version_Check.CheckByBiosErrorMessage, ""),
      FIELD(BIOSVersionFormat.BIOSVFEnable, "0"),
      FIELD(BIOSVersionFormat.VersionFormat, ""),
      FIELD(FlashComplete.Action, "2"),
      FIELD(FlashComplete.Pause, "0"),
      FIELD(FlashComplete.PauseWarning, ""),
      FIELD(FlashSecureBIOSOverride.EnableFlashSecureBIOSOverride, "0"),
      FIELD(FlashSecureBIOSOverride.Action, "1"),
      FIELD(ForceFlash.ALL, "0"),
      FIELD(ForceFlash.BB_PEI, "0"),
      FIELD(ForceFlash.CPU_Microcode, "0"),
      FIELD(ForceFlash.Variable, "0"),
      FIELD(ForceFlash.DXE, "0"),
      FIELD(ForceFlash.EC, "0"),
      FIELD(ForceFlash.Password, "0"),
      FIELD(ForceFlash.OEM_NVS, "0"),
      FIELD(ForceFlash.Logo, "0"),
      FIELD(ForceFlash.ALP, "0"),
      FIELD(ForceFlash.UseBvdtRomMap, "0"),
      FIELD(Region.BIOS, "0"),
      FIELD(Region.GbE, "0"),
      FIELD(Region.ME, "0"),
      FIELD(Region.DESC, "0"),
      FIELD(Region.Platform_Data, "0"),
      FIELD(UpdateEC.Progress_Bar, "1"),
      FIELD(UpdateEC.EC_DockWarning, "messagestringA04"),
      FIELD(UpdateEC.Ignore_21h, "0"),
      FIELD(UpdateEC.Action_20h, "0"),
      FIELD(UpdateEC.EC_BlockSize, "64"),
      FIELD(UpdateEC.EnableECProtectMask, "0"),
      FIELD(UpdateEC.ProtectMaskBitCount, "0"),
      FIELD(UpdateOEMME.MEFileName, ""),
      FIELD(UpdateOEMME.Command, ""),
      FIELD(ReturnErrorCode.FileNotFound, "3"),
      FIELD(ReturnErrorCode.ErrorBeforeFlash, "4"),
      FIELD(ReturnErrorCode.BatteryNotConnect, "4"),
      FIELD(ReturnErrorCode.BatteryCapacityNotEnough, "4"),
      FIELD(ReturnErrorCode.WriteROMFail, "5"),
      FIELD(ReturnErrorCode.WriteECFail, "6"),
      FIELD(ReturnErrorCode.WriteExtraDataFail, "7"),
      FIELD(Others.DisableCompare, "0"),
      FIELD(Others.DisableVerify, "0"),
      FIELD(Others.VerifyErrorRetry, "3"),
      FIELD(Others.SMIErrorRetryDelay, "100"),
      FIELD(Others.SMIErrorRetry, "5"),
      FIELD(Others.DisableSecureCapsuleFlash, "0"),
      FIELD(Others.EnableProtectionRegionMovement, "0"),
      FIELD(Others.EnablePrivateRegionMovement, "0"),
      FIELD(FactoryCopy.Restore, "0"),
      FIELD(SecurityFlashFactoryUpdate.UpdateNvStorage, "0"),
      FIELD(SecurityFlashFactoryUpdate.UpdateFactoryCopy, "0"),
      FIELD(EngineeringErrorDisable.SkipSecureBootProtectionCheck, "0"),
      FIELD(SecureUpdate.viaESP, "0"),
      FIELD(AutoWakeup.Flag, "0"),
      FIELD(AutoWakeup.interval, "120"),
  });
  // Entry i is expected in ErrorMsg[i]; the empty strings are indexes without a default message.
  const std::vector<std::string> ErrorMessages = {"No error!",
                                                  "AC detect error!",
                                                  "DC detect error!",
                                                  "DC gas gauge under xx%!",
                                                  "BIOS version compare error!",
                                                  "Model name compare error!",
                                                  "", "", "", "", "", "", "", "", "", "",
                                                  "Not support this version of Flash Common Interface!",
                                                  "Show BIOS version string length more then xx bytes.",
                                                  "Show model name string length more then xx bytes.",
                                                  ""};
  for (size_t i = 0; i < ErrorMessages.size(); i++) {
    EXPECT_EQ(std::string(S.CommonFlash.ErrorMsg[i]), ErrorMessages[i]) << i;
  }
  for (size_t i = 0; i < MULTI_FD_ENTRIES; i++) {
    EXPECT_STREQ(S.MULTI_FD.FD[i], "") << i;
  }
  for (size_t i = 0; i < PLATFORM_NAMES; i++) {
    EXPECT_STREQ(S.Platform_Check.PlatformName[i], "") << i;
    EXPECT_STREQ(S.PlatformVersion.Version[i], "") << i;
  }
  for (size_t i = 0; i < FORCE_FLASH_TYPES; i++) {
    EXPECT_EQ(S.ForceFlash.Type[i], 0) << i;
  }
  for (size_t i = 0; i < EC_MASK_BYTES; i++) {
    EXPECT_EQ(S.UpdateEC.MaskByte[i], 0) << i;
  }
}

// Two different fills before two calls give identical records only if InitialIniStructure writes
// every byte, padding included.
TEST_F(SettingsTest, InitialIniStructureLeavesNoByteOfThePreviousRecord) {
  std::vector<UINT8> First(sizeof(gSettings));
  std::memset(&gSettings, 0x5A, sizeof(gSettings));
  InitialIniStructure();
  std::memcpy(First.data(), &gSettings, sizeof(gSettings));
  std::memset(&gSettings, 0xA5, sizeof(gSettings));
  InitialIniStructure();
  EXPECT_EQ(std::memcmp(First.data(), &gSettings, sizeof(gSettings)), 0);
}

// No known section is present: number fields keep their defaults, while text fields such as
// FileName and the warnings become empty, since the string getter empties its buffer on a miss.
// ErrorMsg keeps its defaults because CommonFlash is absent.
TEST_F(SettingsTest, ATextWithoutTheSectionsKeepsNumbersAndEmptiesTexts) {
  InitialIniStructure();
  ASSERT_TRUE(Load("[Other]\r\nFlag=1\r\nLevel=4\r\n"));
  ExpectFields({
      FIELD(Log_file.Flag, "0"),
      FIELD(Log_file.Level, "0"),
      FIELD(Log_file.FileName, ""),
      FIELD(AC_Adapter.Flag, "1"),
      FIELD(AC_Adapter.LauncherAcWarning, ""),
      FIELD(AC_Adapter.SecurityAcWarning, ""),
      FIELD(UpdateEC.EC_DockWarning, ""),
      FIELD(UpdateEC.Progress_Bar, "1"),
      FIELD(UpdateEC.EC_BlockSize, "64"),
      FIELD(FlashComplete.Action, "2"),
      FIELD(Others.SMIErrorRetry, "5"),
      FIELD(AutoWakeup.interval, "120"),
      FIELD(CommonFlash.Present, "0"),
      FIELD(CommonFlash.ErrorMsg[0], "No error!"),
      FIELD(CommonFlash.ErrorMsg[0x12], "Show model name string length more then xx bytes."),
  });
}

// Read renders the fields under test after the load; ReadMultiFd is passed on to Load.
struct LoadCase {
  std::string Name;
  std::string Text;
  std::function<std::string()> Read;
  std::string Expected;
  bool ReadMultiFd;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.Name; }

class LoadOptionTest : public ConfigTest, public testing::WithParamInterface<LoadCase> {};

// Each case starts from the defaults, so Expected reflects this one text only.
TEST_P(LoadOptionTest, StoresTheSettingByItsKind) {
  InitialIniStructure();
  ASSERT_TRUE(Load(GetParam().Text, GetParam().ReadMultiFd));
  EXPECT_EQ(GetParam().Read(), GetParam().Expected);
}

// Builds a LoadCase with ReadMultiFd off unless a case asks for it.
LoadCase Case(std::string Name, std::string Text, std::function<std::string()> Read, std::string Expected,
              bool ReadMultiFd = false) {
  return LoadCase{std::move(Name), std::move(Text), std::move(Read), std::move(Expected), ReadMultiFd};
}

// Comma-separated indexes of the nonzero Type entries, e.g. Type[12] and Type[15] set give
// "12,15"; all zero gives "".
std::string TypeBytes() {
  std::string Set;
  for (size_t i = 0; i < FORCE_FLASH_TYPES; i++) {
    if (S.ForceFlash.Type[i] != 0) {
      Set += (Set.empty() ? "" : ",") + N(i);
    }
  }
  return Set;
}

// Among these: Level is capped at 4, a byte keeps the low 8 bits of a decimal value (256 gives 0,
// "0x40" gives 0), a switch is on only for 1, BatteryBound is read only with BatteryCheck=1,
// PlatformName1 fills index 0 while FD#01 fills index 1, a Type key set to 2 sets nothing, and FD
// entries are read only when ReadMultiFd is passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOptionTest,
    testing::Values(
        Case("LevelAboveFour", "[Log_file]\r\nLevel=9\r\n", [] { return N(S.Log_file.Level); }, "4"),
        Case("LevelThree", "[Log_file]\r\nLevel=3\r\n", [] { return N(S.Log_file.Level); }, "3"),
        Case("ByteKeepsTheLowBits", "[UpdateEC]\r\nEC_BlockSize=256\r\n", [] { return N(S.UpdateEC.EC_BlockSize); },
             "0"),
        Case("ByteIsDecimal", "[UpdateEC]\r\nEC_BlockSize=0x40\r\n", [] { return N(S.UpdateEC.EC_BlockSize); }, "0"),
        Case("ByteValue", "[UpdateEC]\r\nEC_BlockSize=32\r\n", [] { return N(S.UpdateEC.EC_BlockSize); }, "32"),
        Case("HexByte", "[UpdateEC]\r\nMaskByte31=ff\r\nMaskByte0=0x1ff\r\n",
             [] { return N(S.UpdateEC.MaskByte[31]) + "," + N(S.UpdateEC.MaskByte[0]); }, "255,255"),
        Case("SwitchTwoIsOff", "[UI]\r\nElapse=2\r\n", [] { return N(S.UI.Elapse); }, "0"),
        Case("SwitchYesIsOff", "[UI]\r\nElapse=yes\r\n", [] { return N(S.UI.Elapse); }, "0"),
        Case("SwitchOne", "[UI]\r\nElapse=1\r\n", [] { return N(S.UI.Elapse); }, "1"),
        Case("SwitchDefaultOn", "[UpdateEC]\r\nProgress_Bar=0\r\n", [] { return N(S.UpdateEC.Progress_Bar); }, "0"),
        Case("BoundWithoutBatteryCheck", "[AC_Adapter]\r\nBatteryCheck=0\r\nBatteryBound=30\r\n",
             [] { return N(S.AC_Adapter.BatteryBound); }, "255"),
        Case("BoundWithBatteryCheck", "[AC_Adapter]\r\nBatteryCheck=1\r\nBatteryBound=30\r\n",
             [] { return N(S.AC_Adapter.BatteryBound); }, "30"),
        Case("NamesIgnoredByFlagThree", "[Platform_Check]\r\nFlag=3\r\nPlatformName1=X\r\n",
             [] { return std::string(S.Platform_Check.PlatformName[0]); }, ""),
        Case("NamesReadByFlagTwo", "[Platform_Check]\r\nFlag=2\r\nPlatformName1=X\r\nPlatformName20=Y\r\n",
             [] { return std::string(S.Platform_Check.PlatformName[0]) + S.Platform_Check.PlatformName[19]; }, "XY"),
        Case("VersionsReadByAnyFlag", "[PlatformVersion]\r\nFlag=5\r\nVersion1=V1\r\n",
             [] { return std::string(S.PlatformVersion.Version[0]); }, "V1"),
        Case("QuotesStripped", "[Bios_Version_Check]\r\nCheckByBios=1\r\nCheckByBiosErrorMessage=\"Refused\"\r\n",
             [] { return std::string(S.Bios_Version_Check.CheckByBiosErrorMessage); }, "Refused"),
        Case("MessageNotReadWithoutCheckByBios", "[Bios_Version_Check]\r\nCheckByBiosErrorMessage=Refused\r\n",
             [] { return std::string(S.Bios_Version_Check.CheckByBiosErrorMessage); }, ""),
        Case("VersionFormatWhenEnabled", "[BIOSVersionFormat]\r\nBIOSVFEnable=1\r\nVersionFormat=TXXX.N\r\n",
             [] { return std::string(S.BIOSVersionFormat.VersionFormat); }, "TXXX.N"),
        Case("PauseWarningWhenPausing", "[FlashComplete]\r\nPause=1\r\nPauseWarning=MessageStringB01\r\n",
             [] { return std::string(S.FlashComplete.PauseWarning); }, "MessageStringB01"),
        Case("TypeKeyAndNamedKey", "[ForceFlash]\r\nType#0C=1\r\nPassword=1\r\n", TypeBytes, "12,15"),
        Case("TypeKeyNeverClears", "[ForceFlash]\r\nType#05=0\r\nLogo=1\r\n", TypeBytes, "5"),
        Case("NamedKeysFillTheTable",
             "[ForceFlash]\r\nBB_PEI=1\r\nCPU_Microcode=1\r\nVariable=1\r\nDXE=1\r\nEC=1\r\nOEM_NVS=1\r\n", TypeBytes,
             "0,1,2,3,4,16"),
        Case("TypeKeysUpToFE", "[ForceFlash]\r\nType#fe=1\r\nType#10=2\r\nALL=1\r\n", TypeBytes, "254"),
        Case("SectionAndKeyInAnyCase", "[others]\r\nsmierrorretry = 2\r\n", [] { return N(S.Others.SMIErrorRetry); },
             "2"),
        Case("ErrorMessagesOfAPresentSection", "[CommonFlash]\r\nErrorMsg01=Custom\r\nErrorMsg13=Last\r\n",
             [] {
               // "1" is Present and ErrorMsg[0] renders as "", so a present section reads every
               // message and ErrorMsg00, absent here, becomes empty.
               return N(S.CommonFlash.Present) + S.CommonFlash.ErrorMsg[0] + "|" + S.CommonFlash.ErrorMsg[1] + "|" +
                      S.CommonFlash.ErrorMsg[0x13];
             },
             "1|Custom|Last"),
        Case("MultiFdRead", "[MULTI_FD]\r\nFlag=1\r\nFD#01=a.bin\r\nFD#99=z.bin\r\n",
             [] { return N(S.MULTI_FD.Flag) + S.MULTI_FD.FD[1] + S.MULTI_FD.FD[99]; }, "1a.binz.bin", true),
        Case("MultiFdAnyFlag", "[MULTI_FD]\r\nFlag=2\r\nFD#00=x\r\n", [] { return std::string(S.MULTI_FD.FD[0]); },
             "x", true),
        Case("MultiFdNotAsked", "[MULTI_FD]\r\nFlag=1\r\nFD#01=a.bin\r\n",
             [] { return N(S.MULTI_FD.Flag) + S.MULTI_FD.FD[1]; }, "0"),
        Case("AutoWakeup", "[AutoWakeup]\r\nFlag=1\r\ninterval=30\r\n",
             [] { return N(S.AutoWakeup.Flag) + "," + N(S.AutoWakeup.interval); }, "1,30")),
    [](const testing::TestParamInfo<LoadCase>& Info) { return Info.param.Name; });

// Each load reads every number again, so a key missing from the second text falls back to its
// default rather than keeping 9.
TEST_F(SettingsTest, ASecondLoadReturnsMissingKeysToTheirDefaults) {
  InitialIniStructure();
  ASSERT_TRUE(Load("[Others]\r\nSMIErrorRetry=9\r\n"));
  EXPECT_EQ(S.Others.SMIErrorRetry, 9u);
  ASSERT_TRUE(Load("[UI]\r\nElapse=1\r\n"));
  EXPECT_EQ(S.Others.SMIErrorRetry, 5u);
}

// Keys read only under a condition keep their earlier values when the condition fails:
// PauseWarning once Pause is 0, ErrorMsg once CommonFlash is absent, and the whole of MULTI_FD
// when ReadMultiFd is not passed; ErrorMsg[0] stays empty from the first load.
TEST_F(SettingsTest, KeysNotReadKeepWhatAnEarlierLoadStored) {
  InitialIniStructure();
  ASSERT_TRUE(Load("[FlashComplete]\r\nPause=1\r\nPauseWarning=First\r\n"
                   "[CommonFlash]\r\nErrorMsg02=Custom\r\n"
                   "[MULTI_FD]\r\nFlag=1\r\nFD#01=a.bin\r\n",
                   true));
  ASSERT_TRUE(Load("[FlashComplete]\r\nPause=0\r\nPauseWarning=Second\r\n"));
  ExpectFields({
      FIELD(FlashComplete.Pause, "0"),
      FIELD(FlashComplete.PauseWarning, "First"),
      FIELD(CommonFlash.Present, "0"),
      FIELD(CommonFlash.ErrorMsg[0], ""),
      FIELD(CommonFlash.ErrorMsg[2], "Custom"),
      FIELD(MULTI_FD.Flag, "1"),
      FIELD(MULTI_FD.FD[1], "a.bin"),
  });
}

// Normalised is the caller's buffer after LoadOption; the current text has to equal it, with a NUL
// written at Length.
TEST_F(SettingsTest, LoadOptionNormalisesTheCallersTextAndInstallsACopy) {
  InitialIniStructure();
  ASSERT_TRUE(Load(";comment\r\n[Others]\r\n  SMIErrorRetry = 2\r\n"));
  EXPECT_EQ(Normalised, "[others]\r\nsmierrorretry=2\r\n");
  UINT32 Length = 0;
  const CHAR8* Current = CurrentIniText(&Length);
  ASSERT_NE(Current, nullptr);
  EXPECT_EQ(std::string(Current, Length), Normalised);
  EXPECT_EQ(Current[Length], 0);
}

// The Log_file fields are set by hand so the log is already on when the failing load writes its
// message.
TEST_F(SettingsTest, AFailedCopyKeepsTheTextAndTheSettings) {
  gSettings.Log_file.Flag = 1;
  gSettings.Log_file.Level = 2;
  ASSERT_TRUE(Load("[Log_file]\r\nFlag=1\r\nLevel=2\r\n[Others]\r\nSMIErrorRetry=9\r\n"));
  UINT32 Length = 0;
  const CHAR8* Before = CurrentIniText(&Length);
  // Only the copy of this text is that large.
  const std::string Large = "[Others]\r\nSMIErrorRetry=1\r\n[Pad]\r\nx=" + std::string(20000, 'p') + "\r\n";
  // Only the copy of Large is that big, so every other allocation still succeeds and the copy
  // alone fails.
  Env.Memory().FailAllocationsOfAtLeast(20000);
  EXPECT_FALSE(Load(Large));
  Env.Memory().ClearAllocationFailures();
  EXPECT_EQ(S.Others.SMIErrorRetry, 9u);
  EXPECT_EQ(CurrentIniText(nullptr), Before);
  EXPECT_NE(Log("usb").find("<=== LoadOption (Allocate memory failed)\r\n"), std::string::npos);
}

// The early DebugMessage takes the debug buffer before the load. VerifyErrorRetry=3 equals its
// default and writes nothing, while the text fields whose non-empty defaults are emptied each
// write a line.
TEST_F(SettingsTest, EchoLinesFollowTheLogSwitchOfTheNewText) {
  InitialIniStructure();
  DebugMessage(0, u"");
  ASSERT_TRUE(Load("[Log_file]\r\nFlag=1\r\n[Others]\r\nSMIErrorRetry=7\r\nVerifyErrorRetry=3\r\n"));
  // Flag is echoed before it turns the log on; every later change is seen.
  EXPECT_EQ(Log("usb"),
            " [log_file] filename=\r\n"
            " [ac_adapter] launcheracwarning=\r\n"
            " [ac_adapter] securityacwarning=\r\n"
            " [updateec] ec_dockwarning=\r\n"
            " [others] smierrorretry=7\r\n");
}

// Builds a text of over 6000 bytes: 59 FD lines, 40 message strings and 10 sections the driver
// does not read.
std::string PlatformIni() {
  std::string Text =
      "; platform.ini of a test platform\r\n"
      "[Log_file]\r\nFlag=0\r\nLevel=2\r\nFileName=Zephrun.Log\r\n\r\n"
      "[CommonFlash]\r\nSwitchString=-all\r\nErrorMsg00=No error!\r\nErrorMsg01=AC detect error!\r\n\r\n"
      "[MULTI_FD]\r\nFlag=1\r\n";
  // FD#01 to FD#59, padded to two digits, so FD[60] stays empty.
  for (int i = 1; i < 60; i++) {
    Text += "FD#" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=IO:0x70:0x" + std::to_string(i) +
            ",MEMORY:0xFFFF0000:0x" + std::to_string(i) + ",board" + std::to_string(i) + ".bin\r\n";
  }
  Text +=
      "\r\n[UI]\r\nElapse=1\r\n"
      "[AC_Adapter]\r\nFlag=1\r\nBatteryCheck=1\r\nBatteryBound=30\r\nLauncherAcWarning=MessageStringA02\r\n"
      "[Platform_Check]\r\nFlag=2\r\nPlatformName1=BoardA\r\nPlatformName2=BoardB\r\n"
      "[PlatformVersion]\r\nFlag=1\r\nVersion1=1.02\r\nVersion2=1.03\r\n"
      "[Bios_Version_Check]\r\nFlag=1\r\nCheckByBios=0\r\n"
      "[BIOSVersionFormat]\r\nBIOSVFEnable=1\r\nVersionFormat=TXXX.N\r\n"
      "[FlashComplete]\r\nAction=1,0\r\nPause=1\r\nPauseWarning=MessageStringB01\r\n"
      "[FlashSecureBIOSOverride]\r\nEnableFlashSecureBIOSOverride=1\r\nAction=0\r\n"
      "[ForceFlash]\r\nALL=0\r\nBB_PEI=0\r\nPassword=1\r\nType#0C=1\r\nALP=1\r\n"
      "[Region]\r\nBIOS=1\r\nME=0\r\n"
      "[UpdateEC]\r\nProgress_Bar=0\r\nEC_BlockSize=16\r\nEnableECProtectMask=1\r\nProtectMaskBitCount=16\r\n"
      "MaskByte0=0xF0\r\nMaskByte1=0F\r\n"
      "[UpdateOEMME]\r\nMEFileName=ME.bin\r\nCommand=-f ME.bin -y\r\n"
      "[ReturnErrorCode]\r\nFileNotFound=3,259\r\nWriteROMFail=5,260\r\n"
      "[Others]\r\nDisableCompare=0\r\nVerifyErrorRetry=4\r\nSMIErrorRetry=2\r\n"
      "[FactoryCopy]\r\nRestore=1\r\n"
      "[SecureUpdate]\r\nviaESP=1\r\n"
      "[AutoWakeup]\r\nFlag=1\r\ninterval=60\r\n"
      "[MessageStringTable]\r\n";
  for (int i = 0; i < 40; i++) {
    Text += "MessageStringC" + std::to_string(i) + "=\"Message number " + std::to_string(i) + "\\r\\n\"\r\n";
  }
  for (int i = 0; i < 10; i++) {
    Text += "[Vendor" + std::to_string(i) + "]\r\nFlag=9\r\nAction=9\r\n";
  }
  return Text;
}

// The allocation count around the load shows that one allocation covers the whole text, however
// large.
TEST_F(SettingsTest, APlatformIniOfSeveralKilobytesLoadsWithOneAllocation) {
  const std::string Text = PlatformIni();
  ASSERT_GT(Text.size(), 6000u);
  InitialIniStructure();
  const UINT64 Before = Env.Memory().AllocationCount();
  ASSERT_TRUE(Load(Text, true));
  // The copy that becomes the current text; no lookup allocates.
  EXPECT_EQ(Env.Memory().AllocationCount() - Before, 1u);
  // FlashComplete.Action is 1 from "1,0", FileNotFound is 3 from "3,259", MaskByte1 is 15 from
  // "0F", and Type[0x0F] is set by Password=1.
  ExpectFields({
      FIELD(Log_file.Level, "2"),
      FIELD(CommonFlash.SwitchString, "-all"),
      FIELD(MULTI_FD.FD[59], "IO:0x70:0x59,MEMORY:0xFFFF0000:0x59,board59.bin"),
      FIELD(MULTI_FD.FD[60], ""),
      FIELD(AC_Adapter.BatteryBound, "30"),
      FIELD(Platform_Check.PlatformName[1], "BoardB"),
      FIELD(PlatformVersion.Version[1], "1.03"),
      FIELD(FlashComplete.Action, "1"),
      FIELD(FlashSecureBIOSOverride.Action, "0"),
      FIELD(ForceFlash.Type[0x0C], "1"),
      FIELD(ForceFlash.Type[0x0F], "1"),
      FIELD(UpdateEC.MaskByte[1], "15"),
      FIELD(UpdateOEMME.Command, "-f ME.bin -y"),
      FIELD(ReturnErrorCode.FileNotFound, "3"),
      FIELD(Others.SMIErrorRetry, "2"),
      FIELD(AutoWakeup.interval, "60"),
  });
}

}  // namespace
