// LoadImage, StartImage, Exit and UnloadImage over images built in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/UefiGlobals.h"
#include "sim/uefi/Arena.h"
#include "tests/sim/uefi/support/EnvFixture.h"
#include "tests/sim/uefi/support/MiniPe.h"
#include "uefi/IndustryStandard/PeImage.h"
#include "uefi/Protocol/ShellParameters.h"

namespace {

// A file is matched to a registered kind by subsystem and marker together; a driver subsystem with
// the app marker matches neither kind.
const std::vector<uint8_t> kAppMarker = {'T', 'E', 'S', 'T', 'A', 'P', 'P'};
const std::vector<uint8_t> kDriverMarker = {'T', 'E', 'S', 'T', 'D', 'R', 'V'};

// What the entry points saw and what they are told to do.
struct Script {
  // Entry points are plain function pointers without a context, so they report through the global
  // gScript, which SetUp resets before each test.
  int Entries = 0;
  int Unloads = 0;
  EFI_HANDLE Image = nullptr;
  EFI_SYSTEM_TABLE* Table = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL Loaded{};
  std::vector<std::u16string> Argv;
  std::u16string LoadOptions;
  EFI_STATUS Return = EFI_SUCCESS;
  bool CallExit = false;
  bool AfterExit = false;
  bool HookUnload = true;
  EFI_STATUS UnloadReturn = EFI_SUCCESS;
};
Script gScript;

EFI_LOADED_IMAGE_PROTOCOL* LoadedImageOf(EFI_HANDLE Image, EFI_SYSTEM_TABLE* Table) {
  VOID* Interface = nullptr;
  return Table->BootServices->HandleProtocol(Image, &gEfiLoadedImageProtocolGuid, &Interface) == EFI_SUCCESS
             ? static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(Interface)
             : nullptr;
}

// TestUnload counts calls and returns whatever UnloadReturn the case sets.
EFI_STATUS EFIAPI TestUnload(EFI_HANDLE) {
  ++gScript.Unloads;
  return gScript.UnloadReturn;
}

EFI_STATUS EFIAPI TestEntry(EFI_HANDLE Image, EFI_SYSTEM_TABLE* Table) {
  // This repoints the library globals at the started image;
  // CallersLibraryGlobalsSurviveTheEntryOfAnotherImage checks that the caller's values come back
  // afterwards.
  UefiLibInitialize(Image, Table);
  ++gScript.Entries;
  gScript.Image = Image;
  gScript.Table = Table;
  EFI_LOADED_IMAGE_PROTOCOL* Loaded = LoadedImageOf(Image, Table);
  // A copy is taken before Unload is hooked, so tests see the protocol exactly as the loader
  // filled it.
  gScript.Loaded = *Loaded;
  if (gScript.HookUnload) {
    // Unload is written into the live protocol so that UnloadImage can call it.
    Loaded->Unload = TestUnload;
  }
  if (Loaded->LoadOptions != nullptr) {
    // LoadOptions is read as a null-terminated CHAR16 string.
    gScript.LoadOptions = static_cast<const CHAR16*>(Loaded->LoadOptions);
  }
  VOID* Parameters = nullptr;
  if (Table->BootServices->HandleProtocol(Image, &gEfiShellParametersProtocolGuid, &Parameters) == EFI_SUCCESS) {
    const auto* Shell = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL*>(Parameters);
    for (UINTN I = 0; I < Shell->Argc; ++I) {
      gScript.Argv.push_back(Shell->Argv[I]);
    }
  }
  if (gScript.CallExit) {
    // Exit does not return to this function. AfterExit is set only if control came back, and
    // EntryOutcomeTest requires that it never does.
    Table->BootServices->Exit(Image, EFI_ABORTED, 0, nullptr);
    gScript.AfterExit = true;
  }
  return gScript.Return;
}

class ImageTest : public EnvTest {
 protected:
  void SetUp() override {
    // The reset comes first so no state carries over from an earlier test.
    gScript = Script{};
    Env.RegisterImageKind("test app", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, kAppMarker, TestEntry);
    Env.RegisterImageKind("test driver", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, kDriverMarker, TestEntry);
  }

  std::vector<uint8_t> Driver(uint32_t SizeOfImage = 0) {
    return minipe::Build({EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, kDriverMarker, 0x100, SizeOfImage});
  }
  std::vector<uint8_t> App() { return minipe::Build({EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, kAppMarker}); }

  EFI_STATUS Load(std::vector<uint8_t>& File, EFI_HANDLE* Image) {
    // The image is loaded from memory, with no device path, and the shell image as its parent.
    return BS->LoadImage(FALSE, Env.ShellImageHandle(), nullptr, File.data(), File.size(), Image);
  }
  EFI_HANDLE Loaded(std::vector<uint8_t> File) {
    EFI_HANDLE Image = nullptr;
    // This uses EXPECT rather than ASSERT because the helper returns a value; on failure the
    // handle stays nullptr.
    EXPECT_EQ(Load(File, &Image), EFI_SUCCESS);
    return Image;
  }
};

TEST_F(ImageTest, LoadedImageDescribesTheFlatCopy) {
  std::vector<uint8_t> File = Driver(0x2000);
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(Load(File, &Image), EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL* Loaded = LoadedImageOf(Image, ST);
  ASSERT_NE(Loaded, nullptr);
  EXPECT_EQ(Loaded->ParentHandle, Env.ShellImageHandle());
  EXPECT_EQ(Loaded->SystemTable, ST);
  EXPECT_EQ(Loaded->DeviceHandle, nullptr);
  EXPECT_EQ(Loaded->FilePath, nullptr);
  // ImageSize is the 0x2000 SizeOfImage, larger than the file. The copy is zero-filled from the
  // file's end through byte 0x1FFF.
  EXPECT_EQ(Loaded->ImageSize, 0x2000u);
  EXPECT_EQ(Loaded->ImageCodeType, EfiBootServicesCode);
  EXPECT_EQ(Loaded->ImageDataType, EfiBootServicesData);
  const UINTN Base = reinterpret_cast<UINTN>(Loaded->ImageBase);
  EXPECT_EQ(Base % EFI_PAGE_SIZE, 0u);
  // The base is page-aligned, and the whole image ends below 0x10000000.
  EXPECT_LT(Base + 0x2000, 0x10000000u);
  const auto* Bytes = static_cast<const uint8_t*>(Loaded->ImageBase);
  EXPECT_EQ(std::memcmp(Bytes, File.data(), File.size()), 0);
  EXPECT_EQ(Bytes[File.size()], 0);
  EXPECT_EQ(Bytes[0x1FFF], 0);
  // Loading does not run the entry point; only StartImage does.
  EXPECT_FALSE(Env.Images().IsStarted(Image));
  EXPECT_EQ(Env.Images().KindOf(Image), "test driver");
}

TEST_F(ImageTest, StartImageRunsTheKindsEntryWithHandleAndSystemTable) {
  EFI_HANDLE Image = Loaded(Driver());
  ASSERT_EQ(BS->StartImage(Image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gScript.Entries, 1);
  EXPECT_EQ(gScript.Image, Image);
  EXPECT_EQ(gScript.Table, ST);
  // An image that has already been started cannot be started again.
  EXPECT_EQ(BS->StartImage(Image, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

struct EntryCase {
  const char* Name;
  bool Application;
  EFI_STATUS Return;
  bool CallExit;
  EFI_STATUS Status;
  bool StaysLoaded;
};

class EntryOutcomeTest : public ImageTest, public testing::WithParamInterface<EntryCase> {};

TEST_P(EntryOutcomeTest, DecidesWhetherTheImageStays) {
  const EntryCase& Case = GetParam();
  gScript.Return = Case.Return;
  gScript.CallExit = Case.CallExit;
  EFI_HANDLE Image = Loaded(Case.Application ? App() : Driver());
  EXPECT_EQ(BS->StartImage(Image, nullptr, nullptr), Case.Status);
  EXPECT_EQ(gScript.Entries, 1);
  EXPECT_FALSE(gScript.AfterExit);
  EXPECT_EQ(Env.Images().IsLoaded(Image), Case.StaysLoaded);
  // An application's code type is EfiLoaderCode and a driver's is EfiBootServicesCode. Unloads
  // stays 0 because removing an image after its entry never calls the image's own Unload.
  EXPECT_EQ(gScript.Loaded.ImageCodeType, Case.Application ? EfiLoaderCode : EfiBootServicesCode);
  EXPECT_EQ(gScript.Unloads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryOutcomeTest,
    testing::Values(EntryCase{"DriverSucceeds", false, EFI_SUCCESS, false, EFI_SUCCESS, true},
                    EntryCase{"DriverFails", false, EFI_UNSUPPORTED, false, EFI_UNSUPPORTED, false},
                    EntryCase{"DriverExits", false, EFI_SUCCESS, true, EFI_ABORTED, false},
                    EntryCase{"ApplicationReturns", true, EFI_SUCCESS, false, EFI_SUCCESS, false},
                    EntryCase{"ApplicationFails", true, EFI_NOT_READY, false, EFI_NOT_READY, false},
                    EntryCase{"ApplicationExits", true, EFI_SUCCESS, true, EFI_ABORTED, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct UnloadCase {
  const char* Name;
  bool Started;
  bool HookUnload;
  EFI_STATUS UnloadReturns;
  EFI_STATUS Status;
  int Unloads;
  bool StaysLoaded;
};

class UnloadTest : public ImageTest, public testing::WithParamInterface<UnloadCase> {};

TEST_P(UnloadTest, CallsTheImagesUnloadWhenItWasStarted) {
  const UnloadCase& Case = GetParam();
  gScript.HookUnload = Case.HookUnload;
  gScript.UnloadReturn = Case.UnloadReturns;
  EFI_HANDLE Image = Loaded(Driver());
  if (Case.Started) {
    ASSERT_EQ(BS->StartImage(Image, nullptr, nullptr), EFI_SUCCESS);
  }
  EXPECT_EQ(BS->UnloadImage(Image), Case.Status);
  EXPECT_EQ(gScript.Unloads, Case.Unloads);
  EXPECT_EQ(Env.Images().IsLoaded(Image), Case.StaysLoaded);
  VOID* Interface = nullptr;
  // Once removed, the image handle is gone, so a lookup on it is an invalid parameter.
  EXPECT_EQ(BS->HandleProtocol(Image, &gEfiLoadedImageProtocolGuid, &Interface),
            Case.StaysLoaded ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
}

INSTANTIATE_TEST_SUITE_P(
    Images, UnloadTest,
    testing::Values(UnloadCase{"UnloadSucceeds", true, true, EFI_SUCCESS, EFI_SUCCESS, 1, false},
                    UnloadCase{"UnloadFails", true, true, EFI_ACCESS_DENIED, EFI_ACCESS_DENIED, 1, true},
                    UnloadCase{"NoUnload", true, false, EFI_SUCCESS, EFI_UNSUPPORTED, 0, true},
                    UnloadCase{"NeverStarted", false, true, EFI_SUCCESS, EFI_SUCCESS, 0, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ImageTest, CallersLibraryGlobalsSurviveTheEntryOfAnotherImage) {
  // The globals point at the shell before the driver's entry repoints them at the driver;
  // afterwards gImageHandle must be the shell's again.
  UefiLibInitialize(Env.ShellImageHandle(), ST);
  EFI_HANDLE Image = Loaded(Driver());
  ASSERT_EQ(BS->StartImage(Image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gImageHandle, Env.ShellImageHandle());
}

TEST_F(ImageTest, ImageOfNoRegisteredKindIsRefusedLoudly) {
  std::vector<uint8_t> File = minipe::Build({EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, kAppMarker});
  EFI_HANDLE Image = nullptr;
  // stderr is captured so the message can be checked for the buffer size and the reason.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(File, &Image), EFI_UNSUPPORTED);
  const std::string Message = testing::internal::GetCapturedStderr();
  EXPECT_NE(Message.find("LoadImage(a buffer of " + std::to_string(File.size()) + " bytes)"), std::string::npos)
      << Message;
  EXPECT_NE(Message.find("no registered image kind"), std::string::npos) << Message;
  EXPECT_EQ(Image, nullptr);
}

struct Malformed {
  const char* Name;
  void (*Break)(std::vector<uint8_t>& File);
  EFI_STATUS Status;
};

// Each case damages a valid driver file. Broken or cut structure gives EFI_LOAD_ERROR, while a
// well-formed file the environment does not take gives EFI_UNSUPPORTED.
const Malformed kMalformed[] = {
    {"Empty", [](std::vector<uint8_t>& F) { F.clear(); }, EFI_LOAD_ERROR},
    {"CutInDosHeader", [](std::vector<uint8_t>& F) { F.resize(0x3E); }, EFI_LOAD_ERROR},
    {"CutInCoffHeader", [](std::vector<uint8_t>& F) { F.resize(minipe::kPeOffset + 10); }, EFI_LOAD_ERROR},
    {"CutInOptionalHeader", [](std::vector<uint8_t>& F) { F.resize(minipe::kOptionalHeaderOffset + 100); },
     EFI_LOAD_ERROR},
    {"CutInSectionTable", [](std::vector<uint8_t>& F) { F.resize(minipe::kSectionTableOffset + 20); },
     EFI_LOAD_ERROR},
    {"CutInSectionData", [](std::vector<uint8_t>& F) { F.resize(F.size() - 1); }, EFI_LOAD_ERROR},
    {"NoMz", [](std::vector<uint8_t>& F) { F[0] = 'X'; }, EFI_LOAD_ERROR},
    {"LfanewPastTheEnd", [](std::vector<uint8_t>& F) { minipe::Put32(F, minipe::kLfanewOffset, 0xFFFFFFF0); },
     EFI_LOAD_ERROR},
    {"NotI386", [](std::vector<uint8_t>& F) { minipe::Put16(F, minipe::kMachineOffset, 0x8664); }, EFI_LOAD_ERROR},
    {"Pe32Plus", [](std::vector<uint8_t>& F) { minipe::Put16(F, minipe::kOptionalHeaderOffset, 0x020B); },
     EFI_LOAD_ERROR},
    {"ManySections", [](std::vector<uint8_t>& F) { minipe::Put16(F, minipe::kNumberOfSectionsOffset, 0xFFFF); },
     EFI_LOAD_ERROR},
    {"SizeOfImageTooSmall", [](std::vector<uint8_t>& F) { minipe::Put32(F, minipe::kSizeOfImageOffset, 0x100); },
     EFI_LOAD_ERROR},
    {"WindowsSubsystem", [](std::vector<uint8_t>& F) { minipe::Put16(F, minipe::kSubsystemOffset, 3); },
     EFI_UNSUPPORTED},
    {"SectionNotFlat", [](std::vector<uint8_t>& F) { minipe::Put32(F, minipe::kSectionRawPointerOffset, 0x1E0); },
     EFI_UNSUPPORTED},
};

class MalformedImageTest : public ImageTest, public testing::WithParamInterface<Malformed> {};

// The buffer is exactly as long as the damaged file, so that a read past
// its end would stop the test under AddressSanitizer.
TEST_P(MalformedImageTest, IsRefusedWithoutReadingPastTheEnd) {
  std::vector<uint8_t> File = Driver();
  GetParam().Break(File);
  std::vector<uint8_t> Exact(File);
  Exact.shrink_to_fit();
  EFI_HANDLE Image = nullptr;
  testing::internal::CaptureStderr();
  const EFI_STATUS Status = BS->LoadImage(FALSE, Env.ShellImageHandle(), nullptr,
                                          Exact.empty() ? reinterpret_cast<VOID*>(&Image) : Exact.data(),
                                          Exact.size(), &Image);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Status, GetParam().Status);
  // A refused load leaves Image nullptr and runs no entry.
  EXPECT_EQ(Image, nullptr);
  EXPECT_EQ(gScript.Entries, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedImageTest, testing::ValuesIn(kMalformed),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class VolumeImageTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    // The process id and test name keep concurrent test programs and tests from sharing a
    // directory; TearDown deletes it.
    Directory = std::filesystem::temp_directory_path() /
                ("hostenv-images-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Directory / "EFI" / "Tools");
    Volume = Env.AddVolume(Directory, VolumeKind::Usb);
  }
  void TearDown() override { std::filesystem::remove_all(Directory); }

  void Write(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    std::ofstream(Directory / Name, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  DevicePathBuffer PathOf(const CHAR16* File) {
    // The volume handle's device path gets a file node appended, giving the full path that
    // LoadImage follows.
    return AppendFilePath(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Env.Handles().Find(Volume, gEfiDevicePathProtocolGuid)),
                          File);
  }

  std::filesystem::path Directory;
  EFI_HANDLE Volume = nullptr;
};

TEST_F(VolumeImageTest, LoadImageReadsTheFileTheDevicePathNames) {
  const std::vector<uint8_t> File = Driver();
  Write("EFI/Tools/engine.efi", File);
  DevicePathBuffer Path = PathOf(u"\\EFI\\Tools\\engine.efi");
  EFI_HANDLE Image = nullptr;
  // With a device path and a null buffer, the bytes are read from the file on the volume.
  ASSERT_EQ(BS->LoadImage(FALSE, Env.ShellImageHandle(), Path.Get(), nullptr, 0, &Image), EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL* Loaded = LoadedImageOf(Image, ST);
  EXPECT_EQ(Loaded->DeviceHandle, Volume);
  EXPECT_EQ(std::memcmp(Loaded->ImageBase, File.data(), File.size()), 0);
  ASSERT_NE(Loaded->FilePath, nullptr);
  EXPECT_EQ(Loaded->FilePath->Type, MEDIA_DEVICE_PATH);
  // Loaded->FilePath holds only the file node, while the full path is kept under the loaded-image
  // device path protocol.
  EXPECT_EQ(Loaded->FilePath->SubType, MEDIA_FILEPATH_DP);
  VOID* Full = nullptr;
  ASSERT_EQ(BS->HandleProtocol(Image, &gEfiLoadedImageDevicePathProtocolGuid, &Full), EFI_SUCCESS);
  ASSERT_NE(Full, nullptr);
  EXPECT_EQ(std::memcmp(Full, Path.Get(), Path.Size()), 0);
}

TEST_F(VolumeImageTest, MissingFileIsNotFound) {
  DevicePathBuffer Path = PathOf(u"\\EFI\\Tools\\absent.efi");
  EFI_HANDLE Image = nullptr;
  EXPECT_EQ(BS->LoadImage(FALSE, Env.ShellImageHandle(), Path.Get(), nullptr, 0, &Image), EFI_NOT_FOUND);
  DevicePathBuffer Folder = PathOf(u"\\EFI\\Tools");
  // A path naming a directory is not found either.
  EXPECT_EQ(BS->LoadImage(FALSE, Env.ShellImageHandle(), Folder.Get(), nullptr, 0, &Image), EFI_NOT_FOUND);
}

TEST_F(VolumeImageTest, StartFromShellPassesArgvAndTheCommandLine) {
  Write("tool.efi", App());
  // A warning status from the entry is passed through by StartFromShell.
  gScript.Return = EFI_WARN_STALE_DATA;
  hostenv::ShellCommand Command;
  Command.Volume = Volume;
  Command.Path = u"\\tool.efi";
  Command.Arguments = {u"-dbg", u"my file.bin"};
  EXPECT_EQ(Env.StartFromShell(Command), EFI_WARN_STALE_DATA);
  // Argv[0] is the path. LoadOptions joins the words with spaces and quotes the argument that
  // contains a space.
  EXPECT_EQ(gScript.Argv, (std::vector<std::u16string>{u"\\tool.efi", u"-dbg", u"my file.bin"}));
  EXPECT_EQ(gScript.LoadOptions, u"\\tool.efi -dbg \"my file.bin\"");
  EXPECT_EQ(gScript.Loaded.ParentHandle, Env.ShellImageHandle());
  EXPECT_EQ(gScript.Loaded.DeviceHandle, Volume);
  // The application is unloaded once its entry returns.
  EXPECT_FALSE(Env.Images().IsLoaded(gScript.Image));
}

TEST_F(VolumeImageTest, StartFromShellTakesTheBytesGiven) {
  const std::vector<UINT8> File = App();
  hostenv::ShellCommand Command;
  // When File is given, those bytes are run and the path only supplies Argv[0], so no file needs
  // to exist on the volume.
  Command.File = File;
  Command.Volume = Volume;
  Command.Path = u"\\not-on-disk.efi";
  EXPECT_EQ(Env.StartFromShell(Command), EFI_SUCCESS);
  EXPECT_EQ(gScript.Entries, 1);
  EXPECT_EQ(gScript.Argv, std::vector<std::u16string>{u"\\not-on-disk.efi"});
}

}  // namespace
