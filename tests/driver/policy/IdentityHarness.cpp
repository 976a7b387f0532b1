/*
 * Runs the driver's identity and version checks against a simulated BIOS in three steps, in order.
 * Prepare writes a case's model name, version, control switches and Anti-Theft state into a loaded
 * profile and has the driver read the 10h, 11h and 1Ch answers. It then loads the ini text and
 * options and clears the screen. UseImage builds a 64 KiB image with the BVDT at 0x1000 and sets
 * its identity, and Check hands that same image to Func_PlatformCheck.
 */
#include "tests/driver/policy/IdentityHarness.h"

#include <algorithm>

#include "driver/policy/Identity.h"
#include "driver/rom/Bvdt.h"
#include "driver/smi/Platform.h"
#include "tests/driver/policy/PolicySetup.h"

namespace identitytest {
namespace {
// Zero-fills Field, then copies at most N characters; a text of N or more characters leaves no
// terminating zero.
template <size_t N>
void PutText(CHAR8 (&Field)[N], const std::string& Text) {
  std::fill(Field, Field + N, 0);
  std::copy_n(Text.begin(), std::min(Text.size(), N), Field);
}
}  // namespace

fixture::Bvdt Image(const std::string& Model, const std::string& Version) {
  fixture::Bvdt table;
  table.ModelName = Model;
  table.Version = Version;
  return table;
}

void IdentityTest::SetUp() {
  PlatformTest::SetUp();
  Ready();
}

void IdentityTest::Prepare(const Platform& Machine, const std::string& Ini,
                           const std::vector<std::u16string>& Options) {
  SIM_BIOS_PROFILE profile = LoadProfile(Machine.Profile);
  PutText(profile.PlatformInfo.ModelName, Machine.Model);
  PutText(profile.PlatformInfo.ModelVersion, Machine.Version);
  profile.PlatformInfo.Switches = Machine.Switches;
  profile.Platform.AntiTheft = Machine.AntiTheft;
  if (Machine.Edit != nullptr) {
    Machine.Edit(&profile);
  }
  UseProfile(profile);
  ASSERT_TRUE(SMI_IsSupport());
  UINT8 info[PLATFORM_INFO_SIZE] = {};
  ASSERT_TRUE(SMI_GetPlatformInfo(info));
  ASSERT_TRUE(SMI_CheckATpStatus());
  policytest::LoadIni(Ini);
  policytest::RecordOptions(Options);
  Env.Screen().ClearScreen();
  Env.Screen().ClearTranscripts();
}

void IdentityTest::UseImage(const fixture::Bvdt& Table, const fixture::Bytes& Extra) {
  fixture::BiosImage image(64 * fixture::kKiB);
  size_t free = fixture::PlaceBvdt(image, 0x1000, Table);
  if (!Extra.empty()) {
    image.Place(free, Extra);
  }
  NewImage = image.Image();
  ASSERT_TRUE(SetBvdtInfo_FD(NewImage.data(), NewImage.size()));
}

INT32 IdentityTest::Check() { return Func_PlatformCheck(NewImage.data(), NewImage.size()); }

}  // namespace identitytest
