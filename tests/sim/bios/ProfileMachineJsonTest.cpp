// The "machine" member of a JSON profile: the host environment's facts
// about PCI registers, ports and memory, checked like every other key and
// kept out of the simulated BIOS's own profile.
#include <gtest/gtest.h>

#include <string>

#include "ProfileText.h"
#include "sim/bios/host/ProfileJson.h"

namespace {

using simbios_test::TinyProfile;

// One fact of each kind, with numbers written both as hex strings and as decimals. The memory
// bytes are a hex string read two digits per byte in order and in either case: "02feAB5a" gives 02
// FE AB 5A.
const std::string kMachine = R"("machine": {
    "pci": [ { "bus": 0, "device": "0x1F", "function": 2, "offset": "0x80", "value": "0x00007007" } ],
    "ports": [ { "port": "0xC0", "value": "0x5AABFE02" }, { "port": 1336, "value": 256 } ],
    "memory": [ { "address": "0xFED40000", "bytes": "02feAB5a" } ] })";

// The four-argument ParseProfileJson also fills the MachineFacts from the "machine" member.
TEST(ProfileMachineJson, EveryFactIsRead) {
  SIM_BIOS_PROFILE profile;
  hostenv::MachineFacts facts;
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(TinyProfile(kMachine), &profile, &facts, &error)) << error;

  ASSERT_EQ(facts.Pci.size(), 1u);
  EXPECT_EQ(facts.Pci[0].Bus, 0);
  EXPECT_EQ(facts.Pci[0].Device, 0x1F);
  EXPECT_EQ(facts.Pci[0].Function, 2);
  EXPECT_EQ(facts.Pci[0].Offset, 0x80);
  // Leading zeros in "0x00007007" do not matter; the value is 0x7007.
  EXPECT_EQ(facts.Pci[0].Value, 0x7007u);
  ASSERT_EQ(facts.Ports.size(), 2u);
  EXPECT_EQ(facts.Ports[0].Port, 0xC0);
  EXPECT_EQ(facts.Ports[0].Value, 0x5AABFE02u);
  // Port 1336 was written in decimal and is 0x538.
  EXPECT_EQ(facts.Ports[1].Port, 0x538);
  EXPECT_EQ(facts.Ports[1].Value, 0x100u);
  ASSERT_EQ(facts.Memory.size(), 1u);
  EXPECT_EQ(facts.Memory[0].Address, 0xFED40000u);
  EXPECT_EQ(facts.Memory[0].Bytes, (std::vector<UINT8>{0x02, 0xFE, 0xAB, 0x5A}));
}

// The simulated BIOS, and so simbios.efi's binary profile, never sees them.
TEST(ProfileMachineJson, TheBiosProfileIsTheSameWithOrWithoutThem) {
  SIM_BIOS_PROFILE with, without;
  hostenv::MachineFacts facts;
  std::string error;
  // `with` has the machine member but is parsed without a facts object. `without` has no machine
  // member but is given one. Equal binary encodings show the member adds nothing to the BIOS
  // profile.
  ASSERT_TRUE(simbios::ParseProfileJson(TinyProfile(kMachine), &with, &error)) << error;
  ASSERT_TRUE(simbios::ParseProfileJson(TinyProfile(""), &without, &facts, &error)) << error;
  EXPECT_EQ(simbios::EncodeProfileBinary(with), simbios::EncodeProfileBinary(without));
  // With no machine member, all three lists stay empty.
  EXPECT_TRUE(facts.Pci.empty() && facts.Ports.empty() && facts.Memory.empty());
}

// Machine is the JSON value placed after "machine": inside a tiny profile. Error is a substring
// the message must contain.
struct BadMachine {
  const char* Machine;
  const char* Error;
};

class ProfileMachineErrors : public testing::TestWithParam<BadMachine> {};

// Every bad value is tried through both overloads, with and without a facts object.
TEST_P(ProfileMachineErrors, NameTheKey) {
  SIM_BIOS_PROFILE profile;
  hostenv::MachineFacts facts;
  std::string error;
  const std::string text = TinyProfile(std::string(R"("machine": )") + GetParam().Machine);
  EXPECT_FALSE(simbios::ParseProfileJson(text, &profile, &facts, &error));
  EXPECT_NE(error.find(GetParam().Error), std::string::npos) << error;
  // The form without facts checks them all the same.
  error.clear();
  EXPECT_FALSE(simbios::ParseProfileJson(text, &profile, &error));
  EXPECT_NE(error.find(GetParam().Error), std::string::npos) << error;
}

// The refusals mark the limits the reader keeps: device below 32, function below 8, bus below 256,
// port below 0x10000, and values within 32 bits. PCI offsets must be a multiple of 4, port 0x70 is
// refused by name, and unknown keys are refused. Memory bytes need a non-empty, even-length run of
// hex digits, and a write starting at 0xFFFFFFFF cannot run past 4 GiB.
const BadMachine kBadMachines[] = {
    {R"({ "disk": [] })", "machine.disk: unknown key"},
    {R"({ "pci": [ { "bus": 0, "device": 32, "function": 0, "offset": 0, "value": 0 } ] })",
     "machine.pci[0].device"},
    {R"({ "pci": [ { "bus": 0, "device": 0, "function": 8, "offset": 0, "value": 0 } ] })",
     "machine.pci[0].function"},
    {R"({ "pci": [ { "bus": 0, "device": 0, "function": 0, "offset": "0x81", "value": 0 } ] })",
     "machine.pci[0].offset: not a multiple of 4"},
    {R"({ "pci": [ { "bus": 256, "device": 0, "function": 0, "offset": 0, "value": 0 } ] })", "machine.pci[0].bus"},
    {R"({ "pci": [ { "bus": 0, "device": 0, "function": 0, "value": 0 } ] })", "machine.pci[0].offset: missing"},
    {R"({ "ports": [ { "port": "0x10000", "value": 0 } ] })", "machine.ports[0].port"},
    {R"({ "ports": [ { "port": "0x70", "value": 0 } ] })", "machine.ports[0].port: the RTC's port"},
    {R"({ "ports": [ { "port": 1, "value": "0x100000000" } ] })", "machine.ports[0].value"},
    {R"({ "ports": [ { "port": 1, "value": 1, "width": 1 } ] })", "machine.ports[0].width: unknown key"},
    {R"({ "memory": [ { "address": 0, "bytes": "ABC" } ] })", "machine.memory[0].bytes"},
    {R"({ "memory": [ { "address": 0, "bytes": "zz" } ] })", "machine.memory[0].bytes"},
    {R"({ "memory": [ { "address": 0, "bytes": "" } ] })", "machine.memory[0].bytes"},
    {R"({ "memory": [ { "address": "0x0FFFFFFF", "bytes": "00" } ] })", "machine.memory[0].address"},
    {R"({ "memory": [ { "address": "0x03FFFFFF", "bytes": "0000" } ] })", "machine.memory[0].address"},
    {R"({ "memory": [ { "address": "0xFFFFFFFF", "bytes": "0000" } ] })", "machine.memory[0].bytes: pass the 4 GiB"},
    {R"({ "memory": [ { "address": "0x100000000", "bytes": "00" } ] })", "machine.memory[0].address"},
};

// Runs NameTheKey once for each entry of kBadMachines.
INSTANTIATE_TEST_SUITE_P(Profile, ProfileMachineErrors, testing::ValuesIn(kBadMachines));

}  // namespace
