/*
 * Builds the shared state for the embedded update flow tests. SetUp fills OldRom with a patterned
 * ROM, turns the debug log on through the carried settings and makes the new image from NewBvdt.
 * FlowProfile gives the simulated BIOS the small block layout and the current identity, and
 * StartPlatform applies a profile and puts OldRom on its flash part. RunLauncher packs Payloads
 * into the launcher and runs it from the shell, so StartPlatform must come before it.
 */
#include "tests/driver/flows/EmbeddedFlowFixture.h"

#include <cstring>

namespace flowtest {

const char kLoggedIni[] = "[Log_file]\r\nFlag=1\r\nLevel=4\r\n";

namespace {
// Zero-fills Field, then copies Text without its terminator, so Text must be shorter than Size to
// stay terminated.
void PutText(CHAR8* Field, size_t Size, const char* Text) {
  std::memset(Field, 0, Size);
  std::memcpy(Field, Text, std::strlen(Text));
}
}  // namespace

void EmbeddedFlowTest::SetUp() {
  PlatformTest::SetUp();
  testsupport::RegisterProductKinds(Env);
  OldRom.resize(kRomSize);
  for (UINT32 i = 0; i < kRomSize; i++) {
    // Adding the block index makes blocks differ from one another: i = 0x1001 gives 0x7007 + 1 + 3
    // = 0x700B, stored as 0x0B.
    OldRom[i] = UINT8(i * 7 + i / kBlock + 3);
  }
  Payloads.Ini = kLoggedIni;
  // Must follow the OldRom fill, since SetNewImage derives the new bytes from OldRom.
  SetNewImage(NewBvdt());
}

SIM_BIOS_PROFILE EmbeddedFlowTest::FlowProfile() {
  SIM_BIOS_PROFILE profile{};
  SimBiosProfileSetDefaults(&profile);
  profile.RomSize = kRomSize;
  profile.BlockRunCount = 1;
  profile.BlockRuns[0] = {kBlocks, kBlock};
  PutText(profile.PlatformInfo.ModelName, sizeof(profile.PlatformInfo.ModelName), kCurrentModel);
  PutText(profile.PlatformInfo.ModelVersion, sizeof(profile.PlatformInfo.ModelVersion), kCurrentVersion);
  return profile;
}

void EmbeddedFlowTest::StartPlatform(const SIM_BIOS_PROFILE& Profile) {
  UseProfile(Profile);
  // A shipped profile of another ROM size keeps its erased part.
  if (Rom.size() == OldRom.size()) {
    Rom = OldRom;
  }
}

fixture::Bvdt EmbeddedFlowTest::NewBvdt() const {
  fixture::Bvdt table;
  table.ModelName = kNewModel;
  table.Version = kNewVersion;
  return table;
}

void EmbeddedFlowTest::SetNewImage(const fixture::Bvdt& Table) {
  fixture::BiosImage image(kRomSize);
  const size_t end = fixture::PlaceBvdt(image, kBvdtOffset, Table);
  NewImage = image.Image();
  // Every byte outside the BVDT blocks differs from the old ROM.
  for (UINT32 i = 0; i < kRomSize; i++) {
    if (i < kBvdtOffset || i >= end) {
      // XOR with 0xA5 changes every byte outside [kBvdtOffset, end), the range PlaceBvdt returned.
      NewImage[i] = UINT8(OldRom[i] ^ 0xA5);
    }
  }
  Payloads.Bios = NewImage;
}

EFI_STATUS EmbeddedFlowTest::RunLauncher() {
  const fixture::Bytes launcher = testsupport::PackLauncher(testsupport::PackEngine(Payloads));
  const EFI_STATUS status = Env.StartFromShell({launcher, nullptr, u"\\updlaunch.efi", {}});
  ExpectNoOpenFiles();
  return status;
}

std::vector<SIM_BIOS_COMPLETION> EmbeddedFlowTest::Completions() const {
  std::vector<SIM_BIOS_COMPLETION> requests(8);
  // At most 8 requests are read; the vector shrinks to the count SimBiosCompletions reports.
  requests.resize(SimBiosCompletions(Bios.get(), requests.data(), UINT32(requests.size())));
  return requests;
}

bool EmbeddedFlowTest::EndedWith(const std::string& Reason) const {
  // An empty Reason matches only the bare trace line, so a flow that ended with any reason does
  // not count.
  const std::string line = Reason.empty() ? "<=== UefvEdizaMain\r\n" : "<=== UefvEdizaMain (" + Reason + ")\r\n";
  return DebugLog().find(line) != std::string::npos;
}

}  // namespace flowtest
