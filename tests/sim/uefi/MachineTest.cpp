// The simulated machine behind hw/: RTC, ports, SMI routing, physical
// memory, PCI configuration space.
#include <gtest/gtest.h>

#include <cstring>

#include "base/IoLib.h"
#include "hw/Hw.h"
#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

// Index port 0x70 selects the CMOS register and data port 0x71 then reads it, so the two accesses
// must happen in this order.
UINT8 ReadRtc(UINT8 Register) {
  IoWrite8(0x70, Register);
  return IoRead8(0x71);
}

void WriteRtc(UINT8 Register, UINT8 Value) {
  IoWrite8(0x70, Register);
  IoWrite8(0x71, Value);
}

// 2024-02-29 21:45:09 with no time zone, the fixed start time the RTC tests read back.
EFI_TIME Afternoon() {
  EFI_TIME T{};
  T.Year = 2024;
  T.Month = 2;
  T.Day = 29;  // a Thursday
  T.Hour = 21;
  T.Minute = 45;
  T.Second = 9;
  T.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return T;
}

// One display mode: the status B value to write and the raw bytes each time register should then
// hold.
struct RtcCase {
  const char* Name;
  UINT8 StatusB;
  UINT8 Seconds, Minutes, Hours, Weekday, Day, Month, Year, Century;
};

class RtcTest : public EnvTest, public testing::WithParamInterface<RtcCase> {};

TEST_P(RtcTest, TimeRegistersFollowTheClockInTheModeOfStatusB) {
  Env.Clock().SetStartTime(Afternoon());
  WriteRtc(0x0B, GetParam().StatusB);
  EXPECT_EQ(ReadRtc(0x00), GetParam().Seconds);
  EXPECT_EQ(ReadRtc(0x02), GetParam().Minutes);
  EXPECT_EQ(ReadRtc(0x04), GetParam().Hours);
  EXPECT_EQ(ReadRtc(0x06), GetParam().Weekday);
  EXPECT_EQ(ReadRtc(0x07), GetParam().Day);
  EXPECT_EQ(ReadRtc(0x08), GetParam().Month);
  EXPECT_EQ(ReadRtc(0x09), GetParam().Year);
  EXPECT_EQ(ReadRtc(0x32), GetParam().Century);
  EXPECT_EQ(ReadRtc(0x0B), GetParam().StatusB);
}

// Status B bit 0x04 selects binary over BCD and bit 0x02 selects 24-hour time; in 12-hour mode
// hour 21 reads as 0x89, which is 9 with bit 0x80 set for PM, in both encodings, and Thursday
// reads as weekday 5.
INSTANTIATE_TEST_SUITE_P(Modes, RtcTest,
                         testing::Values(RtcCase{"Bcd24", 0x02, 0x09, 0x45, 0x21, 0x05, 0x29, 0x02, 0x24, 0x20},
                                         RtcCase{"Binary24", 0x06, 9, 45, 21, 5, 29, 2, 24, 20},
                                         RtcCase{"Bcd12", 0x00, 0x09, 0x45, 0x89, 0x05, 0x29, 0x02, 0x24, 0x20},
                                         RtcCase{"Binary12", 0x04, 9, 45, 0x89, 5, 29, 2, 24, 20}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class RtcRegisterTest : public EnvTest {};

// 21:45:09 plus 51 s is 21:46:00; the registers read 0x00 and 0x46, which shows the default mode
// is BCD.
TEST_F(RtcRegisterTest, SecondsAdvanceWithStall) {
  Env.Clock().SetStartTime(Afternoon());
  BS->Stall(51 * 1000000);
  EXPECT_EQ(ReadRtc(0x00), 0x00);
  EXPECT_EQ(ReadRtc(0x02), 0x46);
}

TEST_F(RtcRegisterTest, AlarmRegistersKeepWhatIsWritten) {
  // As a wake-up alarm is set: halt updates, alarms, then enable.
  const UINT8 B = ReadRtc(0x0B);
  // Reading status C first clears any pending flags.
  ReadRtc(0x0C);
  WriteRtc(0x0B, B | 0x80);
  WriteRtc(0x01, 0x30);
  WriteRtc(0x03, 0x01);
  WriteRtc(0x05, 0x00);
  WriteRtc(Env.Acpi().Fadt()->DayAlrm, 0x15);
  // The final status B of 0x22 shows that B held 0x02 apart from bit 0x80; clearing 0x80 restarts
  // updates and 0x20 enables the alarm.
  WriteRtc(0x0B, static_cast<UINT8>((B & ~0x80) | 0x20));
  hostenv::RtcModel& Rtc = Env.Machine().Rtc();
  EXPECT_EQ(Rtc.Register(0x01), 0x30);
  EXPECT_EQ(Rtc.Register(0x03), 0x01);
  EXPECT_EQ(Rtc.Register(0x05), 0x00);
  EXPECT_EQ(Rtc.Register(0x0B), 0x22);
  // The day-alarm index comes from the FADT's DayAlrm field, and only its low 6 bits are compared.
  EXPECT_EQ(ReadRtc(Env.Acpi().Fadt()->DayAlrm) & 0x3F, 0x15);
  // Status D bit 0x80 is set.
  EXPECT_EQ(ReadRtc(0x0D) & 0x80, 0x80);
}

TEST_F(RtcRegisterTest, StatusCClearsWhenRead) {
  // The value is planted directly in the model, bypassing the ports.
  Env.Machine().Rtc().SetRegister(0x0C, 0xA0);
  EXPECT_EQ(ReadRtc(0x0C), 0xA0);
  // The first read returns the pending flags and clears them, so the second read returns 0.
  EXPECT_EQ(ReadRtc(0x0C), 0x00);
  // Status A bit 0x80 reads 0, so a reader never sees an update in progress.
  EXPECT_EQ(ReadRtc(0x0A) & 0x80, 0);
}

TEST_F(RtcRegisterTest, SettingTheClockThroughCmosAborts) {
  // Writing a time register such as hours (0x04) aborts; the clock's time is changed only through
  // the Clock model.
  EXPECT_DEATH(WriteRtc(0x04, 0x12), "RTC: setting the clock through CMOS register 0x04");
}

class PortTest : public EnvTest {};

TEST_F(PortTest, UnclaimedPortsReadAllOnesAndAreRecorded) {
  // Each unclaimed read returns all ones at its width and is logged in order with its port and
  // width, so Reads[1] is the 16-bit read of 0x1234.
  EXPECT_EQ(IoRead8(0x80), 0xFF);
  EXPECT_EQ(IoRead16(0x1234), 0xFFFF);
  EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
  // Writes are logged in a separate list, with their value.
  IoWrite8(0x80, 0x42);
  const auto& Reads = Env.Machine().UnclaimedReads();
  ASSERT_EQ(Reads.size(), 3u);
  EXPECT_EQ(Reads[1].Port, 0x1234);
  EXPECT_EQ(Reads[1].Width, 2);
  ASSERT_EQ(Env.Machine().UnclaimedWrites().size(), 1u);
  EXPECT_EQ(Env.Machine().UnclaimedWrites()[0].Value, 0x42u);
}

TEST_F(PortTest, PortValuesAndHandlersAnswer) {
  Env.Machine().SetPortValue(0x2E, 0xA5C3);
  // A stored value answers each read with its low bytes, so 0xA5C3 reads as 0xC3 at 8 bits.
  EXPECT_EQ(IoRead8(0x2E), 0xC3);
  EXPECT_EQ(IoRead16(0x2E), 0xA5C3);
  IoWrite8(0x2E, 0x11);
  // An 8-bit write replaces the whole stored value, so the 16-bit read afterwards gives 0x0011.
  EXPECT_EQ(IoRead16(0x2E), 0x11);
  UINT8 LastWidth = 0;
  // The read handler receives the access width in bytes and its return value becomes the read
  // result; a port with a handler is claimed, so nothing is logged as unclaimed.
  Env.Machine().SetPortHandler(
      0x600, [&](UINT8 Width) { LastWidth = Width; return 0x12345678u; }, [](UINT8, UINT32) {});
  EXPECT_EQ(IoRead32(0x600), 0x12345678u);
  EXPECT_EQ(LastWidth, 4);
  EXPECT_TRUE(Env.Machine().UnclaimedReads().empty());
}

class SmiTest : public EnvTest {
 protected:
  void SetUp() override {
    // The handler copies the registers it was given into Seen and then changes AL and ECX, so the
    // tests can tell whether the handler ran.
    Env.Machine().SetSmiHandler([this](HW_SMI_REGISTERS& R) {
      Seen = R;
      R.Eax &= 0xFFFFFF00;  // status 0 in AL
      R.Ecx = 0xC0FFEE;
    });
  }
  HW_SMI_REGISTERS Seen{};
};

TEST_F(SmiTest, TriggerOnTheFadtPortReachesTheHandler) {
  // The fourth field, 0xB2, is the port the SMI is sent to and matches the FADT's command port;
  // EAX 0x10EF masked with 0xFFFFFF00 becomes 0x1000.
  HW_SMI_REGISTERS R{0x10EF, 0x244A383Au, 0x100, 0xB2, 0x1000, 0x2000};
  HwTriggerSmi(&R);
  EXPECT_EQ(Env.Machine().SmisHandled(), 1u);
  EXPECT_EQ(Seen.Ebx, 0x244A383Au);
  EXPECT_EQ(R.Eax, 0x1000u);
  EXPECT_EQ(R.Ecx, 0xC0FFEEu);
}

TEST_F(SmiTest, OtherPortsLeaveTheRegistersAlone) {
  // Only an exact match with the FADT port counts: 0xB3, 0 and 0x10B2 (whose low byte is 0xB2) all
  // leave every register byte unchanged and the handler uncalled.
  for (UINT32 Port : {0xB3u, 0x00u, 0x10B2u}) {
    HW_SMI_REGISTERS R{0x10EF, 1, 2, Port, 4, 5};
    const HW_SMI_REGISTERS Before = R;
    HwTriggerSmi(&R);
    EXPECT_EQ(std::memcmp(&R, &Before, sizeof(R)), 0) << Port;
  }
  EXPECT_EQ(Env.Machine().SmisHandled(), 0u);
}

TEST_F(SmiTest, TheHandlerFollowsTheFadtsPort) {
  // Moving the FADT's SMI command port changes routing at once, so the old port 0xB2 no longer
  // reaches the handler.
  Env.Acpi().SetSmiCommandPort(0x00B0);
  HW_SMI_REGISTERS Old{0x10EF, 0, 0, 0xB2, 0, 0};
  HwTriggerSmi(&Old);
  EXPECT_EQ(Env.Machine().SmisHandled(), 0u);
  HW_SMI_REGISTERS New{0x10EF, 0, 0, 0xB0, 0, 0};
  HwTriggerSmi(&New);
  EXPECT_EQ(Env.Machine().SmisHandled(), 1u);
}

// The settle wait after an SMI: no loop on the host, its modelled cost on
// the virtual clock, whatever port the SMI went to.
TEST_F(SmiTest, SettleCostsVirtualTimePerStep) {
  // HwSettleAfterSmi leaves the counter at 0 without looping and puts HW_SMI_SETTLE_STEPS times
  // the step cost on the virtual clock; Settle(n) adds n further steps, and only settle time
  // counts toward SettledNanoseconds.
  const UINT64 Step = hostenv::MachineModel::kSettleStepNanoseconds;
  const UINT64 Start = Env.Clock().Nanoseconds();
  volatile UINT32 Counter = 7;
  HwSettleAfterSmi(&Counter);
  EXPECT_EQ(Counter, 0u);
  const UINT64 OneWait = UINT64(HW_SMI_SETTLE_STEPS) * Step;
  EXPECT_EQ(Env.Clock().Nanoseconds() - Start, OneWait);
  EXPECT_EQ(Env.Machine().SettledNanoseconds(), OneWait);
  Env.Machine().Settle(1000);
  EXPECT_EQ(Env.Clock().Nanoseconds() - Start, OneWait + 1000 * Step);
  BS->Stall(10);  // other waits are not settle time
  // Stall(10) adds 10 µs, that is 10000 ns, to the clock but nothing to the settle total.
  EXPECT_EQ(Env.Clock().Nanoseconds() - Start, OneWait + 1000 * Step + 10000);
  EXPECT_EQ(Env.Machine().SettledNanoseconds(), OneWait + 1000 * Step);
}

class PhysicalMemoryTest : public EnvTest {};

TEST_F(PhysicalMemoryTest, LegacyAreaAndArenaAreReadable) {
  const char Signature[] = "$TELUX\x5A";
  // Bytes placed at offset 0x1230 of the legacy area read back at 0xE1230, so the area starts at
  // physical 0xE0000.
  std::memcpy(Env.Machine().LegacyBiosArea().data() + 0x1230, Signature, 7);
  UINT8 Bytes[7] = {};
  ASSERT_TRUE(HwReadPhysical(0xE1230, Bytes, sizeof(Bytes)));
  EXPECT_EQ(std::memcmp(Bytes, Signature, 7), 0);
  // 0xFFFF0 for 7 bytes ends at 0xFFFF6, still inside the legacy area.
  EXPECT_TRUE(HwReadPhysical(0xFFFF0, Bytes, 7));
  VOID* Pool = nullptr;
  ASSERT_EQ(BS->AllocatePool(EfiBootServicesData, 4, &Pool), EFI_SUCCESS);
  std::memcpy(Pool, "pool", 4);
  // A pool pointer also serves as the block's physical address, so arena memory can be read back
  // through HwReadPhysical.
  ASSERT_TRUE(HwReadPhysical(reinterpret_cast<UINTN>(Pool), Bytes, 4));
  EXPECT_EQ(std::memcmp(Bytes, "pool", 4), 0);
}

TEST_F(PhysicalMemoryTest, AnythingElseIsUnreadable) {
  UINT8 Bytes[16] = {};
  // 0xDFFFF starts one byte below the legacy area, and 0xFFFF8 for 9 bytes ends one byte past
  // 0xFFFFF.
  EXPECT_FALSE(HwReadPhysical(0xDFFFF, Bytes, 2));
  EXPECT_FALSE(HwReadPhysical(0xFFFF8, Bytes, 9));
  // This read crosses the 0x10000000 bound, and the two reads after it fall outside every readable
  // range.
  EXPECT_FALSE(HwReadPhysical(0x0FFFFFF8, Bytes, 9));
  EXPECT_FALSE(HwReadPhysical(0xFFFFFFF0, Bytes, 16));
  EXPECT_FALSE(HwReadPhysical(0, Bytes, 1));
}

class PciTest : public EnvTest {
 protected:
  // Looks up the root bridge through boot services on each call; if the lookup fails, the EXPECT
  // records it and the result is null.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Bridge() {
    VOID* Interface = nullptr;
    EXPECT_EQ(BS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, &Interface), EFI_SUCCESS);
    return static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*>(Interface);
  }
};

TEST_F(PciTest, ConfigurationReadsInEveryWidth) {
  // AddDevice returns the function's configuration space, indexable by byte, with the IDs stored
  // little-endian: vendor 0x8086 at offset 0 and device 0xA082 at offset 2, which is why the dword
  // reads 0xA0828086.
  auto& Space = Env.Pci().AddDevice(0, 0x1F, 0, 0x8086, 0xA082);
  Space[0x2C] = 0x28;
  Space[0x2D] = 0x10;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Pci = Bridge();
  UINT32 Ids = 0;
  ASSERT_EQ(Pci->Pci.Read(Pci, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 0x1F, 0, 0), 1, &Ids), EFI_SUCCESS);
  EXPECT_EQ(Ids, 0xA0828086u);
  UINT16 Subsystem = 0;
  // Bytes 0x28 at 0x2C and 0x10 at 0x2D combine into the 16-bit value 0x1028.
  ASSERT_EQ(Pci->Pci.Read(Pci, EfiPciWidthUint16, EFI_PCI_ADDRESS(0, 0x1F, 0, 0x2C), 1, &Subsystem), EFI_SUCCESS);
  EXPECT_EQ(Subsystem, 0x1028);
  UINT8 Bytes[2] = {};
  // A count of 2 at byte width reads two consecutive registers into the buffer.
  ASSERT_EQ(Pci->Pci.Read(Pci, EfiPciWidthUint8, EFI_PCI_ADDRESS(0, 0x1F, 0, 0x2C), 2, Bytes), EFI_SUCCESS);
  EXPECT_EQ(Bytes[1], 0x10);
}

TEST_F(PciTest, AbsentFunctionsReadAllOnes) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Pci = Bridge();
  UINT32 Ids = 0;
  ASSERT_EQ(Pci->Pci.Read(Pci, EfiPciWidthUint32, EFI_PCI_ADDRESS(3, 4, 5, 0), 1, &Ids), EFI_SUCCESS);
  EXPECT_EQ(Ids, 0xFFFFFFFFu);
  // Offset 0xFE at dword width would run to 0x101, and 0xFC with a count of 2 spans 0xFC to 0x103;
  // both go past the 256-byte space and are refused, unlike the absent function above, whose read
  // succeeds with all ones.
  EXPECT_EQ(Pci->Pci.Read(Pci, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 0, 0, 0xFE), 1, &Ids), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Pci->Pci.Read(Pci, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 0, 0, 0xFC), 2, &Ids), EFI_INVALID_PARAMETER);
}

TEST_F(PciTest, WritesLandInTheSpace) {
  auto& Space = Env.Pci().AddDevice(1, 0, 0, 0x10EC, 0x8168);
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Pci = Bridge();
  UINT16 Command = 0x0007;
  // The write lands in the same array AddDevice returned, so offset 4 holds the low byte of
  // 0x0007.
  ASSERT_EQ(Pci->Pci.Write(Pci, EfiPciWidthUint16, EFI_PCI_ADDRESS(1, 0, 0, 4), 1, &Command), EFI_SUCCESS);
  EXPECT_EQ(Space[4], 0x07);
}

}  // namespace
