// Each condition type holding and not holding against the machine of the
// fixture, the read widths, and the fields that make an entry invalid.
#include <gtest/gtest.h>

#include <string>

#include "driver/package/MultiFd.h"
#include "tests/driver/multifd/MultiFdFixture.h"

namespace {
using multifdtest::MultiFdTest;

// Returns true when Part occurs anywhere in Text.
bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

struct ConditionCase {
  const char* Name;
  const char* Entry;
  const char* FileName;  // "" when the entry must not match
};

class Conditions : public MultiFdTest, public testing::WithParamInterface<ConditionCase> {};

// Match is expected to succeed exactly when the case names a file. The screen must stay empty
// whether or not the entry matches.
TEST_P(Conditions, HoldOrNotAsTheMachineAnswers) {
  const ConditionCase& c = GetParam();
  EXPECT_EQ(Match(c.Entry), *c.FileName != 0) << c.Entry << "\n" << DebugLog();
  EXPECT_EQ(FileName(), *c.FileName != 0 ? c.FileName : "");
  EXPECT_EQ(Screen(), "");
}

// An empty mask and value both read as 0, so 0 & data equals 0 and the entry matches. An MPCIIO
// entry matches when any of its sub-conditions holds, and sub-conditions of other types are
// skipped. OS and unknown types never match.
const ConditionCase kConditions[] = {
    {"IoByteHolds", "IO,C0,03,02,7.fd", "7.fd"},
    {"IoByteDiffers", "IO,C0,03,01,7.fd", ""},
    {"IoWordHolds", "IO,C0,FFFF,FE02,7.fd", "7.fd"},
    {"IoDwordHolds", "IO,C0,5AABFE02,5AABFE02,9.fd,ME.fd", "9.fd"},
    {"IoDwordDiffers", "IO,C0,FFFFFFFF,5AABFE03,9.fd", ""},
    {"IoTypeInAnyCase", "io,C0,03,02,7.fd", "7.fd"},
    {"IoEmptyFieldsReadAsZero", "IO,538,,,zero.fd", "zero.fd"},
    {"PciHolds", "PCI,0,1F,2,80,FFFFFFFF,00007007,9.fd,ME.fd", "9.fd"},
    {"PciDiffers", "PCI,0,1F,2,80,FFFFFFFF,00007008,9.fd", ""},
    {"PciMasked", "Pci,0,1f,0,0,FFFF,8086,intel.fd", "intel.fd"},
    // The root bridge refuses function 8: no match, no message.
    {"PciReadRefused", "PCI,0,1F,8,80,0,0,9.fd", ""},
    {"MemoryByte", "MEMORY,FED40000,FF,02,m.fd", "m.fd"},
    {"MemoryWord", "MEMORY,FED40000,FFFF,FE02,m.fd", "m.fd"},
    {"MemoryDword", "memory,FED40000,FFFFFFFF,5AABFE02,m.fd", "m.fd"},
    {"MemoryDiffers", "MEMORY,FED40000,FF,03,m.fd", ""},
    {"MemoryUnreadable", "MEMORY,FED50000,0,0,m.fd", ""},
    {"IdIgnoresCase", "ID,simulated PLATFORM,id.fd", "id.fd"},
    {"IdIsTheWholeName", "ID,Simulated,id.fd", ""},
    {"MpciioPciHolds", "MPCIIO,2,PCI-0-1F-0-00-FFFFFFFF-3B0B8086,IO-538-0100-0100,9.fd,ME.fd", "9.fd"},
    {"MpciioIoHolds", "MPCIIO,2,PCI-0-1F-0-00-FFFFFFFF-3B0B8087,IO-538-0100-0000,9.fd,ME.fd", "9.fd"},
    {"MpciioNeitherHolds", "MPCIIO,2,PCI-0-1F-0-00-FFFFFFFF-3B0B8087,IO-538-0100-0100,9.fd", ""},
    {"MpciioSubConditionsInAnyCase", "MPCIIO,1,pci-0-1f-2-80-ffffffff-7007,low.fd", "low.fd"},
    {"MpciioOtherSubConditionsAreSkipped", "MPCIIO,2,MEM-1-2-3,IO-C0-FF-02,9.fd", "9.fd"},
    {"OsNeverMatches", "OS,64,64bios.bin,me.bin,64.ini", ""},
    {"UnknownTypeNeverMatches", "IOX,C0,0,0,x.fd", ""},
};

INSTANTIATE_TEST_SUITE_P(MultiFd, Conditions, testing::ValuesIn(kConditions),
                         [](const testing::TestParamInfo<ConditionCase>& info) { return info.param.Name; });

struct WidthCase {
  const char* Value;
  UINT8 Bytes;
};

class ReadWidths : public MultiFdTest, public testing::WithParamInterface<WidthCase> {};

// The mask is 0, so each entry matches. Only the width of the port read matters, and it depends on
// how many characters the value has: up to 2 reads one byte, 3 to 4 read two, and 5 to 8 read
// four.
TEST_P(ReadWidths, FollowTheCharactersOfValue) {
  const std::string value = GetParam().Value;
  Match("IO,C0,0," + value + ",w.fd");
  ASSERT_EQ(PortC0Widths, std::vector<UINT8>{GetParam().Bytes});
  EXPECT_TRUE(Has(DebugLog(), " CpuIoRead Address [c0] Size [" + std::to_string(GetParam().Bytes) + "]\r\n"))
      << DebugLog();
}

// An empty value still reads one byte. "123" needs a word and "12345" a dword.
const WidthCase kWidths[] = {{"", 1}, {"1", 1}, {"01", 1}, {"123", 2}, {"FE03", 2}, {"12345", 4}, {"5AABFE02", 4}};

INSTANTIATE_TEST_SUITE_P(MultiFd, ReadWidths, testing::ValuesIn(kWidths));

// Each field is traced as it is parsed, then the parsed values, then the data read from port C0.
// The result table leaves the ME and Cfg cells empty when the entry has no such fields.
TEST_F(MultiFdTest, AnIoEntryLogsItsFieldsAndWhatItRead) {
  EXPECT_TRUE(Match("IO,C0,FE03,FE02,7.fd"));
  const std::string log = DebugLog();
  EXPECT_TRUE(Has(log, " FD#XX=IO (C0)\r\n FD#XX=IO (FE03)\r\n FD#XX=IO (FE02)\r\n")) << log;
  EXPECT_TRUE(Has(log, " Offset(0xC0) Mask(0xFE03) Value(0xFE02)\r\n")) << log;
  EXPECT_TRUE(Has(log, "IO Data |0xfe02\r\n")) << log;
  EXPECT_TRUE(Has(log, " M-FD matched\r\n-------+-----------------\r\n   FD   7.fd\r\n   ME   \r\n  Cfg   \r\n"))
      << log;
}

// The logged address packs bus, device, function and offset into one value. Bus 0, device 1Fh,
// function 2 and offset 80h give 0x1F0280. The third file field fills the Cfg cell.
TEST_F(MultiFdTest, APciEntryLogsTheAddressItRead) {
  EXPECT_TRUE(Match("PCI,0,1F,2,80,FFFFFFFF,00007007,9.fd,ME.fd,9.ini"));
  const std::string log = DebugLog();
  EXPECT_TRUE(Has(log, " Bus(0x00) Device(0x1F) Function(0x02)\r\n Offset(0x80) Mask(0xFFFFFFFF) Value(0x7007)\r\n"))
      << log;
  EXPECT_TRUE(Has(log, " Bus(0x00) Device(0x1F) Function(0x02) Offset(0x80)\r\n Address = 0x1F0280\r\n")) << log;
  EXPECT_TRUE(Has(log, "PCI Data |0x7007\r\n")) << log;
  EXPECT_TRUE(Has(log, "   FD   9.fd\r\n   ME   ME.fd\r\n  Cfg   9.ini\r\n")) << log;
}

// The ID check compares the ini name with the onboard name without regard to case.
TEST_F(MultiFdTest, MemoryAndIdEntriesLogWhatTheyCompare) {
  EXPECT_TRUE(Match("MEMORY,FED40000,FFFF,FE02,m.fd"));
  EXPECT_TRUE(Match("ID,SIMULATED platform,id.fd"));
  const std::string log = DebugLog();
  EXPECT_TRUE(Has(log, " FD#XX=MEMORY\r\n-------+-----------------\r\nPhyAddr   FED40000\r\n   mask   FFFF\r\n"
                       "  value   FE02\r\nMEMORY Data |0xfe02\r\n"))
      << log;
  EXPECT_TRUE(Has(log, " Model Name (Ini)     [SIMULATED platform]\r\n Model Name (Onboard) [Simulated Platform]\r\n"))
      << log;
}

// The "-" of an IO or PCI entry splits its file fields as well.
TEST_F(MultiFdTest, ADashInTheFileNameSplitsIt) {
  // "bios-a.fd" splits at the dash: "bios" becomes the FD file and "a.fd" becomes the ME file.
  EXPECT_TRUE(Match("IO,C0,03,02,bios-a.fd"));
  EXPECT_EQ(FileName(), "bios");
  EXPECT_STREQ(gMultiFd.MeFileName, "a.fd");
}

TEST_F(MultiFdTest, AMatchWithoutAFileNameIsAFormatErrorOnScreen) {
  // Port 1F6h is set to E4h so the condition holds. Match still fails because the entry has no
  // file field, and the screen shows the format error followed by the entry itself.
  Env.Machine().SetPortValue(0x1F6, 0xE4);
  EXPECT_FALSE(Match("IO,1F6,E7,E4"));
  EXPECT_EQ(Screen(), "Configure type format error\nFD file setting NOT found\n\n\n[Multi_FD]\nIO,1F6,E7,E4\n");
  EXPECT_EQ(FileName(), "");
}

// The Number field is hexadecimal. "A" allows ten alternatives and succeeds. "B" asks for eleven
// and is refused as invalid even though its first alternative would hold. The refused entry leaves
// the file name from the earlier match in place.
TEST_F(MultiFdTest, MpciioTakesTenAlternativesAndRefusesEleven) {
  std::string ten = "MPCIIO,A";
  for (int i = 0; i < 9; i++) {
    ten += ",IO-538-FF-01";
  }
  ten += ",IO-C0-FF-02";
  EXPECT_TRUE(Match(ten + ",ten.fd"));
  EXPECT_TRUE(Has(DebugLog(), "[Condition Number] | 10\r\n")) << DebugLog();

  std::string eleven = "MPCIIO,B,IO-C0-FF-02";
  for (int i = 0; i < 10; i++) {
    eleven += ",IO-538-FF-01";
  }
  EXPECT_FALSE(Match(eleven + ",eleven.fd"));
  EXPECT_TRUE(Has(DebugLog(), "IsMatch_MPCIIO() [Condition Number] | invalid (B)\r\n")) << DebugLog();
  EXPECT_EQ(FileName(), "ten.fd");
}

struct InvalidCase {
  const char* Name;
  std::string Entry;
  std::string Logged;
};

class InvalidEntries : public MultiFdTest, public testing::WithParamInterface<InvalidCase> {};

// Invalid entries are reported only in the debug log. The screen stays empty and no file name is
// taken.
TEST_P(InvalidEntries, AreLoggedAndDoNotMatch) {
  EXPECT_FALSE(Match(GetParam().Entry));
  EXPECT_TRUE(Has(DebugLog(), GetParam().Logged)) << DebugLog();
  EXPECT_EQ(Screen(), "");
  EXPECT_EQ(FileName(), "");
}

// Thirty-two F characters, one more than the mask buffer holds.
const std::string k32Fs(32, 'F');

// Fields that are too long are cut to their buffer before they are checked, so the log shows one
// character fewer (32 F's become 31) and file names stop at 39 characters. A bad MPCIIO
// sub-condition is reported under IsMatch_IO.
const InvalidCase kInvalid[] = {
    {"IoOffsetOfFiveCharacters", "IO,000C0,FF,02,x.fd", "IsMatch_IO() [Offset] | invalid (000C0)\r\n"},
    {"IoMaskWithPrefix", "IO,C0,0x3,02,x.fd", "IsMatch_IO() [mask] | invalid (0x3)\r\n"},
    {"IoMaskLongerThanItsBuffer", "IO,C0," + k32Fs + ",02,x.fd",
     "IsMatch_IO() [mask] | invalid (" + k32Fs.substr(1) + ")\r\n"},
    {"IoValueNotHex", "IO,C0,FF,0G,x.fd", "IsMatch_IO() [value] | invalid (0G)\r\n"},
    {"IoValueOfNineCharacters", "IO,C0,FF,000000002,x.fd", "IsMatch_IO() [value] | invalid (000000002)\r\n"},
    {"IoFieldMissing", "IO,C0,FF", "IsMatch_IO() configure format | error | IO,C0,FF\r\n"},
    {"PciBusOfThreeCharacters", "PCI,100,1F,2,80,FF,07,x.fd", "IsMatch_PCI() [Bus] | invalid (100)\r\n"},
    {"PciDeviceNotHex", "PCI,0,1X,2,80,FF,07,x.fd", "IsMatch_PCI() [Device] | invalid (1X)\r\n"},
    {"PciFunctionTooLong", "PCI,0,1F,002,80,FF,07,x.fd", "IsMatch_PCI() [Function] | invalid (002)\r\n"},
    {"PciOffsetTooLong", "PCI,0,1F,2,080,FF,07,x.fd", "IsMatch_PCI() [Offset] | invalid (080)\r\n"},
    {"PciMaskTooLong", "PCI,0,1F,2,80,1FFFFFFFF,07,x.fd", "IsMatch_PCI() [mask] | invalid (1FFFFFFFF)\r\n"},
    {"PciValueNotHex", "PCI,0,1F,2,80,FF,7h,x.fd", "IsMatch_PCI() [value] | invalid (7h)\r\n"},
    {"PciFieldMissing", "PCI,0,1F,2,80,FF", "IsMatch_PCI() configure format | error | PCI,0,1F,2,80,FF\r\n"},
    {"MemoryAddressOfNineCharacters", "MEMORY,0FED40000,FF,02,x.fd",
     "IsMatch_MEMORY() [Phy Addr] | invalid (0FED40000)\r\n"},
    {"MemoryMaskNotHex", "MEMORY,FED40000,F-F,02,x.fd", "IsMatch_MEMORY() [mask] | invalid (F-F)\r\n"},
    {"MemoryValueTooLong", "MEMORY,FED40000,FF,000000002,x.fd", "IsMatch_MEMORY() [value] | invalid (000000002)\r\n"},
    {"MemoryFieldMissing", "MEMORY,FED40000,FF", "IsMatch_MEMORY() configure format | error\r\n"},
    {"IdFieldMissing", "ID", "IsMatch_ID() configure format | error\r\n"},
    {"IdLongerThanItsBuffer", "ID," + std::string(64, 'S') + ",x.fd", "IsMatch_ID() configure format | error\r\n"},
    {"MpciioNumberMissing", "MPCIIO", "IsMatch_MPCIIO() [Condition Number] | invalid (MPCIIO)\r\n"},
    {"MpciioNumberOfFourCharacters", "MPCIIO,0001,IO-C0-FF-02,x.fd",
     "IsMatch_MPCIIO() [Condition Number] | invalid (0001)\r\n"},
    {"MpciioSubConditionMissing", "MPCIIO,3,IO-C0-FF-02,IO-C0-FF-02", "IsMatch_MPCIIO() configure format | error\r\n"},
    {"MpciioSubConditionLongerThanItsBuffer", "MPCIIO,1,IO-C0-FF-02-" + std::string(70, '0') + ",x.fd",
     "IsMatch_MPCIIO() configure format | error\r\n"},
    {"MpciioBadSubCondition", "MPCIIO,1,IO-C0-FF-0G,x.fd", "IsMatch_IO() [value] | invalid (0G)\r\n"},
    {"FileNameLongerThanItsBuffer", "IO,C0,FF,02," + std::string(40, 'n'),
     "MatchMultiFdEntry() [file name] | invalid (" + std::string(39, 'n') + ")\r\n"},
    {"MeFileNameLongerThanItsBuffer", "IO,C0,FF,02,x.fd," + std::string(41, 'm'),
     "MatchMultiFdEntry() [file name] | invalid (" + std::string(39, 'm') + ")\r\n"},
};

// Each test takes its Name as its name.
INSTANTIATE_TEST_SUITE_P(MultiFd, InvalidEntries, testing::ValuesIn(kInvalid),
                         [](const testing::TestParamInfo<InvalidCase>& info) { return info.param.Name; });

// A Number that is not hexadecimal ends the entry without a word.
TEST_F(MultiFdTest, MpciioNumberNotHexIsNoMatchWithoutAMessage) {
  // "XY" fails as a hexadecimal Number, and the entry is refused without any "Condition Number"
  // trace.
  EXPECT_FALSE(Match("MPCIIO,XY,IO-C0-FF-02,x.fd"));
  EXPECT_FALSE(Has(DebugLog(), "Condition Number")) << DebugLog();
}

TEST_F(MultiFdTest, OtherTypesSayNothing) {
  // An OS entry writes nothing to either the debug log or the screen.
  EXPECT_FALSE(Match("OS,64,64bios.bin,me.bin,64.ini"));
  EXPECT_EQ(DebugLog(), "");
  EXPECT_EQ(Screen(), "");
}

}  // namespace
