// A volume over a fresh scratch directory: the root is Scratch/volume, so a
// file beside it (Scratch/outside.txt) shows whether a path escapes.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/uefi/fs/HostVolume.h"

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Every test closes what it opened; the root handle is the fixture's.
  void TearDown() override;

  std::filesystem::path HostPath(const std::string& Relative) const { return Root / Relative; }
  void PutHostFile(const std::string& Relative, const std::string& Bytes) const;
  std::string HostFile(const std::string& Relative) const;
  // Host entries of a directory, in the case they are stored.
  std::vector<std::string> HostNames(const std::string& Relative) const;

  EFI_STATUS Open(EFI_FILE_PROTOCOL* From, const std::u16string& Path, UINT64 Mode, EFI_FILE_PROTOCOL** Handle,
                  UINT64 Attributes = 0);
  // Opens from the root and fails the test unless it succeeds.
  EFI_FILE_PROTOCOL* MustOpen(const std::u16string& Path, UINT64 Mode, UINT64 Attributes = 0);
  void Close(EFI_FILE_PROTOCOL* Handle);

  // Writes at the current position; the status, with Bytes fully written on success.
  EFI_STATUS Write(EFI_FILE_PROTOCOL* Handle, const std::string& Bytes);
  // Reads from the current position to the end of the file.
  std::string ReadRest(EFI_FILE_PROTOCOL* Handle);
  UINT64 SizeByPosition(EFI_FILE_PROTOCOL* Handle);
  // The EFI_FILE_INFO record of a handle (BUFFER_TOO_SMALL first, as callers do).
  std::vector<UINT8> FileInfo(EFI_FILE_PROTOCOL* Handle);
  // Every remaining entry of a directory, each read as callers do: asked with
  // no buffer first, then with exactly the size the volume named.
  std::vector<std::vector<UINT8>> ReadEntries(EFI_FILE_PROTOCOL* Directory);
  std::vector<std::u16string> EntryNames(EFI_FILE_PROTOCOL* Directory);

 public:
  static std::u16string NameIn(const std::vector<UINT8>& Record);
  static EFI_FILE_INFO HeaderOf(const std::vector<UINT8>& Record);
  // Record with its fixed fields replaced, or with another name (and Size).
  static std::vector<UINT8> WithHeader(std::vector<UINT8> Record, const EFI_FILE_INFO& Header);
  static std::vector<UINT8> WithName(const std::vector<UINT8>& Record, const std::u16string& Name);

 protected:
  std::filesystem::path Scratch;
  std::filesystem::path Root;
  std::unique_ptr<HostVolume> Volume;
  EFI_FILE_PROTOCOL* RootDir = nullptr;
};

// Test messages: the ASCII of a UCS-2 text.
inline std::string Narrow(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

constexpr UINT64 kRead = EFI_FILE_MODE_READ;
constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 kCreate = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
