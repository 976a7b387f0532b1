// The query command an updshell argument vector asks for, found the way the
// driver's command-line check and query order find it, and for -g the file
// the saved ROM goes to on the volume the driver writes to.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/updsim/Options.h"

namespace updsim {

struct ShellQuery {
  // "-h", "-pr", "-priv", "-pq", "-pi", "-pw", "-g", "-extrFD" or "-edt";
  // none for an update.
  std::optional<std::string> Option;
  // Argument 1 when it is no option: the image file, or -g's file.
  std::u16string FileName;
};

// Arguments are those after the program's own path.
ShellQuery FindShellQuery(const std::vector<std::u16string>& Arguments);

// Where the driver puts a file it writes as Name in the shell's current
// directory Cwd, on the volume over Directory: Cwd loses its mapping
// ("fs0:\tools" is \tools), a name starting with "\" goes from the root.
// Existing directories and files are found without regard to case, as the
// FAT driver finds them; the rest is taken as given.
std::filesystem::path DriverFilePath(const std::string& Directory, const std::u16string& Cwd,
                                     const std::u16string& Name);

// The existing directory a volume path ("\tools", any case) names on the
// volume over Directory; none when a part of it is missing.
std::optional<std::filesystem::path> ExistingDirectory(const std::string& Directory, const std::u16string& Path);

// The volume the driver writes to: the first USB volume, else the first.
size_t DriverVolumeIndex(const std::vector<VolumeOption>& Volumes);

}  // namespace updsim
