// The version banner of both flows, short and full.
#include "driver/core/Banner.h"
#include "tests/driver/cmdline/CommandLineFixture.h"

namespace {
using cmdlinetest::CommandLineTest;

// Each case pairs a banner function with its Full flag and the version text it must print; Name
// becomes the test's suffix.
struct BannerCase {
  const char* Name;
  VOID (*Show)(BOOLEAN);
  BOOLEAN Full;
  const char* Version;
};

class BannerTest : public CommandLineTest, public testing::WithParamInterface<BannerCase> {};

TEST_P(BannerTest, ShowsTitleWithVersion) {
  const BannerCase& c = GetParam();

  c.Show(c.Full);

  // Only the version changes between flows: two line breaks before the title, three after. The
  // full form adds ".00" to the short one, so "1.3p" becomes "1.3p.00".
  EXPECT_EQ(Screen(), std::string("\r\n\r\n                Orvanta Zephrun (Kestrune) Version ") + c.Version + "\r\n\r\n\r\n");
}

// The lambda uses each case's Name as the test name instead of an index.
INSTANTIATE_TEST_SUITE_P(Flows, BannerTest,
                         testing::Values(BannerCase{"Shell", ShowShellBanner, FALSE, "1.3p"},
                                         BannerCase{"ShellFull", ShowShellBanner, TRUE, "1.3p.00"},
                                         BannerCase{"Embedded", ShowEmbeddedBanner, FALSE, "1.00.48"},
                                         BannerCase{"EmbeddedFull", ShowEmbeddedBanner, TRUE, "1.00.48.00"}),
                         [](const testing::TestParamInfo<BannerCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
