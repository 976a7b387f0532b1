// The driver's harnesses on the process's host UEFI environment
// (fuzz::Env()): the driver's routines called directly and, for the
// harnesses that need the BIOS, the simulated platform BIOS behind the SMI
// command port.
//
// Each input is one driver run: BeginRun gives every driver module fresh
// state and, with a BIOS, runs the driver's initialisation and the calls
// every flow makes next (handshake, platform information, ROM maps, flash
// part); EndRun releases what the driver holds as its unload does and
// stops the process when memory or an open file is left behind, a leak
// that a real driver load would keep.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "driver/core/Resources.h"
#include "sim/bios/SimBios.h"
#include "sim/uefi/Environment.h"

namespace fuzzsupport {

// The small platform of the BIOS-facing harnesses, small enough that whole
// images fit a fuzzer's inputs: 8 KiB of ROM in 256-byte erase blocks, a
// flash descriptor with Descriptor, ME and BIOS regions, and one protected
// range inside the BIOS region.
constexpr UINT32 kRomSize = 0x2000;
constexpr UINT32 kBlockSize = 0x100;
constexpr UINT32 kRomBase = 0u - kRomSize;
constexpr UINT32 kDescriptorOffset = 0x0000, kDescriptorSize = 0x400;
constexpr UINT32 kMeOffset = 0x0400, kMeSize = 0x400;
constexpr UINT32 kBiosOffset = 0x0800, kBiosSize = 0x1800;
constexpr UINT32 kProtectedOffset = 0x1000, kProtectedSize = 0x100;
// The BIOS region cut into PFAT blocks.
constexpr UINT32 kPfatBlockSize = 0x400;
// Where the BIOS publishes "$TELUX".
constexpr UINT32 kTeluxAddress = 0xE0010;

// The profile above; Edit (may be NULL) adjusts it for one harness.
SIM_BIOS_PROFILE SmallPlatformProfile(void (*Edit)(SIM_BIOS_PROFILE*));

class FuzzPlatform {
 public:
  // The process's platform, made at the first call: with Profile, a
  // simulated BIOS on it; with a volume, the driver's current directory
  // "fs0:\" over a scratch directory of the host.
  static FuzzPlatform& Get(const SIM_BIOS_PROFILE* Profile, bool WithVolume);

  hostenv::Environment& Env() { return Env_; }
  SIM_BIOS& Bios() { return *Bios_; }
  // The profile the BIOS starts from at each BeginRun; a harness may
  // change it between inputs.
  SIM_BIOS_PROFILE& Profile() { return Profile_; }
  // The BIOS's check of a capsule's signature from the next BeginRun on;
  // NULL (the default) trusts no certificate and refuses every capsule.
  void SetCapsuleVerifier(BOOLEAN (*Verify)(VOID* Context, const UINT8* Capsule, UINT32 Length)) {
    Verify_ = Verify;
  }
  const std::filesystem::path& Scratch() const { return Scratch_; }

  // With a BIOS, TRUE when the driver's initialisation went through; a
  // platform that must start stops the process otherwise. Input is the
  // fuzz input (fuzz::Begin): it decides whether the debug log is on.
  bool BeginRun(const void* Input, size_t Size, bool MustStart = true);
  // With UPD_FUZZ_SHOW set in the environment, first shows the run's
  // screen and the BIOS calls it made on stderr: how far an input got.
  void EndRun();

  FuzzPlatform(const FuzzPlatform&) = delete;
  FuzzPlatform& operator=(const FuzzPlatform&) = delete;

 private:
  FuzzPlatform(const SIM_BIOS_PROFILE* Profile, bool WithVolume);
  void Show();
  void AllocateWork();
  void RestoreRom();

  hostenv::Environment& Env_;
  // UPD_FUZZ_SHOW is set: each run shows its screen and BIOS calls.
  const bool Show_;
  SIM_BIOS_PROFILE Profile_{};
  std::unique_ptr<SIM_BIOS> Bios_;
  BOOLEAN (*Verify_)(VOID* Context, const UINT8* Capsule, UINT32 Length) = nullptr;
  WORK_BUFFERS Work_{};
  // How much of the EC image buffer the last run may have written; all of
  // it when the buffer is new.
  UINT32 EcWritten_ = 0;
  // The ROM the platform starts with (no erased blocks, no repeats within
  // a block, the same bytes at each offset whatever the ROM's size), as
  // large as the largest profile's ROM so far, and the ROM a run works on,
  // which holds the same bytes between runs; a run uses the first RomSize.
  std::vector<UINT8> StartRom_;
  std::vector<UINT8> Rom_;
  std::filesystem::path Scratch_;
  EFI_HANDLE Volume_ = nullptr;
  size_t BaselinePool_ = 0;
  size_t BaselinePages_ = 0;
};

// An input in pool memory, where a file the driver loaded would be: below
// 4 GiB, so that the BIOS can be handed its address. Released before the
// run ends.
class PoolCopy {
 public:
  PoolCopy(const uint8_t* Data, size_t Size);
  ~PoolCopy();
  PoolCopy(const PoolCopy&) = delete;
  PoolCopy& operator=(const PoolCopy&) = delete;
  UINT8* Data() const { return Data_; }
  UINT32 Size() const { return Size_; }

 private:
  UINT8* Data_ = nullptr;
  UINT32 Size_ = 0;
};

// Stops the process with Message on stderr: a check of the harness failed.
[[noreturn]] void FuzzFail(const char* Message);

}  // namespace fuzzsupport
