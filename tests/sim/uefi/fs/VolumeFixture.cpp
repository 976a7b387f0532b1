/*
 * Builds a HostVolume over a fresh temporary directory for each test, and gives helpers that drive
 * its EFI_FILE_PROTOCOL handles the way firmware callers do and inspect the host side directly.
 * SetUp makes Scratch and the volume root Scratch/volume, then opens the root handle RootDir;
 * TearDown closes RootDir, checks that the volume reports no open handles, and deletes Scratch.
 * File-info records are kept as byte vectors: an EFI_FILE_INFO header of SIZE_OF_EFI_FILE_INFO
 * bytes, then a NUL-terminated UCS-2 name. HeaderOf, WithHeader, WithName and NameIn read and
 * rewrite those two parts.
 */
#include "tests/sim/uefi/fs/VolumeFixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

void VolumeTest::SetUp() {
  std::string Template = (std::filesystem::temp_directory_path() / "hostfs-XXXXXX").string();
  // mkdtemp fills in XXXXXX in place and creates the directory. If it fails, the ASSERT leaves
  // SetUp early with Volume still null, so TearDown skips its handle checks.
  ASSERT_NE(mkdtemp(Template.data()), nullptr);
  Scratch = Template;
  Root = Scratch / "volume";
  std::filesystem::create_directory(Root);
  Volume = std::make_unique<HostVolume>(Root, VolumeKind::Usb);
  ASSERT_EQ(Volume->FileSystem()->OpenVolume(Volume->FileSystem(), &RootDir), EFI_SUCCESS);
}

void VolumeTest::TearDown() {
  if (Volume) {
    Close(RootDir);
    // The check runs after RootDir is closed, so any path still listed is a handle a test left
    // open.
    EXPECT_EQ(Volume->OpenHandlePaths(), std::vector<std::string>{});
    Volume.reset();
  }
  // Scratch stays empty when mkdtemp failed, so nothing is removed then.
  if (!Scratch.empty()) std::filesystem::remove_all(Scratch);
}

void VolumeTest::PutHostFile(const std::string& Relative, const std::string& Bytes) const {
  std::filesystem::create_directories(HostPath(Relative).parent_path());
  std::ofstream(HostPath(Relative), std::ios::binary) << Bytes;
}

std::string VolumeTest::HostFile(const std::string& Relative) const {
  std::ifstream In(HostPath(Relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

std::vector<std::string> VolumeTest::HostNames(const std::string& Relative) const {
  std::vector<std::string> Names;
  for (const auto& Item : std::filesystem::directory_iterator(HostPath(Relative))) {
    Names.push_back(Item.path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

EFI_STATUS VolumeTest::Open(EFI_FILE_PROTOCOL* From, const std::u16string& Path, UINT64 Mode,
                            EFI_FILE_PROTOCOL** Handle, UINT64 Attributes) {
  *Handle = nullptr;
  return From->Open(From, Handle, Path.c_str(), Mode, Attributes);
}

EFI_FILE_PROTOCOL* VolumeTest::MustOpen(const std::u16string& Path, UINT64 Mode, UINT64 Attributes) {
  EFI_FILE_PROTOCOL* Handle = nullptr;
  const EFI_STATUS Status = Open(RootDir, Path, Mode, &Handle, Attributes);
  // The path is narrowed one char16_t per char for the message, which reads right only for ASCII
  // names.
  EXPECT_EQ(Status, EFI_SUCCESS) << "opening " << std::string(Path.begin(), Path.end());
  return Handle;
}

void VolumeTest::Close(EFI_FILE_PROTOCOL* Handle) {
  // A null handle, such as the one returned by a failed MustOpen, is skipped.
  if (Handle != nullptr) {
    EXPECT_EQ(Handle->Close(Handle), EFI_SUCCESS);
  }
}

EFI_STATUS VolumeTest::Write(EFI_FILE_PROTOCOL* Handle, const std::string& Bytes) {
  UINTN Size = Bytes.size();
  const EFI_STATUS Status = Handle->Write(Handle, &Size, Bytes.data());
  if (Status == EFI_SUCCESS) {
    // On success Write sets Size to the number of bytes written, so a short write fails the test.
    EXPECT_EQ(Size, Bytes.size());
  }
  return Status;
}

std::string VolumeTest::ReadRest(EFI_FILE_PROTOCOL* Handle) {
  std::string Bytes;
  for (;;) {
    char Chunk[1000];
    UINTN Size = sizeof(Chunk);
    EXPECT_EQ(Handle->Read(Handle, &Size, Chunk), EFI_SUCCESS);
    // Reads in 1000-byte chunks until Read reports zero bytes, which marks the end of the file.
    if (Size == 0) return Bytes;
    Bytes.append(Chunk, Size);
  }
}

UINT64 VolumeTest::SizeByPosition(EFI_FILE_PROTOCOL* Handle) {
  UINT64 Position = 0;
  // Moving to EFI_FILE_POSITION_END puts the position at the file's size, which GetPosition then
  // reads.
  EXPECT_EQ(Handle->SetPosition(Handle, EFI_FILE_POSITION_END), EFI_SUCCESS);
  EXPECT_EQ(Handle->GetPosition(Handle, &Position), EFI_SUCCESS);
  return Position;
}

std::vector<UINT8> VolumeTest::FileInfo(EFI_FILE_PROTOCOL* Handle) {
  UINTN Size = 0;
  // The first call, with Size 0 and no buffer, must fail with EFI_BUFFER_TOO_SMALL and set Size to
  // the needed length. The second call then fills a buffer of exactly that length.
  EXPECT_EQ(Handle->GetInfo(Handle, &gEfiFileInfoGuid, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<UINT8> Record(Size);
  EXPECT_EQ(Handle->GetInfo(Handle, &gEfiFileInfoGuid, &Size, Record.data()), EFI_SUCCESS);
  EXPECT_EQ(Size, Record.size());
  return Record;
}

EFI_FILE_INFO VolumeTest::HeaderOf(const std::vector<UINT8>& Record) {
  EFI_FILE_INFO Header{};
  // A record shorter than the header yields a zero-filled header instead of a read past its end.
  if (Record.size() >= SIZE_OF_EFI_FILE_INFO) std::memcpy(&Header, Record.data(), SIZE_OF_EFI_FILE_INFO);
  return Header;
}

std::vector<UINT8> VolumeTest::WithHeader(std::vector<UINT8> Record, const EFI_FILE_INFO& Header) {
  // Precondition: Record holds at least SIZE_OF_EFI_FILE_INFO bytes, because memcpy does no check.
  std::memcpy(Record.data(), &Header, SIZE_OF_EFI_FILE_INFO);
  return Record;
}

std::vector<UINT8> VolumeTest::WithName(const std::vector<UINT8>& Record, const std::u16string& Name) {
  EFI_FILE_INFO Header = HeaderOf(Record);
  // Size counts the header, the name and its NUL. For the name "AB" it is SIZE_OF_EFI_FILE_INFO +
  // 6. The new vector is zero-filled, so its last two bytes form the terminator, and only the old
  // header fields are carried over.
  Header.Size = SIZE_OF_EFI_FILE_INFO + (Name.size() + 1) * sizeof(CHAR16);
  std::vector<UINT8> Renamed(Header.Size, 0);
  std::memcpy(Renamed.data() + SIZE_OF_EFI_FILE_INFO, Name.data(), Name.size() * sizeof(CHAR16));
  return WithHeader(std::move(Renamed), Header);
}

std::u16string VolumeTest::NameIn(const std::vector<UINT8>& Record) {
  std::u16string Name;
  for (size_t At = SIZE_OF_EFI_FILE_INFO; At + 1 < Record.size(); At += 2) {
    // Characters are read little-endian, low byte first, two bytes at a time from the end of the
    // header. The loop stops at the first NUL and fails the test if the record ends before one.
    const char16_t C = static_cast<char16_t>(Record[At] | (Record[At + 1] << 8));
    if (C == 0) return Name;
    Name.push_back(C);
  }
  ADD_FAILURE() << "file name not terminated inside the record";
  return Name;
}

std::vector<std::vector<UINT8>> VolumeTest::ReadEntries(EFI_FILE_PROTOCOL* Directory) {
  std::vector<std::vector<UINT8>> Entries;
  for (;;) {
    UINTN Size = 0;
    const EFI_STATUS Probe = Directory->Read(Directory, &Size, nullptr);
    // Each entry is probed with Size 0. Success with Size still 0 means no entries are left. Any
    // status other than EFI_BUFFER_TOO_SMALL stops the loop, so it cannot spin forever.
    if (Probe == EFI_SUCCESS && Size == 0) return Entries;
    EXPECT_EQ(Probe, EFI_BUFFER_TOO_SMALL);
    if (Probe != EFI_BUFFER_TOO_SMALL) return Entries;
    std::vector<UINT8> Record(Size);
    EXPECT_EQ(Directory->Read(Directory, &Size, Record.data()), EFI_SUCCESS);
    EXPECT_EQ(Size, Record.size());
    // The header's own Size field must equal the length of the record.
    EXPECT_EQ(HeaderOf(Record).Size, Record.size());
    Entries.push_back(std::move(Record));
  }
}

std::vector<std::u16string> VolumeTest::EntryNames(EFI_FILE_PROTOCOL* Directory) {
  std::vector<std::u16string> Names;
  for (const auto& Record : ReadEntries(Directory)) Names.push_back(NameIn(Record));
  return Names;
}
