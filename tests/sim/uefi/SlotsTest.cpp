// Every slot of the tables and protocols the environment installs is
// filled, and a slot it does not model stops the test with its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "hw/Hw.h"
#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

// Function-pointer members of a table, between two offsets.
template <typename Table>
void ExpectFilled(const Table& T, size_t From, size_t To, const char* Name) {
  // Steps through the range one pointer width at a time. memcpy reads each slot as void* whatever
  // its function-pointer type. From and To must be pointer-aligned and must bracket only function
  // pointers. For example, 0 up to the offset of Mode covers every function member of ConOut.
  for (size_t Offset = From; Offset < To; Offset += sizeof(void*)) {
    void* Slot = nullptr;
    std::memcpy(&Slot, reinterpret_cast<const UINT8*>(&T) + Offset, sizeof(Slot));
    EXPECT_NE(Slot, nullptr) << Name << " slot at offset " << Offset;
  }
}

class SlotTest : public EnvTest {};

TEST_F(SlotTest, EveryServiceAndMemberIsFilled) {
  // The boot services are checked in two ranges, skipping the header and the non-function Reserved
  // slot.
  ExpectFilled(*BS, OFFSET_OF(EFI_BOOT_SERVICES, RaiseTPL), OFFSET_OF(EFI_BOOT_SERVICES, Reserved), "BootServices");
  ExpectFilled(*BS, OFFSET_OF(EFI_BOOT_SERVICES, RegisterProtocolNotify), sizeof(EFI_BOOT_SERVICES),
               "BootServices");
  ExpectFilled(*RT, OFFSET_OF(EFI_RUNTIME_SERVICES, GetTime), sizeof(EFI_RUNTIME_SERVICES), "RuntimeServices");
  // ConOut and StdErr stop before Mode, their only data member after the functions.
  ExpectFilled(*ST->ConOut, 0, OFFSET_OF(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, Mode), "ConOut");
  ExpectFilled(*ST->StdErr, 0, OFFSET_OF(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, Mode), "StdErr");
  ExpectFilled(*ST->ConIn, 0, sizeof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL), "ConIn");
  VOID* Cpu = nullptr;
  VOID* Pci = nullptr;
  ASSERT_EQ(BS->LocateProtocol(&gEfiCpuArchProtocolGuid, nullptr, &Cpu), EFI_SUCCESS);
  ASSERT_EQ(BS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, &Pci), EFI_SUCCESS);
  // The CPU range ends at NumberOfTimers, and the root bridge range runs from PollMem up to
  // SegmentNumber, so the data members are left out.
  ExpectFilled(*static_cast<EFI_CPU_ARCH_PROTOCOL*>(Cpu), 0, OFFSET_OF(EFI_CPU_ARCH_PROTOCOL, NumberOfTimers),
               "Cpu");
  ExpectFilled(*static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*>(Pci), OFFSET_OF(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, PollMem),
               OFFSET_OF(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, SegmentNumber), "PciRootBridgeIo");
}

TEST_F(SlotTest, TableHeadersCarryTheirChecksums) {
  // Each CRC32 is computed with the field set to zero, as the UEFI header checksum is defined. The
  // stored value is put back afterwards, so the table stays as installed.
  for (EFI_TABLE_HEADER* Header : {&ST->Hdr, &BS->Hdr, &RT->Hdr}) {
    const UINT32 Stored = Header->CRC32;
    UINT32 Computed = 0;
    Header->CRC32 = 0;
    ASSERT_EQ(BS->CalculateCrc32(Header, Header->HeaderSize, &Computed), EFI_SUCCESS);
    Header->CRC32 = Stored;
    EXPECT_EQ(Computed, Stored);
  }
  EXPECT_EQ(ST->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(BS->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(RT->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
}

// Each case names a slot the environment does not model and calls it. The death message must be
// that name followed by " is not implemented".
struct Missing {
  const char* Name;
  std::function<void(EFI_SYSTEM_TABLE*)> Call;
};

class MissingSlotTest : public EnvTest, public testing::WithParamInterface<Missing> {};

TEST_P(MissingSlotTest, AbortsNamingTheSlot) {
  EXPECT_DEATH(GetParam().Call(ST), std::string(GetParam().Name) + " is not implemented");
}

// The LocateProtocol status is not checked. The protocol is installed in every environment, as the
// first test asserts.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Bridge(EFI_SYSTEM_TABLE* St) {
  VOID* Interface = nullptr;
  St->BootServices->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, &Interface);
  return static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*>(Interface);
}

EFI_CPU_ARCH_PROTOCOL* Cpu(EFI_SYSTEM_TABLE* St) {
  VOID* Interface = nullptr;
  St->BootServices->LocateProtocol(&gEfiCpuArchProtocolGuid, nullptr, &Interface);
  return static_cast<EFI_CPU_ARCH_PROTOCOL*>(Interface);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, MissingSlotTest,
    testing::Values(
        Missing{"ExitBootServices", [](EFI_SYSTEM_TABLE* St) { St->BootServices->ExitBootServices(nullptr, 0); }},
        Missing{"ConnectController",
                [](EFI_SYSTEM_TABLE* St) { St->BootServices->ConnectController(nullptr, nullptr, nullptr, TRUE); }},
        Missing{"RegisterProtocolNotify",
                [](EFI_SYSTEM_TABLE* St) { St->BootServices->RegisterProtocolNotify(&kGuidA, nullptr, nullptr); }},
        Missing{"CreateEventEx",
                [](EFI_SYSTEM_TABLE* St) {
                  EFI_EVENT Event = nullptr;
                  St->BootServices->CreateEventEx(0, TPL_CALLBACK, nullptr, nullptr, &kGuidA, &Event);
                }},
        Missing{"SetVirtualAddressMap",
                [](EFI_SYSTEM_TABLE* St) { St->RuntimeServices->SetVirtualAddressMap(0, 0, 0, nullptr); }},
        Missing{"UpdateCapsule", [](EFI_SYSTEM_TABLE* St) { St->RuntimeServices->UpdateCapsule(nullptr, 0, 0); }},
        Missing{"PciRootBridgeIo.Mem.Read",
                [](EFI_SYSTEM_TABLE* St) {
                  UINT32 Value = 0;
                  Bridge(St)->Mem.Read(Bridge(St), EfiPciWidthUint32, 0xFED00000, 1, &Value);
                }},
        Missing{"Cpu.FlushDataCache",
                [](EFI_SYSTEM_TABLE* St) { Cpu(St)->FlushDataCache(Cpu(St), 0, 0, EfiCpuFlushTypeWriteBack); }}),
    [](const auto& Info) {
      // Dots are removed because gtest parameter names allow only letters, digits and underscores:
      // "PciRootBridgeIo.Mem.Read" becomes "PciRootBridgeIoMemRead".
      std::string Name = Info.param.Name;
      Name.erase(std::remove(Name.begin(), Name.end(), '.'), Name.end());
      return Name;
    });

// The environment lives only inside the block. Once it is destroyed, Environment::Current aborts
// with the name of the service that was called, and hardware access aborts because there is no
// simulated machine.
TEST(NoEnvironmentTest, ServicesCalledAfterTheEnvironmentEndsAbort) {
  EFI_BOOT_SERVICES* Services = nullptr;
  {
    hostenv::Environment Env;
    Services = Env.BootServices();
    EXPECT_EQ(Services->Stall(1), EFI_SUCCESS);
  }
  EXPECT_DEATH(hostenv::Environment::Current("Stall"), "Stall called with no environment alive");
  EXPECT_DEATH(HwIoRead8(0x71), "HwIoRead8 called with no simulated machine");
}

}  // namespace
