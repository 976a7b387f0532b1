#include "tools/updsim/ShellQuery.h"

#include <algorithm>

#include "sim/uefi/fs/Names.h"

namespace updsim {

namespace {
namespace fs = std::filesystem;

std::u16string Lower(std::u16string Text) {
  for (CHAR16& c : Text) {
    if (c >= u'A' && c <= u'Z') {
      c = CHAR16(c - u'A' + u'a');
    }
  }
  return Text;
}

bool IsOption(const std::u16string& Argument) {
  return !Argument.empty() && (Argument[0] == u'-' || Argument[0] == u'/');
}

// The whole argument, "-" or "/" first, ASCII case ignored.
bool IsNamed(const std::u16string& Argument, const std::u16string& Name) {
  return IsOption(Argument) && Lower(Argument.substr(1)) == Lower(Name);
}

// An -edt token the check accepts: "edt", a type 4-9 or a-c, a format.
bool IsExtraDataToken(const std::u16string& Rest) {
  const std::u16string lower = Lower(Rest);
  if (lower.size() < 6 || lower.compare(0, 3, u"edt") != 0) {
    return false;
  }
  const CHAR16 type = lower[3];
  if (!((type >= u'4' && type <= u'9') || (type >= u'a' && type <= u'c'))) {
    return false;
  }
  const std::u16string format = lower.substr(4);
  for (const std::u16string known : {u"f:", u"s:", u"w:", u"dw:"}) {
    if (format.compare(0, known.size(), known) == 0) {
      return true;
    }
  }
  return false;
}

// The entry of Directory whose name equals Name without regard to ASCII
// case; none when there is none.
std::optional<fs::path> FindEntry(const fs::path& Directory, const std::u16string& Name) {
  std::error_code ec;
  if (Name == u"." || Name == u"..") {
    return Directory / hostfs::Utf8(Name);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(Directory, ec)) {
    const std::string host = entry.path().filename().string();
    std::u16string name;
    if (Utf16FromUtf8(host, &name) && Lower(name) == Lower(Name)) {
      return entry.path();
    }
  }
  return std::nullopt;
}

std::vector<std::u16string> Parts(const std::u16string& Path) {
  std::vector<std::u16string> parts;
  size_t from = 0;
  while (from <= Path.size()) {
    size_t to = Path.find(u'\\', from);
    to = to == std::u16string::npos ? Path.size() : to;
    if (to > from) {
      parts.push_back(Path.substr(from, to - from));
    }
    from = to + 1;
  }
  return parts;
}

// Walks Path's parts from Directory: found ones in their host spelling,
// the first missing one and all after it as given. *Whole says whether
// every part was found.
fs::path Walk(const std::string& Directory, const std::u16string& Path, bool* Whole) {
  fs::path at = Directory;
  *Whole = true;
  for (const std::u16string& part : Parts(Path)) {
    std::optional<fs::path> found = *Whole ? FindEntry(at, part) : std::nullopt;
    if (found) {
      at = *found;
    } else {
      *Whole = false;
      at /= hostfs::Utf8(part);
    }
  }
  return at.lexically_normal();
}
}  // namespace

ShellQuery FindShellQuery(const std::vector<std::u16string>& Arguments) {
  ShellQuery query;
  std::vector<std::u16string> arguments = Arguments;
  size_t first = 0;
  if (!arguments.empty() && !IsOption(arguments[0])) {
    query.FileName = arguments[0];
    first = 1;
  }
  // The pre-scans take -OemCus and -extrFD with their values out of the
  // line before it is checked.
  bool extract = false;
  for (size_t i = 0; i < arguments.size(); i++) {
    const bool oemCus = IsNamed(arguments[i], u"OemCus");
    const bool extractFd = IsNamed(arguments[i], u"extrFD");
    extract = extract || extractFd;
    if ((oemCus || (extractFd && i + 1 < arguments.size() && !IsOption(arguments[i + 1]))) &&
        i + 1 < arguments.size()) {
      arguments[i + 1].clear();
    }
  }
  // The remaining options, re-split at spaces as the driver splits them.
  std::vector<std::u16string> tokens;
  for (size_t i = first; i < arguments.size(); i++) {
    for (size_t from = 0; from <= arguments[i].size();) {
      size_t to = arguments[i].find(u' ', from);
      to = to == std::u16string::npos ? arguments[i].size() : to;
      if (to > from) {
        tokens.push_back(arguments[i].substr(from, to - from));
      }
      from = to + 1;
    }
  }
  const auto asked = [&tokens](std::initializer_list<const char16_t*> Names) {
    return std::any_of(tokens.begin(), tokens.end(), [&Names](const std::u16string& token) {
      return std::any_of(Names.begin(), Names.end(), [&token](const char16_t* name) { return IsNamed(token, name); });
    });
  };
  const bool extraData = std::any_of(tokens.begin(), tokens.end(), [](const std::u16string& token) {
    return IsOption(token) && IsExtraDataToken(token.substr(1));
  });
  // The driver's query order: the first one asked for runs.
  const std::pair<bool, const char*> order[] = {
      {asked({u"h", u"?"}), "-h"}, {asked({u"pr"}), "-pr"}, {asked({u"ppriv", u"priv"}), "-priv"},
      {asked({u"pq"}), "-pq"},     {asked({u"pi"}), "-pi"}, {asked({u"pw"}), "-pw"},
      {asked({u"g"}), "-g"},       {extract, "-extrFD"},    {extraData, "-edt"}};
  for (const auto& [isAsked, name] : order) {
    if (isAsked) {
      query.Option = name;
      break;
    }
  }
  return query;
}

fs::path DriverFilePath(const std::string& Directory, const std::u16string& Cwd, const std::u16string& Name) {
  std::u16string path = Name;
  if (Name.empty() || Name[0] != u'\\') {
    const size_t colon = Cwd.find(u':');
    const std::u16string directory = colon == std::u16string::npos ? Cwd : Cwd.substr(colon + 1);
    path = directory + u"\\" + Name;
  }
  bool whole = false;
  return Walk(Directory, path, &whole);
}

std::optional<fs::path> ExistingDirectory(const std::string& Directory, const std::u16string& Path) {
  bool whole = false;
  const fs::path found = Walk(Directory, Path, &whole);
  std::error_code ec;
  if (!whole || !fs::is_directory(found, ec)) {
    return std::nullopt;
  }
  return found;
}

size_t DriverVolumeIndex(const std::vector<VolumeOption>& Volumes) {
  for (size_t i = 0; i < Volumes.size(); i++) {
    if (Volumes[i].Kind == VolumeKind::Usb) {
      return i;
    }
  }
  return 0;
}

}  // namespace updsim
