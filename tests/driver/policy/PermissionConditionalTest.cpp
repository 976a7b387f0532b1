// Conditional data (45h): the request as the BIOS receives it and each
// kind of answer.
#include <cstring>
#include <string>
#include <vector>

#include "driver/policy/Permission.h"
#include "sim/bios/handlers/Permission.h"
#include "tests/driver/policy/PermissionHarness.h"

namespace permissiontest {
namespace {

// The same seven-byte text is sent in every case here, so each request's total size works out to 7
// + 16 = 23 bytes.
const std::string kVersion = "1.02.03";
const UINT8 kVersionType = 2;

// Sends the text's bytes without a closing NUL, with its length cut to 16 bits, under the fixed
// version type 2.
BOOLEAN Check(UINT8 Format, const std::string& Data, UINT8* Permit) {
  return SMI_CheckConditionalData(kVersionType, Format, UINT16(Data.size()),
                                  reinterpret_cast<const UINT8*>(Data.data()), Permit);
}

TEST_F(PermissionTest, ConditionalRequestAsTheBiosReceivesIt) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  UINT8 permit = 0;

  // TRUE only says the exchange went through; whether the BIOS permits comes back in permit.
  EXPECT_TRUE(Check(CONDITIONAL_DATA_FORMAT_TEXT, kVersion, &permit));

  // Staged gives the kept bytes of the last 45h call's buffer that was staged as input through
  // ECX.
  std::vector<UINT8> request = Staged(0x45, SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ECX);
  std::vector<UINT8> expected = Bytes("$CHKCNDI");
  // The 16-byte header after the 8-byte signature: the total size 23 as four bytes, low byte
  // first, then the version type, the format, and the data length as two bytes (7, 0).
  for (UINT8 b : {UINT8(kVersion.size() + 16), UINT8(0), UINT8(0), UINT8(0), kVersionType,
                  UINT8(CONDITIONAL_DATA_FORMAT_TEXT), UINT8(kVersion.size()), UINT8(0)}) {
    expected.push_back(b);
  }
  // The data follows the header directly, with no terminator, as Check sent it.
  for (char c : kVersion) {
    expected.push_back(UINT8(c));
  }
  EXPECT_EQ(request, expected);
  EXPECT_EQ(permit, 1);
}

// Edit changes the profile's permissions before Prepare, and nullptr keeps Base as it is. Result
// is what the check must return, and Trace is a piece the debug log must contain.
struct ConditionalCase {
  const char* Name;
  void (*Edit)(SIM_BIOS_PERMISSIONS*);
  BOOLEAN Result;
  UINT8 Permit;  // the caller starts with 0
  const char* Trace;
};

class ConditionalAnswerTest : public PermissionTest, public testing::WithParamInterface<ConditionalCase> {};

TEST_P(ConditionalAnswerTest, GivesThePermitOrFails) {
  const ConditionalCase& c = GetParam();
  SIM_BIOS_PROFILE profile = Base();
  // The edit must come before Prepare, because Prepare starts the BIOS on this profile.
  if (c.Edit != nullptr) {
    c.Edit(&profile.Permissions);
  }
  ASSERT_NO_FATAL_FAILURE(Prepare(profile));
  UINT8 permit = 0;

  EXPECT_EQ(Check(CONDITIONAL_DATA_FORMAT_TEXT, kVersion, &permit), c.Result);

  EXPECT_EQ(permit, c.Permit);
  // On a miss the whole debug log is printed, to show which exit trace was taken.
  EXPECT_NE(Debug().find(c.Trace), std::string::npos) << Debug();
}

// Refusal matches the whole text: "1.02.03" refuses, while the prefix "1.02.0" still permits. A
// BIOS lacking 45h still returns TRUE but leaves no permit. A wrong signature or a structure size
// of 12 makes the check return FALSE.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConditionalAnswerTest,
    testing::Values(
        ConditionalCase{"Permitted", nullptr, TRUE, 1, "<=== SMI_CheckConditionalData\r\n"},
        ConditionalCase{"Refused", [](SIM_BIOS_PERMISSIONS* P) { std::strcpy(P->ConditionalRefused, "1.02.03"); },
                        TRUE, 0, "<=== SMI_CheckConditionalData\r\n"},
        ConditionalCase{"OtherDataNotRefused",
                        [](SIM_BIOS_PERMISSIONS* P) { std::strcpy(P->ConditionalRefused, "1.02.0"); }, TRUE, 1,
                        "<=== SMI_CheckConditionalData\r\n"},
        ConditionalCase{"NotSupported", [](SIM_BIOS_PERMISSIONS* P) { P->Lacks = SIM_BIOS_LACKS_CONDITIONAL; },
                        TRUE, 0, "<=== SMI_CheckConditionalData (BIOS return not success)"},
        ConditionalCase{"WrongSignature",
                        [](SIM_BIOS_PERMISSIONS* P) { std::memcpy(P->ConditionalSignature, "$CHKCNDX", 8); },
                        FALSE, 0, "<=== SMI_CheckConditionalData (Signature not match)"},
        ConditionalCase{"StructureTooSmall", [](SIM_BIOS_PERMISSIONS* P) { P->ConditionalStructureSize = 12; },
                        FALSE, 0, "<=== SMI_CheckConditionalData (Structure size error)"}),
    [](const testing::TestParamInfo<ConditionalCase>& Info) { return std::string(Info.param.Name); });

// Length is 32-bit so a case can go past the block; the call cuts it to 16 bits. WithData false
// passes a null buffer.
struct RefusedRequestCase {
  const char* Name;
  UINT8 Format;
  UINT32 Length;
  bool WithData;
  const char* Trace;
};

class ConditionalRequestTest : public PermissionTest, public testing::WithParamInterface<RefusedRequestCase> {};

TEST_P(ConditionalRequestTest, RefusedBeforeSending) {
  const RefusedRequestCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare());
  std::vector<UINT8> data(c.Length, 'x');
  // permit starts at 7, not 0, so the test can tell that a refused request never writes it.
  UINT8 permit = 7;

  EXPECT_FALSE(SMI_CheckConditionalData(kVersionType, c.Format, UINT16(c.Length), c.WithData ? data.data() : nullptr,
                                        &permit));

  // No 45h call was made: each of these requests is turned down in the driver before any SMI.
  EXPECT_EQ(Calls(0x45), 0u);
  EXPECT_EQ(permit, 7);
  EXPECT_NE(Debug().find(c.Trace), std::string::npos) << Debug();
}

// The three refusals are a null buffer, format 4, and one byte more than
// CONDITIONAL_DATA_MAX_LENGTH.
INSTANTIATE_TEST_SUITE_P(
    Requests, ConditionalRequestTest,
    testing::Values(RefusedRequestCase{"NoData", 1, 4, false, "(Input buffer is NULL)"},
                    RefusedRequestCase{"FormatFour", 4, 4, true, "(unsupport data format)"},
                    RefusedRequestCase{"LongerThanTheBlock", 1, CONDITIONAL_DATA_MAX_LENGTH + 1, true,
                                       "(Data too long)"}),
    [](const testing::TestParamInfo<RefusedRequestCase>& Info) { return std::string(Info.param.Name); });

// At exactly CONDITIONAL_DATA_MAX_LENGTH bytes the data is still sent, in one 45h call, so the
// limit is inclusive.
TEST_F(PermissionTest, ConditionalDataFillingTheBlockIsSent) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const std::string data(CONDITIONAL_DATA_MAX_LENGTH, 'v');
  UINT8 permit = 0;

  EXPECT_TRUE(Check(CONDITIONAL_DATA_FORMAT_TEXT, data, &permit));

  EXPECT_EQ(permit, 1);
  EXPECT_EQ(Calls(0x45), 1u);
}

}  // namespace
}  // namespace permissiontest
