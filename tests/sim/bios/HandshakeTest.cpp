// 10h, 11h, 1Ch and 1Fh: what the BIOS answers during the handshake, and
// the order in which its log sees the driver's requests.
#include <cstring>
#include <string>
#include <vector>

#include "HandlersFixture.h"

namespace simbios_test {
namespace {

// The profile gives each handshake answer a distinct value, so each one can be found in its
// register or block offset.
class SimBiosHandshakeTest : public SimBiosHandlersTest {
 protected:
  SIM_BIOS_PROFILE Platform() {
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.Power = {0, 64};
    profile.Platform.VendorId = 0x17AA;
    profile.Handshake.Permission = 1;
    profile.Handshake.MajorVersion = 0x15;
    profile.Handshake.MinorVersion = 0x04;
    profile.Handshake.BatteryBound = 25;
    profile.Handshake.Help1 = 0x11223344;
    profile.Handshake.Help2 = 0x55667788;
    return profile;
  }
  // Writes a fresh tool block at S1 on every call, since 10h overwrites the block with its answer.
  HW_SMI_REGISTERS Handshake() {
    PutToolInformation(kS1);
    return Smi(Call(0x10, 0, 0, kS1));
  }
};

TEST_F(SimBiosHandshakeTest, TenHAnswersPlatformStatusInTheBlockAndVersionInRegisters) {
  Restart(Platform());
  PutToolInformation(kS1);
  const std::vector<UINT8> request = Bytes(kS1, 1024);
  HW_SMI_REGISTERS in = Call(0x10, 0, 0, kS1);
  // Bits above AX are set to show that the handler keeps them.
  in.Eax |= 0xABCD0000;
  HW_SMI_REGISTERS out = Smi(in);

  // AH carries the profile's permission and AL the status, while the upper half of EAX comes back
  // unchanged.
  EXPECT_EQ(0xABCD0000u | (0x01u << 8) | SIM_BIOS_STATUS_SUCCESS, out.Eax);  // AH permission
  EXPECT_EQ(0x1504u, out.Ecx);                                                 // CH major, CL minor
  const UINT8* block = Arena(kS1);
  // The answer takes the block's first 13 bytes: AC plug at 0, battery life at 1, bound at 2,
  // Help1 at 3 to 6, Help2 at 7 to 10 and the vendor ID at 11 and 12, all little-endian.
  EXPECT_EQ(0, block[0]);    // AC plug
  EXPECT_EQ(64, block[1]);   // battery life
  EXPECT_EQ(25, block[2]);   // battery bound
  EXPECT_EQ(0x11223344u, Le32(block + 3));
  EXPECT_EQ(0x55667788u, Le32(block + 7));
  EXPECT_EQ(0x17AA, Le16(block + 11));
  // The request's own text still has nonzero bytes from 13 on, so this zero check shows that the
  // handler clears the rest of the block instead of writing only the answer.
  EXPECT_EQ(std::vector<UINT8>(1024 - 13, 0), Bytes(kS1 + 13, 1024 - 13));  // no check structure, no filter

  const SIM_BIOS_LOG_ENTRY* entry = LastEntry();
  // The log stages the request as it came in through EDI and the answer as it went out through the
  // same buffer.
  ASSERT_EQ(2, entry->StagedCount);
  EXPECT_EQ(SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_EDI, entry->Staged[0].Which);
  EXPECT_EQ(request, Kept(entry->Staged[0]));
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, entry->Staged[1].Which);
  EXPECT_EQ(Bytes(kS1, 1024), Kept(entry->Staged[1]));
}

TEST_F(SimBiosHandshakeTest, TenHCarriesTheBiosCheckStructureAndTheCommandFilterHeader) {
  SIM_BIOS_PROFILE profile = Platform();
  profile.Handshake.BiosCheckPresent = 1;
  profile.Handshake.BiosCheckSize = 13;
  profile.Handshake.CheckBvdt = 0;
  profile.Handshake.CommandFilterPresent = 1;
  profile.Handshake.CommandFilterOffset = 0x100;
  profile.Handshake.CommandFilterLength = 28;
  const UINT8 bits[8] = {0xFF, 0xEF, 0x01, 0x00, 0x80, 0x0F, 0xED, 0x07};
  std::memcpy(profile.Handshake.CommandFilter, bits, 8);
  Restart(profile);
  ASSERT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Handshake()));

  const UINT8* block = Arena(kS1);
  // The check structure follows the answer at 13: eight signature bytes, its size as a 32-bit
  // value at 21, and the CheckBvdt byte at 25.
  EXPECT_EQ("$BIOSCHK", std::string(reinterpret_cast<const char*>(block + 13), 8));
  EXPECT_EQ(13u, Le32(block + 21));
  EXPECT_EQ(0, block[25]);
  // The filter header sits at the profile's offset: signature, then the length at 0x108, then the
  // eight filter bytes at 0x10C to 0x113, with zeros after.
  EXPECT_EQ("$CMDFILT", std::string(reinterpret_cast<const char*>(block + 0x100), 8));
  EXPECT_EQ(28u, Le32(block + 0x108));
  EXPECT_EQ(std::vector<UINT8>(bits, bits + 8), Bytes(kS1 + 0x10C, 8));
  EXPECT_EQ(std::vector<UINT8>(1024 - 0x114, 0), Bytes(kS1 + 0x114, 1024 - 0x114));
}

TEST_F(SimBiosHandshakeTest, ACommandFilterHeaderPlacedAtTheEndIsCutAtTheBlock) {
  // Each offset leaves 1024 minus offset bytes: the 20 at 1004 hold signature, length and all
  // eight filter bytes, the 14 at 1010 keep just two filter bytes, and the 8 at 1016 keep the
  // signature alone.
  struct Case {
    UINT32 offset;
    std::string inside;
  } cases[] = {
      {1004, std::string("$CMDFILT\x14\0\0\0", 12) + std::string(8, '\x5A')},
      {1010, std::string("$CMDFILT\x14\0\0\0", 12) + std::string(2, '\x5A')},
      {1016, "$CMDFILT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.Handshake.CommandFilterPresent = 1;
    profile.Handshake.CommandFilterOffset = c.offset;
    std::memset(profile.Handshake.CommandFilter, 0x5A, 8);
    Restart(profile);
    // The 32 bytes just past the 1024-byte block are marked, so any write beyond the block would
    // show.
    std::memset(Arena(kS1 + 1024), 0xEE, 32);
    ASSERT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Handshake()));
    EXPECT_EQ(c.inside, std::string(reinterpret_cast<const char*>(Arena(kS1 + c.offset)), 1024 - c.offset));
    EXPECT_EQ(std::vector<UINT8>(32, 0xEE), Bytes(kS1 + 1024, 32));
  }
}

TEST_F(SimBiosHandshakeTest, TenHReportsThePowerStateOfTheMomentNotOfTheStart) {
  const SIM_BIOS_POWER_STATE unplugged = {0, 9};
  // The fault changes the power state from the second 10h call on, so the first answer still shows
  // the starting state, plugged in at 100.
  ASSERT_TRUE(SimBiosFaultsAddPowerChange(&bios_->Faults, 0x10, 2, &unplugged));
  Handshake();
  EXPECT_EQ(1, *Arena(kS1));
  EXPECT_EQ(100, *Arena(kS1 + 1));
  Handshake();
  EXPECT_EQ(0, *Arena(kS1));
  EXPECT_EQ(9, *Arena(kS1 + 1));
}

TEST_F(SimBiosHandshakeTest, ElevenHAnswersModelNameAndVersionInChar16AndTheSwitches) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  // The name fills its whole field with no terminator, and the answer carries 32 characters of it.
  std::memset(profile.PlatformInfo.ModelName, 'N', SIM_BIOS_MODEL_NAME_SIZE);  // fills the field, no terminator
  std::memset(profile.PlatformInfo.ModelVersion, 0, SIM_BIOS_MODEL_VERSION_SIZE);
  std::memcpy(profile.PlatformInfo.ModelVersion, "V1.17", 5);
  profile.PlatformInfo.Switches = 0x80;
  profile.PlatformInfo.ExtendSwitch = 0x00000001;
  Restart(profile);
  PutPlatformInfoRequest(kS2);
  const std::vector<UINT8> request = Bytes(kS2, 4096);
  // The 400 marked bytes reach past the 320-byte answer area, so bytes 320 to 399 show whether the
  // handler writes beyond it.
  std::memset(Arena(kS1), 0xEE, 400);
  HW_SMI_REGISTERS out = Smi(Call(0x11, 0, kS2, kS1));

  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(out));
  EXPECT_EQ(0x80, Ah(out));
  EXPECT_EQ(0x00000001u, out.Ecx);
  // Each character becomes a CHAR16 with a zero high byte: the name takes bytes 0 to 63, and the
  // version starts at 64, so V1.17 ends at byte 73.
  std::vector<UINT8> expected(320, 0);
  for (size_t i = 0; i < 32; i++) {
    expected[2 * i] = 'N';
  }
  for (size_t i = 0; i < 5; i++) {
    expected[64 + 2 * i] = UINT8("V1.17"[i]);
  }
  EXPECT_EQ(expected, Bytes(kS1, 320));
  EXPECT_EQ(std::vector<UINT8>(80, 0xEE), Bytes(kS1 + 320, 80));  // nothing past the answer area
  // The request at S2 must be left exactly as sent.
  EXPECT_EQ(request, Bytes(kS2, 4096));

  const SIM_BIOS_LOG_ENTRY* entry = LastEntry();
  ASSERT_EQ(2, entry->StagedCount);
  EXPECT_EQ(SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI, entry->Staged[0].Which);
  EXPECT_EQ(request, Kept(entry->Staged[0]));
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, entry->Staged[1].Which);
  EXPECT_EQ(expected, Kept(entry->Staged[1]));
}

TEST_F(SimBiosHandshakeTest, OneChAnswersTheAntiTheftStateInCl) {
  for (UINT8 state : {0x00, 0x80, 0xC7, 0x81}) {
    SCOPED_TRACE(int(state));
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.Platform.AntiTheft = state;
    Restart(profile);
    HW_SMI_REGISTERS in = Call(0x1C);
    // CL starts at zero so the OR below yields exactly the state, and the upper 24 bits of ECX
    // must pass through.
    in.Ecx = 0x12345600;
    HW_SMI_REGISTERS out = Smi(in);
    EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(out));
    // AH echoes the sub-function.
    EXPECT_EQ(0x1C, Ah(out));
    EXPECT_EQ(0x12345600u | state, out.Ecx);
    EXPECT_EQ(0, LastEntry()->StagedCount);
  }
}

// The driver's handshake: 10h, hook point 1, 11h, 1Eh, 1Ch, then 12h and
// 13h; the log keeps that order and the hook points the BIOS accepted.
TEST_F(SimBiosHandshakeTest, TheLogKeepsTheHandshakeOrderAndTheHookPoints) {
  // The rule answers status 5 on the second 1Fh call, once, so hook point 9 is refused while 1 and
  // 5 are accepted.
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, 0x1F, 2, 0x05, 1));
  std::vector<UINT8> statuses;
  statuses.push_back(Al(Handshake()));
  statuses.push_back(Al(Smi(Call(0x1F, 1))));
  PutPlatformInfoRequest(kS2);
  statuses.push_back(Al(Smi(Call(0x11, 0, kS2, kS1))));
  statuses.push_back(Al(Smi(Call(0x1E, 0, 0, kS1))));
  statuses.push_back(Al(Smi(Call(0x1C))));
  statuses.push_back(Al(Smi(Call(0x12, 0, kS2, kS1))));
  statuses.push_back(Al(Smi(Call(0x13, 0, kS2, kS1))));
  statuses.push_back(Al(Smi(Call(0x1F, 9))));  // refused by the fault rule
  statuses.push_back(Al(Smi(Call(0x1F, 5))));
  EXPECT_EQ(std::vector<UINT8>({0, 0, 0, 0, 0, 0, 0, 0x05, 0}), statuses);

  std::vector<UINT8> order;
  for (UINTN i = 0; i < bios_->Log.Count; i++) {
    order.push_back(SimBiosLogEntry(&bios_->Log, i)->SubFunction);
  }
  // The log keeps every call in the order it was made, the refused one included.
  EXPECT_EQ(std::vector<UINT8>({0x10, 0x1F, 0x11, 0x1E, 0x1C, 0x12, 0x13, 0x1F, 0x1F}), order);
  UINT32 hooks[4] = {};
  EXPECT_EQ(2u, SimBiosHookPoints(bios_.get(), hooks, 4));
  EXPECT_EQ(1u, hooks[0]);
  EXPECT_EQ(5u, hooks[1]);
  UINT32 first = 0;
  // With room for only one, the call still returns the total of two and fills only the first slot.
  EXPECT_EQ(2u, SimBiosHookPoints(bios_.get(), &first, 1));
  EXPECT_EQ(1u, first);
}

}  // namespace
}  // namespace simbios_test
