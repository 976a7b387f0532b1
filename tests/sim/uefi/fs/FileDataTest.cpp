// Bytes through the File protocol: what a caller writes is what the host
// directory holds and what a later read returns.
#include <string>

#include "tests/sim/uefi/fs/VolumeFixture.h"

namespace {

std::string Pattern(size_t Size) {
  std::string Bytes(Size, '\0');
  for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<char>(I * 7 + I / 251);
  return Bytes;
}

// HostName is the name the host holds afterwards, which for "\\Rom.bin" has no leading backslash.
struct RoundTrip {
  const char16_t* Path;
  const char* HostName;
  size_t Size;
};

void PrintTo(const RoundTrip& Case, std::ostream* Out) { *Out << Narrow(Case.Path) << ", " << Case.Size << " bytes"; }

class WriteThenRead : public VolumeTest, public ::testing::WithParamInterface<RoundTrip> {};

// Writes through one handle, reopens it for reading, and checks both what the protocol returns and
// the host's bytes.
TEST_P(WriteThenRead, ReturnsWhatWasWrittenAndHostHoldsIt) {
  const auto& Case = GetParam();
  const std::string Bytes = Pattern(Case.Size);
  EFI_FILE_PROTOCOL* File = MustOpen(Case.Path, kCreate);
  ASSERT_EQ(Write(File, Bytes), EFI_SUCCESS);
  EXPECT_EQ(File->Flush(File), EFI_SUCCESS);
  Close(File);

  File = MustOpen(Case.Path, kRead);
  EXPECT_EQ(ReadRest(File), Bytes);
  Close(File);
  EXPECT_EQ(HostFile(Case.HostName), Bytes);
}

// Sizes cover an empty file, one byte, one past 4096 and a size above 65536.
INSTANTIATE_TEST_SUITE_P(Sizes, WriteThenRead,
                         ::testing::Values(RoundTrip{u"EMPTY.TXT", "EMPTY.TXT", 0}, RoundTrip{u"one.txt", "one.txt", 1},
                                           RoundTrip{u"\\Rom.bin", "Rom.bin", 4097},
                                           RoundTrip{u"BIG.BIN", "BIG.BIN", 70000}));

// The host file is read while the handle is still open, so Write must reach the host without Flush
// or Close.
TEST_F(VolumeTest, WritesReachTheHostBeforeClose) {
  EFI_FILE_PROTOCOL* File = MustOpen(u"log.txt", kCreate);
  ASSERT_EQ(Write(File, "line 1\r\n"), EFI_SUCCESS);
  EXPECT_EQ(HostFile("log.txt"), "line 1\r\n");
  Close(File);
}

class ShortWrite : public VolumeTest, public ::testing::WithParamInterface<UINT64> {};

// Opening an existing file, even with kCreate, keeps its contents: 10 bytes over 100 leave ten 'B'
// then ninety 'a'.
TEST_P(ShortWrite, KeepsTheRestOfALongerFile) {
  PutHostFile("image.bin", std::string(100, 'a'));
  EFI_FILE_PROTOCOL* File = MustOpen(u"image.bin", GetParam());
  ASSERT_EQ(Write(File, std::string(10, 'B')), EFI_SUCCESS);
  Close(File);
  EXPECT_EQ(HostFile("image.bin"), std::string(10, 'B') + std::string(90, 'a'));
}

INSTANTIATE_TEST_SUITE_P(OpenModes, ShortWrite, ::testing::Values(kReadWrite, kCreate));

TEST_F(VolumeTest, SetPositionToEndAppends) {
  PutHostFile("debug.log", "first\n");
  // Each handle opens the existing file, seeks to EFI_FILE_POSITION_END and writes, so lines pile
  // up in order after "first\n".
  for (const char* Line : {"second\n", "third\n"}) {
    EFI_FILE_PROTOCOL* File = MustOpen(u"debug.log", kCreate);
    ASSERT_EQ(File->SetPosition(File, EFI_FILE_POSITION_END), EFI_SUCCESS);
    ASSERT_EQ(Write(File, Line), EFI_SUCCESS);
    Close(File);
  }
  EXPECT_EQ(HostFile("debug.log"), "first\nsecond\nthird\n");
}

class SizeByEnd : public VolumeTest, public ::testing::WithParamInterface<size_t> {};

// After measuring by position the test seeks back to 0 and reads everything, so visiting the end
// must not change the data; size 0 covers an empty file.
TEST_P(SizeByEnd, GetPositionAfterSetPositionEndIsTheSize) {
  PutHostFile("platform.ini", Pattern(GetParam()));
  EFI_FILE_PROTOCOL* File = MustOpen(u"platform.ini", kRead);
  EXPECT_EQ(SizeByPosition(File), GetParam());
  ASSERT_EQ(File->SetPosition(File, 0), EFI_SUCCESS);
  EXPECT_EQ(ReadRest(File), Pattern(GetParam()));
  Close(File);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeByEnd, ::testing::Values(0, 1, 100, 5000));

TEST_F(VolumeTest, ReadIsShortAtTheEndAndEmptyAfterIt) {
  PutHostFile("ten.bin", "0123456789");
  EFI_FILE_PROTOCOL* File = MustOpen(u"ten.bin", kRead);
  char Buffer[100];
  // On the 10-byte file, asking 4 gives 4, asking 100 gives the remaining 6, and a read at the end
  // succeeds with 0.
  for (const auto& [Asked, Got] : {std::pair<UINTN, UINTN>{4, 4}, {100, 6}, {100, 0}}) {
    UINTN Size = Asked;
    ASSERT_EQ(File->Read(File, &Size, Buffer), EFI_SUCCESS);
    EXPECT_EQ(Size, Got);
  }
  UINT64 Position = 0;
  ASSERT_EQ(File->GetPosition(File, &Position), EFI_SUCCESS);
  EXPECT_EQ(Position, 10u);
  // Past the end is a caller's error, not an empty read.
  ASSERT_EQ(File->SetPosition(File, 11), EFI_SUCCESS);
  UINTN Size = sizeof(Buffer);
  // SetPosition to 11 is accepted, but the Read there fails with EFI_DEVICE_ERROR.
  EXPECT_EQ(File->Read(File, &Size, Buffer), EFI_DEVICE_ERROR);
  Close(File);
}

// Positioning a new empty file at 5 and writing "x" yields 6 bytes, the first five zero.
TEST_F(VolumeTest, WriteBeyondTheEndFillsTheGapWithZeros) {
  EFI_FILE_PROTOCOL* File = MustOpen(u"gap.bin", kCreate);
  ASSERT_EQ(File->SetPosition(File, 5), EFI_SUCCESS);
  ASSERT_EQ(Write(File, "x"), EFI_SUCCESS);
  Close(File);
  EXPECT_EQ(HostFile("gap.bin"), std::string("\0\0\0\0\0x", 6));
}

struct Refusal {
  const char16_t* Path;
  UINT64 Mode;
  EFI_STATUS Expected;
};

void PrintTo(const Refusal& Case, std::ostream* Out) { *Out << Narrow(Case.Path) << " mode " << Case.Mode; }

class WriteRefused : public VolumeTest, public ::testing::WithParamInterface<Refusal> {};

// A read-only handle gets EFI_ACCESS_DENIED and a directory handle EFI_UNSUPPORTED; either way Dir
// must still hold only keep.txt with its old content.
TEST_P(WriteRefused, LeavesTheHostUnchanged) {
  PutHostFile("Dir/keep.txt", "keep");
  EFI_FILE_PROTOCOL* File = MustOpen(GetParam().Path, GetParam().Mode);
  UINTN Size = 3;
  EXPECT_EQ(File->Write(File, &Size, "new"), GetParam().Expected);
  Close(File);
  EXPECT_EQ(HostFile("Dir/keep.txt"), "keep");
  EXPECT_EQ(HostNames("Dir"), std::vector<std::string>{"keep.txt"});
}

INSTANTIATE_TEST_SUITE_P(Handles, WriteRefused,
                         ::testing::Values(Refusal{u"Dir\\keep.txt", kRead, EFI_ACCESS_DENIED},
                                           Refusal{u"Dir", kReadWrite, EFI_UNSUPPORTED}));

}  // namespace
