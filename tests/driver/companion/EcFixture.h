// The EC update against the simulated BIOS of the "ec-notebook" profile
// (one EC part of 128 KiB): the EC image buffer allocated as
// initialisation does, the 10h handshake asked, and read-back of the 20h
// requests and of the EC part as the BIOS holds it.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/init/PlatformFixture.h"

namespace ectest {

struct EcWrite {
  UINT32 Block;   // CH
  UINT32 Action;  // CL
  UINT32 Length;  // EDI
  bool operator==(const EcWrite& Other) const {
    return Block == Other.Block && Action == Other.Action && Length == Other.Length;
  }
};
void PrintTo(const EcWrite& Write, std::ostream* Os);

class EcTest : public inittest::PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The profile with Edit applied, the transport ready and 10h asked.
  void Start(void (*Edit)(SIM_BIOS_PROFILE*) = nullptr);
  // Length bytes of a pattern that differs for every Seed.
  static std::vector<UINT8> Pattern(UINT32 Length, UINT8 Seed);
  // The image placed in the EC image buffer; must be accepted.
  void PutImage(const std::vector<UINT8>& Image);
  // The conditions that give the last block an action byte: Action_20h,
  // a CommonFlash answer taken over and the pending completion Action (an
  // Acer platform comes from the profile).
  void ArmAction(UINT8 Action);
  // [MessageStringTable] and the rest of an INI text, installed.
  void InstallIni(const std::string& Text);

  // The debug log written since Start.
  std::string EcLog() const { return Log("usb").substr(LogStart); }
  std::vector<EcWrite> Writes() const;
  // The EC part as the BIOS holds it; empty before the first write.
  std::vector<UINT8> EcPart() const;

 private:
  size_t LogStart = 0;
};

// Profile edits.
void MakeAcer(SIM_BIOS_PROFILE* Profile);
void LackEcInfo(SIM_BIOS_PROFILE* Profile);

}  // namespace ectest
