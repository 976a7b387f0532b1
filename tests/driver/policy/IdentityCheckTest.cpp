// Func_PlatformCheck on platforms other than Dell: images built with
// chosen BVDT names and versions against the platform's identity, the
// one-line refusals the user sees, the Anti-Theft guard and the BIOS's
// permit for a version (45h).
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/flows/FlowKind.h"
#include "driver/policy/Identity.h"
#include "tests/driver/policy/IdentityHarness.h"

namespace {
using namespace identitytest;
using testing::HasSubstr;

// Each INI turns on only the checks a case needs: [Platform_Check] Flag=1 compares model names,
// and [Bios_Version_Check] Flag=1 compares versions.
const char kNameCheck[] = "[Platform_Check]\nFlag=1\n[Bios_Version_Check]\nFlag=0\n";
const char kVersionCheck[] = "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\n";
const char kBothChecks[] = "[Platform_Check]\nFlag=1\n[Bios_Version_Check]\nFlag=1\n";
// As the cases below show, this format compares the first character without case, ignores the X
// positions and compares the N positions.
const char kTypeFormat[] =
    "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\n"
    "[BIOSVersionFormat]\nBIOSVFEnable=1\nVersionFormat=TXXXXXXX.N.NN.NN\n";
// With a trailing D the image may carry one extra character and still count as newer; a D between
// other positions makes the format invalid.
const char kTrailingFormat[] =
    "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\n[BIOSVersionFormat]\nBIOSVFEnable=1\nVersionFormat=N.NND\n";
const char kMiddleFormat[] =
    "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\n[BIOSVersionFormat]\nBIOSVFEnable=1\nVersionFormat=N.DN\n";
// BIOSVFEnable=2 leaves the format unused, so the same middle D raises no error.
const char kFormatOff[] =
    "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\n[BIOSVersionFormat]\nBIOSVFEnable=2\nVersionFormat=N.DN\n";
// Flag=2 compares the platform with the PlatformNameN entries. kListWithout holds the name only in
// another case, under PlatformName4, and the case built on it expects no match.
const char kList[] = "[Platform_Check]\nFlag=2\nPlatformName2=Varaza 14\nPlatformName3=Kestrel\n";
const char kListWithout[] = "[Platform_Check]\nFlag=2\nPlatformName2=Kestrel\nPlatformName4=varaza 14\n";

// Cases compare the whole screen, so the exact text and its newline matter.
const char kOlder[] = "The version of ROM file is not newer than current BIOS.\n";
const char kSame[] = "The version of ROM file is the same as current BIOS.\n";

// A table with only its model name set.
fixture::Bvdt WithoutVersion(const std::string& Model) {
  fixture::Bvdt table;
  table.ModelName = Model;
  return table;
}

struct CheckCase {
  const char* Name;
  std::string PlatformModel;
  std::string PlatformVersion;
  // BIOS-reported switch bits, such as kCheckName or kCheckVersion, that ask for a check even when
  // the INI leaves it off.
  UINT8 Switches;
  const char* Ini;
  fixture::Bvdt NewImage;
  // 0 when the image passes, otherwise the refusal code Check returns.
  INT32 Expected;
  std::string Screen;
};

class PlatformCheckTest : public IdentityTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(PlatformCheckTest, ComparesTheImageWithThePlatform) {
  const CheckCase& c = GetParam();
  Platform machine;
  machine.Model = c.PlatformModel;
  machine.Version = c.PlatformVersion;
  machine.Switches = c.Switches;
  Prepare(machine, c.Ini);
  UseImage(c.NewImage);

  EXPECT_EQ(Check(), c.Expected);

  // The screen must equal the expected text exactly, so any extra line fails the case.
  EXPECT_EQ(Screen(), c.Screen);
}

std::string CaseName(const testing::TestParamInfo<CheckCase>& Info) { return Info.param.Name; }

// Versions compare part by part as numbers: "1.5" equals "1.05", and "1.20B" is older than "1.21".
// When both checks would fail, only the model-name refusal is shown.
INSTANTIATE_TEST_SUITE_P(
    Checks, PlatformCheckTest,
    testing::Values(
        CheckCase{"DefaultsWithSwitchesClearCheckNothing", "ABC", "1.21", 0, "", Image("Other", "0.01"), 0, ""},
        CheckCase{"ModelNamesCompareCaseSensitively", "ABC", "1.21", 0, kNameCheck, Image("abc", "1.30"),
                  PLATFORM_CHECK_FAILED, "Model name not match.\n"},
        CheckCase{"ModelNameMatches", "ABC", "1.21", 0, kNameCheck, Image("ABC", "0.01"), 0, ""},
        CheckCase{"BiosSwitchAsksForTheModelName", "ABC", "1.21", kCheckName, "", Image("XYZ", "1.30"),
                  PLATFORM_CHECK_FAILED, "Model name not match.\n"},
        CheckCase{"ListEntryMatchesThePlatform", "Varaza 14", "1.21", 0, kList, Image("Other", "1.30"), 0, ""},
        CheckCase{"NoListEntryMatches", "Varaza 14", "1.21", 0, kListWithout, Image("Varaza 14", "1.30"),
                  PLATFORM_CHECK_FAILED, "No matched ID in [Platform_Check].\n"},
        CheckCase{"NameRefusalComesBeforeTheVersion", "ABC", "1.21", 0, kBothChecks, Image("XYZ", "1.00"),
                  PLATFORM_CHECK_FAILED, "Model name not match.\n"},
        CheckCase{"NewerVersion", "ABC", "1.21", 0, kBothChecks, Image("ABC", "1.30"), 0, ""},
        CheckCase{"SameVersionRefused", "ABC", "1.05", 0, kVersionCheck, Image("ABC", "1.5"), VERSION_SAME, kSame},
        CheckCase{"SameVersionAllowedByTheBios", "ABC", "1.05", kAllowSame, kVersionCheck, Image("ABC", "1.5"), 0,
                  ""},
        CheckCase{"OlderVersion", "ABC", "1.21", 0, kVersionCheck, Image("ABC", "1.20B"), VERSION_OLDER, kOlder},
        CheckCase{"BiosSwitchAsksForTheVersion", "ABC", "1.21", kCheckVersion, "", Image("XYZ", "1.20"),
                  VERSION_OLDER, kOlder},
        CheckCase{"FormatIgnoresTheCaseOfTheFirstCharacter", "ABC", "A1234567.1.23.45", 0, kTypeFormat,
                  Image("ABC", "a1234567.1.23.45"), VERSION_SAME, kSame},
        CheckCase{"FormatMasksTheXPositions", "ABC", "A1234567.1.23.45", 0, kTypeFormat,
                  Image("ABC", "A7654321.1.23.45"), VERSION_SAME, kSame},
        CheckCase{"FormatComparesTheNPositions", "ABC", "A1234567.1.23.45", 0, kTypeFormat,
                  Image("ABC", "A1234567.1.23.44"), VERSION_OLDER, kOlder},
        CheckCase{"TrailingDontCareIsNewer", "ABC", "1.21", 0, kTrailingFormat, Image("ABC", "1.21B"), 0, ""},
        CheckCase{"DontCareInTheMiddleIsInvalid", "ABC", "1.21", 0, kMiddleFormat, Image("ABC", "1.30"),
                  VERSION_FORMAT_INVALID, "The version format in [BIOSVersionFormat] invalid.\n"},
        CheckCase{"FormatOnlyWithBIOSVFEnable1", "ABC", "1.21", 0, kFormatOff, Image("ABC", "1.30"), 0, ""},
        // The BIOS reports an empty version, which reads "N/A".
        CheckCase{"PlatformWithoutVersionPasses", "ABC", "", 0, kVersionCheck, Image("ABC", "0.01"), 0, ""},
        CheckCase{"ImageWithoutVersionIsOlder", "ABC", "1.05", 0, kVersionCheck, WithoutVersion("ABC"),
                  VERSION_OLDER, kOlder}),
    CaseName);

class PlatformCheckGuardTest : public IdentityTest {
 protected:
  // An Anti-Theft platform, both checks forced, an image that passes them.
  void PrepareAntiTheft(const std::vector<std::u16string>& Options, bool CarriesMark) {
    // The model keeps its default, so the image built from it passes the name check.
    Platform machine;
    machine.AntiTheft = kAntiTheftPresent;
    Prepare(machine, kBothChecks, Options);
    fixture::Bytes mark;
    if (CarriesMark) {
      // These bytes, carried in the image, are the mark the guard looks for; an empty vector puts
      // no mark in.
      mark = {0x70, 0x54, 0x41, 0x24};
    }
    UseImage(Image(machine.Model, "1.30"), mark);
  }
};

TEST_F(PlatformCheckGuardTest, ImageWithoutTheMarkIsRefusedSilently) {
  PrepareAntiTheft({}, false);

  // Only the debug log tells why the image was refused.
  EXPECT_EQ(Check(), PLATFORM_ATP_NOT_FOUND);

  EXPECT_EQ(Screen(), "");
  EXPECT_THAT(DebugLog(), HasSubstr("<=== Func_PlatformCheck (ATP not found)\r\n"));
}

TEST_F(PlatformCheckGuardTest, ImageWithTheMarkGoesOn) {
  PrepareAntiTheft({}, true);

  EXPECT_EQ(Check(), 0);
}

TEST_F(PlatformCheckGuardTest, McLeavesTheGuardOn) {
  PrepareAntiTheft({u"-mc"}, false);

  // -mc, which turns the checks off elsewhere, does not lift this guard.
  EXPECT_EQ(Check(), PLATFORM_ATP_NOT_FOUND);
}

TEST_F(PlatformCheckGuardTest, EcOnlyUpdateSkipsTheGuard) {
  PrepareAntiTheft({u"-ec"}, false);

  // With -ec the guard is skipped and the image passes.
  EXPECT_EQ(Check(), 0);
}

TEST_F(PlatformCheckGuardTest, PlatformWithoutAntiTheftNeedsNoMark) {
  Platform machine;
  Prepare(machine, kBothChecks);
  UseImage(Image(machine.Model, "1.30"));

  EXPECT_EQ(Check(), 0);
}

TEST_F(IdentityTest, McTurnsBothChecksOff) {
  Platform machine;
  Prepare(machine, kBothChecks, {u"-mc"});
  UseImage(Image("Other", "0.01"));

  // With -mc an image of another name and an older version passes, even though the INI asks for
  // both checks.
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(Screen(), "");
}

// The launcher flow flashes what the BIOS handed over as a signed capsule:
// a same-version image counts as allowed and no check objects.
TEST_F(IdentityTest, SecureFlashModeAllowsTheSameVersion) {
  Platform machine;
  machine.Switches = kCheckName | kCheckVersion;
  Prepare(machine, kBothChecks);
  UseImage(Image("Other", machine.Version));
  // Before secure flash mode, equal versions compare as VERSION_SAME. Afterwards VersionCmp
  // returns 0 and every check is skipped, even those the BIOS switches ask for.
  EXPECT_EQ(VersionCmp("1.21", "1.21"), VERSION_SAME);

  EnterSecureFlashMode();

  EXPECT_EQ(VersionCmp("1.21", "1.21"), 0);
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(Screen(), "");
  EXPECT_THAT(DebugLog(), HasSubstr(" Disable all check in Secure flash mode\r\n"));
}

// ---- The BIOS's permit for the new version (45h) ----

const char kByBios[] =
    "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\nCheckByBios=1\n"
    "CheckByBiosErrorMessage=\"This BIOS may not be installed.\"\n"
    "[Others]\nSMIErrorRetry=0\n";

// Makes the simulated BIOS refuse version "1.30" by writing it, zero-padded, into its
// refused-version field.
void RefuseVersion130(SIM_BIOS_PROFILE* Profile) {
  std::memset(Profile->Permissions.ConditionalRefused, 0, sizeof(Profile->Permissions.ConditionalRefused));
  std::memcpy(Profile->Permissions.ConditionalRefused, "1.30", 4);
}
// Sets the lack bit for the conditional permit in the simulated BIOS.
void LackConditional(SIM_BIOS_PROFILE* Profile) { Profile->Permissions.Lacks |= SIM_BIOS_LACKS_CONDITIONAL; }
void GarbleConditional(SIM_BIOS_PROFILE* Profile) {
  // Overwrites the answer's signature, so the driver can't read the BIOS reply.
  std::memcpy(Profile->Permissions.ConditionalSignature, "$GARBLED", SIM_BIOS_CONDITIONAL_SIGNATURE_SIZE);
}

struct PermitCase {
  const char* Name;
  void (*Edit)(SIM_BIOS_PROFILE*);
  const char* NewVersion;
  INT32 Expected;
  std::string Screen;
};

class VersionPermitTest : public IdentityTest, public testing::WithParamInterface<PermitCase> {};

TEST_P(VersionPermitTest, AsksTheBiosFirst) {
  const PermitCase& c = GetParam();
  Platform machine;
  machine.Edit = c.Edit;
  Prepare(machine, kByBios);
  UseImage(Image(machine.Model, c.NewVersion));

  EXPECT_EQ(Check(), c.Expected);

  EXPECT_EQ(Screen(), c.Screen);
  // Every case, the older image included, makes exactly one 45h call.
  ASSERT_EQ(Calls(0x45), 1u);
}

std::string PermitCaseName(const testing::TestParamInfo<PermitCase>& Info) { return Info.param.Name; }

// A permitted newer image passes, while a permitted older one still fails the ordinary compare. A
// BIOS without 45h refuses with the configured message; an unreadable answer gives the fixed 45h
// error instead.
INSTANTIATE_TEST_SUITE_P(
    Permits, VersionPermitTest,
    testing::Values(PermitCase{"PermittedAndNewer", RefuseVersion130, "1.31", 0, ""},
                    PermitCase{"PermittedButOlder", RefuseVersion130, "1.20", VERSION_OLDER, kOlder},
                    PermitCase{"Refused", RefuseVersion130, "1.30", VERSION_45H_REFUSED,
                               "This BIOS may not be installed.\n"},
                    PermitCase{"BiosWithout45hRefuses", LackConditional, "1.31", VERSION_45H_REFUSED,
                               "This BIOS may not be installed.\n"},
                    PermitCase{"UnreadableAnswerFails", GarbleConditional, "1.31", VERSION_45H_FAILED,
                               "TELUX 45h fail.\n"}),
    PermitCaseName);

// The configured refusal may be longer than one Print shows.
TEST_F(IdentityTest, LongRefusalTextIsShownWhole) {
  Platform machine;
  machine.Edit = RefuseVersion130;
  std::string message;
  // Grows until it reaches at least 700 characters, stopping after the word that crosses that
  // mark.
  for (int i = 0; message.size() < 700; i++) {
    message += "word" + std::to_string(i) + " ";
  }
  Prepare(machine, "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\nCheckByBios=1\nCheckByBiosErrorMessage=\"" +
                       message + "\"\n[Others]\nSMIErrorRetry=0\n");
  UseImage(Image(machine.Model, "1.30"));

  EXPECT_EQ(Check(), VERSION_45H_REFUSED);

  // The raw transcript shows the message once, in full, followed by CR LF.
  EXPECT_EQ(Env.Screen().RawTranscript(), message + "\r\n");
}

TEST_F(IdentityTest, BiosSeesTheNewVersionAsAString) {
  Platform machine;
  machine.Edit = RefuseVersion130;
  Prepare(machine, kByBios);
  UseImage(Image(machine.Model, "1.31"));

  ASSERT_EQ(Check(), 0);

  std::vector<SIM_BIOS_LOG_ENTRY> calls = Entries(0x45);
  ASSERT_EQ(calls.size(), 1u);
  // Only the first staged buffer of the single call is read. It must be input passed through ECX
  // and hold at least the 20 bytes examined below.
  const SIM_BIOS_STAGED& request = calls[0].Staged[0];
  ASSERT_EQ(request.Which, SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ECX);
  ASSERT_GE(request.KeptLength, 20u);
  const UINT8* bytes = SimBiosLogStagedBytes(&Bios->Log, &request);
  // Data type 4 (version), format 1 (string), the length without a
  // terminator, then the text.
  EXPECT_EQ(bytes[12], 4);
  EXPECT_EQ(bytes[13], 1);
  // A little-endian 16-bit length, which is 4 for "1.31".
  EXPECT_EQ(bytes[14] | (bytes[15] << 8), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 16), 4), "1.31");
}

}  // namespace
