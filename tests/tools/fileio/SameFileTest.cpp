// Whether two paths name one file: through links for files that exist, by
// their place for files yet to be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Scratch.h"
#include "tools/fileio/FileIo.h"

namespace fileio_test {
namespace {

using fileio::SameFile;
using parcelor_test::ScratchDir;

TEST(SameFile, SeesThroughLinksButNotAcrossFiles) {
  const ScratchDir Dir;
  const std::string A = Dir.Write("a.efi", {1, 2});
  const std::string B = Dir.Write("b.efi", {1, 2});
  ASSERT_EQ(link(A.c_str(), Dir.Path("hard.efi").c_str()), 0);
  std::filesystem::create_symlink(A, Dir.Path("soft.efi"));
  EXPECT_TRUE(SameFile(A, A));
  EXPECT_TRUE(SameFile(A, Dir.Path("hard.efi")));
  EXPECT_TRUE(SameFile(Dir.Path("soft.efi"), A));
  EXPECT_TRUE(SameFile(A, Dir.Path("./a.efi")));
  EXPECT_FALSE(SameFile(A, B));
  EXPECT_FALSE(SameFile(A, Dir.Path("missing.efi")));
}

// Two outputs not yet written clash when they would land in one place,
// however their folders are spelt.
TEST(SameFile, ComparesFilesYetToBeWrittenByTheirPlace) {
  const ScratchDir Dir;
  std::filesystem::create_directory(Dir.Path("out"));
  std::filesystem::create_directory_symlink(Dir.Path("out"), Dir.Path("link"));
  const std::string Report = Dir.Path("out/report.json");
  EXPECT_TRUE(SameFile(Report, Dir.Path("link/report.json")));
  EXPECT_TRUE(SameFile(Report, Dir.Path("out/../out/./report.json")));
  EXPECT_FALSE(SameFile(Report, Dir.Path("out/report.json.bak")));
  EXPECT_FALSE(SameFile(Report, Dir.Path("report.json")));
}

}  // namespace
}  // namespace fileio_test
