// Message texts looked up in [MessageStringTable].
#include <gtest/gtest.h>

#include <string>

#include "driver/config/MessageStrings.h"
#include "driver/core/Debug.h"
#include "tests/driver/config/ConfigFixture.h"

namespace {

// The lookup returns this very pointer when it cannot resolve a key, so tests compare addresses,
// not contents.
const CHAR16 kDefault[] = u"Default text\r\n";

struct MessageCase {
  std::string Name;
  std::string Text;
  std::string Key;
  std::u16string Expected;  // empty: the default itself
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.Name; }

class MessageStringTest : public ConfigTest, public testing::WithParamInterface<MessageCase> {};

// A resolved text is a pool copy that ReleaseMessageString frees; for the default, release is
// still called with both pointers and must leave the static array alone.
TEST_P(MessageStringTest, ResolvesTheKeyOrGivesTheDefault) {
  const MessageCase& c = GetParam();
  Install(c.Text);
  const CHAR16* Text = LookupMessageString(c.Key.c_str(), kDefault);
  if (c.Expected.empty()) {
    EXPECT_EQ(Text, kDefault);
    ReleaseMessageString(Text, kDefault);
    return;
  }
  ASSERT_NE(Text, kDefault);
  EXPECT_EQ(std::u16string(Text), c.Expected);
  EXPECT_TRUE(Env.Memory().IsPool(Text));
  ReleaseMessageString(Text, kDefault);
  EXPECT_FALSE(Env.Memory().IsPool(Text));
}

// "\n" and "\r" escapes become control characters, every quote around the value is stripped,
// "\r\n" is appended, and a byte above 0x7F widens to the same code unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageStringTest,
    testing::Values(
        MessageCase{"QuotedWithNewLine", "[MessageStringTable]\r\nMessageStringA02=\"Plug in AC\\nthen retry\"\r\n",
                    "MessageStringA02", u"Plug in AC\nthen retry\r\n"},
        MessageCase{"CarriageReturnsToo", "[MessageStringTable]\r\nMsg=a\\r\\nb\r\n", "Msg", u"a\r\nb\r\n"},
        MessageCase{"KeyInAnyCase", "[MessageStringTable]\r\nMessageStringA04=Dock!\r\n", "messagestringa04",
                    u"Dock!\r\n"},
        MessageCase{"EveryOuterQuote", "[MessageStringTable]\r\nMsg=\"\"x\"\"\r\n", "Msg", u"x\r\n"},
        MessageCase{"HighBytesWidened", "[MessageStringTable]\r\nMsg=\xB0\r\n", "Msg", u"\u00B0\r\n"},
        MessageCase{"MissingKey", "[MessageStringTable]\r\nOther=x\r\n", "Msg", u""},
        MessageCase{"EmptyValue", "[MessageStringTable]\r\nMsg=\r\n", "Msg", u""},
        MessageCase{"NoTable", "[Others]\r\nMsg=x\r\n", "Msg", u""}),
    [](const testing::TestParamInfo<MessageCase>& Info) { return Info.param.Name; });

// Only the message copy should meet the failing allocation, so the lookup has to fall back to
// returning kDefault itself.
TEST_F(ConfigTest, AMessageWhoseCopyCannotBeAllocatedIsTheDefault) {
  Install("[MessageStringTable]\r\nMsg=text\r\n");
  // The debug output takes its buffer at its first message.
  DebugMessage(0, u"");
  Env.Memory().FailNthAllocation(1);
  EXPECT_EQ(LookupMessageString("Msg", kDefault), kDefault);
}

}  // namespace
