// docs/platform-ini.md against the driver's settings table: the document
// has one "### [Section]" heading per section, in reading order, each with
// one table "| Key | Kind | Default | Meaning |" listing the keys in the
// order they are read. An indexed key is either one row per name or a row
// naming the first and last of a run with one default.
#pragma once
#include <string>
#include <vector>

namespace inidoc {

// What differs between Document and the settings table; empty when the
// document describes exactly what the driver reads.
std::vector<std::string> CompareWithSettingsTable(const std::string& Document);

}  // namespace inidoc
