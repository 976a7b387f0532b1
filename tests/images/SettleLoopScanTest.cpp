// The scan behind the images' settle-loop check, on hand-made IA-32 code:
// it must tell the loop from code that only looks like part of it.
#include "tests/images/SettleLoopScan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ScanCase {
  const char* Name;
  std::vector<uint8_t> Code;
  bool Found;
};

void PrintTo(const ScanCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SettleLoopScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(SettleLoopScanTest, FindsOnlyAMemoryCountDownOfTheCount) {
  EXPECT_EQ(imagecheck::HasMemoryCountDown(GetParam().Code, 0x00100000), GetParam().Found);
}

INSTANTIATE_TEST_SUITE_P(
    Code, SettleLoopScanTest,
    testing::Values(
        // mov [eax],0x100000; cmp [eax],0; je +4; dec [eax]; jmp -9; ret
        ScanCase{"ThroughAPointer",
                 {0xC7, 0x00, 0x00, 0x00, 0x10, 0x00, 0x83, 0x38, 0x00, 0x74, 0x04, 0xFF, 0x08, 0xEB, 0xF7, 0xC3},
                 true},
        // mov [abs],0x100000; cmp [abs],0; je +8; dec [abs]; jmp -17
        ScanCase{"AtAnAbsoluteAddress",
                 {0xC7, 0x05, 0x50, 0xA6, 0x46, 0x00, 0x00, 0x00, 0x10, 0x00, 0x83, 0x3D, 0x50, 0xA6, 0x46, 0x00,
                  0x00, 0x74, 0x08, 0xFF, 0x0D, 0x50, 0xA6, 0x46, 0x00, 0xEB, 0xEF},
                 true},
        // mov [esp+8],0x100000; l: add [esp+8],-1; jne l
        ScanCase{"AddMinusOneOnTheStack",
                 {0xC7, 0x44, 0x24, 0x08, 0x00, 0x00, 0x10, 0x00, 0x83, 0x44, 0x24, 0x08, 0xFF, 0x75, 0xF9},
                 true},
        ScanCase{"OtherCount",
                 {0xC7, 0x00, 0x00, 0x00, 0x08, 0x00, 0x83, 0x38, 0x00, 0x74, 0x04, 0xFF, 0x08, 0xEB, 0xF7, 0xC3},
                 false},
        // the store alone, then ret
        ScanCase{"NoCountDown", {0xC7, 0x00, 0x00, 0x00, 0x10, 0x00, 0xC3}, false},
        // counts down [ecx], not the word it set
        ScanCase{"OtherWord",
                 {0xC7, 0x00, 0x00, 0x00, 0x10, 0x00, 0x83, 0x39, 0x00, 0x74, 0x04, 0xFF, 0x09, 0xEB, 0xF7, 0xC3},
                 false},
        // decrements once and goes on: no jump back
        ScanCase{"NoLoop", {0xC7, 0x00, 0x00, 0x00, 0x10, 0x00, 0xFF, 0x08, 0xC3}, false},
        // mov eax,0x100000 (a register, not memory); l: dec eax; jne l
        ScanCase{"InARegister", {0xC7, 0xC0, 0x00, 0x00, 0x10, 0x00, 0xFF, 0xC8, 0x75, 0xFC}, false},
        // cut short inside the immediate
        ScanCase{"Truncated", {0xC7, 0x00, 0x00, 0x00, 0x10}, false}),
    [](const testing::TestParamInfo<ScanCase>& Info) { return Info.param.Name; });

}  // namespace
