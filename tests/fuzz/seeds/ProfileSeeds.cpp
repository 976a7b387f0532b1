// Seeds of the profile harnesses: the shipped platform profiles, as JSON
// text (a text names no base, so each goes in with its bases merged under
// it) and in the binary form simbios.efi reads.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/bios/host/ProfileJson.h"
#include "tests/fuzz/seeds/SeedWriter.h"

namespace fuzzseeds {
namespace {
namespace fs = std::filesystem;

// A few of the shipped profiles: the plain platforms and each kind of
// secure flash.
const char* const kProfiles[] = {"legacy-8m", "demo-16m", "pfat-16m", "secure-esp-16m",
                                 "oem-secure-rbu", "ec-notebook", "command-filter", "native-me"};

fs::path ProfilePath(const std::string& Name) { return fs::path(UPD_PROFILE_DIR) / (Name + ".json"); }

nlohmann::json Merged(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  nlohmann::json tree = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  if (!tree.contains("base")) {
    return tree;
  }
  nlohmann::json base = Merged(Path.parent_path() / tree["base"].get<std::string>());
  tree.erase("base");
  base.merge_patch(tree);
  return base;
}
}  // namespace

Seeds ProfileJsonSeeds() {
  Seeds seeds;
  for (const char* name : kProfiles) {
    const std::string text = Merged(ProfilePath(name)).dump(1);
    seeds[name] = fixture::Bytes(text.begin(), text.end());
  }
  return seeds;
}

Seeds ProfileBinarySeeds() {
  Seeds seeds;
  for (const char* name : kProfiles) {
    SIM_BIOS_PROFILE profile;
    std::string error;
    if (!simbios::LoadProfileJson(ProfilePath(name).string(), &profile, &error)) {
      std::fprintf(stderr, "fuzz_seed_writer: %s\n", error.c_str());
      std::exit(1);
    }
    seeds[name] = simbios::EncodeProfileBinary(profile);
  }
  return seeds;
}

}  // namespace fuzzseeds
