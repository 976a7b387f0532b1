// A profile's facts about the machine as the firmware's code sees them:
// PCI registers through the root bridge, port registers and placed memory
// through hw/.
#include <gtest/gtest.h>

#include "hw/Hw.h"
#include "sim/uefi/MachineFacts.h"
#include "tests/sim/uefi/support/EnvFixture.h"
#include "uefi/Protocol/PciRootBridgeIo.h"

namespace {

// Fixture that applies a profile's facts to the environment's machine and PCI models, then reads
// them back through the firmware-facing interfaces.
class MachineFactsTest : public EnvTest {
 protected:
  void Apply(const hostenv::MachineFacts& Facts) { hostenv::ApplyMachineFacts(Facts, Env.Machine(), Env.Pci()); }

  // Goes through LocateProtocol and the root bridge's Pci.Read, the same path firmware code takes,
  // and returns 0 if the read leaves the value unset.
  UINT32 PciDword(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* bridge = nullptr;
    EXPECT_EQ(BS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, reinterpret_cast<VOID**>(&bridge)),
              EFI_SUCCESS);
    UINT32 value = 0;
    EXPECT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint32, EFI_PCI_ADDRESS(Bus, Device, Function, Offset), 1, &value),
              EFI_SUCCESS);
    return value;
  }
};

TEST_F(MachineFactsTest, PciRegistersAddTheirFunctionOrJoinAnExistingOne) {
  Env.Pci().AddDevice(0, 0x1F, 0, 0x8086, 0xA082);
  // The three lists are PCI registers (bus, device, function, offset, value), port registers
  // (port, value) and placed memory (address, bytes); the first register joins 0:1F.0 added just
  // above, and the second creates 2:3.4.
  Apply({{{0, 0x1F, 0, 0x80, 0x11223344}, {2, 3, 4, 0x10, 0xCAFEF00D}}, {}, {}});

  // The joined function keeps the IDs it was added with.
  EXPECT_EQ(PciDword(0, 0x1F, 0, 0x00), 0xA0828086u);
  EXPECT_EQ(PciDword(0, 0x1F, 0, 0x80), 0x11223344u);
  EXPECT_EQ(PciDword(2, 3, 4, 0x10), 0xCAFEF00Du);
  // A function created from facts reads 0 wherever nothing was set, while 2:3.5, never named,
  // reads all ones as an absent function.
  EXPECT_EQ(PciDword(2, 3, 4, 0x00), 0u);
  EXPECT_EQ(PciDword(2, 3, 5, 0x00), 0xFFFFFFFFu);
}

TEST_F(MachineFactsTest, PortRegistersAnswerEveryWidthWithTheirLowBytes) {
  // Port 0xC0 holds 0x5AABFE02, so an 8-bit read gives 0x02, a 16-bit read 0xFE02 and a 32-bit
  // read the whole value.
  Apply({{}, {{0xC0, 0x5AABFE02}, {0x538, 0x0100}}, {}});

  EXPECT_EQ(HwIoRead8(0xC0), 0x02);
  EXPECT_EQ(HwIoRead16(0xC0), 0xFE02);
  EXPECT_EQ(HwIoRead32(0xC0), 0x5AABFE02u);
  EXPECT_EQ(HwIoRead16(0x538), 0x0100);
  // Ports given as facts count as claimed, so none of these reads is logged as unclaimed.
  EXPECT_TRUE(Env.Machine().UnclaimedReads().empty());
}

TEST_F(MachineFactsTest, PlacedMemoryIsReadableWhereEveryByteWasPlaced) {
  Apply({{}, {}, {{0xFED40000, {0x02, 0xFE, 0xAB, 0x5A}}, {0xFFFFE, {0x11, 0x22, 0x33}}}});

  UINT8 bytes[4] = {};
  // A read succeeds only when every byte lies in placed data: 0xFED40002 for 2 bytes ends on the
  // last placed byte, 3 bytes runs one past it, and 0xFED3FFFF starts one byte early.
  ASSERT_TRUE(HwReadPhysical(0xFED40000, bytes, 4));
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[3], 0x5A);
  ASSERT_TRUE(HwReadPhysical(0xFED40002, bytes, 2));
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_FALSE(HwReadPhysical(0xFED40002, bytes, 3));
  EXPECT_FALSE(HwReadPhysical(0xFED3FFFF, bytes, 1));
  // The bytes in the legacy area land there; the one past it is placed.
  EXPECT_EQ(Env.Machine().LegacyBiosArea()[0x1FFFE], 0x11);
  // This 3-byte read starts in the legacy area and ends on the placed byte at 0x100000, and it
  // still succeeds.
  ASSERT_TRUE(HwReadPhysical(0xFFFFE, bytes, 3));
  EXPECT_EQ(bytes[2], 0x33);
}

TEST_F(MachineFactsTest, MemoryInTheArenaIsASetUpFault) {
  // 0x04000000 lies in the allocation arena, and placing memory there aborts while the machine is
  // being set up.
  EXPECT_DEATH(Apply({{}, {}, {{0x04000000, {1}}}}), "allocation arena");
}

}  // namespace
