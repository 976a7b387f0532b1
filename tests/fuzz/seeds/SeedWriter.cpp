// fuzz_seed_writer FUZZ_DIR (tests/fuzz in the sources): writes every
// harness's seeds into FUZZ_DIR/corpus/<harness>/seed-<name> and the
// dictionaries into FUZZ_DIR/dict/<harness>.dict. Inputs a harness found
// and regression inputs live beside the seeds under other names and are
// kept.
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace {
bool WriteFile(const std::filesystem::path& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!out) {
    std::fprintf(stderr, "fuzz_seed_writer: cannot write %s\n", Path.c_str());
    return false;
  }
  return true;
}

// One libFuzzer dictionary entry per line: the token in double quotes,
// with quotes, backslashes and bytes outside printable ASCII escaped.
std::string Dictionary(const std::vector<std::string>& Tokens) {
  std::string text;
  for (const std::string& token : Tokens) {
    text += '"';
    for (unsigned char c : token) {
      if (c == '"' || c == '\\' || c < 0x20 || c > 0x7E) {
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
        text += escaped;
      } else {
        text += static_cast<char>(c);
      }
    }
    text += "\"\n";
  }
  return text;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer FUZZ_DIR\n");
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
    const std::filesystem::path dir = root / "corpus" / harness;
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : make()) {
      if (!WriteFile(dir / ("seed-" + name), std::string(bytes.begin(), bytes.end()))) {
        return 1;
      }
    }
  }
  std::filesystem::create_directories(root / "dict");
  for (const auto& [harness, tokens] : fuzzseeds::Dictionaries()) {
    if (!WriteFile(root / "dict" / (harness + ".dict"), Dictionary(tokens))) {
      return 1;
    }
  }
  return 0;
}
