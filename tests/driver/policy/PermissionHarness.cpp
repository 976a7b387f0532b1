/*
 * Implements the PermissionTest fixture: Base builds the starting profile, Prepare starts the
 * simulated BIOS on it, and Staged reads back what a call handed the BIOS. Prepare also records
 * how long the "usb" debug log is at that point, so Debug returns only what the check under test
 * writes. It must therefore run before any check whose log a test reads.
 */
#include "tests/driver/policy/PermissionHarness.h"

#include "driver/smi/Platform.h"
#include "tests/driver/policy/PolicySetup.h"

namespace permissiontest {

void PermissionTest::SetUp() {
  PlatformTest::SetUp();
  Ready();
}

SIM_BIOS_PROFILE PermissionTest::Base() {
  // The permission answers come from the legacy-8m profile, but its platform information is
  // replaced by the defaults. This keeps display switches and similar settings at their default
  // values.
  SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
  SIM_BIOS_PROFILE defaults;
  SimBiosProfileSetDefaults(&defaults);
  profile.PlatformInfo = defaults.PlatformInfo;
  return profile;
}

void PermissionTest::Prepare(const SIM_BIOS_PROFILE& Profile, const std::string& Ini,
                             const std::vector<std::u16string>& Options) {
  UseProfile(Profile);
  // An ASSERT here returns only from Prepare, which is why the tests wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(SMI_IsSupport());
  UINT8 platform[PLATFORM_INFO_SIZE];
  // The buffer itself is not used; the call is made so the later checks see this answer.
  ASSERT_TRUE(SMI_GetPlatformInfo(platform));
  ASSERT_NO_FATAL_FAILURE(policytest::LoadIni(Ini));
  ASSERT_NO_FATAL_FAILURE(policytest::RecordOptions(Options));
  Env.Screen().ClearScreen();
  Env.Screen().ClearTranscripts();
  // Everything logged up to here, the setup calls included, is left out of Debug.
  DebugMark = Log("usb").size();
}

// Only the last call of the subfunction is read, and within it the first staged buffer whose Which
// matches exactly.
std::vector<UINT8> PermissionTest::Staged(UINT8 SubFunction, UINT8 Which) const {
  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(SubFunction);
  if (entries.empty()) {
    return {};
  }
  const SIM_BIOS_LOG_ENTRY& entry = entries.back();
  for (UINT8 i = 0; i < entry.StagedCount; i++) {
    if (entry.Staged[i].Which == Which) {
      const UINT8* bytes = SimBiosLogStagedBytes(&Bios->Log, &entry.Staged[i]);
      return std::vector<UINT8>(bytes, bytes + entry.Staged[i].KeptLength);
    }
  }
  return {};
}

// Takes every byte of Text, embedded NULs included, when the string was built with an explicit
// length.
std::vector<UINT8> Bytes(const std::string& Text) { return std::vector<UINT8>(Text.begin(), Text.end()); }

}  // namespace permissiontest
