// Directories: listings one EFI_FILE_INFO per Read, rewinding, and Delete.
#include <string>

#include "tests/sim/uefi/fs/VolumeFixture.h"

namespace {

// Gives every test a root holding A.txt, b.txt and the directory Sub with a 300-byte x.bin.
class DirectoryTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    PutHostFile("b.txt", "bb");
    PutHostFile("A.txt", "a");
    PutHostFile("Sub/x.bin", std::string(300, 'x'));
  }
};

// Entries come in byte order of their names, so "Sub" falls between "A.txt" and "b.txt" because
// 'S' precedes 'b'.
TEST_F(DirectoryTest, TheRootListsItsEntriesWithoutDotEntries) {
  const auto Entries = ReadEntries(RootDir);
  ASSERT_EQ(Entries.size(), 3u);
  EXPECT_EQ(NameIn(Entries[0]), u"A.txt");
  EXPECT_EQ(NameIn(Entries[1]), u"Sub");
  EXPECT_EQ(NameIn(Entries[2]), u"b.txt");
  // The record size is the header plus the name with its terminator: "A.txt" is 6 CHAR16.
  EXPECT_EQ(HeaderOf(Entries[0]).Size, SIZE_OF_EFI_FILE_INFO + 6 * sizeof(CHAR16));
  EXPECT_EQ(HeaderOf(Entries[1]).Attribute & EFI_FILE_DIRECTORY, EFI_FILE_DIRECTORY);
  EXPECT_EQ(HeaderOf(Entries[2]).FileSize, 2u);
  EXPECT_EQ(HeaderOf(Entries[2]).Attribute & EFI_FILE_DIRECTORY, 0u);
}

TEST_F(DirectoryTest, ASubdirectoryListsDotAndDotDotFirst) {
  // "SUB" opens the host's "Sub", so lookups ignore case.
  EFI_FILE_PROTOCOL* Sub = MustOpen(u"SUB", kRead);
  const auto Entries = ReadEntries(Sub);
  ASSERT_EQ(Entries.size(), 3u);
  EXPECT_EQ(NameIn(Entries[0]), u".");
  EXPECT_EQ(NameIn(Entries[1]), u"..");
  EXPECT_EQ(NameIn(Entries[2]), u"x.bin");
  EXPECT_EQ(HeaderOf(Entries[0]).Attribute & EFI_FILE_DIRECTORY, EFI_FILE_DIRECTORY);
  EXPECT_EQ(HeaderOf(Entries[1]).Attribute & EFI_FILE_DIRECTORY, EFI_FILE_DIRECTORY);
  EXPECT_EQ(HeaderOf(Entries[2]).FileSize, 300u);
  Close(Sub);
}

// The failed Read must report the size it needs and not advance, so the retry with Size now equal
// to Needed returns the same first entry.
TEST_F(DirectoryTest, ATooSmallBufferNamesTheSizeAndKeepsThePlace) {
  const UINTN Needed = SIZE_OF_EFI_FILE_INFO + 6 * sizeof(CHAR16);  // "A.txt"
  std::vector<UINT8> Buffer(Needed);
  UINTN Size = Needed - 1;
  EXPECT_EQ(RootDir->Read(RootDir, &Size, Buffer.data()), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, Needed);
  EXPECT_EQ(RootDir->Read(RootDir, &Size, Buffer.data()), EFI_SUCCESS);
  EXPECT_EQ(NameIn(Buffer), u"A.txt");
}

// The second listing is empty because the first read the directory to its end; any position but 0,
// and GetPosition itself, are refused on a directory.
TEST_F(DirectoryTest, OnlyPositionZeroRewindsAListing) {
  EXPECT_EQ(EntryNames(RootDir).size(), 3u);
  EXPECT_EQ(EntryNames(RootDir).size(), 0u);
  EXPECT_EQ(RootDir->SetPosition(RootDir, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(RootDir->SetPosition(RootDir, EFI_FILE_POSITION_END), EFI_UNSUPPORTED);
  UINT64 Position = 0;
  EXPECT_EQ(RootDir->GetPosition(RootDir, &Position), EFI_UNSUPPORTED);
  ASSERT_EQ(RootDir->SetPosition(RootDir, 0), EFI_SUCCESS);
  EXPECT_EQ(EntryNames(RootDir), (std::vector<std::u16string>{u"A.txt", u"Sub", u"b.txt"}));
}

// Remains tells whether HostPath should still exist once Delete returns.
struct DeleteCase {
  const char16_t* Path;
  UINT64 Mode;
  EFI_STATUS Expected;
  const char* HostPath;
  bool Remains;
};

void PrintTo(const DeleteCase& Case, std::ostream* Out) {
  *Out << Narrow(Case.Path) << " mode 0x" << std::hex << Case.Mode;
}

class DeleteEntry : public DirectoryTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteEntry, ClosesTheHandleWhateverTheOutcome) {
  // Empty is created in each run so the empty-directory case has something to delete.
  std::filesystem::create_directory(Root / "Empty");
  EFI_FILE_PROTOCOL* Handle = MustOpen(GetParam().Path, GetParam().Mode);
  EXPECT_EQ(Handle->Delete(Handle), GetParam().Expected);
  // Delete closes the handle even when it fails, leaving only the fixture's root open.
  EXPECT_EQ(Volume->OpenHandleCount(), 1u);  // the fixture's root
  EXPECT_EQ(std::filesystem::exists(HostPath(GetParam().HostPath)), GetParam().Remains);
}

// kCreate handles may delete; a non-empty directory, a read-only handle and the root all give
// EFI_WARN_DELETE_FAILURE, and the root case's empty HostPath names the root itself.
INSTANTIATE_TEST_SUITE_P(Entries, DeleteEntry,
                         ::testing::Values(DeleteCase{u"b.txt", kReadWrite, EFI_SUCCESS, "b.txt", false},
                                           DeleteCase{u"sub\\X.BIN", kCreate, EFI_SUCCESS, "Sub/x.bin", false},
                                           DeleteCase{u"Empty", kReadWrite, EFI_SUCCESS, "Empty", false},
                                           DeleteCase{u"Sub", kReadWrite, EFI_WARN_DELETE_FAILURE, "Sub/x.bin", true},
                                           DeleteCase{u"b.txt", kRead, EFI_WARN_DELETE_FAILURE, "b.txt", true},
                                           DeleteCase{u"\\", kReadWrite, EFI_WARN_DELETE_FAILURE, "", true}));

// A handle still open on a deleted file reports EFI_DEVICE_ERROR for Read and SetPosition, yet can
// still be closed.
TEST_F(DirectoryTest, AnotherHandleToADeletedFileFailsItsReads) {
  EFI_FILE_PROTOCOL* Reader = MustOpen(u"b.txt", kRead);
  EFI_FILE_PROTOCOL* Deleter = MustOpen(u"b.txt", kReadWrite);
  ASSERT_EQ(Deleter->Delete(Deleter), EFI_SUCCESS);
  char Buffer[4];
  UINTN Size = sizeof(Buffer);
  EXPECT_EQ(Reader->Read(Reader, &Size, Buffer), EFI_DEVICE_ERROR);
  EXPECT_EQ(Reader->SetPosition(Reader, 0), EFI_DEVICE_ERROR);
  Close(Reader);
  EFI_FILE_PROTOCOL* Gone = nullptr;
  EXPECT_EQ(Open(RootDir, u"b.txt", kRead, &Gone), EFI_NOT_FOUND);
}

}  // namespace
