/*
 * Builds minimal PE images for the driver and a host application, and runs each test in a scratch
 * directory of its own. SetUp registers both image kinds with the environment by their marker
 * bytes, so a later LoadImage recognises the buffers BuildDriverImage and LoadHostApplication
 * produce. Volumes are subdirectories of Scratch, and the file helpers read and write them through
 * HostPath. StartDriver loads and starts the image and then points the library globals at the
 * driver. UseDriverDirectly instead uses the shell's handle and fresh module state, for tests that
 * never start an image.
 */
#include "tests/driver/core/DriverHarness.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "base/UefiGlobals.h"
#include "driver/core/Debug.h"
#include "driver/core/DriverEntry.h"
#include "driver/core/ModuleState.h"
#include "sim/uefi/fs/DevicePaths.h"
#include "tests/sim/uefi/support/MiniPe.h"
#include "tools/fixture/Container.h"
#include "uefi/IndustryStandard/PeImage.h"

namespace drivertest {

namespace {
// Marker bytes placed in the driver image; the environment matches them to the driver's entry
// point registered in SetUp.
const std::vector<UINT8> kDriverMarker = {'U', 'P', 'D', '-', 'D', 'R', 'I', 'V', 'E', 'R', '-', 'T', 'E', 'S', 'T'};
// Host application marker: an image carrying it runs HostApplicationEntry instead of the driver.
const std::vector<UINT8> kHostMarker = {'U', 'P', 'D', '-', 'H', 'O', 'S', 'T', '-', 'A', 'P', 'P'};

// The bytes of a payload tag as a string, as AppendContainer expects for a container's name.
std::string TagText(PAYLOAD_TAG Tag) {
  UINT8 tag[PAYLOAD_TAG_LENGTH];
  AssemblePayloadTag(Tag, tag);
  return std::string(tag, tag + PAYLOAD_TAG_LENGTH);
}

// The host application does nothing when started; tests only need its loaded image handle.
EFI_STATUS EFIAPI HostApplicationEntry(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; }
}  // namespace

std::vector<UINT8> BuildDriverImage(const DriverImage& Image) {
  minipe::Shape shape;
  shape.Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER;
  shape.Marker = kDriverMarker;
  fixture::Bytes file = minipe::Build(shape);
  if (Image.CarriesBios) {
    // The BIOS container is 64 bytes of FFh; its contents are not examined, only its presence.
    fixture::AppendContainer(file, TagText(PayloadTagBiosImage), fixture::Bytes(64, 0xFF));
  }
  if (Image.CarriesIni) {
    const std::string ini = "[UI]\r\nElapse=0\r\n";
    fixture::AppendContainer(file, TagText(PayloadTagIniImage), fixture::Bytes(ini.begin(), ini.end()));
  }
  for (PAYLOAD_TAG tag : Image.Optional) {
    // Each optional container is 16 bytes of 5Ah, in the order the DriverImage lists them, which
    // sets the order the driver's scan meets them.
    fixture::AppendContainer(file, TagText(tag), fixture::Bytes(16, 0x5A));
  }
  // The one section grows over the containers, as the packer makes it.
  const uint32_t section = static_cast<uint32_t>(file.size()) - minipe::kHeadersSize;
  // Offset 8 of a PE section header is its virtual size and offset 16 its raw data size; both must
  // cover the containers for them to be loaded with the image.
  minipe::Put32(file, minipe::kSectionTableOffset + 8, section);
  minipe::Put32(file, minipe::kSectionTableOffset + 16, section);
  // The image size also spans the whole file, so nothing appended falls outside the loaded image.
  minipe::Put32(file, minipe::kSizeOfImageOffset, static_cast<uint32_t>(file.size()));
  return file;
}

// Each UCS-2 unit is narrowed to a char, so only ASCII text compares meaningfully.
std::string Ascii(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

void DriverTest::SetUp() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised test names hold '/', which would open a subdirectory in the scratch path, so it
  // becomes '-'.
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name) {
    if (c == '/') {
      c = '-';
    }
  }
  // The process id keeps runs of the suite from sharing directories.
  Scratch = std::filesystem::temp_directory_path() / ("upd-driver-" + std::to_string(getpid()) + "-" + name);
  // Leftovers from an earlier run with the same name would otherwise show up as files already
  // present.
  std::filesystem::remove_all(Scratch);
  std::filesystem::create_directories(Scratch);
  Env.RegisterImageKind("updengine", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, kDriverMarker, UpdEngineEntry);
  Env.RegisterImageKind("host", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, kHostMarker, HostApplicationEntry);
}

void DriverTest::TearDown() {
  // Unloads a driver that is still running so its buffers and open files do not carry into the
  // next test.
  if (DriverHandle != nullptr) {
    EXPECT_EQ(Env.BootServices()->UnloadImage(DriverHandle), EFI_SUCCESS);
  }
  std::filesystem::remove_all(Scratch);
}

void DriverTest::ExpectNoOpenFiles() {
  // Walks the mapped volumes from fs0 until the environment returns null for the next index.
  for (UINTN i = 0; Env.MappedVolume(i) != nullptr; i++) {
    const HostVolume& volume = Env.Volume(Env.MappedVolume(i));
    std::string paths;
    for (const std::string& path : volume.OpenHandlePaths()) {
      paths += " " + path;
    }
    EXPECT_EQ(volume.OpenHandleCount(), 0u) << "left open on fs" << i << ":" << paths;
  }
}

EFI_HANDLE DriverTest::AddVolume(const std::string& Name, VolumeKind Kind) {
  std::filesystem::create_directories(Scratch / Name);
  return Env.AddVolume(Scratch / Name, Kind);
}

std::filesystem::path DriverTest::HostPath(const std::string& Volume, const std::string& Relative) const {
  // An empty relative path means the volume's root directory itself.
  return Relative.empty() ? Scratch / Volume : Scratch / Volume / Relative;
}

void DriverTest::PutFile(const std::string& Volume, const std::string& Relative, const std::string& Bytes) const {
  const std::filesystem::path path = HostPath(Volume, Relative);
  // Creates missing parent directories first, so a file can be placed in a subdirectory in one
  // call.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << Bytes;
}

bool DriverTest::HasFile(const std::string& Volume, const std::string& Relative) const {
  return std::filesystem::is_regular_file(HostPath(Volume, Relative));
}

std::string DriverTest::FileBytes(const std::string& Volume, const std::string& Relative) const {
  EXPECT_TRUE(HasFile(Volume, Relative)) << Volume << "/" << Relative;
  std::ifstream in(HostPath(Volume, Relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DriverTest::Log(const std::string& Volume, const std::string& Directory) const {
  const std::string name = Directory.empty() ? "Zephrun-Secure.Log" : Directory + "/Zephrun-Secure.Log";
  // A missing log reads as empty, not as a failure, unlike FileBytes.
  return HasFile(Volume, name) ? FileBytes(Volume, name) : std::string();
}

EFI_HANDLE DriverTest::LoadDriverImage(const DriverImage& Image) {
  std::vector<UINT8> file = BuildDriverImage(Image);
  EFI_HANDLE handle = nullptr;
  // The shell's image is the parent. With no device path the image has no file behind it, and on
  // failure handle stays null.
  EXPECT_EQ(Env.BootServices()->LoadImage(FALSE, Env.ShellImageHandle(), nullptr, file.data(), file.size(), &handle),
            EFI_SUCCESS);
  return handle;
}

EFI_STATUS DriverTest::StartDriver(const DriverImage& Image) {
  DriverHandle = LoadDriverImage(Image);
  // A failed load leaves no image to start.
  if (DriverHandle == nullptr) {
    return EFI_LOAD_ERROR;
  }
  EFI_STATUS status = Env.BootServices()->StartImage(DriverHandle, nullptr, nullptr);
  if (EFI_ERROR(status)) {
    DriverHandle = nullptr;  // a failed driver is gone already
  } else {
    // The environment gives the caller its own library globals back; the
    // test calls the driver's routines, which need the driver's.
    UefiLibInitialize(DriverHandle, Env.SystemTable());
  }
  return status;
}

void DriverTest::UseDriverDirectly() {
  // The shell's image handle stands in as the driver's own, and ResetModuleStates gives every
  // module fresh state, as a start would.
  UefiLibInitialize(Env.ShellImageHandle(), Env.SystemTable());
  ResetModuleStates();
}

EFI_HANDLE DriverTest::LoadHostApplication(EFI_HANDLE Volume) {
  minipe::Shape shape;
  shape.Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
  shape.Marker = kHostMarker;
  std::vector<UINT8> file = minipe::Build(shape);
  // The image's device path names a file on the given volume, so the driver can find that volume
  // from the handle passed to SetImageHandle.
  DevicePathBuffer path = AppendFilePath(Env.Volume(Volume).DevicePath(), u"\\host.efi");
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(Env.BootServices()->LoadImage(FALSE, Env.ShellImageHandle(), path.Get(), file.data(), file.size(), &handle),
            EFI_SUCCESS);
  return handle;
}

}  // namespace drivertest
