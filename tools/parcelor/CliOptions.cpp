/*
 * Parses one command's arguments against its rules: each argument must name a rule and takes its
 * value either inline after = or from the next argument. A value goes to Out, or to Repeated when
 * the rule is repeatable and Repeated is given. After all arguments, each required rule must have
 * a value in one of the two.
 */
#include "tools/parcelor/CliOptions.h"

#include <algorithm>

#include "tools/parcelor/Messages.h"

namespace parcelor {

bool ParseOptions(const std::vector<std::string>& Args, const std::vector<OptionRule>& Rules,
                  OptionValues* Out, std::string* Error, RepeatedValues* Repeated) {
  Out->clear();
  if (Repeated != nullptr) {
    Repeated->clear();
  }
  for (size_t I = 0; I < Args.size(); ++I) {
    // -o is the only short form; "-o=x" is not split, since inline values need a leading --, so it
    // is refused as an unknown option.
    std::string Name = Args[I] == "-o" ? "--output" : Args[I];
    std::string Value;
    const size_t Equals = Name.find('=');
    const bool Inline = Name.rfind("--", 0) == 0 && Equals != std::string::npos;
    if (Inline) {
      Value = Name.substr(Equals + 1);
      Name.resize(Equals);
    }
    const auto Rule =
        std::find_if(Rules.begin(), Rules.end(), [&](const OptionRule& Each) { return Each.Name == Name; });
    if (Rule == Rules.end()) {
      return Fail(Error, Name.rfind("-", 0) == 0 ? "unknown option " + Name : "unexpected argument " + Name);
    }
    if (!Inline) {
      if (I + 1 == Args.size()) {
        return Fail(Error, Name + " needs a value");
      }
      Value = Args[++I];
    }
    // An empty value is refused in both forms, "--ini=" and "--ini" followed by an empty argument.
    if (Value.empty()) {
      return Fail(Error, Name + " needs a value");
    }
    // Without Repeated, a repeatable option falls through to Out and may then be given only once.
    if (Rule->Repeatable && Repeated != nullptr) {
      (*Repeated)[Name].push_back(Value);
      continue;
    }
    if (!Out->emplace(Name, Value).second) {
      return Fail(Error, Name + " given twice");
    }
  }
  for (const OptionRule& Rule : Rules) {
    if (Rule.Required && Out->count(Rule.Name) == 0 && (Repeated == nullptr || Repeated->count(Rule.Name) == 0)) {
      return Fail(Error, "missing " + Rule.Name);
    }
  }
  return true;
}

}  // namespace parcelor
