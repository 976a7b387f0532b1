#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Scratch.h"
#include "tools/parcelor/FileIo.h"

namespace parcelor_test {
namespace {

using fixture::Bytes;

const Bytes kNew = {1, 2, 3, 4, 5};

bool WriteAtomically(const std::string& Path, std::string* Error) {
  return parcelor::WriteFileAtomically(Path, kNew.data(), kNew.size(), Error);
}

TEST(AtomicWrite, CreatesOrReplacesTheFileAndLeavesNothingElse) {
  const ScratchDir Dir;
  const mode_t Mask = umask(022);
  const std::string Existing = Dir.Write("old.efi", Bytes(100, 0xAA));
  std::string Error;
  for (const std::string& Path : {Dir.Path("new.efi"), Existing}) {
    ASSERT_TRUE(WriteAtomically(Path, &Error)) << Error;
    EXPECT_EQ(ReadFile(Path), kNew);
  }
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"new.efi", "old.efi"}));
  umask(Mask);
  for (const std::string& Name : Dir.Names()) {
    EXPECT_EQ(std::filesystem::status(Dir.Path(Name)).permissions(), std::filesystem::perms(0644)) << Name;
  }
}

TEST(AtomicWrite, IntoAMissingDirectoryFailsAndCreatesNothing) {
  const ScratchDir Dir;
  std::string Error;
  EXPECT_FALSE(WriteAtomically(Dir.Path("missing/out.efi"), &Error));
  EXPECT_NE(Error.find("missing/out.efi: cannot create a temporary file"), std::string::npos) << Error;
  EXPECT_TRUE(Dir.Names().empty());
}

TEST(AtomicWrite, OverADirectoryFailsAndLeavesNoTemporaryFile) {
  const ScratchDir Dir;
  std::filesystem::create_directory(Dir.Path("out.efi"));
  std::string Error;
  EXPECT_FALSE(WriteAtomically(Dir.Path("out.efi"), &Error));
  EXPECT_NE(Error.find("cannot replace"), std::string::npos) << Error;
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"out.efi"});
  EXPECT_TRUE(std::filesystem::is_directory(Dir.Path("out.efi")));
}

TEST(ReadInput, ReadsTheWholeFile) {
  const ScratchDir Dir;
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
  for (const auto& [Name, Message] : {std::pair<std::string, std::string>{"missing.bin", "cannot open"},
                                      {"folder", "not a regular file"}}) {
    parcelor::InputFile File;
    std::string Error;
    EXPECT_FALSE(parcelor::ReadInput(Dir.Path(Name), &File, &Error));
    EXPECT_EQ(Error.rfind(Dir.Path(Name) + ": " + Message, 0), 0u) << Error;
  }
}

TEST(SameFile, SeesThroughLinksButNotAcrossFiles) {
  const ScratchDir Dir;
  const std::string A = Dir.Write("a.efi", kNew);
  const std::string B = Dir.Write("b.efi", kNew);
  ASSERT_EQ(link(A.c_str(), Dir.Path("hard.efi").c_str()), 0);
  std::filesystem::create_symlink(A, Dir.Path("soft.efi"));
  EXPECT_TRUE(parcelor::SameFile(A, A));
  EXPECT_TRUE(parcelor::SameFile(A, Dir.Path("hard.efi")));
  EXPECT_TRUE(parcelor::SameFile(Dir.Path("soft.efi"), A));
  EXPECT_TRUE(parcelor::SameFile(A, Dir.Path("./a.efi")));
  EXPECT_FALSE(parcelor::SameFile(A, B));
  EXPECT_FALSE(parcelor::SameFile(A, Dir.Path("missing.efi")));
}

}  // namespace
}  // namespace parcelor_test
