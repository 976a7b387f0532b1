// The rehearsal options as the command line gives them: what each form
// stands for, and the one-line refusals naming the option.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/bios/Faults.h"
#include "tools/updsim/Options.h"

namespace updsim_test {
namespace {

using updsim::Options;

// Puts the rehearsal options between the options every launch needs and the package, and returns
// the parsed options with the parse result in *Ok.
Options Parse(const std::vector<std::string>& Rehearsal, std::string* Error, bool* Ok) {
  std::vector<std::string> args = {"launch", "--profile", "p.json", "--rom", "rom.bin"};
  args.insert(args.end(), Rehearsal.begin(), Rehearsal.end());
  args.push_back("pkg.efi");
  Options options;
  *Ok = updsim::ParseCommandLine(args, &options, Error);
  return options;
}

struct FaultCase {
  const char* Text;
  UINT8 SubFunction;
  UINT32 FirstCall;
  UINT32 Times;
  UINT8 Status;
};

// A fault reads SUB[@N][xR]=STATUS, with hex numbers marked by an h suffix or a 0x prefix in
// either case. Without @N the fault starts at call 1, and with @N alone it lasts one call. With
// neither @N nor xR it lasts SIM_BIOS_FAULT_FOREVER, and a status of 0h is accepted.
const FaultCase kFaults[] = {
    {"15h@3=25h", 0x15, 3, 1, 0x25},
    {"0x15@3x2=0x25", 0x15, 3, 2, 0x25},
    {"14h=2Ah", 0x14, 1, SIM_BIOS_FAULT_FOREVER, 0x2A},
    {"1aHx4=efh", 0x1A, 1, 4, 0xEF},
    {"0X16@12X1=0h", 0x16, 12, 1, 0x00},
};

TEST(UpdsimRehearsalOptions, AFaultNamesItsCallsAndStatus) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.Text);
    std::string error;
    bool ok = false;
    // Each text is parsed on its own, so exactly one fault is expected.
    const Options options = Parse({"--fault", c.Text}, &error, &ok);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(1u, options.Faults.size());
    EXPECT_EQ(c.SubFunction, options.Faults[0].SubFunction);
    EXPECT_EQ(c.FirstCall, options.Faults[0].FirstCall);
    EXPECT_EQ(c.Times, options.Faults[0].Times);
    EXPECT_EQ(c.Status, options.Faults[0].Status);
  }
}

TEST(UpdsimRehearsalOptions, EveryOptionIsRead) {
  std::string error;
  bool ok = false;
  // --fault may repeat, and the faults add up. In "0xFFF80000x3" the trailing x3 is the count, and
  // a verify fault without xR is taken once. A --var GUID may carry braces, and without ",ATTR"
  // the attributes are 7.
  const Options options =
      Parse({"--fault=15h@2=25h", "--fault", "14h=24h", "--verify-fault", "0xFFF80000x3", "--verify-fault=FFFF0000h",
             "--power-cut", "15h@12", "--var",
             "382AF2BB-FFFF-ABCD-AAEE-CCE099338877:FlashINISettings=ini.txt", "--var",
             "{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}:Boot0001=boot,0x3", "--dump-vars", "vars", "--report-bytes"},
            &error, &ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(2u, options.Faults.size());
  ASSERT_EQ(2u, options.VerifyFaults.size());
  EXPECT_EQ(0xFFF80000u, options.VerifyFaults[0].BlockAddress);
  EXPECT_EQ(3u, options.VerifyFaults[0].Times);
  EXPECT_EQ(0xFFFF0000u, options.VerifyFaults[1].BlockAddress);
  EXPECT_EQ(1u, options.VerifyFaults[1].Times);
  ASSERT_TRUE(options.PowerCut.has_value());
  EXPECT_FALSE(options.PowerCut->AtBlock);
  EXPECT_EQ(0x15, options.PowerCut->SubFunction);
  EXPECT_EQ(12u, options.PowerCut->AtCall);
  // The power cut keeps its text as given, beside the fields parsed from it.
  EXPECT_EQ("15h@12", options.PowerCut->Text);
  ASSERT_EQ(2u, options.Variables.size());
  EXPECT_EQ(u"FlashINISettings", options.Variables[0].Name);
  EXPECT_EQ("ini.txt", options.Variables[0].File);
  EXPECT_EQ(7u, options.Variables[0].Attributes);
  // Data1 and Data2 come from the first two GUID groups and Data4 from the last two. Its first
  // byte is 0xAA from "AAEE", and its last is 0x77 from the end of "CCE099338877".
  EXPECT_EQ(0x382AF2BBu, options.Variables[0].Guid.Data1);
  EXPECT_EQ(0xFFFF, options.Variables[0].Guid.Data2);
  EXPECT_EQ(0xAA, options.Variables[0].Guid.Data4[0]);
  EXPECT_EQ(0x77, options.Variables[0].Guid.Data4[7]);
  EXPECT_EQ(u"Boot0001", options.Variables[1].Name);
  EXPECT_EQ("boot", options.Variables[1].File);
  EXPECT_EQ(3u, options.Variables[1].Attributes);
  EXPECT_EQ("vars", options.DumpVars);
  EXPECT_TRUE(options.ReportBytes);
}

TEST(UpdsimRehearsalOptions, APowerCutAtABlockTakesItsAddress) {
  std::string error;
  bool ok = false;
  // A bare hex address with no SUB@N makes the cut fall at that block.
  const Options options = Parse({"--power-cut", "0xFFF80000"}, &error, &ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(options.PowerCut->AtBlock);
  EXPECT_EQ(0xFFF80000u, options.PowerCut->BlockAddress);
}

// Error only needs to appear somewhere in the message, so short entries such as ": ATTR" match the
// part after the option's value.
struct RefusedCase {
  std::vector<std::string> Args;
  const char* Error;
};

// SUB and STATUS need an h or 0x mark and must fit a byte, and calls and counts start at 1. A
// verify-fault ADDRESS needs the same mark, must fit 32 bits and needs a count after an x. ATTR
// must be a non-zero number, so 0, 0x80 and a word are all refused here.
const RefusedCase kRefused[] = {
    {{"--fault", "15h@3"}, "--fault 15h@3: needs SUB[@N][xR]=STATUS"},
    {{"--fault", "15@3=25h"}, "--fault 15@3=25h: SUB is a sub-function in hex"},
    {{"--fault", "15h@0=25h"}, "--fault 15h@0=25h: SUB is a sub-function in hex (15h or 0x15), @N a call number"},
    {{"--fault", "115h=25h"}, "--fault 115h=25h: SUB"},
    {{"--fault", "15hx0=25h"}, "--fault 15hx0=25h: xR is a count from 1"},
    {{"--fault", "15h@2x=25h"}, "--fault 15h@2x=25h: xR"},
    {{"--fault", "15h=25"}, "--fault 15h=25: STATUS is a status byte in hex"},
    {{"--fault", "15h=125h"}, "--fault 15h=125h: STATUS"},
    {{"--verify-fault", "4294443008"}, "--verify-fault 4294443008: needs ADDRESS[xR]"},
    {{"--verify-fault", "0x1FFF80000"}, "--verify-fault 0x1FFF80000: needs ADDRESS[xR]"},
    {{"--verify-fault", "0xFFF80000x"}, "--verify-fault 0xFFF80000x: needs ADDRESS[xR]"},
    {{"--power-cut", "15x"}, "--power-cut 15x: needs a call (15h@12) or a block address (0xFFF80000)"},
    {{"--power-cut", "15h@"}, "--power-cut 15h@: a call is SUB@N"},
    {{"--power-cut", "15h@2", "--power-cut", "15h@3"}, "--power-cut given twice"},
    {{"--var", "FlashINISettings=ini.txt"}, "--var FlashINISettings=ini.txt: needs GUID:NAME=FILE[,ATTR]"},
    {{"--var", "382AF2BB-FFFF-ABCD-AAEE-CCE099338877:=ini.txt"}, ": no NAME"},
    {{"--var", "382AF2BB-FFFF-ABCD-AAEE-CCE099338877:Name="}, ": no FILE"},
    {{"--var", "382AF2BB-FFFF-ABCD-AAEE-CCE099338877:Name=f,0"}, ": ATTR is a non-zero set"},
    {{"--var", "382AF2BB-FFFF-ABCD-AAEE-CCE099338877:Name=f,0x80"}, ": ATTR"},
    {{"--var", "382AF2BB-FFFF-ABCD-AAEE-CCE099338877:Name=f,seven"}, ": ATTR"},
    {{"--dump-vars"}, "--dump-vars needs a value"},
};

TEST(UpdsimRehearsalOptions, MalformedValuesAreRefusedNamingTheOption) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.Args[0] + " " + (c.Args.size() > 1 ? c.Args[1] : ""));
    // Here the package comes before the rehearsal options, so a value missing at the very end, as
    // with --dump-vars, is caught.
    std::vector<std::string> args = {"launch", "--profile", "p.json", "--rom", "rom.bin", "pkg.efi"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    Options options;
    std::string error;
    EXPECT_FALSE(updsim::ParseCommandLine(args, &options, &error));
    EXPECT_NE(std::string::npos, error.find(c.Error)) << error;
    EXPECT_EQ(std::string::npos, error.find('\n')) << "one line";
  }
}

}  // namespace
}  // namespace updsim_test
