// Which tokens the option table accepts, in which forms, and what each
// records: flags by name and by query id, force types, debug lines.
#include "driver/cmdline/Options.h"
#include "driver/core/Debug.h"
#include "tests/driver/cmdline/CommandLineFixture.h"

namespace {
using cmdlinetest::CommandLineTest;

// Only ASCII a-z are changed, which is enough for the option names in the table.
std::u16string Upper(std::u16string Text) {
  for (char16_t& c : Text) {
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - u'a' + u'A');
    }
  }
  return Text;
}

struct FlagCase {
  const char16_t* Name;
  OPTION Option;
};

// Several names map to one option: "h" and "?" both mean OptionHelp, and "ppriv" and "priv" both
// mean OptionPriv. "pbi:1" carries the value that option needs.
const FlagCase kFlagOptions[] = {
    {u"h", OptionHelp},       {u"?", OptionHelp},         {u"ab", OptionAb},          {u"ac", OptionAc},
    {u"all", OptionAll},      {u"alp", OptionAlp},        {u"bios", OptionBios},      {u"dc", OptionDc},
    {u"desc", OptionDesc},    {u"di", OptionDi},          {u"dbg", OptionDbg},        {u"ecbp", OptionEcbp},
    {u"ecp", OptionEcp},      {u"ecb", OptionEcb},        {u"ec", OptionEc},          {u"ec_crisis", OptionEcCrisis},
    {u"eob", OptionEob},      {u"extrFD", OptionExtractFd}, {u"forceit", OptionForceIt}, {u"g", OptionG},
    {u"gbe", OptionGbe},      {u"mc", OptionMc},          {u"me", OptionMe},          {u"mfg", OptionMfg},
    {u"n", OptionN},          {u"nopause", OptionNoPause}, {u"OemCus", OptionOemCus}, {u"pbi:1", OptionPbi},
    {u"pdr", OptionPdr},      {u"pi", OptionPi},          {u"pq", OptionPq},          {u"pr", OptionPr},
    {u"ppriv", OptionPriv},   {u"priv", OptionPriv},      {u"pw", OptionPw},          {u"r", OptionR},
    {u"s", OptionS},          {u"skipsbp", OptionSkipSbp}, {u"u", OptionU},           {u"ufc", OptionUfc},
    {u"unvs", OptionUnvs},
};

// 41 names × 2 leaders × 2 cases gives 164 tokens. ResetOptions before each one keeps a flag left
// by an earlier token from passing the check.
TEST_F(CommandLineTest, EveryFlagOptionInEveryForm) {
  for (const FlagCase& option : kFlagOptions) {
    for (const char16_t* leader : {u"-", u"/"}) {
      for (bool upper : {false, true}) {
        std::u16string name = upper ? Upper(option.Name) : std::u16string(option.Name);
        ResetOptions();
        SCOPED_TRACE(drivertest::Ascii(leader + name));

        EXPECT_TRUE(Process(leader + name));

        EXPECT_EQ(GetOption(option.Option), 1);
      }
    }
  }
}

TEST_F(CommandLineTest, MixedCaseIsTheSameOption) {
  for (const char16_t* token : {u"-BIOS", u"/bios", u"-Bios", u"/bIoS"}) {
    ResetOptions();

    EXPECT_TRUE(Process(token));

    EXPECT_EQ(GetOption(OptionBios), 1);
  }
}

// Every OPTION from 0 to OptionCount - 1 is read, so -gbe is shown to touch no other flag.
TEST_F(CommandLineTest, AnOptionSetsOnlyItsOwnFlag) {
  EXPECT_TRUE(Process(u"-gbe"));

  for (UINT8 option = 0; option < OptionCount; option++) {
    EXPECT_EQ(GetOption(static_cast<OPTION>(option)), option == OptionGbe ? 1 : 0) << int(option);
  }
}

struct QueryCase {
  UINT8 Id;
  const char16_t* Token;
};

class QueryIdTest : public CommandLineTest, public testing::WithParamInterface<QueryCase> {};

TEST_P(QueryIdTest, OptionAnswersItsId) {
  const QueryCase& c = GetParam();
  // The fixture starts with every id at 0; checking first makes the later 1 come from this token
  // alone.
  EXPECT_EQ(GetOptionFlag(c.Id), 0);

  EXPECT_TRUE(Process(c.Token));

  EXPECT_EQ(GetOptionFlag(c.Id), 1);
}

// The ids are not contiguous, and some are shared: -acb answers 20 like -ab, and an -edt command
// answers 80.
INSTANTIATE_TEST_SUITE_P(
    Ids, QueryIdTest,
    testing::Values(QueryCase{1, u"-h"}, QueryCase{1, u"-H"}, QueryCase{1, u"/?"}, QueryCase{2, u"-pq"},
                    QueryCase{3, u"-priv"}, QueryCase{3, u"-ppriv"}, QueryCase{4, u"-pr"}, QueryCase{5, u"-pi"},
                    QueryCase{7, u"-pw"}, QueryCase{10, u"-g"}, QueryCase{11, u"-u"}, QueryCase{16, u"-r"},
                    QueryCase{17, u"-s"}, QueryCase{18, u"-n"}, QueryCase{19, u"-ac"}, QueryCase{20, u"-ab"},
                    QueryCase{20, u"-acb"}, QueryCase{21, u"-skipsbp"}, QueryCase{22, u"-mc"}, QueryCase{32, u"-desc"},
                    QueryCase{33, u"-gbe"}, QueryCase{34, u"-me"}, QueryCase{36, u"-pdr"}, QueryCase{48, u"-all"},
                    QueryCase{49, u"-alp"}, QueryCase{80, u"-edt4f:logo.jpg"}, QueryCase{241, u"-forceit"},
                    QueryCase{242, u"-nopause"}));

// Even after every flag option has been processed, these ids have no option behind them and still
// read 0.
TEST_F(CommandLineTest, IdsWithoutOptionAlwaysReadZero) {
  for (const FlagCase& option : kFlagOptions) {
    EXPECT_TRUE(Process(std::u16string(u"-") + option.Name));
  }

  for (UINT8 id : {0, 6, 8, 35, 81, 240, 255}) {
    EXPECT_EQ(GetOptionFlag(id), 0) << int(id);
  }
}

struct SequenceCase {
  const char* Name;
  std::vector<std::u16string> Tokens;
  UINT8 Ac;
  UINT8 Ab;
};

class PowerOptionTest : public CommandLineTest, public testing::WithParamInterface<SequenceCase> {};

// -acb clears id 19 and sets id 20. A later -ac sets 19 again without clearing 20. Repeating -ac
// does not toggle it.
TEST_P(PowerOptionTest, LaterOptionDecides) {
  const SequenceCase& c = GetParam();

  ProcessAll(c.Tokens);

  EXPECT_EQ(GetOptionFlag(19), c.Ac);
  EXPECT_EQ(GetOptionFlag(20), c.Ab);
}

INSTANTIATE_TEST_SUITE_P(AcBattery, PowerOptionTest,
                         testing::Values(SequenceCase{"AcbCancelsAc", {u"-ac", u"-acb"}, 0, 1},
                                         SequenceCase{"AcAfterAcb", {u"-acb", u"-ac"}, 1, 1},
                                         SequenceCase{"Twice", {u"-ac", u"-ac"}, 1, 0}),
                         [](const testing::TestParamInfo<SequenceCase>& Info) { return std::string(Info.param.Name); });

// For a secure image, GetOption hides -ec and -ecp without clearing them: turning the setting off
// brings back 1, while -ecb is never hidden.
TEST_F(CommandLineTest, EcOnlyOptionsReadZeroForSecureImage) {
  ProcessAll({u"-ec", u"-ecp", u"-ecb"});

  SetSecureImageOption(TRUE);

  EXPECT_EQ(GetOption(OptionEc), 0);
  EXPECT_EQ(GetOption(OptionEcp), 0);
  EXPECT_EQ(GetOption(OptionEcb), 1);
  SetSecureImageOption(FALSE);
  EXPECT_EQ(GetOption(OptionEc), 1);
  EXPECT_EQ(GetOption(OptionEcp), 1);
}

struct ForceCase {
  const char16_t* Token;
  UINT8 Type;
  const char* Line;
};

class ForceTypeTest : public CommandLineTest, public testing::WithParamInterface<ForceCase> {};

// Exactly one ForceTypeTable entry may be set. The log names the type as two lowercase hex digits
// followed by its name.
TEST_P(ForceTypeTest, MarksOneTypeAndLogsItsName) {
  const ForceCase& c = GetParam();
  SetDebugSwitch(TRUE);

  EXPECT_TRUE(Process(c.Token));

  for (UINTN type = 0; type < FORCE_TYPE_TABLE_SIZE; type++) {
    EXPECT_EQ(gOptions.ForceTypeTable[type], type == c.Type ? 1 : 0) << type;
  }
  EXPECT_EQ(DebugLog(), cmdlinetest::ProcessTrace(c.Line));
}

// The -ft: value is hex, with an optional 0x; only the low byte is kept ("116" gives 0x16), and an
// empty value gives 0x00. -ecbp marks type 0xFF but writes its own line instead of a -ft line.
INSTANTIATE_TEST_SUITE_P(
    Types, ForceTypeTest,
    testing::Values(ForceCase{u"-b", 0x00, "Command -ft 00 PEI\r\n"},
                    ForceCase{u"-fm", 0x01, "Command -ft 01 CPU Microcode\r\n"},
                    ForceCase{u"-fv", 0x02, "Command -ft 02 Variable\r\n"},
                    ForceCase{u"-fd", 0x03, "Command -ft 03 DXE\r\n"}, ForceCase{u"-FE", 0x04, "Command -ft 04 EC\r\n"},
                    ForceCase{u"/fl", 0x05, "Command -ft 05 LOGO\r\n"},
                    ForceCase{u"-fp", 0x0F, "Command -ft 0f Password\r\n"},
                    ForceCase{u"-fn", 0x10, "Command -ft 10 OEM NVS\r\n"},
                    ForceCase{u"-ft:0c", 0x0C, "Command -ft 0c DMI FRU\r\n"},
                    ForceCase{u"-ft:0x0C", 0x0C, "Command -ft 0c DMI FRU\r\n"},
                    ForceCase{u"-FT:C", 0x0C, "Command -ft 0c DMI FRU\r\n"},
                    ForceCase{u"-ft:116", 0x16, "Command -ft 16 Factory Copy\r\n"},
                    ForceCase{u"-ft:FE", 0xFE, "Command -ft fe Private Map\r\n"},
                    ForceCase{u"-ft:", 0x00, "Command -ft 00 PEI\r\n"},
                    ForceCase{u"-ft:FF", 0xFF, "Command -ft ff Undefined\r\n"},
                    ForceCase{u"-ecbp", 0xFF, " Command -ecbp\r\n"}));

// The link also runs the other way: -ft:ff, besides marking type 0xFF, sets the -ecbp flag.
TEST_F(CommandLineTest, ForceTypeFFDoublesAsEcbp) {
  EXPECT_EQ(GetOption(OptionEcbp), 0);

  EXPECT_TRUE(Process(u"-ft:ff"));

  EXPECT_EQ(GetOption(OptionEcbp), 1);
}

struct LineCase {
  const char16_t* Token;
  const char* Lines;
};

class DebugLineTest : public CommandLineTest, public testing::WithParamInterface<LineCase> {};

TEST_P(DebugLineTest, AcceptedOptionWritesItsLine) {
  const LineCase& c = GetParam();
  SetDebugSwitch(TRUE);

  EXPECT_TRUE(Process(c.Token));

  EXPECT_EQ(DebugLog(), cmdlinetest::ProcessTrace(c.Lines));
}

// Aliases log under one name: /AB as -ab, -ppriv as -priv, -dbgx as -dbg. -e:12, which has one
// value, logs as invalid. -rt:0,64 logs count 1 because a zero count becomes one. -edt logs its
// lowercased raw text first.
INSTANTIATE_TEST_SUITE_P(
    Lines, DebugLineTest,
    testing::Values(LineCase{u"-ab", " Command -ab\r\n"}, LineCase{u"/AB", " Command -ab\r\n"},
                    LineCase{u"-oemcus", " Command -OemCus\r\n"}, LineCase{u"-bios", "Command -bios\r\n"},
                    LineCase{u"-dc", "Command -dc enable\r\n"}, LineCase{u"-ufc", "Command -ufc\r\n"},
                    LineCase{u"-unvs", "Command -unvs\r\n"}, LineCase{u"-ppriv", " Command -priv\r\n"},
                    LineCase{u"-priv", " Command -priv\r\n"}, LineCase{u"-mfg", "set parameter |MFG|\r\n"},
                    LineCase{u"-pbi:7", " Command -pbi:\r\n"}, LineCase{u"-dbgx", " Command -dbg\r\n"},
                    LineCase{u"-extrfd", " Command -extrFD\r\n"},
                    LineCase{u"-e:0,10000,FFF00000",
                             " command -e\r\n--------+-----------\r\n Offset  0\r\n   Size  10000\r\n   Addr  FFF00000\r\n"
                             " Command -e:\r\n"},
                    LineCase{u"-e:12", "Command -e invalid 12\r\n Command -e:\r\n"},
                    LineCase{u"-vrt:3", " Command -vrt count  3\r\n"},
                    LineCase{u"-rt:0,64", " Command -rt Count ( 1) Delay (64)\r\n Command -rt:\r\n"},
                    LineCase{u"-EDT4F:Logo.jpg", "raw command (edt4f:Logo.jpg)\r\n Command -edt\r\n"}));
}  // namespace
