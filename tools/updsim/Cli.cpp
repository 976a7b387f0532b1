/*
 * Runs updsim's command from start to exit status. It parses the arguments, loads the inputs and
 * the optional capsule certificate, and picks the volumes, making a temporary one when none is
 * given. It then runs the package in a supervised child and removes any temporary volume it made.
 * Any input error ends the command with status 2 before anything runs.
 */
#include "tools/updsim/Cli.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "tools/updsim/Run.h"
#include "tools/updsim/Supervise.h"

namespace updsim {

namespace {
int UsageError(const std::string& Message) {
  std::cerr << "updsim: " << Message << "\n";
  return 2;
}

// A fresh directory under the system's temporary folder.
bool MakeTemporaryVolume(std::string* Path) {
  std::string pattern = (std::filesystem::temp_directory_path() / "updsim-volume-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it is given the string's own writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) {
    return false;
  }
  *Path = pattern;
  return true;
}
}  // namespace

int RunUpdsim(const std::vector<std::string>& Args) {
  RunPlan plan;
  std::string error;
  if (!ParseCommandLine(Args, &plan.Given, &error) || !LoadInputs(plan.Given, &plan.In, &error)) {
    return UsageError(error);
  }
  if (!plan.Given.CapsuleCert.empty()) {
    if (!signing::LoadTrustedCertificate(plan.Given.CapsuleCert, &plan.Trust, &error)) {
      return UsageError(error);
    }
  }
  plan.Volumes = plan.Given.Volumes;
  if (plan.Volumes.empty()) {
    std::string directory;
    if (!MakeTemporaryVolume(&directory)) {
      return UsageError("cannot create a temporary volume directory");
    }
    plan.Volumes.push_back({directory, VolumeKind::Usb});
    plan.TemporaryVolume = true;
  }
  // The package is looked for on the first volume, which is the temporary one when no volume was
  // given.
  plan.PackagePath = PathOnVolume(plan.Volumes.front().Directory, plan.Given.Package);
  plan.Terminal = isatty(STDOUT_FILENO) != 0;
  // The run is a child process of its own: at a power cut it can simply end.
  plan.EndProcess = [](int Status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(Status);
  };

  const int status = RunSupervised([&plan] { return RunPackage(plan, std::cout, std::cerr); });
  if (plan.TemporaryVolume) {
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing; the run's status is returned
    // either way.
    std::filesystem::remove_all(plan.Volumes.front().Directory, ec);
  }
  return status;
}

}  // namespace updsim
