// The selection over FD#01..FD#99 of a loaded [MULTI_FD] section: order,
// the first match, entry 0, and the result it leaves.
#include <gtest/gtest.h>

#include <string>

#include "driver/config/Settings.h"
#include "driver/package/MultiFd.h"
#include "tests/driver/multifd/MultiFdFixture.h"

namespace {
using multifdtest::MultiFdTest;

// Substring test used on the debug log, where each tried entry leaves a line of the form
// "IsCondi_match() # (NN) entry".
bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Entries are tried in ascending number from 01 and the scan stops at the first that holds. Entry
// 00 is never tried even though its text equals entry 41's, and 41, which also holds, never
// reaches the log because 40 wins first.
TEST_F(MultiFdTest, TheFirstEntryThatHoldsWinsAndEntryZeroIsNeverTried) {
  LoadIni("[MULTI_FD]\r\nFlag = 1\r\n"
          "FD#00=IO,C0,FF,02,zero.fd\r\n"
          "FD#01=IO,C0,FF,03,one.fd\r\n"
          "FD#12=OS,64,64bios.bin,me.bin,64.ini\r\n"
          "FD#40=ID,Simulated Platform,forty.fd,forty-me.fd\r\n"
          "FD#41=IO,C0,FF,02,fortyone.fd\r\n");
  ASSERT_TRUE(IsMultiFdSelectionOn());

  EXPECT_TRUE(IsCondi_match());

  EXPECT_EQ(FileName(), "forty.fd");
  // The ID entry's fourth field ends up in gMultiFd.MeFileName, beside the file name taken from
  // its third.
  EXPECT_STREQ(gMultiFd.MeFileName, "forty-me.fd");
  const std::string log = DebugLog();
  EXPECT_FALSE(Has(log, "# (00)")) << log;
  EXPECT_TRUE(Has(log, "IsCondi_match() # (01) IO,C0,FF,03,one.fd\r\n")) << log;
  EXPECT_TRUE(Has(log, "IsCondi_match() # (12) OS,64,64bios.bin,me.bin,64.ini\r\n")) << log;
  EXPECT_TRUE(Has(log, "IsCondi_match() # (40) ID,Simulated Platform,forty.fd,forty-me.fd\r\n")) << log;
  EXPECT_FALSE(Has(log, "# (41)")) << log;
  // The configuration keeps its entries as they were written.
  EXPECT_STREQ(gSettings.MULTI_FD.FD[40], "ID,Simulated Platform,forty.fd,forty-me.fd");
}

TEST_F(MultiFdTest, NoMatchLeavesNoFileNameBehind) {
  LoadIni("[MULTI_FD]\r\nFlag=1\r\nFD#01=IO,C0,FF,02,first.fd\r\n");
  ASSERT_TRUE(IsCondi_match());
  ASSERT_EQ(FileName(), "first.fd");

  // Reloading replaces the section. A selection that finds nothing must clear the names left by
  // the earlier match rather than keep first.fd.
  LoadIni("[MULTI_FD]\r\nFlag=1\r\nFD#01=IO,C0,FF,01,first.fd\r\nFD#99=PCI,0,1F,2,80,FF,08,last.fd\r\n");
  EXPECT_FALSE(IsCondi_match());

  EXPECT_EQ(FileName(), "");
  EXPECT_STREQ(gMultiFd.MeFileName, "");
  EXPECT_TRUE(Has(DebugLog(), "IsCondi_match() # (99) PCI,0,1F,2,80,FF,08,last.fd\r\n")) << DebugLog();
}

TEST_F(MultiFdTest, SelectionIsOnOnlyForFlagOne) {
  // Only Flag=1 turns selection on: 2 leaves it off even with entries present, while Flag=1 with
  // no entries turns it on and then selects nothing.
  LoadIni("[MULTI_FD]\r\nFlag=2\r\nFD#01=IO,C0,FF,02,first.fd\r\n");
  EXPECT_FALSE(IsMultiFdSelectionOn());
  LoadIni("[MULTI_FD]\r\nFlag=1\r\n");
  EXPECT_TRUE(IsMultiFdSelectionOn());
  EXPECT_FALSE(IsCondi_match());
}

}  // namespace
