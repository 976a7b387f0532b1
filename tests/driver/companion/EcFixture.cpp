/*
 * Prepares and reads back the EC update tests. SetUp gives gWorkBuffers a zero-filled EC image
 * buffer before each test, and TearDown frees it before the base teardown. Start loads the
 * ec-notebook profile with an optional edit and readies the transport. It then requires SMI
 * support, clears the simulated BIOS log and records the debug log's length, so later reads see
 * only what the test caused. ArmAction, PutImage and InstallIni set the globals, image buffer and
 * INI text that the driver reads. Writes and EcPart decode what the simulated BIOS logged and
 * holds.
 */
#include "tests/driver/companion/EcFixture.h"

#include <cstring>
#include <ostream>

#include "base/MemoryAllocation.h"
#include "driver/config/IniText.h"
#include "driver/config/Settings.h"
#include "driver/core/Resources.h"
#include "driver/companion/EcUpdate.h"
#include "driver/flows/Completion.h"
#include "driver/policy/CommonFlash.h"
#include "driver/smi/Platform.h"
#include "sim/bios/handlers/Ec.h"

namespace ectest {

// Lets gtest show an EcWrite in failure messages; std::dec restores decimal after the hex Length
// so later output on the stream is unaffected.
void PrintTo(const EcWrite& Write, std::ostream* Os) {
  *Os << "{block " << Write.Block << ", action " << Write.Action << ", length 0x" << std::hex << Write.Length
      << std::dec << "}";
}

void MakeAcer(SIM_BIOS_PROFILE* Profile) { Profile->Platform.VendorId = VENDOR_ID_ACER; }

void LackEcInfo(SIM_BIOS_PROFILE* Profile) { Profile->Companions.Lacks |= SIM_BIOS_LACKS_EC_INFO; }

void EcTest::SetUp() {
  PlatformTest::SetUp();
  // Sized EC_IMAGE_BUFFER_SIZE and zero-filled, so bytes past a shorter image hold zeros until an
  // earlier PutImage leaves its own there.
  gWorkBuffers.EcImage = static_cast<UINT8*>(AllocateZeroPool(EC_IMAGE_BUFFER_SIZE));
  ASSERT_NE(gWorkBuffers.EcImage, nullptr);
}

void EcTest::TearDown() {
  // Nulled so the global does not keep a pointer to freed memory into the next test.
  FreePool(gWorkBuffers.EcImage);
  gWorkBuffers.EcImage = nullptr;
  PlatformTest::TearDown();
}

void EcTest::Start(void (*Edit)(SIM_BIOS_PROFILE*)) {
  UseProfile("ec-notebook", Edit);
  Ready();
  ASSERT_TRUE(SMI_IsSupport());
  // The BIOS log and the debug log offset are taken after Ready and the support check, so Entries,
  // Writes and EcLog see only calls the test itself makes.
  SimBiosLogClear(&Bios->Log);
  LogStart = Log("usb").size();
}

std::vector<UINT8> EcTest::Pattern(UINT32 Length, UINT8 Seed) {
  std::vector<UINT8> bytes(Length);
  for (UINT32 i = 0; i < Length; i++) {
    // i*13 alone repeats every 256 bytes; i/0x100 shifts each 256-byte run, e.g. i=0x100 gives
    // 0xD00+1+Seed, low byte 1+Seed, so misplaced runs show up.
    bytes[i] = UINT8(i * 13 + i / 0x100 + Seed);
  }
  return bytes;
}

void EcTest::PutImage(const std::vector<UINT8>& Image) {
  ASSERT_TRUE(SetEcImage(Image.data(), UINT32(Image.size())));
}

void EcTest::ArmAction(UINT8 Action) {
  // All three conditions are switched on here; EcActionByteTest then overrides Action_20h and
  // TakenOver one at a time.
  gSettings.UpdateEC.Action_20h = 1;
  gCommonFlash.TakenOver = TRUE;
  SetStatus_16h(Action, COMPLETION_UNCHANGED);
}

void EcTest::InstallIni(const std::string& Text) {
  // One zeroed byte past the text ends it; NormalizeIniText works on the buffer and its result
  // goes to InstallIniText with it, and the buffer is not freed here.
  CHAR8* buffer = static_cast<CHAR8*>(AllocateZeroPool(Text.size() + 1));
  ASSERT_NE(buffer, nullptr);
  std::memcpy(buffer, Text.data(), Text.size());
  InstallIniText(buffer, NormalizeIniText(buffer, UINT32(Text.size())));
}

std::vector<EcWrite> EcTest::Writes() const {
  std::vector<EcWrite> writes;
  for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x20)) {
    // CH is the block number, CL the action byte, EDI the length of each 20h call; e.g. ECX 0x0105
    // decodes to block 1, action 5.
    writes.push_back({(entry.In.Ecx >> 8) & 0xFF, entry.In.Ecx & 0xFF, entry.In.Edi});
  }
  return writes;
}

std::vector<UINT8> EcTest::EcPart() const {
  UINT32 size = 0;
  const UINT8* part = SimBiosEcPart(Bios.get(), &size);
  // A null part, which is what the BIOS gives before the first 20h write, comes back as an empty
  // vector.
  return part == nullptr ? std::vector<UINT8>{} : std::vector<UINT8>(part, part + size);
}

}  // namespace ectest
