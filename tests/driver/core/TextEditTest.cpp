// Replacement with its ownership rule, centred lines, and the driver's
// release and grow routines, on the pool of the host environment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/MemoryAllocation.h"
#include "driver/core/PoolMemory.h"
#include "driver/core/TextEdit.h"
#include "tests/driver/core/DriverHarness.h"

namespace {

class TextEditTest : public drivertest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UseDriverDirectly();
  }
  // The copy includes the terminator and lives in pool memory, so the functions under test can
  // free or replace it.
  CHAR8* PoolText(const std::string& Text) {
    return static_cast<CHAR8*>(AllocateCopyPool(Text.size() + 1, Text.c_str()));
  }
  // The count of pool blocks still allocated in the harness memory, used to check what each call
  // leaves behind.
  size_t Outstanding() { return Env.Memory().OutstandingPool().size(); }
};

struct ReplaceCase {
  std::string Text;
  std::string Pattern;
  std::string Replacement;
  UINTN Count;
  std::string Expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.Text) << " " << testing::PrintToString(c.Pattern);
}

class ReplaceInPlaceTest : public TextEditTest, public testing::WithParamInterface<ReplaceCase> {};

// A result no longer than the input is written back into the same buffer, so the pointer stays the
// same. Only the original block remains allocated.
TEST_P(ReplaceInPlaceTest, ANoLongerResultStaysInTheCallersBuffer) {
  const ReplaceCase& c = GetParam();
  CHAR8* Text = PoolText(c.Text);
  CHAR8* Held = Text;
  EXPECT_EQ(ReplaceAllAscii(&Text, c.Pattern.c_str(), c.Replacement.c_str()), c.Count);
  EXPECT_EQ(Text, Held);
  EXPECT_EQ(std::string(Text), c.Expected);
  // The work buffer is gone again.
  EXPECT_EQ(Outstanding(), 1u);
  FreePool(Text);
}

// Matches are taken left to right without overlap: "aaaa" gives "bb", and "aaa" gives "ba". An
// empty pattern replaces nothing and returns 0. Replacing the whole text with "" leaves an empty
// string.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceInPlaceTest,
                         testing::Values(ReplaceCase{"a\\nb\\n", "\\n", "\n", 2, "a\nb\n"},
                                         ReplaceCase{"aaaa", "aa", "b", 2, "bb"},
                                         ReplaceCase{"aaa", "aa", "b", 1, "ba"},
                                         ReplaceCase{"abab", "ab", "cd", 2, "cdcd"},
                                         ReplaceCase{"abc", "x", "yy", 0, "abc"},
                                         ReplaceCase{"abc", "", "yy", 0, "abc"}, ReplaceCase{"abc", "abc", "", 1, ""}));

// "x-y-" grows from 4 to 8 characters, so the pointer receives a new pool buffer. The old one is
// neither changed nor freed, which leaves two blocks for the caller to release.
TEST_F(TextEditTest, ALongerResultIsANewBufferAndTheOldOneStaysTheCallers) {
  CHAR8* Old = PoolText("x-y-");
  CHAR8* Text = Old;
  EXPECT_EQ(ReplaceAllAscii(&Text, "-", "<->"), 2u);
  ASSERT_NE(Text, Old);
  EXPECT_STREQ(Text, "x<->y<->");
  EXPECT_STREQ(Old, "x-y-");
  EXPECT_EQ(Outstanding(), 2u);
  FreePool(Old);
  FreePool(Text);
}

// When the allocation made by ReplaceAllAscii fails, it returns 0 and leaves both the pointer and
// the text unchanged.
TEST_F(TextEditTest, AFailedAllocationLeavesTheTextAlone) {
  CHAR8* Text = PoolText("a-b");
  CHAR8* Held = Text;
  Env.Memory().FailNthAllocation(1);
  EXPECT_EQ(ReplaceAllAscii(&Text, "-", "+"), 0u);
  EXPECT_EQ(Text, Held);
  EXPECT_STREQ(Text, "a-b");
  FreePool(Text);
}

// Each row is 80 characters including its "\n". "Hello" leaves 74 blanks split 37/37 and "World!!"
// leaves 72 split 36/36, giving 160 characters in all.
TEST_F(TextEditTest, CenterLinesMakesARowOfWidthPerLine) {
  std::u16string Text = u"Hello\r\nWorld!!";
  CHAR16* Rows = CenterLines(80, Text.data());
  ASSERT_NE(Rows, nullptr);
  const std::u16string Result(Rows);
  ASSERT_EQ(Result.size(), 160u);
  EXPECT_EQ(Result.substr(0, 80), std::u16string(37, u' ') + u"Hello" + std::u16string(37, u' ') + u"\n");
  EXPECT_EQ(Result.substr(80), std::u16string(36, u' ') + u"World!!" + std::u16string(36, u' ') + u"\n");
  // The split wrote terminators over the caller's line breaks.
  EXPECT_EQ(Text, std::u16string(u"Hello\0\0World!!", 14));
  FreePool(Rows);
}

struct CenterCase {
  std::u16string Text;
  UINTN Width;
  bool Made;
  std::u16string Rows;
};

void PrintTo(const CenterCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.Text.begin(), c.Text.end())) << " width " << c.Width;
}

class CenterLinesTest : public TextEditTest, public testing::WithParamInterface<CenterCase> {};

// Whether or not rows are made, no pool block survives once the result is freed.
TEST_P(CenterLinesTest, CentresEachNonEmptyLineOrRefuses) {
  const CenterCase& c = GetParam();
  std::u16string Text = c.Text;
  CHAR16* Rows = CenterLines(c.Width, Text.data());
  ASSERT_EQ(Rows != nullptr, c.Made);
  if (Rows != nullptr) {
    EXPECT_EQ(std::u16string(Rows), c.Rows);
    FreePool(Rows);
  }
  EXPECT_EQ(Outstanding(), 0u);
}

// In width 6, "ab" leaves 3 blanks split as 2 before and 1 after, and empty lines produce no row.
// Text of only line breaks yields an empty string, not null. A 10-character line needs width 11,
// and width 0 refuses any text.
INSTANTIATE_TEST_SUITE_P(Cases, CenterLinesTest,
                         testing::Values(CenterCase{u"ab\r\n\r\ncd\n", 6, true, u"  ab \n  cd \n"},
                                         CenterCase{u"123456789", 10, true, u"123456789\n"},
                                         CenterCase{u"\r\n", 80, true, u""},
                                         CenterCase{u"ok\n1234567890", 10, false, u""},
                                         CenterCase{u"x", 0, false, u""}));

// A null text gives no rows.
TEST_F(TextEditTest, CenterLinesOfNoTextIsNone) { EXPECT_EQ(CenterLines(10, nullptr), nullptr); }

// Releasing again through the now null pointer is accepted and keeps it null.
TEST_F(TextEditTest, ReleaseMemoryFreesAndClearsThePointer) {
  UINT8* Buffer = static_cast<UINT8*>(AllocateZeroPool(16));
  ReleaseMemory(&Buffer);
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Outstanding(), 0u);
  ReleaseMemory(&Buffer);
  EXPECT_EQ(Buffer, nullptr);
}

// Growing from 8 to 32 leaves one zeroed 32-byte block, with the old 0x5A bytes not carried over.
// Requests of 32 or 4 keep the buffer and size. A failed allocation returns false and also keeps
// both.
TEST_F(TextEditTest, GrowMemoryReplacesASmallerBufferByAZeroedOne) {
  UINT8* Buffer = static_cast<UINT8*>(AllocateZeroPool(8));
  UINTN Size = 8;
  std::memset(Buffer, 0x5A, 8);
  ASSERT_TRUE(GrowMemory(&Buffer, &Size, 32));
  EXPECT_EQ(Size, 32u);
  for (UINTN i = 0; i < 32; i++) {
    EXPECT_EQ(Buffer[i], 0) << i;
  }
  const auto Pool = Env.Memory().OutstandingPool();
  ASSERT_EQ(Pool.size(), 1u);
  EXPECT_EQ(Pool[0].Size, 32u);

  UINT8* Held = Buffer;
  EXPECT_TRUE(GrowMemory(&Buffer, &Size, 32));
  EXPECT_TRUE(GrowMemory(&Buffer, &Size, 4));
  EXPECT_EQ(Buffer, Held);
  EXPECT_EQ(Size, 32u);

  Env.Memory().FailNthAllocation(1);
  EXPECT_FALSE(GrowMemory(&Buffer, &Size, 64));
  EXPECT_EQ(Buffer, Held);
  EXPECT_EQ(Size, 32u);
  ReleaseMemory(&Buffer);
}

// A null buffer with size 0 is a valid start, and the call allocates the requested 10 bytes.
TEST_F(TextEditTest, GrowMemoryStartsFromNoBuffer) {
  CHAR8* Buffer = nullptr;
  UINTN Size = 0;
  ASSERT_TRUE(GrowMemory(&Buffer, &Size, 10));
  EXPECT_NE(Buffer, nullptr);
  EXPECT_EQ(Size, 10u);
  ReleaseMemory(&Buffer);
}

}  // namespace
