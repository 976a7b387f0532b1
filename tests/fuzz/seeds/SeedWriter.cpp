// fuzz_seed_writer DIR: writes every harness's seeds into DIR/<harness>/
// (tests/fuzz/corpus in the sources). Seeds that a harness found and
// regression inputs live beside them under other names and are kept.
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::vector<std::pair<std::string, std::function<fuzzseeds::Seeds()>>> harnesses = {
      {"payloads", fuzzseeds::PayloadSeeds},
      {"fvwalk", fuzzseeds::FvWalkSeeds},
      {"ini", fuzzseeds::IniSeeds},
      {"settings", fuzzseeds::SettingsSeeds},
      {"cmdline", fuzzseeds::CmdlineSeeds},
      {"bvdt", fuzzseeds::BvdtSeeds},
      {"ecpart", fuzzseeds::EcPartSeeds},
      {"rommaps", fuzzseeds::RomMapSeeds},
      {"pfat_image", fuzzseeds::PfatImageSeeds},
      {"pfat_answers", fuzzseeds::PfatAnswerSeeds},
      {"capsule", fuzzseeds::CapsuleSeeds},
      {"rbu", fuzzseeds::RbuSeeds},
      {"package", fuzzseeds::PackageSeeds},
      {"parcelor", fuzzseeds::ParcelorSeeds},
      {"multifd", fuzzseeds::MultiFdSeeds},
      {"profile_json", fuzzseeds::ProfileJsonSeeds},
      {"profile_binary", fuzzseeds::ProfileBinarySeeds},
  };
  for (const auto& [harness, make] : harnesses) {
    const std::filesystem::path dir = root / harness;
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : make()) {
      std::ofstream out(dir / ("seed-" + name), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "fuzz_seed_writer: cannot write %s/seed-%s\n", dir.c_str(), name.c_str());
        return 1;
      }
    }
  }
  return 0;
}
