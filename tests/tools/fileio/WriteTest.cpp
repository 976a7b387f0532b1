// Writing outputs all or nothing: a failure at any step leaves every target
// as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "FileSizeLimit.h"
#include "Scratch.h"
#include "tools/fileio/FileIo.h"

namespace fileio_test {
namespace {

using fixture::Bytes;
using parcelor_test::ReadFile;
using parcelor_test::ScratchDir;

const Bytes kNew = {1, 2, 3, 4, 5};

// Writes the five bytes of kNew to Path through the atomic writer and passes on its result and its
// message.
bool WriteAtomically(const std::string& Path, std::string* Error) {
  return fileio::WriteFileAtomically(Path, kNew.data(), kNew.size(), Error);
}

TEST(AtomicWrite, CreatesOrReplacesTheFileAndLeavesNothingElse) {
  const ScratchDir Dir;
  // A fixed umask makes the expected modes below hold on any host: both the created and the
  // replaced file must end as 0644.
  const mode_t Mask = umask(022);
  const std::string Existing = Dir.Write("old.efi", Bytes(100, 0xAA));
  std::string Error;
  // The first round creates a file and the second replaces one of 100 bytes, so both ways through
  // the writer are covered.
  for (const std::string& Path : {Dir.Path("new.efi"), Existing}) {
    ASSERT_TRUE(WriteAtomically(Path, &Error)) << Error;
    EXPECT_EQ(ReadFile(Path), kNew);
  }
  // Exactly the two targets remain, so no temporary file was left beside them.
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"new.efi", "old.efi"}));
  umask(Mask);
  for (const std::string& Name : Dir.Names()) {
    EXPECT_EQ(std::filesystem::status(Dir.Path(Name)).permissions(), std::filesystem::perms(0644)) << Name;
  }
}

TEST(AtomicWrite, IntoAMissingDirectoryFailsAndCreatesNothing) {
  const ScratchDir Dir;
  std::string Error;
  // The parent directory does not exist, so staging fails before anything is written. The message
  // carries both the path and the system's reason.
  EXPECT_FALSE(WriteAtomically(Dir.Path("missing/out.efi"), &Error));
  EXPECT_NE(Error.find("missing/out.efi: cannot create a temporary file"), std::string::npos) << Error;
  EXPECT_NE(Error.find("No such file or directory"), std::string::npos) << Error;
  EXPECT_TRUE(Dir.Names().empty());
}

TEST(AtomicWrite, OverADirectoryFailsAndLeavesNoTemporaryFile) {
  const ScratchDir Dir;
  // A directory stands at the target, so the temporary file can be written but cannot be renamed
  // over it.
  std::filesystem::create_directory(Dir.Path("out.efi"));
  std::string Error;
  EXPECT_FALSE(WriteAtomically(Dir.Path("out.efi"), &Error));
  EXPECT_NE(Error.find("cannot replace"), std::string::npos) << Error;
  // Only the directory remains, so the staged file was removed after the failed rename.
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"out.efi"});
  EXPECT_TRUE(std::filesystem::is_directory(Dir.Path("out.efi")));
}

// The disk fills after 64 KiB of a 256 KiB image: the old file stays whole
// and the reason is named.
TEST(AtomicWrite, ADiskThatFillsLeavesTheOldFileWhole) {
  const ScratchDir Dir;
  const Bytes Old(256 * 1024, 0x0D);
  const std::string Path = Dir.Write("image.bin", Old);
  const Bytes New(256 * 1024, 0xE5);
  // RunWithFileSizeLimit runs the writer under a 64 KiB file size cap and hands back its status
  // and message: 0 means success and 1 means failure.
  const LimitedRun Run = RunWithFileSizeLimit(64 * 1024, [&](std::string* Message) {
    return fileio::WriteFileAtomically(Path, New.data(), New.size(), Message) ? 0 : 1;
  });
  EXPECT_EQ(Run.Status, 1) << Run.Message;
  EXPECT_EQ(Run.Message, Path + ": write failed: File too large");
  EXPECT_EQ(ReadFile(Path), Old);
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"image.bin"});
}

// Files gives rom.bin first and the named second file after it, so a failure on the second file
// comes after rom.bin has been handled.
class WriteTogether : public testing::Test {
 protected:
  std::vector<fileio::FileToWrite> Files(const std::string& Second) const {
    return {{Dir.Path("rom.bin"), Rom}, {Dir.Path(Second), Report}};
  }
  const Bytes Rom = Bytes(4096, 0x22);
  const Bytes Report = Bytes(10, 0x33);
  ScratchDir Dir;
};

TEST_F(WriteTogether, ReplacesEveryFileAndLeavesNothingElse) {
  // rom.bin exists with other bytes and report.json does not, so one call does one replacement and
  // one creation.
  Dir.Write("rom.bin", Bytes(4096, 0x11));
  std::string Error;
  ASSERT_TRUE(fileio::WriteFilesTogether(Files("report.json"), &Error)) << Error;
  EXPECT_EQ(ReadFile(Dir.Path("rom.bin")), Bytes(4096, 0x22));
  EXPECT_EQ(ReadFile(Dir.Path("report.json")), Bytes(10, 0x33));
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"report.json", "rom.bin"}));
}

// The second rename fails (a folder stands where the file goes): the first
// file is as it was before, whether it existed or not.
TEST_F(WriteTogether, ALaterRenameThatFailsPutsBackTheEarlierFiles) {
  for (const bool Existed : {true, false}) {
    SCOPED_TRACE(Existed ? "the first file existed" : "the first file was new");
    // Both rounds share one scratch directory, so rom.bin is reset before each round.
    std::filesystem::remove(Dir.Path("rom.bin"));
    if (Existed) {
      Dir.Write("rom.bin", Bytes(4096, 0x11));
    }
    // A non-empty directory at report.json makes its rename fail. create_directories does no harm
    // when the directory is already there in the second round.
    std::filesystem::create_directories(Dir.Path("report.json/inside"));
    std::string Error;
    EXPECT_FALSE(fileio::WriteFilesTogether(Files("report.json"), &Error));
    // rfind from position 0 tests that the message starts with this prefix.
    EXPECT_EQ(Error.rfind(Dir.Path("report.json") + ": cannot replace: ", 0), 0u) << Error;
    if (Existed) {
      EXPECT_EQ(ReadFile(Dir.Path("rom.bin")), Bytes(4096, 0x11));
      EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"report.json", "rom.bin"}));
    } else {
      // The new rom.bin was taken away again, and only the directory is left.
      EXPECT_EQ(Dir.Names(), std::vector<std::string>{"report.json"});
    }
  }
}

// A file that cannot be staged stops everything before any rename.
TEST_F(WriteTogether, AFileThatCannotBeWrittenChangesNothing) {
  Dir.Write("rom.bin", Bytes(4096, 0x11));
  std::string Error;
  // The second file's directory is missing, so staging stops before rom.bin is touched.
  EXPECT_FALSE(fileio::WriteFilesTogether(Files("gone/report.json"), &Error));
  EXPECT_NE(Error.find("gone/report.json: cannot create a temporary file"), std::string::npos) << Error;
  EXPECT_EQ(ReadFile(Dir.Path("rom.bin")), Bytes(4096, 0x11));
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"rom.bin"});

  // With a 1024-byte cap, rom.bin's 4096 bytes are the first to fail while staging. report.json is
  // never created and no temporary file stays.
  const LimitedRun Run = RunWithFileSizeLimit(1024, [&](std::string* Message) {
    return fileio::WriteFilesTogether(Files("report.json"), Message) ? 0 : 1;
  });
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Message, Dir.Path("rom.bin") + ": write failed: File too large");
  EXPECT_EQ(ReadFile(Dir.Path("rom.bin")), Bytes(4096, 0x11));
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"rom.bin"});
}

}  // namespace
}  // namespace fileio_test
