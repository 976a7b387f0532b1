// What every policy check reads besides the BIOS's answers: the
// platform.ini text and the command-line options, set as the flows set
// them. Each call fails the test when the driver refuses the input.
#pragma once
#include <string>
#include <vector>

namespace policytest {

// LoadOption of Ini; an empty text keeps the defaults.
void LoadIni(const std::string& Ini);
// ProcessArgument of each option, "-" included, in order.
void RecordOptions(const std::vector<std::u16string>& Options);

}  // namespace policytest
