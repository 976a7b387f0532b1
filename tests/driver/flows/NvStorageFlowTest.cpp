// The NV storage that starts inside an erase block, updated or kept whole:
// the blocks that keeping it reserves are the blocks that -unvs or
// [SecurityFlashFactoryUpdate] UpdateNvStorage=1 write, its first block too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/driver/flows/ShellFlowFixture.h"

namespace {
using namespace flowtest;

constexpr UINT32 kNvStart = 8 * kBlock + 0x800;
constexpr UINT32 kNvSize = 2 * kBlock;
// Blocks 8, 9 and 10 hold a byte of it.
const std::vector<UINT32> kNvBlocks = {8, 9, 10};

// The BIOS protects the NV storage (12h, type 06h) and names it in the
// whole map (1Eh).
void NvInsideABlock(SIM_BIOS_PROFILE* Profile) {
  Profile->ProtectedMap.Entries[Profile->ProtectedMap.Count++] = {0x06, {}, kBase + kNvStart, kNvSize, 0};
  Profile->WholeMap.Entries[Profile->WholeMap.Count++] = {0x06, {}, kBase + kNvStart, kNvSize, 0};
}

struct NvCase {
  const char* Name;
  bool Shell;
  std::string Ini;
  std::vector<std::u16string> Arguments;  // after the image file
  bool Updated;
};

class NvStorageFlow : public ShellFlowTest, public testing::WithParamInterface<NvCase> {};

TEST_P(NvStorageFlow, WritesOrKeepsEveryBlockItTouches) {
  const NvCase& c = GetParam();
  SIM_BIOS_PROFILE profile = FlowProfile();
  NvInsideABlock(&profile);
  StartPlatform(profile);

  if (c.Shell) {
    PutIni(std::string(kLoggedIni) + c.Ini);
    PutImage("new.bin", NewImage);
    std::vector<std::u16string> arguments{u"new.bin"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    EXPECT_TRUE(RunShell(arguments));
  } else {
    Payloads.Ini = std::string(kLoggedIni) + c.Ini;
    EXPECT_EQ(RunLauncher(), EFI_SUCCESS);
  }

  std::vector<UINT8> expected = NewImage;
  if (!c.Updated) {
    for (UINT32 block : kNvBlocks) {
      std::copy(OldRom.begin() + block * kBlock, OldRom.begin() + (block + 1) * kBlock,
                expected.begin() + block * kBlock);
    }
  }
  EXPECT_TRUE(RomIs(expected));
  for (UINT32 block : kNvBlocks) {
    EXPECT_EQ(Bios->Flash.Blocks[block].Programs != 0, c.Updated) << block;
  }
}

const char kUpdateNv[] = "[SecurityFlashFactoryUpdate]\r\nUpdateNvStorage=1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Flow, NvStorageFlow,
    testing::Values(NvCase{"EmbeddedKeepsIt", false, "", {}, false},
                    NvCase{"EmbeddedUpdateNvStorage", false, kUpdateNv, {}, true},
                    NvCase{"ShellKeepsIt", true, "", {}, false},
                    NvCase{"ShellUnvs", true, "", {u"-unvs"}, true},
                    NvCase{"ShellUpdateNvStorage", true, kUpdateNv, {}, true}),
    [](const testing::TestParamInfo<NvCase>& info) { return info.param.Name; });

}  // namespace
