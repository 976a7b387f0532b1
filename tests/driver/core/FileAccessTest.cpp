// File access: the volume the driver chooses, and whole-file reads, writes,
// appends, deletes and directory creation as they land on the host
// directories behind the volumes.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/HostValues.h"
#include "tests/driver/core/DriverHarness.h"

namespace {
using drivertest::DriverTest;

struct VolumeCase {
  const char* Name;
  std::vector<std::pair<std::string, VolumeKind>> Volumes;  // in handle order
  bool AddedAfterStart;                                     // no volume existed while the driver started
  const char* HostVolume;                                   // the volume the shell host was loaded from, if it says
  const char* Expected;
};

class VolumeChoiceTest : public DriverTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeChoiceTest, FilesGoToTheChosenVolume) {
  const VolumeCase& c = GetParam();
  std::map<std::string, EFI_HANDLE> handles;
  // Volumes are added in the listed order, which is the handle order the driver sees.
  const auto addVolumes = [&] {
    for (const auto& [name, kind] : c.Volumes) {
      handles[name] = AddVolume(name, kind);
    }
  };
  // Volumes exist either before the driver starts or only after, which changes how the driver
  // chooses among them.
  if (!c.AddedAfterStart) {
    addVolumes();
  }
  ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  if (c.AddedAfterStart) {
    addVolumes();
  }
  if (c.HostVolume != nullptr) {
    // The host's volume is offered only by handle; the expected column shows when it outranks the
    // driver's own choice.
    SetImageHandle(LoadHostApplication(handles[c.HostVolume]));
  }

  ASSERT_TRUE(EfiWriteFile(u"out.bin", "data", 4));

  for (const auto& volume : c.Volumes) {
    // The file must exist on the expected volume and on no other.
    EXPECT_EQ(HasFile(volume.first, "out.bin"), volume.first == c.Expected) << volume.first;
  }
}

// USB wins over an earlier hard disk. A host handle given after start does not override a choice
// made at start. Without USB the first volume of any kind wins, and of two USB volumes the first.
// With no volume at start the host's volume is used even over a USB one, and without a host handle
// a late USB volume still wins.
INSTANTIATE_TEST_SUITE_P(
    Volumes, VolumeChoiceTest,
    testing::Values(
        VolumeCase{
            "UsbAfterHardDisk", {{"hdd", VolumeKind::HardDisk}, {"usb", VolumeKind::Usb}}, false, nullptr, "usb"},
        VolumeCase{
            "HostHandleAfterStart", {{"hdd", VolumeKind::HardDisk}, {"usb", VolumeKind::Usb}}, false, "hdd", "usb"},
        VolumeCase{"FirstOfAnyKindWithoutUsb",
                   {{"sata", VolumeKind::Sata}, {"hdd", VolumeKind::HardDisk}},
                   false,
                   nullptr,
                   "sata"},
        VolumeCase{"FirstOfTwoUsb",
                   {{"emmc", VolumeKind::Emmc}, {"usb1", VolumeKind::Usb}, {"usb2", VolumeKind::Usb}},
                   false,
                   nullptr,
                   "usb1"},
        VolumeCase{
            "HostHandleWhenNoneAtStart", {{"usb", VolumeKind::Usb}, {"hdd", VolumeKind::HardDisk}}, true, "hdd", "hdd"},
        VolumeCase{"LateUsbWithoutHostHandle",
                   {{"hdd", VolumeKind::HardDisk}, {"usb", VolumeKind::Usb}},
                   true,
                   nullptr,
                   "usb"}),
    [](const testing::TestParamInfo<VolumeCase>& Info) { return std::string(Info.param.Name); });

class FileAccessTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    Usb = AddVolume("usb", VolumeKind::Usb);
    ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  }

  EFI_HANDLE Usb = nullptr;
};

TEST_F(FileAccessTest, WriteKeepsTheRestOfALongerFile) {
  PutFile("usb", "data.bin", std::string(100, 'A'));

  // The write replaces the first 10 bytes and leaves the file's length, so bytes 10-99 are still
  // A.
  ASSERT_TRUE(EfiWriteFile(u"data.bin", "0123456789", 10));

  EXPECT_EQ(FileBytes("usb", "data.bin"), "0123456789" + std::string(90, 'A'));
}

TEST_F(FileAccessTest, AppendCreatesThenExtends) {
  // The first append creates the missing file, and the second adds to its end.
  ASSERT_TRUE(EfiAppendFile(u"notes.txt", "one", 3));
  ASSERT_TRUE(EfiAppendFile(u"notes.txt", "two", 3));

  EXPECT_EQ(FileBytes("usb", "notes.txt"), "onetwo");
}

TEST_F(FileAccessTest, DeleteIsTrueWhetherOrNotTheFileExists) {
  PutFile("usb", "old.bin", "x");

  EXPECT_TRUE(EfiDeleteFile(u"old.bin"));
  // Deleting a file that does not exist also reports TRUE.
  EXPECT_TRUE(EfiDeleteFile(u"never.bin"));

  EXPECT_FALSE(HasFile("usb", "old.bin"));
}

TEST_F(FileAccessTest, ReadGivesContentsAndSize) {
  std::string contents;
  for (int i = 0; i < 1000; i++) {
    // Byte values i * 7 wrap past 255, so every byte value occurs, including zero.
    contents.push_back(static_cast<char>(i * 7));
  }
  PutFile("usb", "image.bin", contents);

  VOID* buffer = nullptr;
  UINT32 size = 0;
  ASSERT_TRUE(EfiReadFile(u"image.bin", &buffer, &size));
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(std::string(static_cast<char*>(buffer), size), contents);
  FreePool(buffer);

  size = 0;
  // A null buffer asks only for the size: the file is still opened and its length returned.
  EXPECT_TRUE(EfiReadFile(u"image.bin", nullptr, &size));
  EXPECT_EQ(size, 1000u);
}

TEST_F(FileAccessTest, EmptyFileReadsAsEmptyBuffer) {
  PutFile("usb", "empty.bin", "");

  VOID* buffer = nullptr;
  // The size starts non-zero to show the read sets it to 0, and the buffer is still allocated, so
  // the caller frees it as usual.
  UINT32 size = 7;
  ASSERT_TRUE(EfiReadFile(u"empty.bin", &buffer, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_NE(buffer, nullptr);
  FreePool(buffer);
}

TEST_F(FileAccessTest, ExistsOnlyForFilesThatOpen) {
  PutFile("usb", "here.bin", "x");

  EXPECT_TRUE(EfiFileExists(u"here.bin"));
  // The name match ignores case, so HERE.BIN finds here.bin.
  EXPECT_TRUE(EfiFileExists(u"HERE.BIN"));
  EXPECT_FALSE(EfiFileExists(u"gone.bin"));
}

TEST_F(FileAccessTest, NamesJoinTheCurrentDirectoryExceptRootedWrites) {
  std::filesystem::create_directories(HostPath("usb", "Tools"));
  // The current directory set here is joined to relative names by every operation below.
  SetCurrentDirectory(const_cast<CHAR16*>(u"fs0:\\Tools"));

  ASSERT_TRUE(EfiWriteFile(u"inner.bin", "i", 1));
  // A leading backslash writes at the volume root instead of the current directory; directory
  // creation follows the same rule.
  ASSERT_TRUE(EfiWriteFile(u"\\top.bin", "t", 1));
  ASSERT_TRUE(EfiCreateDirectory(u"Made"));
  ASSERT_TRUE(EfiCreateDirectory(u"\\Rooted"));

  EXPECT_TRUE(HasFile("usb", "Tools/inner.bin"));
  EXPECT_TRUE(HasFile("usb", "top.bin"));
  EXPECT_FALSE(HasFile("usb", "Tools/top.bin"));
  EXPECT_TRUE(std::filesystem::is_directory(HostPath("usb", "Tools/Made")));
  EXPECT_TRUE(std::filesystem::is_directory(HostPath("usb", "Rooted")));
  // Reads also resolve against the current directory, where inner.bin was written.
  EXPECT_TRUE(EfiFileExists(u"inner.bin"));
}

// Each operation with debug output on: what it writes to the log.
struct LogCase {
  const char* Name;
  std::function<BOOLEAN()> Operation;
  BOOLEAN Result;
  const char* Log;
};

class FileLogTest : public DriverTest, public testing::WithParamInterface<LogCase> {};

TEST_P(FileLogTest, WritesItsDebugLines) {
  AddVolume("usb", VolumeKind::Usb);
  std::filesystem::create_directories(HostPath("usb", "Tools"));
  // here.bin lies in Tools, the current directory set below, so relative reads find it.
  PutFile("usb", "Tools/here.bin", "x");
  ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  SetCurrentDirectory(const_cast<CHAR16*>(u"fs0:\\Tools"));
  SetDebugSwitch(TRUE);

  EXPECT_EQ(GetParam().Operation(), GetParam().Result);

  // The log itself is written to the current directory, Tools.
  EXPECT_EQ(Log("usb", "Tools"), GetParam().Log);
}

// A missing file logs its open attempt and then the failure. A rooted name is still joined to the
// current directory, giving a doubled backslash. Creating a directory logs the given name and the
// joined path, plus a failure line when the parent is missing. A write logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Operations, FileLogTest,
    testing::Values(
        LogCase{"ReadExisting", [] { return EfiFileExists(u"here.bin"); }, TRUE, "Open file [.\\Tools\\here.bin]\r\n"},
        LogCase{"ReadMissing", [] { return EfiFileExists(u"nofile.bin"); }, FALSE,
                "Open file [.\\Tools\\nofile.bin]\r\nOpen file [.\\Tools\\nofile.bin] fail - Not Found\r\n"},
        // A rooted name is still read from the current directory.
        LogCase{"ReadRootedJoinsDirectory", [] { return EfiFileExists(u"\\here.bin"); }, TRUE,
                "Open file [.\\Tools\\\\here.bin]\r\n"},
        LogCase{"Delete", [] { return EfiDeleteFile(u"here.bin"); }, TRUE, "EfiDeleteFile (.\\Tools\\here.bin)\r\n"},
        LogCase{"CreateDirectory", [] { return EfiCreateDirectory(u"Logs"); }, TRUE,
                "  Str - (Logs)\r\nmkDir - (.\\Tools\\Logs)\r\n"},
        LogCase{"CreateDirectoryFails", [] { return EfiCreateDirectory(u"missing\\Logs"); }, FALSE,
                "  Str - (missing\\Logs)\r\nmkDir - (.\\Tools\\missing\\Logs)\r\n"
                "Create directory |fail| (missing\\Logs)\r\n"},
        LogCase{"WriteIsSilent", [] { return EfiWriteFile(u"w.bin", "w", 1); }, TRUE, ""}),
    [](const testing::TestParamInfo<LogCase>& Info) { return std::string(Info.param.Name); });

TEST_F(DriverTest, VolumeChosenLaterIsLogged) {
  ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  // No volume existed at start; of the two added, the hard disk comes first in handle order and
  // there is no USB, so it is chosen and receives the log.
  AddVolume("hdd", VolumeKind::HardDisk);
  AddVolume("sata", VolumeKind::Sata);
  SetDebugSwitch(TRUE);

  ASSERT_TRUE(EfiWriteFile(u"x.bin", "x", 1));

  // The choice made at the first file operation is itself logged, before the write.
  EXPECT_EQ(Log("hdd"), "SetFileHandle() |set| (2)\r\n");
}

// Without any volume every operation fails, the delete included.
TEST_F(DriverTest, EveryOperationFailsWithoutAVolume) {
  ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  UINT32 size = 0;

  // With no volume there is no root, so every operation below fails before touching a file.
  EXPECT_EQ(GetVolumeRoot(), nullptr);
  EXPECT_FALSE(EfiReadFile(u"a.bin", nullptr, &size));
  EXPECT_FALSE(EfiFileExists(u"a.bin"));
  EXPECT_FALSE(EfiWriteFile(u"a.bin", "a", 1));
  EXPECT_FALSE(EfiAppendFile(u"a.bin", "a", 1));
  // Unlike a missing file on a present volume, a delete fails here.
  EXPECT_FALSE(EfiDeleteFile(u"a.bin"));
  EXPECT_FALSE(EfiCreateDirectory(u"a"));
}

// A write the volume refuses is a failure, not a success.
TEST_F(FileAccessTest, RefusedWritesFail) {
  // A 5-byte free-space limit refuses the 10-byte write and the append.
  Env.Volume(Usb).SetFreeSpace(5);
  EXPECT_FALSE(EfiWriteFile(u"big.bin", "0123456789", 10));
  EXPECT_FALSE(EfiAppendFile(u"big.bin", "0123456789", 10));

  Env.Volume(Usb).ClearFreeSpaceLimit();
  // A read-only volume refuses even a 1-byte write and a new directory.
  Env.Volume(Usb).SetReadOnly(true);
  EXPECT_FALSE(EfiWriteFile(u"ro.bin", "r", 1));
  EXPECT_FALSE(EfiCreateDirectory(u"ro"));
}

TEST_F(FileAccessTest, PathsBeyondTheBufferAreRefused) {
  // A name of FILE_PATH_CHARS characters, with no room left for the current directory and
  // terminator, is refused for writes and reads alike.
  const std::u16string name(FILE_PATH_CHARS, u'a');

  EXPECT_FALSE(EfiWriteFile(name.c_str(), "x", 1));
  EXPECT_FALSE(EfiFileExists(name.c_str()));
}
}  // namespace
