// The supervised run: a child that ends normally gives its status; one the
// host environment stops gives 1 and a line in updsim's words.
#include <gtest/gtest.h>

#include <iostream>

#include "sim/uefi/Environment.h"
#include "tools/updsim/Supervise.h"

namespace updsim_test {
namespace {

struct SupervisedCase {
  const char* Name;
  int (*Child)();
  int Status;
  const char* Err;  // standard error as updsim leaves it
};

int Succeeds() { return 0; }
int TalksAndFails() {
  std::cerr << "updsim: out.bin: cannot be written\n";
  return 2;
}
int WaitsForAKey() {
  hostenv::Environment env;
  EFI_EVENT event = env.SystemTable()->ConIn->WaitForKey;
  UINTN index = 0;
  env.BootServices()->WaitForEvent(1, &event, &index);
  return 0;
}
int CrashesOtherwise() {
  std::abort();
}

const SupervisedCase kCases[] = {
    {"Success", Succeeds, 0, ""},
    {"OwnMessagePassedOn", TalksAndFails, 2, "updsim: out.bin: cannot be written\n"},
    {"KeyWait", WaitsForAKey, 1, "updsim: the package waits for a key and --keys has none left; the run stopped\n"},
    {"Stopped", CrashesOtherwise, 1, "updsim: the run stopped before the package returned (signal 6)\n"},
};

class SuperviseTest : public testing::TestWithParam<SupervisedCase> {};

TEST_P(SuperviseTest, StatusAndMessages) {
  testing::internal::CaptureStderr();
  const int status = updsim::RunSupervised(GetParam().Child);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, GetParam().Status);
  EXPECT_EQ(err, GetParam().Err);
}

INSTANTIATE_TEST_SUITE_P(Updsim, SuperviseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SupervisedCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace updsim_test
