// A full legacy update of the 16 MiB "legacy-16m" platform with none, a
// tenth and all of its blocks changed. Per case: the TELUX calls per
// sub-function, the bytes moved through the staging buffers, the flash
// part's virtual time, the engine's host CPU time (the settle waits after
// SMIs only advance the host's virtual clock), the most memory the driver held at once, and whether the
// engine stayed at its floor of calls. With compare before write on (the
// BIOS switch, set here) the floor is one read per unchanged block and one
// write and two reads per changed block; as the profile ships, with the
// switch off, every writable block is written once and read back once.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/engine/Plan.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/Platform.h"
#include "driver/smi/Transport.h"
#include "sim/bios/Flash.h"
#include "tests/driver/init/PlatformFixture.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct BlockCalls {
  UINT32 Reads = 0;
  UINT32 Writes = 0;
};

struct BenchCase {
  UINT32 Percent;  // of the blocks changed
  bool Compare;    // compare before write switched on
};

// Bit 6 of the 11h switch byte set turns compare before write off.
void SwitchCompareOn(SIM_BIOS_PROFILE* Profile) { Profile->PlatformInfo.Switches &= UINT8(~0x40u); }

class LegacyUpdateBench : public inittest::PlatformTest, public testing::WithParamInterface<BenchCase> {
 protected:
  void StartPlatform(bool Compare) {
    UseProfile("legacy-16m", Compare ? SwitchCompareOn : nullptr);
    OldRom.resize(Rom.size());
    for (size_t i = 0; i < OldRom.size(); i++) {
      OldRom[i] = UINT8(i * 31 + i / 0x1000 + 5);
    }
    std::copy(OldRom.begin(), OldRom.end(), Rom.begin());
    NewImage = OldRom;
    Ready();
    UINT8 info[PLATFORM_INFO_SIZE];
    ASSERT_TRUE(SMI_GetPlatformInfo(info));
    ASSERT_TRUE(FuncTelux_13h());
    ASSERT_TRUE(SMI_GetPlatformRomMap());
    SimBiosLogClear(&Bios->Log);
    SimFlashResetCounters(&Bios->Flash);
  }

  // Every Nth block of the table changed; N = 0 changes none.
  std::vector<bool> ChangeEvery(UINT32 N) {
    std::vector<bool> changed(gFlashPart.BlockCount, false);
    for (UINT32 b = 0; N != 0 && b < gFlashPart.BlockCount; b += N) {
      const UINT32 offset = gFlashPart.BlockTable[b].Address - gFlashPart.RomBase;
      const UINT32 size = gFlashPart.BlockTable[b].Size;
      for (UINT32 i = offset; i < offset + size; i++) {
        NewImage[i] = UINT8(OldRom[i] ^ 0x5A);
      }
      changed[b] = true;
    }
    return changed;
  }

  std::vector<UINT8> OldRom;
  std::vector<UINT8> NewImage;
};

TEST_P(LegacyUpdateBench, FullUpdate) {
  const UINT32 percent = GetParam().Percent;
  const bool compare = GetParam().Compare;
  StartPlatform(compare);
  const std::vector<bool> changed = ChangeEvery(percent == 0 ? 0 : 100 / percent);
  const UINT32 blocks = gFlashPart.BlockCount;

  Env.Memory().ResetPeak();
  const UINT64 heldBefore = Env.Memory().HeldBytes();
  const double start = CpuSeconds();
  ASSERT_TRUE(FuncUpdate_via15h(NewImage.data(), UINT32(NewImage.size())));
  const double engine = CpuSeconds() - start;
  const UINT64 peak = Env.Memory().PeakHeldBytes();

  ASSERT_LT(Bios->Log.Count, Bios->Log.Capacity) << "call log full: the counts below would be short";
  UINT64 bytesIn = 0, bytesOut = 0, triggers = 0;
  std::map<UINT32, BlockCalls> perBlock;
  for (UINTN i = 0; i < Bios->Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = Bios->Log.Entries[i];
    triggers++;
    if (entry.Outcome != SIM_BIOS_SERVED) {
      continue;
    }
    if (entry.SubFunction == 0x14) {
      bytesOut += entry.In.Ecx;
      perBlock[entry.In.Edi].Reads++;
    } else if (entry.SubFunction == 0x15) {
      bytesIn += entry.In.Ecx;
      perBlock[entry.In.Edi].Writes++;
    }
  }

  UINT32 nChanged = 0, reserved = 0, offFloor = 0;
  for (UINT32 b = 0; b < blocks; b++) {
    // The table is packed: its fields are copied out, not bound.
    const UINT32 address = gFlashPart.BlockTable[b].Address;
    const BlockCalls calls = perBlock[address];
    perBlock.erase(address);
    const UINT32 offset = address - gFlashPart.RomBase;
    const UINT32 size = gFlashPart.BlockTable[b].Size;
    const bool writable = gFlashPart.BlockTable[b].Status == 0;
    const std::vector<UINT8>& expected = writable ? NewImage : OldRom;
    EXPECT_TRUE(std::equal(Rom.begin() + offset, Rom.begin() + offset + size, expected.begin() + offset))
        << "block " << b;
    if (!writable) {
      reserved++;
      offFloor += calls.Reads + calls.Writes != 0 ? 1 : 0;
      continue;
    }
    nChanged += changed[b] ? 1 : 0;
    const BlockCalls floor = !compare ? BlockCalls{1, 1} : changed[b] ? BlockCalls{2, 1} : BlockCalls{1, 0};
    offFloor += calls.Reads != floor.Reads || calls.Writes != floor.Writes ? 1 : 0;
  }
  UINT32 otherCalls = 0;
  for (const auto& other : perBlock) {
    otherCalls += other.second.Reads + other.second.Writes;
  }

  const double settled = double(Env.Machine().SettledNanoseconds()) * 1e-9;
  std::printf("\n== %u %% of blocks changed, compare before write %s (%u of %u blocks changed, %u reserved) ==\n",
              percent, compare ? "on" : "off", nChanged, blocks, reserved);
  std::printf("TELUX calls:");
  for (UINT32 f = 0; f < 256; f++) {
    if (Bios->Log.Calls[f] != 0) {
      std::printf(" %02Xh=%u", f, Bios->Log.Calls[f]);
    }
  }
  std::printf("  (all %llu, refused %u)\n", (unsigned long long)triggers, Bios->Log.Refused);
  std::printf("staging bytes: 14h read %llu + 15h write %llu = %llu\n", (unsigned long long)bytesOut,
              (unsigned long long)bytesIn, (unsigned long long)(bytesOut + bytesIn));
  std::printf("virtual flash time: %.3f s\n", double(SimFlashVirtualTimeNs(&Bios->Flash)) * 1e-9);
  std::printf("host CPU: engine %.3f s; settle waits after %llu SMIs: %.3f s of virtual time, no host CPU\n",
              engine, (unsigned long long)triggers, settled);
  std::printf("driver memory: held before %llu B, peak %llu B (+%llu B during the update)\n",
              (unsigned long long)heldBefore, (unsigned long long)peak, (unsigned long long)(peak - heldBefore));
  std::printf("floor (%s): %s (%u blocks off the floor, %u reads/writes outside block starts)\n",
              compare ? "1 read per unchanged block, 1 write + 2 reads per changed block"
                      : "1 write + 1 read per writable block",
              offFloor == 0 && otherCalls == 0 ? "PASS" : "FAIL", offFloor, otherCalls);
  EXPECT_EQ(offFloor + otherCalls, 0u);
}

INSTANTIATE_TEST_SUITE_P(Changed, LegacyUpdateBench, testing::Values(BenchCase{0, true}, BenchCase{10, true}, BenchCase{100, true},
                                         BenchCase{0, false}, BenchCase{10, false}, BenchCase{100, false}),
                         [](const testing::TestParamInfo<BenchCase>& Info) {
                           return std::to_string(Info.param.Percent) + "Percent" +
                                  (Info.param.Compare ? "Compare" : "NoCompare");
                         });

}  // namespace
