// The identity and version checks against the simulated BIOS: a platform
// profile with the model name, version, control switches and Anti-Theft
// state of a case, a platform.ini text and command-line options, and a new
// image built by the fixture builder with the BVDT of the case. What the
// user sees is read back from the screen model.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/init/PlatformFixture.h"
#include "tools/fixture/Bvdt.h"
#include "uefi/UefiBaseType.h"

namespace identitytest {

// The 11h control switch bits (AH) the checks read.
constexpr UINT8 kCheckName = 0x01;
constexpr UINT8 kCheckVersion = 0x02;
constexpr UINT8 kAllowSame = 0x04;
// The 1Ch state of a platform with Anti-Theft Technology that permits the
// update.
constexpr UINT8 kAntiTheftPresent = 0x80;

struct Platform {
  const char* Profile = "legacy-8m";
  std::string Model = "Varaza 14";
  std::string Version = "1.21";
  UINT8 Switches = 0;
  UINT8 AntiTheft = 0;
  // Any other change to the profile, e.g. the 45h answers.
  void (*Edit)(SIM_BIOS_PROFILE*) = nullptr;
};

// A BVDT with a model name and a version.
fixture::Bvdt Image(const std::string& Model, const std::string& Version);

class IdentityTest : public inittest::PlatformTest {
 protected:
  void SetUp() override;

  // Starts the BIOS on Machine and takes the answers the checks read (10h,
  // 11h, 1Ch), loads Ini and records Options; the screen is then cleared.
  void Prepare(const Platform& Machine, const std::string& Ini = "",
               const std::vector<std::u16string>& Options = {});
  // Builds the image (Extra placed after the BVDT blocks) and sets its
  // identity as the shell flow does before the checks.
  void UseImage(const fixture::Bvdt& Table, const fixture::Bytes& Extra = {});
  // Func_PlatformCheck on the image.
  INT32 Check();

  fixture::Bytes NewImage;
};

}  // namespace identitytest
