// UEFI variables through the runtime services.
#include <gtest/gtest.h>

#include <vector>

#include "uefi/Guid/GlobalVariable.h"

#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

// Non-volatile, boot-service and runtime access together, the attribute set most tests store with.
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

class VariableTest : public EnvTest {
 protected:
  EFI_STATUS Set(const CHAR16* Name, UINT32 Attributes, const std::vector<UINT8>& Data) {
    // Empty data is passed as a null pointer with size 0, which is how the delete and empty-append
    // cases call SetVariable.
    return RT->SetVariable(Name, &kGuidA, Attributes, Data.size(), Data.empty() ? nullptr : Data.data());
  }
};

TEST_F(VariableTest, TooSmallBufferLearnsTheSizeNeeded) {
  ASSERT_EQ(Set(u"FlashINISettings", kNvBsRt, {1, 2, 3, 4, 5}), EFI_SUCCESS);
  UINTN Size = 0;
  // A zero size with a null buffer gives EFI_BUFFER_TOO_SMALL and sets Size to the data length, 5.
  // A null Attributes pointer is accepted.
  EXPECT_EQ(RT->GetVariable(u"FlashINISettings", &kGuidA, nullptr, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 5u);
  std::vector<UINT8> Data(Size);
  UINT32 Attributes = 0;
  ASSERT_EQ(RT->GetVariable(u"FlashINISettings", &kGuidA, &Attributes, &Size, Data.data()), EFI_SUCCESS);
  EXPECT_EQ(Data, (std::vector<UINT8>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Attributes, kNvBsRt);
}

TEST_F(VariableTest, NameAndGuidBothKeyAVariable) {
  ASSERT_EQ(Set(u"Name", kNvBsRt, {1}), EFI_SUCCESS);
  UINT8 Byte = 0;
  UINTN Size = 1;
  // A variable is found only by its exact name and GUID. Another GUID, or the same name in another
  // case, is not found.
  EXPECT_EQ(RT->GetVariable(u"Name", &kGuidB, nullptr, &Size, &Byte), EFI_NOT_FOUND);
  EXPECT_EQ(RT->GetVariable(u"name", &kGuidA, nullptr, &Size, &Byte), EFI_NOT_FOUND);
}

struct DeleteCase {
  const char* Name;
  UINT32 Attributes;
  bool Exists;
  EFI_STATUS Status;
};

class DeleteTest : public VariableTest, public testing::WithParamInterface<DeleteCase> {};

// Size 0 with any attributes deletes an existing variable. If the variable is missing, the result
// is EFI_NOT_FOUND, and it stays absent in all three cases.
TEST_P(DeleteTest, ZeroSizeOrZeroAttributesDeletes) {
  if (GetParam().Exists) {
    ASSERT_EQ(Set(u"Doomed", kNvBsRt, {9, 9}), EFI_SUCCESS);
  }
  EXPECT_EQ(RT->SetVariable(u"Doomed", &kGuidA, GetParam().Attributes, 0, nullptr), GetParam().Status);
  EXPECT_EQ(Env.Variables().Find(u"Doomed", kGuidA), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteTest,
                         testing::Values(DeleteCase{"ZeroSize", kNvBsRt, true, EFI_SUCCESS},
                                         DeleteCase{"ZeroAttributes", 0, true, EFI_SUCCESS},
                                         DeleteCase{"Missing", kNvBsRt, false, EFI_NOT_FOUND}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(VariableTest, AppendWriteAddsToTheEnd) {
  ASSERT_EQ(Set(u"Log", kNvBsRt, {1, 2}), EFI_SUCCESS);
  // An append with no data succeeds and leaves the stored bytes as they were.
  ASSERT_EQ(Set(u"Log", kNvBsRt | EFI_VARIABLE_APPEND_WRITE, {3}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Log", kNvBsRt | EFI_VARIABLE_APPEND_WRITE, {}), EFI_SUCCESS);
  EXPECT_EQ(Env.Variables().Find(u"Log", kGuidA)->Data, (std::vector<UINT8>{1, 2, 3}));
}

TEST_F(VariableTest, BadAttributesAreRefused) {
  ASSERT_EQ(Set(u"Var", kNvBsRt, {1}), EFI_SUCCESS);
  // Changing an existing variable's attributes is refused. So are runtime access without
  // boot-service access and an empty name. The stored data stays {1}.
  EXPECT_EQ(Set(u"Var", EFI_VARIABLE_BOOTSERVICE_ACCESS, {2}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"Other", EFI_VARIABLE_RUNTIME_ACCESS, {2}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"", kNvBsRt, {2}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Env.Variables().Find(u"Var", kGuidA)->Data, std::vector<UINT8>{1});
}

TEST_F(VariableTest, NextVariableNameWalksInCreationOrder) {
  // Preset stores a variable without going through SetVariable. The walk returns variables in
  // creation order, starting from the empty name in Name.
  Env.Variables().Preset(u"SetupMode", gEfiGlobalVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, {1});
  ASSERT_EQ(Set(u"Second", kNvBsRt, {2}), EFI_SUCCESS);
  CHAR16 Name[64] = {0};
  EFI_GUID Guid{};
  UINTN Size = 2;
  // Size 2 is too small, and the size needed is the name in bytes with its terminator:
  // sizeof(u"SetupMode") is 20.
  ASSERT_EQ(RT->GetNextVariableName(&Size, Name, &Guid), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, sizeof(u"SetupMode"));
  Size = sizeof(Name);
  ASSERT_EQ(RT->GetNextVariableName(&Size, Name, &Guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"SetupMode");
  Size = sizeof(Name);
  ASSERT_EQ(RT->GetNextVariableName(&Size, Name, &Guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"Second");
  Size = sizeof(Name);
  EXPECT_EQ(RT->GetNextVariableName(&Size, Name, &Guid), EFI_NOT_FOUND);
}

TEST_F(VariableTest, StorageLimitsHold) {
  // The limits are 64 bytes of storage in total and at most 40 bytes for one variable.
  Env.Variables().SetLimits(64, 40);
  UINT64 Maximum = 0;
  UINT64 Remaining = 0;
  UINT64 Largest = 0;
  ASSERT_EQ(RT->QueryVariableInfo(kNvBsRt, &Maximum, &Remaining, &Largest), EFI_SUCCESS);
  EXPECT_EQ(Maximum, 64u);
  EXPECT_EQ(Largest, 40u);
  // "A" takes 4 bytes of name.
  EXPECT_EQ(Set(u"A", kNvBsRt, std::vector<UINT8>(37)), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(Set(u"A", kNvBsRt, std::vector<UINT8>(36)), EFI_SUCCESS);
  ASSERT_EQ(RT->QueryVariableInfo(kNvBsRt, &Maximum, &Remaining, &Largest), EFI_SUCCESS);
  // 64 - 40 = 24 bytes remain, so "B" with 21 bytes (4 + 21 = 25) does not fit.
  EXPECT_EQ(Remaining, 24u);
  EXPECT_EQ(Set(u"B", kNvBsRt, std::vector<UINT8>(21)), EFI_OUT_OF_RESOURCES);
}

class ResetTest : public EnvTest {};

TEST_F(ResetTest, ResetSystemIsRecordedAndReturns) {
  const UINT8 Data[] = {'o', 'k'};
  // ResetSystem returns to the caller and records the request's type, status and data in the
  // environment.
  RT->ResetSystem(EfiResetShutdown, EFI_ABORTED, sizeof(Data), Data);
  ASSERT_EQ(Env.ResetRequests().size(), 1u);
  EXPECT_EQ(Env.ResetRequests()[0].Type, EfiResetShutdown);
  EXPECT_EQ(Env.ResetRequests()[0].Status, EFI_ABORTED);
  EXPECT_EQ(Env.ResetRequests()[0].Data, (std::vector<UINT8>{'o', 'k'}));
}

}  // namespace
