// The test hooks: write-protected media, a full volume, counting handles,
// and the loud failure of a call through a handle that is gone.
#include <cstring>
#include <functional>
#include <string>

#include "tests/sim/uefi/fs/VolumeFixture.h"

namespace {

// Declared ahead so ProtectedCase's std::function can name it, since WriteProtected needs
// ProtectedCase complete as its parameter type.
class WriteProtected;

struct ProtectedCase {
  const char* Name;
  // Attempt receives the fixture and the handle opened for write before protection, and returns
  // the status of one change.
  std::function<EFI_STATUS(WriteProtected&, EFI_FILE_PROTOCOL* Writer)> Attempt;
};

void PrintTo(const ProtectedCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WriteProtected : public VolumeTest, public ::testing::WithParamInterface<ProtectedCase> {
 public:
  // A successful open is closed at once, so only the status is compared and no handle stays open.
  EFI_STATUS OpenRootPath(const char16_t* Path, UINT64 Mode, UINT64 Attributes = 0) {
    EFI_FILE_PROTOCOL* Handle = nullptr;
    const EFI_STATUS Status = Open(RootDir, Path, Mode, &Handle, Attributes);
    if (Status == EFI_SUCCESS) Close(Handle);
    return Status;
  }
  EFI_STATUS WriteThrough(EFI_FILE_PROTOCOL* Writer) { return Write(Writer, "zz"); }
  // Sets the handle's own info record with only the name changed.
  EFI_STATUS RenameThrough(EFI_FILE_PROTOCOL* Writer) {
    const auto Record = WithName(FileInfo(Writer), u"renamed.txt");
    return Writer->SetInfo(Writer, &gEfiFileInfoGuid, Record.size(), Record.data());
  }
};

// After SetReadOnly(true) each change must return EFI_WRITE_PROTECTED while reads through the same
// handle still work; the host root must then hold only keep.txt, unchanged.
TEST_P(WriteProtected, RefusesEveryChangeAndStillReads) {
  PutHostFile("keep.txt", "keep");
  // Opened for write before the media became protected.
  EFI_FILE_PROTOCOL* Writer = MustOpen(u"keep.txt", kReadWrite);
  Volume->SetReadOnly(true);
  EXPECT_EQ(GetParam().Attempt(*this, Writer), EFI_WRITE_PROTECTED);
  ASSERT_EQ(Writer->SetPosition(Writer, 0), EFI_SUCCESS);
  EXPECT_EQ(ReadRest(Writer), "keep");
  Close(Writer);
  EXPECT_EQ(HostNames(""), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(HostFile("keep.txt"), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WriteProtected,
    ::testing::Values(
        ProtectedCase{"OpenForWrite",
                      [](WriteProtected& T, EFI_FILE_PROTOCOL*) { return T.OpenRootPath(u"keep.txt", kReadWrite); }},
        ProtectedCase{"CreateFile",
                      [](WriteProtected& T, EFI_FILE_PROTOCOL*) { return T.OpenRootPath(u"new.txt", kCreate); }},
        ProtectedCase{
            "CreateDirectory",
            [](WriteProtected& T, EFI_FILE_PROTOCOL*) { return T.OpenRootPath(u"Dir", kCreate, EFI_FILE_DIRECTORY); }},
        ProtectedCase{"Write", [](WriteProtected& T, EFI_FILE_PROTOCOL* W) { return T.WriteThrough(W); }},
        ProtectedCase{"Flush", [](WriteProtected&, EFI_FILE_PROTOCOL* W) { return W->Flush(W); }},
        ProtectedCase{"Rename", [](WriteProtected& T, EFI_FILE_PROTOCOL* W) { return T.RenameThrough(W); }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// On write-protected media Delete gives EFI_WARN_DELETE_FAILURE, keeps the file, and the file
// system info reports ReadOnly as TRUE.
TEST_F(VolumeTest, DeleteOnWriteProtectedMediaKeepsTheFile) {
  PutHostFile("keep.txt", "keep");
  EFI_FILE_PROTOCOL* Writer = MustOpen(u"keep.txt", kReadWrite);
  Volume->SetReadOnly(true);
  EXPECT_EQ(Writer->Delete(Writer), EFI_WARN_DELETE_FAILURE);
  EXPECT_EQ(HostFile("keep.txt"), "keep");
  UINT8 Record[256];
  UINTN Size = sizeof(Record);
  ASSERT_EQ(RootDir->GetInfo(RootDir, &gEfiFileSystemInfoGuid, &Size, Record), EFI_SUCCESS);
  EXPECT_EQ(Record[OFFSET_OF(EFI_FILE_SYSTEM_INFO, ReadOnly)], TRUE);
}

// With 100 bytes free: 60 fits, 41 more fails with Size set to 0 and nothing written, 40 exactly
// fills it, and rewriting all 100 from position 0 needs no new space.
TEST_F(VolumeTest, AFullVolumeRefusesGrowthButNotOverwrites) {
  PutHostFile("existing.bin", std::string(50, 'e'));
  Volume->SetFreeSpace(100);
  EFI_FILE_PROTOCOL* File = MustOpen(u"log.txt", kCreate);
  ASSERT_EQ(Write(File, std::string(60, 'a')), EFI_SUCCESS);
  UINTN Size = 41;
  EXPECT_EQ(File->Write(File, &Size, std::string(41, 'b').data()), EFI_VOLUME_FULL);
  EXPECT_EQ(Size, 0u);
  EXPECT_EQ(HostFile("log.txt"), std::string(60, 'a'));
  ASSERT_EQ(Write(File, std::string(40, 'c')), EFI_SUCCESS);
  ASSERT_EQ(File->SetPosition(File, 0), EFI_SUCCESS);
  EXPECT_EQ(Write(File, std::string(100, 'd')), EFI_SUCCESS);

  const auto Record = FileInfo(File);
  EFI_FILE_INFO Header = HeaderOf(Record);
  // Growing by SetInfo to 101 bytes is one past the limit and is refused the same way.
  Header.FileSize = 101;
  const auto Grown = WithHeader(Record, Header);
  EXPECT_EQ(File->SetInfo(File, &gEfiFileInfoGuid, Grown.size(), Grown.data()), EFI_VOLUME_FULL);
  EXPECT_EQ(HostFile("log.txt"), std::string(100, 'd'));

  // Once the limit is cleared, "more" lands at position 100, making 104 bytes.
  Volume->ClearFreeSpaceLimit();
  EXPECT_EQ(Write(File, "more"), EFI_SUCCESS);
  Close(File);
  EXPECT_EQ(HostFile("log.txt").size(), 104u);
}

TEST_F(VolumeTest, OpenHandlesAreCountedUntilClosed) {
  PutHostFile("Sub/Data.TXT", "x");
  EFI_FILE_PROTOCOL* Dir = MustOpen(u"sub", kRead);
  EFI_FILE_PROTOCOL* File = MustOpen(u"sub\\data.txt", kReadWrite);
  EFI_FILE_PROTOCOL* Second = nullptr;
  ASSERT_EQ(Volume->FileSystem()->OpenVolume(Volume->FileSystem(), &Second), EFI_SUCCESS);
  // Four handles: the fixture's root, Dir, File and a second root from OpenVolume.
  EXPECT_EQ(Volume->OpenHandleCount(), 4u);
  // Paths are listed in open order with the host's spelling, so "sub" shows as "\\Sub"; both roots
  // show as "\\".
  EXPECT_EQ(Volume->OpenHandlePaths(), (std::vector<std::string>{"\\", "\\Sub", "\\Sub\\Data.TXT", "\\"}));
  Close(Dir);
  Close(Second);
  // Closing removes only those handles and keeps the others in their order.
  EXPECT_EQ(Volume->OpenHandlePaths(), (std::vector<std::string>{"\\", "\\Sub\\Data.TXT"}));
  Close(File);
  EXPECT_EQ(Volume->OpenHandleCount(), 1u);
}

TEST_F(VolumeTest, AsynchronousMembersAreUnsupported) {
  EFI_FILE_IO_TOKEN Token{};
  EFI_FILE_PROTOCOL* Handle = nullptr;
  // Each asynchronous call is refused, and OpenEx must leave Handle null.
  EXPECT_EQ(RootDir->OpenEx(RootDir, &Handle, u"x", kRead, 0, &Token), EFI_UNSUPPORTED);
  EXPECT_EQ(RootDir->ReadEx(RootDir, &Token), EFI_UNSUPPORTED);
  EXPECT_EQ(RootDir->WriteEx(RootDir, &Token), EFI_UNSUPPORTED);
  EXPECT_EQ(RootDir->FlushEx(RootDir, &Token), EFI_UNSUPPORTED);
  EXPECT_EQ(Handle, nullptr);
}

using VolumeDeathTest = VolumeTest;

TEST_F(VolumeDeathTest, ACallThroughAClosedHandleStopsTheTest) {
  PutHostFile("a.txt", "a");
  EFI_FILE_PROTOCOL* File = MustOpen(u"a.txt", kRead);
  Close(File);
  UINT64 Position = 0;
  // The regex "\\\\a.txt" in C++ source is \\a.txt, matching the literal backslash before the
  // path.
  EXPECT_DEATH(File->GetPosition(File, &Position), "GetPosition called on closed handle \\\\a.txt");
}

TEST_F(VolumeDeathTest, ACallThroughAForeignHandleStopsTheTest) {
  // The copy has the same function pointers at a different address, which the volume does not
  // accept as a handle it gave out.
  EFI_FILE_PROTOCOL Forged = *RootDir;
  EXPECT_DEATH(Forged.Close(&Forged), "Close called on a handle no volume gave out");
}

// With both rom.bin and ROM.BIN on the host, the case-insensitive lookup of Rom.Bin matches two
// names and ends the process.
TEST_F(VolumeDeathTest, NamesThatDifferOnlyInCaseOnTheHostStopTheTest) {
  PutHostFile("rom.bin", "1");
  PutHostFile("ROM.BIN", "2");
  EFI_FILE_PROTOCOL* File = nullptr;
  EXPECT_DEATH(Open(RootDir, u"Rom.Bin", kRead, &File), "differ only in case");
}

TEST_F(VolumeDeathTest, AMissingDirectoryStopsTheTest) {
  // Constructing over a path that does not exist ends the process instead of yielding a volume.
  EXPECT_DEATH(HostVolume(Scratch / "missing", VolumeKind::Usb), "is not a directory");
}

}  // namespace
