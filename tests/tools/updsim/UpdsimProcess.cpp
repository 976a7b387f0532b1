/*
 * Runs the updsim binary as a child process with posix_spawn, sending its standard output and
 * standard error to files beside the scratch directory, optionally giving it its own TMPDIR, then
 * returns the exit status and both texts and deletes the files. It also gives the path of a named
 * profile and builds the 16 MiB legacy-16m ROM the tests flash, where the version string and fill
 * byte set the BVDT and the content of each volume.
 */
#include "UpdsimProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tools/fixture/BiosImage.h"
#include "tools/fixture/Bvdt.h"
#include "tools/fixture/KnownGuids.h"
#include "tools/fixture/VariableStore.h"

extern char** environ;

namespace updsim_test {

namespace {
// Reads the captured file, deletes it, and returns its bytes as text.
std::string Take(const std::string& Path) {
  const fixture::Bytes data = parcelor_test::ReadFile(Path);
  std::remove(Path.c_str());
  return std::string(data.begin(), data.end());
}
}  // namespace

Outcome RunUpdsim(const parcelor_test::ScratchDir& Dir, const std::vector<std::string>& Arguments,
                  const std::string& TempDir) {
  // The captured streams live beside the scratch directory, not in it.
  const std::string out = Dir.Path("") + "..stdout";
  const std::string err = Dir.Path("") + "..stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv = {UPDSIM_BINARY};
  argv.insert(argv.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  std::vector<std::string> variables;
  // The inherited TMPDIR is dropped only when a TempDir is given, and the new value is appended
  // afterwards, so the child sees exactly one TMPDIR.
  for (char** variable = environ; *variable != nullptr; variable++) {
    if (TempDir.empty() || std::string(*variable).rfind("TMPDIR=", 0) != 0) {
      variables.push_back(*variable);
    }
  }
  if (!TempDir.empty()) {
    variables.push_back("TMPDIR=" + TempDir);
  }
  std::vector<char*> environment;
  for (std::string& variable : variables) {
    environment.push_back(variable.data());
  }
  environment.push_back(nullptr);
  pid_t pid = 0;
  Outcome outcome;
  if (posix_spawn(&pid, UPDSIM_BINARY, &actions, nullptr, pointers.data(), environment.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1 instead of an exit code.
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Both files are read even when the spawn failed.
  outcome.Out = Take(out);
  outcome.Err = Take(err);
  return outcome;
}

std::string ProfilePath(const std::string& Name) { return std::string(UPD_PROFILE_DIR) + "/" + Name + ".json"; }

// Images built with different Version or Fill values differ in the BVDT, in the variable store,
// and in every code volume.
fixture::Bytes Legacy16mImage(const std::string& Version, uint8_t Fill) {
  constexpr size_t kSize = 16 * 1024 * 1024;
  // Offsets from the ROM base (FF000000h), in the regions of legacy-16m's
  // whole ROM map: the NV storage at FF700000h (protected), code volumes
  // from FF900000h on and the BVDT among them.
  fixture::BiosImage image(kSize);
  const fixture::Guid file = fixture::GuidFromText("11111111-2222-3333-4444-555555555555");
  fixture::FirmwareVolume store = fixture::VolumeWithFile(file, fixture::Bytes(0x1000, Fill));
  store.FileSystem = fixture::kVariableStoreVolumeGuid;
  image.Place(0x700000, store);
  // Five code volumes at 0x900000 to 0xD00000, each filled with Fill plus its MiB index; with Fill
  // 0x10, 0x900000 gets 0x19 and 0xD00000 gets 0x1D.
  for (size_t at = 0x900000; at < 0xE00000; at += 0x100000) {
    image.PlaceVolumeWithFile(at, file, fixture::Bytes(0x8000, uint8_t(Fill + (at >> 20))));
  }
  fixture::Bvdt table;
  table.ModelName = "Harrier 15 Pro";
  table.Version = Version;
  fixture::PlaceBvdt(image, 0xE00000, table);
  return image.Image();
}

}  // namespace updsim_test
