// The "--name VALUE" options of parcelor's commands.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace parcelor {

struct OptionRule {
  std::string Name;  // with its dashes: "--bios"
  bool Required;
  bool Repeatable = false;  // its values go to Repeated, in the order given
};

using OptionValues = std::map<std::string, std::string>;
using RepeatedValues = std::map<std::string, std::vector<std::string>>;

// Parses Args as "--name VALUE" or "--name=VALUE" pairs; "-o" stands for
// "--output". Fails, saying why, on an unknown option, a repeated one that
// is not Repeatable, one without a value, a missing required one, or any
// other argument. Repeatable options need Repeated.
bool ParseOptions(const std::vector<std::string>& Args, const std::vector<OptionRule>& Rules,
                  OptionValues* Out, std::string* Error, RepeatedValues* Repeated = nullptr);

}  // namespace parcelor
