// GetInfo and SetInfo: the records a caller reads, and what changing a
// file's record does on the host.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "tests/sim/uefi/fs/VolumeFixture.h"

namespace {

// Sends a whole file info record with its own byte count as the buffer size.
EFI_STATUS SetInfo(EFI_FILE_PROTOCOL* Handle, const std::vector<UINT8>& Record) {
  return Handle->SetInfo(Handle, &gEfiFileInfoGuid, Record.size(), Record.data());
}

TEST_F(VolumeTest, FileInfoDescribesTheFile) {
  PutHostFile("Data.bin", std::string(5000, 'd'));
  // Opened as DATA.BIN, the record still names the host's Data.bin.
  EFI_FILE_PROTOCOL* File = MustOpen(u"DATA.BIN", kRead);
  const auto Record = FileInfo(File);
  const EFI_FILE_INFO Info = HeaderOf(Record);
  // 8 characters plus the terminator make 9 CHAR16 after the header.
  EXPECT_EQ(Info.Size, SIZE_OF_EFI_FILE_INFO + 9 * sizeof(CHAR16));
  EXPECT_EQ(Info.FileSize, 5000u);
  // 5000 bytes rounded up to whole 4096-byte blocks is two blocks, 8192.
  EXPECT_EQ(Info.PhysicalSize, 8192u);
  EXPECT_EQ(Info.Attribute, EFI_FILE_ARCHIVE);
  EXPECT_EQ(NameIn(Record), u"Data.bin");

  // The expected time is the host's modification time broken down in UTC by gmtime_r; tm counts
  // years from 1900 and months from 0, hence +1900 and +1.
  struct stat Host {};
  ASSERT_EQ(stat(HostPath("Data.bin").c_str(), &Host), 0);
  struct tm Expected {};
  gmtime_r(&Host.st_mtim.tv_sec, &Expected);
  EXPECT_EQ(Info.ModificationTime.Year, Expected.tm_year + 1900);
  EXPECT_EQ(Info.ModificationTime.Month, Expected.tm_mon + 1);
  EXPECT_EQ(Info.ModificationTime.Day, Expected.tm_mday);
  EXPECT_EQ(Info.ModificationTime.Minute, Expected.tm_min);
  EXPECT_EQ(Info.ModificationTime.TimeZone, EFI_UNSPECIFIED_TIMEZONE);
  Close(File);
}

// Directory records carry only EFI_FILE_DIRECTORY, and the root's name is empty.
TEST_F(VolumeTest, DirectoryAndRootInfoCarryTheDirectoryAttribute) {
  std::filesystem::create_directory(Root / "Logs");
  EFI_FILE_PROTOCOL* Dir = MustOpen(u"logs", kRead);
  const auto DirRecord = FileInfo(Dir);
  EXPECT_EQ(NameIn(DirRecord), u"Logs");
  EXPECT_EQ(HeaderOf(DirRecord).Attribute, EFI_FILE_DIRECTORY);
  Close(Dir);
  const auto RootRecord = FileInfo(RootDir);
  EXPECT_EQ(NameIn(RootRecord), u"");
  EXPECT_EQ(HeaderOf(RootRecord).Attribute, EFI_FILE_DIRECTORY);
}

TEST_F(VolumeTest, AWriteProtectedHostFileIsReadOnly) {
  PutHostFile("locked.bin", "x");
  // Leaving only owner_read adds EFI_FILE_READ_ONLY to the attributes, and both write modes are
  // refused with EFI_ACCESS_DENIED.
  std::filesystem::permissions(HostPath("locked.bin"), std::filesystem::perms::owner_read);
  EFI_FILE_PROTOCOL* File = MustOpen(u"locked.bin", kRead);
  EXPECT_EQ(HeaderOf(FileInfo(File)).Attribute, EFI_FILE_ARCHIVE | EFI_FILE_READ_ONLY);
  Close(File);
  for (const UINT64 Mode : {kReadWrite, kCreate}) {
    EXPECT_EQ(Open(RootDir, u"locked.bin", Mode, &File), EFI_ACCESS_DENIED);
  }
}

TEST_F(VolumeTest, FileSystemInfoNamesItsSizeThenDescribesTheVolume) {
  Volume->SetLabel(u"UPDATE");
  PutHostFile("a.bin", std::string(300, 'a'));
  Volume->SetFreeSpace(1000);
  // "UPDATE" plus its terminator is 7 CHAR16 after the header.
  const UINTN Needed = SIZE_OF_EFI_FILE_SYSTEM_INFO + 7 * sizeof(CHAR16);
  std::vector<UINT8> Record(Needed);
  // One byte short must fail with the needed size written back, then the same call succeeds.
  UINTN Size = Needed - 1;
  ASSERT_EQ(RootDir->GetInfo(RootDir, &gEfiFileSystemInfoGuid, &Size, Record.data()), EFI_BUFFER_TOO_SMALL);
  ASSERT_EQ(Size, Needed);
  ASSERT_EQ(RootDir->GetInfo(RootDir, &gEfiFileSystemInfoGuid, &Size, Record.data()), EFI_SUCCESS);
  EFI_FILE_SYSTEM_INFO Info{};
  // Only the header is copied; the label is checked in place after it.
  std::memcpy(&Info, Record.data(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
  EXPECT_EQ(Info.Size, Needed);
  EXPECT_EQ(Info.ReadOnly, FALSE);
  // 1300 is the 300 bytes of a.bin plus the 1000 bytes set as free.
  EXPECT_EQ(Info.VolumeSize, 1300u);
  EXPECT_EQ(Info.FreeSpace, 1000u);
  EXPECT_EQ(Info.BlockSize, 4096u);
  EXPECT_EQ(std::memcmp(Record.data() + SIZE_OF_EFI_FILE_SYSTEM_INFO, u"UPDATE", 7 * sizeof(CHAR16)), 0);
}

TEST_F(VolumeTest, UnknownInformationIsUnsupported) {
  // A GUID neither info type uses is refused by both GetInfo and SetInfo.
  const EFI_GUID Other = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  UINT8 Buffer[256] = {};
  UINTN Size = sizeof(Buffer);
  EXPECT_EQ(RootDir->GetInfo(RootDir, &Other, &Size, Buffer), EFI_UNSUPPORTED);
  EXPECT_EQ(RootDir->SetInfo(RootDir, &Other, Size, Buffer), EFI_UNSUPPORTED);
}

class Resize : public VolumeTest, public ::testing::WithParamInterface<std::pair<size_t, size_t>> {};

// SetInfo with a new FileSize truncates or extends the host file, extending with zeros: 10 to 100
// gives ten 'f' then 90 zero bytes, and 7 to 0 leaves it empty.
TEST_P(Resize, SetsTheHostFileSize) {
  const auto [From, To] = GetParam();
  PutHostFile("f.bin", std::string(From, 'f'));
  EFI_FILE_PROTOCOL* File = MustOpen(u"f.bin", kReadWrite);
  auto Record = FileInfo(File);
  EFI_FILE_INFO Header = HeaderOf(Record);
  Header.FileSize = To;
  ASSERT_EQ(SetInfo(File, WithHeader(Record, Header)), EFI_SUCCESS);
  // The handle sees the new size at once, before Close.
  EXPECT_EQ(SizeByPosition(File), To);
  Close(File);
  const std::string Kept(std::min(From, To), 'f');
  EXPECT_EQ(HostFile("f.bin"), Kept + std::string(To - Kept.size(), '\0'));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resize, ::testing::Values(std::pair{100, 10}, std::pair{10, 100}, std::pair{7, 0}));

// RootNames and SubNames are the host listings in byte order after the attempt.
struct RenameCase {
  const char16_t* NewName;
  EFI_STATUS Expected;
  std::vector<std::string> RootNames;  // host entries afterwards
  std::vector<std::string> SubNames;
};

void PrintTo(const RenameCase& Case, std::ostream* Out) { *Out << "to " << Narrow(Case.NewName); }

class Rename : public VolumeTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(Rename, MovesTheEntryWithinTheVolume) {
  PutHostFile("old.txt", "old");
  PutHostFile("other.txt", "other");
  std::filesystem::create_directory(Root / "Sub");
  EFI_FILE_PROTOCOL* File = MustOpen(u"old.txt", kReadWrite);
  ASSERT_EQ(SetInfo(File, WithName(FileInfo(File), GetParam().NewName)), GetParam().Expected);
  EXPECT_EQ(HostNames(""), GetParam().RootNames);
  EXPECT_EQ(HostNames("Sub"), GetParam().SubNames);
  // The handle follows its entry.
  ASSERT_EQ(File->SetPosition(File, EFI_FILE_POSITION_END), EFI_SUCCESS);
  // Writing at the end through the handle shows it still reaches the file under whatever name it
  // now has.
  ASSERT_EQ(Write(File, "+"), EFI_SUCCESS);
  const std::u16string Expected = GetParam().Expected == EFI_SUCCESS ? GetParam().NewName : u"old.txt";
  const std::u16string Name = NameIn(FileInfo(File));
  // rfind gives npos when there is no backslash and npos + 1 wraps to 0, so "new.txt" stays whole
  // while "\\Sub\\moved.txt" becomes "moved.txt".
  EXPECT_EQ(Name, Expected.substr(Expected.rfind(u'\\') + 1));
  Close(File);
}

// OLD.TXT succeeds as a case-only rename; Other.TXT collides with other.txt despite case; '*' is
// an invalid parameter; a missing directory and a path above the root give EFI_NOT_FOUND, and each
// failure leaves the names as they were.
INSTANTIATE_TEST_SUITE_P(
    Names, Rename,
    ::testing::Values(RenameCase{u"new.txt", EFI_SUCCESS, {"Sub", "new.txt", "other.txt"}, {}},
                      RenameCase{u"OLD.TXT", EFI_SUCCESS, {"OLD.TXT", "Sub", "other.txt"}, {}},
                      RenameCase{u"\\Sub\\moved.txt", EFI_SUCCESS, {"Sub", "other.txt"}, {"moved.txt"}},
                      RenameCase{u"Other.TXT", EFI_ACCESS_DENIED, {"Sub", "old.txt", "other.txt"}, {}},
                      RenameCase{u"a*b.txt", EFI_INVALID_PARAMETER, {"Sub", "old.txt", "other.txt"}, {}},
                      RenameCase{u"NoDir\\x.txt", EFI_NOT_FOUND, {"Sub", "old.txt", "other.txt"}, {}},
                      RenameCase{u"..\\up.txt", EFI_NOT_FOUND, {"Sub", "old.txt", "other.txt"}, {}}));

TEST_F(VolumeTest, ADirectoryCannotMoveIntoItself) {
  std::filesystem::create_directories(Root / "A" / "B");
  EFI_FILE_PROTOCOL* Dir = MustOpen(u"A", kReadWrite);
  // \A\B\A would put A inside its own child B.
  EXPECT_EQ(SetInfo(Dir, WithName(FileInfo(Dir), u"\\A\\B\\A")), EFI_ACCESS_DENIED);
  Close(Dir);
  EXPECT_EQ(HostNames("A"), std::vector<std::string>{"B"});
}

// A read-only handle may neither rename nor resize, but setting EFI_FILE_READ_ONLY succeeds and
// clears the owner's write permission on the host.
TEST_F(VolumeTest, AReadOnlyHandleChangesOnlyAttributes) {
  PutHostFile("f.txt", "abc");
  EFI_FILE_PROTOCOL* File = MustOpen(u"f.txt", kRead);
  const auto Record = FileInfo(File);
  EFI_FILE_INFO Header = HeaderOf(Record);
  EXPECT_EQ(SetInfo(File, WithName(Record, u"g.txt")), EFI_ACCESS_DENIED);
  Header.FileSize = 1;
  EXPECT_EQ(SetInfo(File, WithHeader(Record, Header)), EFI_ACCESS_DENIED);
  // FileSize goes back to 3 so the attribute is the record's only change.
  Header.FileSize = 3;
  Header.Attribute |= EFI_FILE_READ_ONLY;
  EXPECT_EQ(SetInfo(File, WithHeader(Record, Header)), EFI_SUCCESS);
  Close(File);
  EXPECT_EQ(HostNames(""), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(HostFile("f.txt"), "abc");
  EXPECT_EQ(std::filesystem::status(HostPath("f.txt")).permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
}

TEST_F(VolumeTest, MalformedSetInfoRecordsAreRefused) {
  PutHostFile("f.txt", "abc");
  EFI_FILE_PROTOCOL* File = MustOpen(u"f.txt", kReadWrite);
  const auto Record = FileInfo(File);
  EFI_FILE_INFO Header = HeaderOf(Record);
  // A buffer size that disagrees with the record is EFI_BAD_BUFFER_SIZE, whether the header plus
  // one byte or the record less its terminator.
  EXPECT_EQ(File->SetInfo(File, &gEfiFileInfoGuid, SIZE_OF_EFI_FILE_INFO + 1, Record.data()), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(File->SetInfo(File, &gEfiFileInfoGuid, Record.size() - 2, Record.data()), EFI_BAD_BUFFER_SIZE);
  auto Unterminated = Record;
  // Overwrites the first byte of the last CHAR16, the name's terminator.
  Unterminated[Record.size() - 2] = 'x';
  EXPECT_EQ(SetInfo(File, Unterminated), EFI_INVALID_PARAMETER);
  Header.Attribute |= EFI_FILE_DIRECTORY;
  // SetInfo cannot turn a file into a directory.
  EXPECT_EQ(SetInfo(File, WithHeader(Record, Header)), EFI_ACCESS_DENIED);
  Header.Attribute = 0x80;
  EXPECT_EQ(SetInfo(File, WithHeader(Record, Header)), EFI_INVALID_PARAMETER);
  Close(File);
  // None of the refused records changed the host's name or bytes.
  EXPECT_EQ(HostNames(""), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(HostFile("f.txt"), "abc");
}

}  // namespace
