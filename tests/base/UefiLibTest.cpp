// Console printing, the Component Name lookup and the entry globals,
// against the small fake firmware.
#include <gtest/gtest.h>

#include <string>

#include "FakeFirmware.h"
#include "base/UefiLib.h"

namespace {

// Building a FakeFirmware is expected to be enough to aim gST, gBS, gRT and gImageHandle at its
// tables, so each test below creates one before calling the library.
TEST(UefiLibInitialize, PointsTheGlobalsAtTheFirmwareTables) {
  FakeFirmware firmware;
  EXPECT_EQ(gST, firmware.SystemTable());
  EXPECT_EQ(gBS, firmware.BootServices());
  EXPECT_EQ(gRT, firmware.RuntimeServices());
  EXPECT_EQ(gImageHandle, firmware.ImageHandle());
}

TEST(Print, FormatsIntoOneConsoleWrite) {
  FakeFirmware firmware;
  // The return value counts characters, not bytes. %s takes a wide string and %a a narrow one:
  // "42|ok|ini\r\n" is 2+1+2+1+3+2 = 11 characters.
  EXPECT_EQ(Print(u"%d|%s|%a\r\n", 42, u"ok", "ini"), 11u);
  // %r turns the status into text: "Not Found" (9) plus " x" (2) plus "\r\n" (2) is 13, and the
  // ASCII format still ends up as one wide console write.
  EXPECT_EQ(AsciiPrint("%r %s\r\n", EFI_NOT_FOUND, u"x"), 13u);
  ASSERT_EQ(firmware.ConsoleWrites.size(), 2u);
  EXPECT_EQ(firmware.ConsoleWrites[0], u"42|ok|ini\r\n");
  EXPECT_EQ(firmware.ConsoleWrites[1], u"Not Found x\r\n");
}

// The cases sit around the 320-character limit. For 321 and 1000 the output is cut to 320 and the
// return value is the shown count, not the input length.
TEST(Print, OneCallShowsAtMost320Characters) {
  struct {
    size_t Length;
    size_t Shown;
  } const kCases[] = {{319, 319}, {320, 320}, {321, 320}, {1000, 320}};
  for (const auto& c : kCases) {
    FakeFirmware firmware;
    std::string text(c.Length, 'x');
    // Ending the input with 'E' makes a cut visible: the expected output keeps the E only when
    // nothing was dropped.
    text.back() = 'E';
    std::u16string shown(c.Shown, u'x');
    if (c.Shown == c.Length) {
      shown.back() = u'E';
    }
    EXPECT_EQ(AsciiPrint("%a", text.c_str()), c.Shown);
    EXPECT_EQ(Print(u"%a", text.c_str()), c.Shown);
    ASSERT_EQ(firmware.ConsoleWrites.size(), 2u);
    EXPECT_EQ(firmware.ConsoleWrites[0], shown) << c.Length;
    EXPECT_EQ(firmware.ConsoleWrites[1], shown) << c.Length;
  }
}

TEST(Print, NothingIsShownWithoutAConsole) {
  {
    FakeFirmware firmware;
    firmware.RemoveConsole();
    EXPECT_EQ(Print(u"text"), 0u);
    EXPECT_TRUE(firmware.ConsoleWrites.empty());
  }
  // The inner FakeFirmware is gone here, so no system table is set; the call is expected to return
  // 0 without writing anywhere.
  EXPECT_EQ(AsciiPrint("text"), 0u);  // no system table at all
}

// The null pair ends the table.
const UNICODE_STRING_TABLE kNames[] = {
    {"eng", u"Update Engine"},
    {"fra", u"Moteur de mise a jour"},
    {nullptr, nullptr},
};

TEST(LookupUnicodeString, FindsTheNameOfASupportedLanguage) {
  struct {
    const char* Language;
    const char* Supported;
    EFI_STATUS Status;
    const CHAR16* Name;
  } const kCases[] = {
      {"eng", "engfra", EFI_SUCCESS, u"Update Engine"},
      {"fra", "engfra", EFI_SUCCESS, u"Moteur de mise a jour"},
      {"fra", "fra", EFI_SUCCESS, u"Moteur de mise a jour"},
      {"deu", "engfra", EFI_UNSUPPORTED, nullptr},
      {"fra", "eng", EFI_UNSUPPORTED, nullptr},        // in the table, not supported
      {"spa", "engspa", EFI_UNSUPPORTED, nullptr},     // supported, not in the table
      {"en", "engfra", EFI_UNSUPPORTED, nullptr},      // too short to be a code
      {"fra", "engfr", EFI_UNSUPPORTED, nullptr},      // a short tail is no code
      {"ENG", "engfra", EFI_UNSUPPORTED, nullptr},     // codes are lower case
      {"eng", "", EFI_UNSUPPORTED, nullptr},
  };
  // A language is found only as a whole three-letter, lower-case code in Supported that also
  // appears in the table. For example, "engfr" offers only "eng", and "en" never matches a code.
  for (const auto& c : kCases) {
    CHAR16* name = nullptr;
    EXPECT_EQ(LookupUnicodeString(c.Language, c.Supported, kNames, &name), c.Status) << c.Language << " in " << c.Supported;
    EXPECT_EQ(name == nullptr ? std::u16string(u"(none)") : std::u16string(name),
              c.Name == nullptr ? std::u16string(u"(none)") : std::u16string(c.Name));
  }
}

TEST(LookupUnicodeString, MissingArgumentsAreRefused) {
  CHAR16* name = nullptr;
  // A null language or a null output pointer is an invalid parameter. A null supported list or
  // table only means unsupported, and name is left null every time.
  EXPECT_EQ(LookupUnicodeString(nullptr, "eng", kNames, &name), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LookupUnicodeString("eng", "eng", kNames, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LookupUnicodeString("eng", nullptr, kNames, &name), EFI_UNSUPPORTED);
  EXPECT_EQ(LookupUnicodeString("eng", "eng", nullptr, &name), EFI_UNSUPPORTED);
  EXPECT_EQ(name, nullptr);
}

}  // namespace
