// The driver in the host UEFI environment: volumes over scratch
// directories, the driver either loaded and started from an image (entry
// point and all) or prepared for direct calls of its routines, and
// read-back of what a user and the disk would show.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/core/PayloadFormat.h"
#include "sim/uefi/Environment.h"

namespace drivertest {

// Which optional containers a driver image carries besides the BIOS image
// and the INI text.
struct DriverImage {
  bool CarriesBios = true;
  bool CarriesIni = true;
  std::vector<PAYLOAD_TAG> Optional;
};

std::vector<UINT8> BuildDriverImage(const DriverImage& Image);

// Texts as the tests compare them: the ASCII of a UCS-2 text.
std::string Ascii(const std::u16string& Text);

class DriverTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A volume over Scratch/Name, created empty.
  EFI_HANDLE AddVolume(const std::string& Name, VolumeKind Kind);
  std::filesystem::path HostPath(const std::string& Volume, const std::string& Relative = "") const;
  void PutFile(const std::string& Volume, const std::string& Relative, const std::string& Bytes) const;
  bool HasFile(const std::string& Volume, const std::string& Relative) const;
  // The file's bytes; a missing file fails the test.
  std::string FileBytes(const std::string& Volume, const std::string& Relative) const;
  // The debug log in a directory of a volume (its root by default); empty
  // when there is none.
  std::string Log(const std::string& Volume, const std::string& Directory = "") const;

  // LoadImage and StartImage of a driver image, as a host does; then the
  // test calls the driver's routines with the driver's globals.
  EFI_STATUS StartDriver(const DriverImage& Image = {});
  // LoadImage only: the image is in memory, its entry point has not run.
  EFI_HANDLE LoadDriverImage(const DriverImage& Image);
  // The driver's globals set and its modules fresh, without an image: for
  // routines called directly.
  void UseDriverDirectly();
  // An application loaded (not started) from a file on Volume: the image
  // handle a shell host passes to SetImageHandle.
  EFI_HANDLE LoadHostApplication(EFI_HANDLE Volume);
  // After the driver's unload: no file or directory is left open on any
  // volume (a handle left open stays with the file system for as long as
  // the firmware runs).
  void ExpectNoOpenFiles();

  hostenv::Environment Env;
  std::filesystem::path Scratch;
  EFI_HANDLE DriverHandle = nullptr;
};

}  // namespace drivertest
