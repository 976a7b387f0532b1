// updlaunch run from the shell in the host UEFI environment, carrying the
// real updengine.efi: which volume it hides while the driver loads, what it
// prints and returns on each failure, and its final wait.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/core/DriverEntry.h"
#include "sim/uefi/Environment.h"
#include "tests/support/ProductImages.h"
#include "tests/support/SignCapsule.h"
#include "tools/fixture/BiosImage.h"
#include "tools/fixture/FfsFile.h"
#include "tools/fixture/KnownGuids.h"
#include "tools/fixture/VariableStore.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/ImageGrow.h"
#include "tools/parcelor/Tags.h"

namespace {

using fixture::Bytes;

// What the driver's image held when its entry point ran, and when it was
// unloaded (after the launcher restored the hidden volume).
struct Seen {
  bool Started = false;
  Bytes AtEntry;
  Bytes AtUnload;
  EFI_STATUS ForcedUnloadStatus = EFI_SUCCESS;
  // An error here is what the driver's entry point returns, without
  // running the driver.
  EFI_STATUS ForcedEntryStatus = EFI_SUCCESS;
};
Seen gSeen;
EFI_IMAGE_UNLOAD gRealUnload = nullptr;

EFI_LOADED_IMAGE_PROTOCOL* LoadedImage(EFI_HANDLE Image) {
  EFI_LOADED_IMAGE_PROTOCOL* li = nullptr;
  hostenv::Environment::Current("test").BootServices()->HandleProtocol(Image, &gEfiLoadedImageProtocolGuid,
                                                                        (VOID**)&li);
  return li;
}

Bytes LoadedBytes(EFI_HANDLE Image) {
  EFI_LOADED_IMAGE_PROTOCOL* li = LoadedImage(Image);
  const UINT8* base = (const UINT8*)li->ImageBase;
  return Bytes(base, base + li->ImageSize);
}

EFI_STATUS EFIAPI WatchUnload(EFI_HANDLE Image) {
  gSeen.AtUnload = LoadedBytes(Image);
  EFI_STATUS status = gRealUnload(Image);
  return EFI_ERROR(gSeen.ForcedUnloadStatus) ? gSeen.ForcedUnloadStatus : status;
}

EFI_STATUS EFIAPI WatchEntry(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  gSeen.AtEntry = LoadedBytes(Image);
  if (EFI_ERROR(gSeen.ForcedEntryStatus)) {
    return gSeen.ForcedEntryStatus;
  }
  EFI_STATUS status = UpdEngineEntry(Image, St);
  if (!EFI_ERROR(status)) {
    gSeen.Started = true;
    gRealUnload = LoadedImage(Image)->Unload;
    LoadedImage(Image)->Unload = WatchUnload;
  }
  return status;
}

constexpr size_t kBiosSize = 256 * 1024;
constexpr size_t kSecondVolumeAt = 0x10000;

const fixture::Guid kOtherFile = fixture::GuidFromText("11111111-2222-3333-4444-555555555555");

// A BIOS image whose first volume holds an ordinary file and whose second
// volume, at kSecondVolumeAt, is the one given.
Bytes BiosWithSecondVolume(const fixture::FirmwareVolume& Second) {
  fixture::BiosImage bios(kBiosSize);
  bios.Place(0, fixture::VolumeWithFile(kOtherFile, Bytes(100, 1)));
  bios.Place(kSecondVolumeAt, Second);
  return bios.Image();
}

const fixture::ContainerInfo* Find(const Bytes& File, const std::string& Tag, parcelor::ContainerScan* Scan) {
  *Scan = parcelor::ScanContainers(File.data(), File.size());
  return parcelor::FindContainer(*Scan, Tag);
}

// A launcher whose driver container holds Data as it is.
Bytes LauncherCarrying(const Bytes& Data) {
  Bytes launcher = testsupport::ReadProductImage("updlaunch.efi");
  std::string error;
  EXPECT_TRUE(parcelor::AppendContainers(launcher, {{parcelor::kDriverImageTag, &Data}}, &error)) << error;
  return launcher;
}

class LauncherTest : public testing::Test {
 protected:
  void SetUp() override {
    gSeen = Seen{};
    testsupport::RegisterProductKinds(Env, WatchEntry);
  }

  EFI_STATUS Run(const Bytes& Launcher) { return Env.StartFromShell({Launcher, nullptr, u"\\updlaunch.efi", {}}); }

  std::string Transcript() { return Env.Screen().PlainTranscript(); }

  hostenv::Environment Env;
};

TEST_F(LauncherTest, HidesTheTargetVolumeWhileTheDriverLoadsAndRestoresItAfter) {
  fixture::FirmwareVolume target = fixture::VolumeWithFile(fixture::kHiddenVolumeFileGuid, Bytes(300, 0x5A));
  // A pad file with an all-0xFF name before the target does not end the walk.
  target.Files.insert(target.Files.begin(), fixture::PadFile(64));
  const Bytes volume = fixture::BuildVolume(target);
  const Bytes engine = testsupport::PackEngineWithBios(BiosWithSecondVolume(target));

  Run(testsupport::PackLauncher(engine));

  ASSERT_TRUE(gSeen.Started);
  parcelor::ContainerScan scan;
  const size_t hiddenAt = Find(engine, parcelor::kBiosImageTag, &scan)->DataOffset() + kSecondVolumeAt;
  Bytes expected = engine;
  std::fill(expected.begin() + hiddenAt, expected.begin() + hiddenAt + volume.size(), 0xFF);
  ASSERT_GE(gSeen.AtEntry.size(), engine.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), gSeen.AtEntry.begin()))
      << "the driver saw something other than its file with the target volume erased";
  ASSERT_GE(gSeen.AtUnload.size(), engine.size());
  EXPECT_TRUE(std::equal(engine.begin(), engine.end(), gSeen.AtUnload.begin()))
      << "after the restore the loaded driver must be its file byte for byte";
}

struct NothingHiddenCase {
  const char* Name;
  Bytes (*Engine)();
};

Bytes EngineWithoutTarget() {
  return testsupport::PackEngineWithBios(BiosWithSecondVolume(fixture::VolumeWithFile(kOtherFile)));
}

Bytes EngineWithTargetInVariableStore() {
  fixture::FirmwareVolume store = fixture::VolumeWithFile(fixture::kHiddenVolumeFileGuid, Bytes(64, 7));
  store.FileSystem = fixture::kVariableStoreVolumeGuid;
  return testsupport::PackEngineWithBios(BiosWithSecondVolume(store));
}

Bytes EngineWithoutBiosContainer() {
  // The driver refuses to start without a BIOS image, but the launcher
  // must still hand it over unchanged.
  Bytes engine = testsupport::ReadProductImage("updengine.efi");
  const Bytes ini = {'[', 'U', 'I', ']', '\r', '\n'};
  const Bytes bios = BiosWithSecondVolume(fixture::VolumeWithFile(fixture::kHiddenVolumeFileGuid));
  // The target volume travels in another container, where it is no BIOS image.
  std::string error;
  EXPECT_TRUE(parcelor::AppendContainers(engine, {{parcelor::kIniImageTag, &ini}, {parcelor::kMeImageTag, &bios}},
                                         &error))
      << error;
  return engine;
}

class NothingHidden : public LauncherTest, public testing::WithParamInterface<NothingHiddenCase> {};

TEST_P(NothingHidden, DriverLoadsAsShipped) {
  const Bytes engine = GetParam().Engine();
  Run(LauncherCarrying(engine));
  ASSERT_GE(gSeen.AtEntry.size(), engine.size());
  EXPECT_TRUE(std::equal(engine.begin(), engine.end(), gSeen.AtEntry.begin()));
}

INSTANTIATE_TEST_SUITE_P(Launcher, NothingHidden,
                         testing::Values(NothingHiddenCase{"NoTargetFile", EngineWithoutTarget},
                                         NothingHiddenCase{"TargetInVariableStore", EngineWithTargetInVariableStore},
                                         NothingHiddenCase{"NoBiosContainer", EngineWithoutBiosContainer}),
                         [](const testing::TestParamInfo<NothingHiddenCase>& info) { return info.param.Name; });

TEST_F(LauncherTest, SignedPackageStillLoadsItsDriver) {
  // sbsign appends the certificate table after the last container; the
  // loader maps SizeOfImage and the launcher still finds its driver.
  const Bytes engine = EngineWithoutTarget();
  const Bytes signedPackage = testsupport::SignCapsule(testsupport::PackLauncher(engine));
  ASSERT_FALSE(signedPackage.empty());
  Run(signedPackage);
  ASSERT_TRUE(gSeen.Started) << Transcript();
  ASSERT_GE(gSeen.AtEntry.size(), engine.size());
  EXPECT_TRUE(std::equal(engine.begin(), engine.end(), gSeen.AtEntry.begin()));
}

TEST_F(LauncherTest, EmptyDriverPayloadIsReportedAndTheUpdateFails) {
  EXPECT_EQ(Run(LauncherCarrying({})), EFI_UNSUPPORTED);
  EXPECT_EQ(Transcript(), "Driver not in buffer\nError: Update BIOS Failed!\n");
  EXPECT_FALSE(gSeen.Started);
}

TEST_F(LauncherTest, LoadImageFailureShowsItsStatus) {
  EXPECT_EQ(Run(LauncherCarrying(Bytes(4096, 0x90))), EFI_UNSUPPORTED);
  EXPECT_EQ(Transcript(), "LoadImage() failed! Load Error\nError: Update BIOS Failed!\n");
}

// The firmware unloads a driver whose entry point failed: the launcher
// forgets its handle, so no UnloadImage follows, and the run ends as a
// failed update.
struct EntryFailureCase {
  const char* Name;
  EFI_STATUS EntryStatus;  // EFI_SUCCESS: the real entry point, which refuses a driver without payloads
  const char* Transcript;
};

class EntryFailure : public LauncherTest, public testing::WithParamInterface<EntryFailureCase> {};

UINT32 gUnloadCalls = 0;
EFI_IMAGE_UNLOAD gRealUnloadImage = nullptr;

EFI_STATUS EFIAPI CountUnload(EFI_HANDLE Image) {
  gUnloadCalls++;
  return gRealUnloadImage(Image);
}

TEST_P(EntryFailure, EndsWithTheUpdateFailedLineAndNoUnload) {
  const EntryFailureCase& c = GetParam();
  gSeen.ForcedEntryStatus = c.EntryStatus;
  gUnloadCalls = 0;
  gRealUnloadImage = Env.BootServices()->UnloadImage;
  Env.BootServices()->UnloadImage = CountUnload;

  const Bytes engine = EFI_ERROR(c.EntryStatus) ? EngineWithoutTarget() : testsupport::ReadProductImage("updengine.efi");
  const EFI_STATUS status = Run(LauncherCarrying(engine));

  Env.BootServices()->UnloadImage = gRealUnloadImage;
  EXPECT_EQ(status, EFI_UNSUPPORTED);
  EXPECT_EQ(Transcript(), c.Transcript);
  EXPECT_EQ(gUnloadCalls, 0u);
  EXPECT_FALSE(gSeen.Started);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, EntryFailure,
    testing::Values(EntryFailureCase{"DriverRefusesToStart", EFI_SUCCESS,
                                     "Driver Initial Module Variable failed\nStartImage() failed! Unsupported\n"
                                     "Error: Update BIOS Failed!\n"},
                    EntryFailureCase{"EntryPointOutOfResources", EFI_OUT_OF_RESOURCES,
                                     "StartImage() failed! Out of Resources\nError: Update BIOS Failed!\n"}),
    [](const testing::TestParamInfo<EntryFailureCase>& info) { return info.param.Name; });

TEST_F(LauncherTest, UnloadFailureTakesPrecedence) {
  gSeen.ForcedUnloadStatus = EFI_ACCESS_DENIED;
  EXPECT_EQ(Run(testsupport::PackLauncher(EngineWithoutTarget())), EFI_ACCESS_DENIED);
  // Without a platform BIOS the update fails first, with the driver's own
  // messages; the launcher then reports only the unload.
  const std::string transcript = Transcript();
  const std::string last = "UnloadImage() Failed! Access Denied\n";
  ASSERT_GE(transcript.size(), last.size());
  EXPECT_EQ(transcript.substr(transcript.size() - last.size()), last);
  EXPECT_EQ(transcript.find("Error: Update BIOS Failed!"), std::string::npos);
}

TEST_F(LauncherTest, DriverContainerReachingPastTheImageIsRefused) {
  Bytes launcher = testsupport::PackLauncher(EngineWithoutTarget());
  parcelor::ContainerScan scan;
  const size_t header = Find(launcher, parcelor::kDriverImageTag, &scan)->Offset;
  const UINT32 huge = 0x7FFFFFF0;
  std::memcpy(&launcher[header + 20], &huge, sizeof(huge));
  EXPECT_EQ(Run(launcher), EFI_UNSUPPORTED);
  EXPECT_EQ(Transcript(), "Load driver from buffer failed!\nError: Update BIOS Failed!\n");
  EXPECT_FALSE(gSeen.Started);
}

TEST_F(LauncherTest, FinalWaitEndsAtAKeyOrAfterFiveSeconds) {
  // The update itself takes the same virtual time in both runs (it fails
  // without a platform BIOS and reads no key): the difference is the wait.
  const Bytes launcher = testsupport::PackLauncher(EngineWithoutTarget());
  Env.Keys().QueueText(u"x");
  UINT64 before = Env.Clock().Microseconds();
  Run(launcher);
  const UINT64 withKey = Env.Clock().Microseconds() - before;

  before = Env.Clock().Microseconds();
  Run(launcher);
  const UINT64 withoutKey = Env.Clock().Microseconds() - before;
  EXPECT_GE(withoutKey - withKey, 5000u * 1000u - 10u * 1000u);
  EXPECT_LT(withoutKey - withKey, 5100u * 1000u);
}

}  // namespace
