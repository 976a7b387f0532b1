// Reading the packer's inputs whole, each named by its path.
#include <gtest/gtest.h>

#include <filesystem>

#include "Scratch.h"
#include "tools/parcelor/FileIo.h"

namespace parcelor_test {
namespace {

using fixture::Bytes;

TEST(ReadInput, ReadsTheWholeFile) {
  const ScratchDir Dir;
  // A file of 70000 bytes must be read whole, and Path must keep the path as it was given.
  const Bytes Data(70000, 0x5C);
  parcelor::InputFile File;
  std::string Error;
  ASSERT_TRUE(parcelor::ReadInput(Dir.Write("bios.bin", Data), &File, &Error)) << Error;
  EXPECT_EQ(File.Data, Data);
  EXPECT_EQ(File.Path, Dir.Path("bios.bin"));
}

TEST(ReadInput, RefusesWhatIsNotARegularFile) {
  const ScratchDir Dir;
  std::filesystem::create_directory(Dir.Path("folder"));
  // A missing path fails to open, and a directory is refused as not a regular file. Either message
  // must start with the path.
  for (const auto& [Name, Message] : {std::pair<std::string, std::string>{"missing.bin", "cannot open"},
                                      {"folder", "not a regular file"}}) {
    parcelor::InputFile File;
    std::string Error;
    EXPECT_FALSE(parcelor::ReadInput(Dir.Path(Name), &File, &Error));
    EXPECT_EQ(Error.rfind(Dir.Path(Name) + ": " + Message, 0), 0u) << Error;
  }
}

}  // namespace
}  // namespace parcelor_test
