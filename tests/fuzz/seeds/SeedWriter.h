// The seed corpora of the harnesses, built with the fixture builder. Each
// harness has one function that returns its named seeds; the writer puts
// them in tests/fuzz/corpus/<harness>/seed-<name>, and the dictionaries in
// tests/fuzz/dict/<harness>.dict.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tools/fixture/Bytes.h"

namespace fuzzseeds {

using Seeds = std::map<std::string, fixture::Bytes>;

// A small driver file (PE32 with one section) carrying the given
// containers after its section, its section and SizeOfImage grown over
// them as the packer makes them.
struct Carried {
  std::string Tag;
  fixture::Bytes Data;
};
fixture::Bytes CarryingImage(const std::vector<Carried>& Containers);

// The driver's container tag text.
std::string TagText(int PayloadTag);

Seeds PayloadSeeds();
Seeds FvWalkSeeds();
Seeds IniSeeds();
Seeds SettingsSeeds();
Seeds CmdlineSeeds();
Seeds BvdtSeeds();
Seeds EcPartSeeds();
Seeds RomMapSeeds();
Seeds PfatImageSeeds();
Seeds PfatAnswerSeeds();
Seeds CapsuleSeeds();
Seeds RbuSeeds();
Seeds PackageSeeds();
Seeds ParcelorSeeds();
Seeds MultiFdSeeds();
Seeds ProfileJsonSeeds();
Seeds ProfileBinarySeeds();

// Per harness, the tokens of its format that libFuzzer should try.
std::map<std::string, std::vector<std::string>> Dictionaries();

}  // namespace fuzzseeds
