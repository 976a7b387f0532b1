#include "tests/fuzz/support/FuzzPlatform.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/UefiGlobals.h"
#include "driver/companion/EcUpdate.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/DriverEntry.h"
#include "driver/core/HostValues.h"
#include "driver/core/Initialize.h"
#include "driver/core/ModuleState.h"
#include "driver/core/Resources.h"
#include "sim/bios/handlers/FlashHandlers.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "sim/uefi/SimBiosEnvironment.h"
#include "tests/fuzz/support/FuzzEnv.h"

namespace fuzzsupport {

namespace {
#ifdef UPD_FUZZ_REPLAY
constexpr bool kCheckWholeRom = true;
#else
constexpr bool kCheckWholeRom = false;
#endif
// Fuzzing checks the restored ROM only up to this size: a 16 MiB profile's
// ROM would cost more to compare than its run.
constexpr UINT32 kAlwaysCheckedRom = 0x10000;

// The largest input copied into pool memory since the run began: no run
// can write more EC image bytes than that.
size_t gLargestCopy = 0;

void AddRegion(SIM_BIOS_MAP* Map, UINT8 Type, UINT32 Start, UINT32 Size) {
  Map->Entries[Map->Count++] = SIM_BIOS_MAP_ENTRY{Type, {}, Start, Size, 0};
}

// /dev/shm keeps the driver's file traffic off the disk where it exists.
std::filesystem::path ScratchRoot() {
  const std::filesystem::path shm = "/dev/shm";
  return std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
}
}  // namespace

void FuzzFail(const char* Message) {
  std::fprintf(stderr, "fuzz harness: %s\n", Message);
  std::fflush(stderr);
  std::abort();
}

PoolCopy::PoolCopy(const uint8_t* Data, size_t Size) : Size_(UINT32(Size)) {
  VOID* buffer = nullptr;
  if (Size > 0xFFFFFFFFu || EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size != 0 ? Size : 1, &buffer))) {
    FuzzFail("no pool memory for the input");
  }
  Data_ = static_cast<UINT8*>(buffer);
  gLargestCopy = std::max(gLargestCopy, Size);
  if (Size != 0) {
    std::memcpy(Data_, Data, Size);
  }
}

PoolCopy::~PoolCopy() { gBS->FreePool(Data_); }

SIM_BIOS_PROFILE SmallPlatformProfile(void (*Edit)(SIM_BIOS_PROFILE*)) {
  SIM_BIOS_PROFILE profile{};
  SimBiosProfileSetDefaults(&profile);
  profile.RomSize = kRomSize;
  profile.BlockRunCount = 1;
  profile.BlockRuns[0] = {kRomSize / kBlockSize, kBlockSize};
  AddRegion(&profile.CurrentRegions, 0x00, kDescriptorOffset, kDescriptorSize);
  AddRegion(&profile.CurrentRegions, SIM_BIOS_DESCRIPTOR_REGION_ME, kMeOffset, kMeSize);
  AddRegion(&profile.CurrentRegions, 0x01, kBiosOffset, kBiosSize);
  profile.NewRegions = profile.CurrentRegions;
  AddRegion(&profile.ProtectedMap, 0x02, kRomBase + kProtectedOffset, kProtectedSize);
  // "$TELUX" in the second paragraph of the legacy area: the driver's
  // search still steps past a paragraph without it, but no longer reads
  // 4096 of them on every input.
  profile.TeluxAddress = kTeluxAddress;
  if (Edit != nullptr) {
    Edit(&profile);
  }
  return profile;
}

FuzzPlatform& FuzzPlatform::Get(const SIM_BIOS_PROFILE* Profile, bool WithVolume) {
  // Never destroyed: libFuzzer leaves the process through exit(), and the
  // environment must outlive every input.
  static FuzzPlatform* platform = new FuzzPlatform(Profile, WithVolume);
  return *platform;
}

FuzzPlatform::FuzzPlatform(const SIM_BIOS_PROFILE* Profile, bool WithVolume)
    : Env_(fuzz::Env()), Show_(std::getenv("UPD_FUZZ_SHOW") != nullptr) {
  if (WithVolume) {
    Scratch_ = ScratchRoot() / ("upd-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(Scratch_);
    std::filesystem::create_directories(Scratch_);
    // The platform lives until the process ends; its files go then.
    std::atexit([] { std::filesystem::remove_all(ScratchRoot() / ("upd-fuzz-" + std::to_string(getpid()))); });
    Volume_ = Env_.AddVolume(Scratch_, VolumeKind::Usb);
  }
  if (Profile != nullptr) {
    Profile_ = *Profile;
    Bios_.reset(new SIM_BIOS);
    std::memset(Bios_.get(), 0, sizeof(SIM_BIOS));
    SIM_BIOS* bios = Bios_.get();
    Env_.Machine().SetSmiHandler([bios](HW_SMI_REGISTERS& Registers) { SimBiosDispatch(bios, &Registers); });
  }
  if (Profile != nullptr) {
    AllocateWork();
  }
  BaselinePool_ = Env_.Memory().OutstandingPool().size();
  BaselinePages_ = Env_.Memory().OutstandingPages().size();
}

void FuzzPlatform::Show() {
  std::fprintf(stderr, "---- screen\n%s\n---- BIOS calls:", Env_.Screen().RawTranscript().c_str());
  for (UINT32 function = 0; Bios_ != nullptr && function < 256; function++) {
    if (Bios_->Log.Calls[function] != 0) {
      std::fprintf(stderr, " %02Xh x%u", function, Bios_->Log.Calls[function]);
    }
  }
  std::fprintf(stderr, "\n");
  if (!Scratch_.empty()) {
    std::ifstream log(Scratch_ / "Zephrun-Secure.Log", std::ios::binary);
    std::fprintf(stderr, "---- debug log\n%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
  }
}

void FuzzPlatform::AllocateWork() {
  VOID* large = nullptr;
  VOID* ec = nullptr;
  if (EFI_ERROR(Env_.BootServices()->AllocatePool(EfiBootServicesData, LARGE_WORK_BUFFER_SIZE, &large)) ||
      EFI_ERROR(Env_.BootServices()->AllocatePool(EfiBootServicesData, EC_IMAGE_BUFFER_SIZE, &ec))) {
    FuzzFail("no memory for the driver's work buffers");
  }
  Work_.LargeWork = static_cast<UINT8*>(large);
  Work_.EcImage = static_cast<UINT8*>(ec);
  EcWritten_ = EC_IMAGE_BUFFER_SIZE;
}

bool FuzzPlatform::BeginRun(const void* Input, size_t Size, bool MustStart) {
  // The console only reads what the driver prints, unless a shown run
  // wants the screen: drawing every line costs more than most parsers.
  fuzz::Begin(Input, Size, !Show_);
  // The module reset below clears the debug switch Begin chose.
  const BOOLEAN logged = gDebug.Switch;
  UefiLibInitialize(Env_.ShellImageHandle(), Env_.SystemTable());
  ResetModuleStates();
  InitialIniStructure();
  // One attempt per call: a refused call costs no retries.
  gSettings.Others.SMIErrorRetry = 0;
  gSettings.Others.SMIErrorRetryDelay = 0;
  if (!Scratch_.empty()) {
    SetCurrentDirectory(const_cast<CHAR16*>(u"fs0:\\"));
  }
  // Shown runs keep their debug log on the volume.
  SetDebugSwitch(Show_ || logged ? TRUE : FALSE);
  if (Bios_ == nullptr) {
    return true;
  }
  // The BIOS as the platform started: flash contents, state and log, its
  // "$TELUX" mark and the FADT's command port. The ROM holds the start
  // pattern already (EndRun put back what the last run changed); a larger
  // ROM than any before only adds the pattern's next bytes.
  if (Rom_.size() < Profile_.RomSize) {
    const size_t from = StartRom_.size();
    StartRom_.resize(Profile_.RomSize);
    for (size_t i = from; i < StartRom_.size(); i++) {
      StartRom_[i] = UINT8(i * 31 + i / kBlockSize + 5);
    }
    Rom_.insert(Rom_.end(), StartRom_.begin() + from, StartRom_.end());
  }
  SIM_BIOS_ENVIRONMENT environment = hostenv::ArenaSimBiosEnvironment();
  environment.VerifyCapsule = Verify_;
  if (!SimBiosInit(Bios_.get(), &Profile_, Rom_.data(), Profile_.RomSize, &environment)) {
    FuzzFail("the simulated BIOS refuses the harness's profile");
  }
  // Nothing reads the staged data's CRCs here; the flash-part answer alone
  // would checksum 128 KiB per input.
  SimBiosLogSetStagedCrc(&Bios_->Log, FALSE);
  auto& area = Env_.Machine().LegacyBiosArea();
  area.fill(0);
  if (!SimBiosProfilePublishTelux(&Profile_, area.data(), hostenv::MachineModel::kLegacyBase, UINT32(area.size()))) {
    FuzzFail("cannot publish the BIOS's \"$TELUX\" mark");
  }
  hostenv::AcpiSettings acpi = Env_.Acpi().Settings();
  acpi.SmiCommand = Profile_.SmiCommandPort;
  Env_.Acpi().Configure(acpi);
  SimBiosRegisterStandardHandlers(Bios_.get());
  // The work memory stays the harness's: a fresh 18 MiB of zeroed pool per
  // input would cost more than the run. Only the EC image in it is ever
  // written, from its start and with bytes of the input; it starts zeroed
  // as a fresh allocation does.
  gWorkBuffers = Work_;
  std::memset(Work_.EcImage, 0, EcWritten_);
  EcWritten_ = 0;
  gLargestCopy = 0;
  const bool started = Initialize() && CallingNecessarySmi();
  if (!started && MustStart) {
    FuzzFail("the driver's initialisation fails on the harness's platform");
  }
  // A failed initialisation releases the work memory, as it should: the
  // harness keeps a new one.
  if (gWorkBuffers.LargeWork == nullptr) {
    AllocateWork();
  }
  return started;
}

void FuzzPlatform::RestoreRom() {
  // Only erases and programs change the ROM, and the flash model counts
  // both per block: those blocks get their start bytes back. The block map
  // is the one the run's BIOS worked with.
  const SIM_FLASH& flash = Bios_->Flash;
  const SIM_BIOS_PROFILE& profile = *flash.Profile;
  UINT32 index = 0;
  UINT32 offset = 0;
  for (UINT32 run = 0; run < profile.BlockRunCount; run++) {
    const SIM_BIOS_BLOCK_RUN& blocks = profile.BlockRuns[run];
    for (UINT32 i = 0; i < blocks.Count; i++, index++, offset += blocks.BlockSize) {
      if (flash.Blocks[index].Erases != 0 || flash.Blocks[index].Programs != 0) {
        std::memcpy(Rom_.data() + offset, StartRom_.data() + offset, blocks.BlockSize);
      }
    }
  }
  // The replay build, and every small ROM, check that nothing else wrote.
  if ((kCheckWholeRom || profile.RomSize <= kAlwaysCheckedRom) &&
      std::memcmp(Rom_.data(), StartRom_.data(), profile.RomSize) != 0) {
    FuzzFail("the ROM changed outside the blocks the flash model counted");
  }
}

void FuzzPlatform::EndRun() {
  if (Show_) {
    Show();
  }
  // What the driver's unload releases, but the kept work memory.
  if (gWorkBuffers.EcImage != nullptr) {
    const size_t written = std::max<size_t>(gEcUpdate.ImageLength, gLargestCopy);
    EcWritten_ = UINT32(std::min<size_t>(written, EC_IMAGE_BUFFER_SIZE));
  }
  gWorkBuffers = WORK_BUFFERS{};
  UpdEngineUnload(Env_.ShellImageHandle());
  if (Bios_ != nullptr) {
    RestoreRom();
    SimBiosRelease(Bios_.get());
  }
  Env_.Screen().ClearTranscripts();
  const std::vector<hostenv::PoolAllocation> pool = Env_.Memory().OutstandingPool();
  if (pool.size() != BaselinePool_) {
    for (const hostenv::PoolAllocation& block : pool) {
      std::fprintf(stderr, "pool block at 0x%llx, %zu bytes\n", (unsigned long long)block.Address, size_t(block.Size));
    }
    FuzzFail("pool memory left allocated after the driver's release (a leak)");
  }
  if (Env_.Memory().OutstandingPages().size() != BaselinePages_) {
    FuzzFail("pages left allocated after the driver's release (a leak)");
  }
  if (Volume_ != nullptr && Env_.Volume(Volume_).OpenHandleCount() != 0) {
    for (const std::string& path : Env_.Volume(Volume_).OpenHandlePaths()) {
      std::fprintf(stderr, "open on the volume: %s\n", path.c_str());
    }
    FuzzFail("a file left open after the driver's release (a leak)");
  }
}

}  // namespace fuzzsupport
