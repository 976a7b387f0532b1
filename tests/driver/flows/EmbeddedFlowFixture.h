// The whole embedded update as a user starts it: updlaunch carrying the
// real updengine with its payloads, run from the shell in the host UEFI
// environment against the simulated BIOS. A small ROM of 4 KiB blocks holds
// the old BIOS; the new image differs in every block and carries a BVDT.
// Tests read the screen, the debug log on the USB volume, the ROM, the
// BIOS's call log and the completion requests it received.
#pragma once
#include <string>
#include <vector>

#include "sim/bios/handlers/Completion.h"
#include "tests/driver/init/PlatformFixture.h"
#include "tests/support/ProductImages.h"
#include "tools/fixture/Bvdt.h"

namespace flowtest {

constexpr UINT32 kBlock = 0x1000;
constexpr UINT32 kBlocks = 64;
constexpr UINT32 kRomSize = kBlock * kBlocks;
constexpr UINT32 kBase = 0u - kRomSize;
constexpr UINT32 kBvdtOffset = 0x30000;

constexpr char kCurrentModel[] = "ZEPHYR-14";
constexpr char kCurrentVersion[] = "1.02";
constexpr char kNewModel[] = "ZEPHYR-14X";
constexpr char kNewVersion[] = "1.07";

// [Log_file] on at level 4: the trace reasons reach the debug log.
extern const char kLoggedIni[];

class EmbeddedFlowTest : public inittest::PlatformTest {
 protected:
  void SetUp() override;

  // The defaults with the small ROM and the platform's identity.
  static SIM_BIOS_PROFILE FlowProfile();
  // The BIOS on Profile, with OldRom on its flash part when the sizes agree.
  void StartPlatform(const SIM_BIOS_PROFILE& Profile);
  // The new image with its BVDT as Table describes it, as the BIOS payload.
  void SetNewImage(const fixture::Bvdt& Table);
  fixture::Bvdt NewBvdt() const;

  // Packs Payloads and runs updlaunch from the shell; StartPlatform must
  // have run.
  EFI_STATUS RunLauncher();

  std::string DebugLog() const { return Log("usb"); }
  std::vector<SIM_BIOS_COMPLETION> Completions() const;
  // What the flow's trace ended with: "<=== UefvEdizaMain" and its reason.
  bool EndedWith(const std::string& Reason) const;
  bool RomIs(const std::vector<UINT8>& Expected) const { return Rom == Expected; }

  testsupport::EnginePayloadSet Payloads;
  std::vector<UINT8> OldRom;
  std::vector<UINT8> NewImage;
};

}  // namespace flowtest
