// The "--name VALUE" options of parcelor's commands.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace parcelor {

struct OptionRule {
  std::string Name;  // with its dashes: "--bios"
  bool Required;
};

using OptionValues = std::map<std::string, std::string>;

// Parses Args as "--name VALUE" or "--name=VALUE" pairs; "-o" stands for
// "--output". Fails, saying why, on an unknown or repeated option, one
// without a value, a missing required one, or any other argument.
bool ParseOptions(const std::vector<std::string>& Args, const std::vector<OptionRule>& Rules,
                  OptionValues* Out, std::string* Error);

}  // namespace parcelor
