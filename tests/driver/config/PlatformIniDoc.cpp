/*
 * Parses a Markdown document into sections of key rows and checks them against the driver's
 * settings table, collecting one message per difference. ParseDocument turns each "### [Name]"
 * heading and the rows of the key table under it into a DocSection. ExpandSection turns each
 * SETTING of a section into the names the driver reads, filling in indexed keys through
 * AsciiSPrint. CompareSection walks those names and the rows in step. CompareWithSettingsTable
 * ties these together and also checks section names, duplicate headings and section order; an
 * empty result means the two agree.
 */
#include "tests/driver/config/PlatformIniDoc.h"

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/Print.h"
#include "driver/config/SettingsTable.h"

namespace inidoc {
namespace {

// A table is recognised only when a line equals this header exactly; any other header leaves its
// rows unparsed.
const char kTableHeader[] = "| Key | Kind | Default | Meaning |";
// A row counts as conditional when its Meaning cell contains this phrase anywhere.
const char kConditionNote[] = "Read only when";
// The key cell of the row for a section-present switch, which has no key name of its own.
const char kSectionPresent[] = "(section present)";

// One name the driver reads, as the settings table expands it.
struct ReadKey {
  std::string Name;  // empty for the section-present switch
  SETTING_KIND Kind;
  std::string Default;
  bool Conditional;
  size_t Setting;  // which SETTING of its section expanded to it
};

// One table row; a run row covers the expanded names from First to Last, all sharing one Kind,
// Default and condition.
struct DocRow {
  std::string First;  // empty for the section-present row
  std::string Last;   // the end of a run, else equal to First
  std::string Kind;
  std::string Default;
  bool Conditional;
};

// Tables counts the key tables met under this heading, so a second one can be reported.
struct DocSection {
  std::string Name;
  std::vector<DocRow> Rows;
  int Tables = 0;
};

// Only spaces are trimmed; an empty or all-space cell gives "".
std::string Trim(const std::string& Text) {
  size_t begin = Text.find_first_not_of(' ');
  size_t end = Text.find_last_not_of(' ');
  return begin == std::string::npos ? "" : Text.substr(begin, end - begin + 1);
}

// Renders a default the way the document writes it: text kinds in quotes, or "empty" when there is
// no texts array, no entry or an empty string; other kinds as the decimal Default. Index picks the
// entry of one name within an indexed setting.
std::string ShownDefault(const SETTING& Setting, size_t Index) {
  switch (Setting.Kind) {
    case SettingText:
    case SettingQuotedText: {
      const CHAR8* text = Setting.DefaultTexts != NULL ? Setting.DefaultTexts[Index] : NULL;
      return text != NULL && *text != 0 ? "\"" + std::string(text) + "\"" : "empty";
    }
    default:
      return std::to_string(Setting.Default);
  }
}

// SettingStep entries read no key and are skipped. Count above 1 makes Key a format filled with
// FirstIndex + i, so FirstIndex 1 and Count 20 yield names for indexes 1 to 20; otherwise one name
// is produced, empty when Key is null, which matches the section-present row.
std::vector<ReadKey> ExpandSection(const SETTINGS_SECTION& Section) {
  std::vector<ReadKey> keys;
  for (size_t s = 0; s < Section.Count; s++) {
    const SETTING& setting = Section.Settings[s];
    if (setting.Kind == SettingStep) {
      continue;
    }
    for (size_t i = 0; i < (setting.Count > 1 ? setting.Count : 1u); i++) {
      std::string name;
      if (setting.Count > 1) {
        CHAR8 expanded[64] = {};
        AsciiSPrint(expanded, sizeof(expanded), setting.Key, UINT32(setting.FirstIndex + i));
        name = expanded;
      } else if (setting.Key != NULL) {
        name = setting.Key;
      }
      // Conditional is set when the setting has a ReadWhen; s is kept so CompareSection can keep a
      // run inside one setting.
      keys.push_back({name, setting.Kind, ShownDefault(setting, i), setting.ReadWhen != NULL, s});
    }
  }
  return keys;
}

// A multimap, because "switch" stands for both SettingSwitch and SettingPresent, and both "text"
// and "key name" stand for SettingText.
bool KindMatches(const std::string& Doc, SETTING_KIND Kind) {
  static const std::multimap<std::string, SETTING_KIND> kKinds = {
      {"number", SettingNumber},      {"number (at most 4)", SettingLevel}, {"switch", SettingSwitch},
      {"switch", SettingPresent},     {"switch (sets only)", SettingSetOnly}, {"byte", SettingByte},
      {"hex byte", SettingHexByte},   {"text", SettingText},                {"key name", SettingText},
      {"quoted text", SettingQuotedText},
  };
  auto range = kKinds.equal_range(Doc);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == Kind) {
      return true;
    }
  }
  return false;
}

// The leading '|' is dropped before splitting; getline yields nothing after the final '|', so "| a
// | b | c | d |" gives four cells.
std::vector<std::string> SplitCells(const std::string& Line) {
  std::vector<std::string> cells;
  std::stringstream in(Line.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) {
    cells.push_back(Trim(cell));
  }
  return cells;
}

// Key names are the backquoted spans in the first cell: one name gives First equal to Last, two
// give a run, and none is allowed only for the section-present row.
bool ParseRow(const std::string& Line, DocRow* Row, std::string* Problem) {
  std::vector<std::string> cells = SplitCells(Line);
  if (cells.size() != 4) {
    *Problem = "row without four cells: " + Line;
    return false;
  }
  std::vector<std::string> names;
  static const std::regex kName("`([^`]+)`");
  for (auto it = std::sregex_iterator(cells[0].begin(), cells[0].end(), kName); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  if (names.empty() && cells[0] != kSectionPresent) {
    *Problem = "row without a key name: " + Line;
    return false;
  }
  if (names.size() > 2) {
    *Problem = "row with more than a first and a last name: " + Line;
    return false;
  }
  Row->First = names.empty() ? "" : names.front();
  Row->Last = names.empty() ? "" : names.back();
  Row->Kind = cells[1];
  Row->Default = cells[2];
  Row->Conditional = cells[3].find(kConditionNote) != std::string::npos;
  return true;
}

// A small line state machine: rows are lines starting with '|' right after a table header, and any
// other line, a blank one included, ends the table. A "### [X]" heading opens a section; any other
// '#' heading closes it, so a table that follows is reported.
std::vector<DocSection> ParseDocument(const std::string& Document, std::vector<std::string>* Problems) {
  static const std::regex kSectionHeading("^### \\[([^\\]]+)\\]$");
  std::vector<DocSection> sections;
  bool inSection = false;
  bool inTable = false;
  std::stringstream in(Document);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch match;
    // inTable is only set under a section heading, so sections.back() exists for every row.
    if (inTable && line.rfind("|", 0) == 0) {
      // The "|---" separator line under the header carries no key.
      if (line.rfind("|---", 0) == 0) {
        continue;
      }
      DocRow row;
      std::string problem;
      if (ParseRow(line, &row, &problem)) {
        sections.back().Rows.push_back(row);
      } else {
        Problems->push_back("[" + sections.back().Name + "] " + problem);
      }
      continue;
    }
    inTable = false;
    if (std::regex_match(line, match, kSectionHeading)) {
      sections.push_back({match[1], {}, 0});
      inSection = true;
    } else if (line.rfind("#", 0) == 0) {
      inSection = false;
    } else if (line == kTableHeader) {
      if (!inSection) {
        Problems->push_back("a settings table outside a section heading");
        continue;
      }
      // A second table is reported, but its rows are still appended to the same section.
      if (++sections.back().Tables > 1) {
        Problems->push_back("[" + sections.back().Name + "] has more than one settings table");
      }
      inTable = true;
    }
  }
  return sections;
}

std::string Describe(const std::string& Section, const std::string& Key) {
  return "[" + Section + "] " + (Key.empty() ? std::string(kSectionPresent) : "`" + Key + "`");
}

// Walks the rows along the names the driver reads; stops at the first
// name out of step, since everything after it would differ too.
void CompareSection(const std::string& Section, const std::vector<ReadKey>& Keys, const std::vector<DocRow>& Rows,
                    std::vector<std::string>* Problems) {
  // Index of the name that the next row has to start with.
  size_t next = 0;
  for (const DocRow& row : Rows) {
    if (next == Keys.size()) {
      Problems->push_back(Describe(Section, row.First) + " is listed but not read");
      return;
    }
    if (row.First != Keys[next].Name) {
      Problems->push_back(Describe(Section, row.First) + " is listed where the driver reads " +
                          Describe(Section, Keys[next].Name));
      return;
    }
    size_t last = next;
    // Extends the run until Last is reached without leaving the setting of First; a row ending one
    // name past the last index of its setting reaches a Setting change and is reported.
    while (Keys[last].Name != row.Last) {
      if (last + 1 == Keys.size() || Keys[last + 1].Setting != Keys[next].Setting) {
        Problems->push_back(Describe(Section, row.First) + " … `" + row.Last + "` is not one run of names read");
        return;
      }
      last++;
    }
    // Each name of a run is checked against the row's single default, kind and condition, so a run
    // over names with different defaults gives one default message per differing name.
    for (size_t k = next; k <= last; k++) {
      const ReadKey& key = Keys[k];
      if (row.Default != key.Default) {
        Problems->push_back(Describe(Section, key.Name) + " default: the document says " + row.Default +
                            ", the driver has " + key.Default);
      }
      if (!KindMatches(row.Kind, key.Kind)) {
        Problems->push_back(Describe(Section, key.Name) + " kind \"" + row.Kind + "\" is not how it is read");
      }
      if (row.Conditional != key.Conditional) {
        Problems->push_back(Describe(Section, key.Name) + (key.Conditional ? " is read only under a condition"
                                                                           : " is always read") +
                            ", the document says otherwise");
      }
    }
    next = last + 1;
  }
  // Only the first unlisted name is reported, as with rows.
  if (next < Keys.size()) {
    Problems->push_back(Describe(Section, Keys[next].Name) + " is read but not listed");
  }
}

}  // namespace

// byName keeps the first of two same-named headings. The order check runs only when nothing else
// was found, since a missing, extra or wrongly named section already changes the list.
std::vector<std::string> CompareWithSettingsTable(const std::string& Document) {
  std::vector<std::string> problems;
  std::vector<DocSection> doc = ParseDocument(Document, &problems);
  std::vector<std::string> docNames;
  std::map<std::string, const DocSection*> byName;
  for (const DocSection& section : doc) {
    docNames.push_back(section.Name);
    if (!byName.emplace(section.Name, &section).second) {
      problems.push_back("[" + section.Name + "] has two headings");
    }
  }
  std::vector<std::string> readNames;
  for (UINTN s = 0; s < gSettingsSectionCount; s++) {
    const SETTINGS_SECTION& section = gSettingsSections[s];
    readNames.push_back(section.Name);
    auto found = byName.find(section.Name);
    if (found == byName.end()) {
      problems.push_back("[" + std::string(section.Name) + "] is read but has no heading");
      continue;
    }
    CompareSection(section.Name, ExpandSection(section), found->second->Rows, &problems);
  }
  std::set<std::string> read(readNames.begin(), readNames.end());
  for (const std::string& name : docNames) {
    if (read.count(name) == 0) {
      problems.push_back("[" + name + "] is listed but not read");
    }
  }
  if (problems.empty() && docNames != readNames) {
    problems.push_back("the sections are not listed in the order they are read");
  }
  return problems;
}

}  // namespace inidoc
