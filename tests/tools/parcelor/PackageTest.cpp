/*
 * Tests the engine, launcher and shell packers by building inputs in memory, packing them and
 * reading the result back. Each engine case starts from MinimalEngine and applies one change. It
 * then checks the scanned container tags in order, and each container's data against ExpectedData.
 * DriverSlots repeats the driver's own byte-wise scan to show each payload can also be reached
 * that way. The refusal tables change one input at a time. They expect an error that begins with
 * that input's path and contains a key phrase, and they expect the output buffer to be left as it
 * was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <ostream>

#include "TestImage.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/Package.h"
#include "tools/parcelor/Tags.h"

namespace parcelor_test {
namespace {

using fixture::Bytes;
using namespace parcelor;

// Copies the characters of Value as bytes, with no terminating zero.
Bytes Text(const std::string& Value) { return Bytes(Value.begin(), Value.end()); }

// Sets only Subsystem, so every other field keeps ImageShape's defaults.
ImageShape Subsystem(uint16_t Value) {
  ImageShape Shape;
  Shape.Subsystem = Value;
  return Shape;
}

// The smallest input set these tests pack: an engine image plus BIOS and INI files. Every optional
// payload is left unset, so each case adds only what it is about.
EngineInputs MinimalEngine() {
  EngineInputs In;
  In.Engine = {"engine.efi", MakeImage()};
  In.Bios = {"bios.bin", Bytes(100, 0xB1)};
  In.Ini = {"platform.ini", Text("[Main]\nKey=1\n")};
  return In;
}

// Sets all seven optional payloads, each with its own size and fill byte, so data landing in the
// wrong container shows up as a mismatch. Both signatures are 256 bytes, the length the
// ShortSignature refusal demands.
void AddEverything(EngineInputs& In) {
  In.Ec = InputFile{"ec.bin", Bytes(40, 0xEC)};
  In.Me = InputFile{"me.bin", Bytes(50, 0x3E)};
  In.OemId = InputFile{"oem.bin", Text("OEM-0001")};
  In.PfatHeader = InputFile{"hdr.bin", Bytes(33, 0x4D)};
  In.PfatCertificate = InputFile{"cer.bin", Bytes(34, 0xCE)};
  In.Signature = InputFile{"sig.bin", Bytes(256, 0x51)};
  In.Signature2 = InputFile{"sig2.bin", Bytes(256, 0x52)};
}

// Each container's data as the package must carry it.
std::map<std::string, Bytes> ExpectedData(const EngineInputs& In) {
  // A missing BIOS or INI file still yields an entry with empty data, as in the
  // ForUpdshellWithoutBiosAndIni case, where both containers are written but empty.
  std::map<std::string, Bytes> Data = {{kBiosImageTag, In.Bios ? In.Bios->Data : Bytes()}, {kIniImageTag, In.Ini ? In.Ini->Data : Bytes()}};
  const std::pair<const std::string*, const std::optional<InputFile>*> Optional[] = {
      {&kEcImageTag, &In.Ec},
      {&kMeImageTag, &In.Me},
      {&kOemIdTag, &In.OemId},
      {&kPfatHeaderTag, &In.PfatHeader},
      {&kPfatCertificateTag, &In.PfatCertificate},
      {&kSignatureTag, &In.Signature},
      {&kSignature2Tag, &In.Signature2}};
  // Optional payloads get an entry only when set, so Expected.at throws, failing the test, if the
  // packer writes a container nobody asked for.
  for (const auto& [Tag, File] : Optional) {
    if (*File) {
      Data[*Tag] = (*File)->Data;
    }
  }
  // A first signature alone still brings an empty second-signature container, as the
  // EcAndFirstSignature tag list also shows.
  if (In.Signature && !In.Signature2) {
    Data[kSignature2Tag] = {};
  }
  return Data;
}

Bytes Pack(const EngineInputs& In) {
  Bytes Out;
  std::string Error;
  // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a value.
  // On failure, Out comes back empty and the caller's later checks fail on it.
  EXPECT_TRUE(PackEngine(In, &Out, &Error)) << Error;
  return Out;
}

// Cuts one payload out of the packed file, using the scan's data offset and the stored data
// length.
Bytes DataOf(const Bytes& File, const fixture::ContainerInfo& Info) {
  return Bytes(File.begin() + Info.DataOffset(), File.begin() + Info.DataOffset() + Info.DataLength);
}

// One parameterized engine case. Name becomes the test name suffix, Add changes the minimal
// inputs, and Tags is the exact container order expected in the packed file.
struct EngineCase {
  const char* Name;
  std::function<void(EngineInputs&)> Add;
  std::vector<std::string> Tags;
};

// Makes gtest print a case by its name in failure messages.
void PrintTo(const EngineCase& Case, std::ostream* Out) { *Out << Case.Name; }

class EnginePackage : public testing::TestWithParam<EngineCase> {};

TEST_P(EnginePackage, CarriesItsPayloadsInTheOrderTheDriverNeeds) {
  EngineInputs In = MinimalEngine();
  GetParam().Add(In);
  const Bytes Packed = Pack(In);
  // The whole packed file is scanned, so a stray or malformed container shows up as a scan error
  // before any data is compared.
  const ContainerScan Scan = ScanContainers(Packed.data(), Packed.size());
  ASSERT_TRUE(Scan.Error.empty()) << Scan.Error;
  std::vector<std::string> Tags;
  const std::map<std::string, Bytes> Expected = ExpectedData(In);
  for (const fixture::ContainerInfo& Info : Scan.Containers) {
    Tags.push_back(Info.Tag);
    // Passing the tag with the message tells which container differs when several do.
    EXPECT_EQ(DataOf(Packed, Info), Expected.at(Info.Tag)) << Info.Tag;
  }
  EXPECT_EQ(Tags, GetParam().Tags);
}

// In "Everything", the packer writes ME, OEM ID and both PFAT parts before EC, and the signatures
// last. "NativeMeOnly" shows that an empty BIOS is accepted once an ME image is given; compare
// EmptyBiosWithoutMe below.
INSTANTIATE_TEST_SUITE_P(
    Options, EnginePackage,
    testing::Values(EngineCase{"BiosAndIni", [](EngineInputs&) {}, {kBiosImageTag, kIniImageTag}},
                    EngineCase{"Everything",
                               AddEverything,
                               {kBiosImageTag, kIniImageTag, kMeImageTag, kOemIdTag, kPfatHeaderTag,
                                kPfatCertificateTag, kEcImageTag, kSignatureTag, kSignature2Tag}},
                    EngineCase{"EcAndFirstSignature",
                               [](EngineInputs& In) {
                                 In.Ec = InputFile{"ec.bin", Bytes(40, 0xEC)};
                                 In.Signature = InputFile{"sig.bin", Bytes(256, 0x51)};
                               },
                               {kBiosImageTag, kIniImageTag, kEcImageTag, kSignatureTag, kSignature2Tag}},
                    EngineCase{"ForUpdshellWithoutBiosAndIni",
                               [](EngineInputs& In) {
                                 // Leaving out BIOS and INI entirely is accepted, and both
                                 // containers are still written with no data.
                                 In.Bios.reset();
                                 In.Ini.reset();
                               },
                               {kBiosImageTag, kIniImageTag}},
                    EngineCase{"NativeMeOnly",
                               [](EngineInputs& In) {
                                 In.Bios->Data.clear();
                                 In.Me = InputFile{"me.bin", Bytes(50, 0x3E)};
                               },
                               {kBiosImageTag, kIniImageTag, kMeImageTag}}),
    [](const testing::TestParamInfo<EngineCase>& Info) { return Info.param.Name; });

// The driver's own reading of its containers: from the start of its last
// section a byte at a time, seven tags, a jump past the data of each one
// found, and an end as soon as the BIOS, INI and EC containers are found.
std::map<std::string, size_t> DriverSlots(const Bytes& Image) {
  pe::Image Parsed;
  std::string Error;
  EXPECT_TRUE(pe::ParseImage(Image.data(), Image.size(), &Parsed, &Error)) << Error;
  const std::string Tags[] = {kBiosImageTag, kIniImageTag,   kEcImageTag,        kMeImageTag,
                              kOemIdTag,     kPfatHeaderTag, kPfatCertificateTag};
  std::map<std::string, size_t> Slots;
  // Scanning starts at the raw data of the last PE section, so the driver only finds containers
  // placed in or after that section.
  size_t Position = Parsed.Sections.back().PointerToRawData;
  // A full 24-byte header must fit before a tag is compared. The loop ends once BIOS, INI and EC
  // have all been seen, so a container written after the last of those three would be missed.
  while (Position + 24 <= Image.size() &&
         !(Slots.count(kBiosImageTag) && Slots.count(kIniImageTag) && Slots.count(kEcImageTag))) {
    const std::string* Match = nullptr;
    for (const std::string& Tag : Tags) {
      // Only the first 16 bytes of each tag are compared.
      if (std::memcmp(&Image[Position], Tag.data(), 16) == 0) {
        Match = &Tag;
        break;
      }
    }
    if (Match == nullptr) {
      ++Position;
      continue;
    }
    Slots[*Match] = Position;
    // Skips the 24-byte header plus the 32-bit length stored 20 bytes into it. A 100-byte BIOS
    // payload, for example, moves the position on by 124 bytes.
    Position += 24 + fixture::Get32(&Image[Position + 20]);
  }
  return Slots;
}

TEST(EnginePackage, LetsTheDriverFindEveryPayloadItReads) {
  EngineInputs In = MinimalEngine();
  AddEverything(In);
  const Bytes Packed = Pack(In);
  const std::map<std::string, size_t> Slots = DriverSlots(Packed);
  const std::map<std::string, Bytes> Expected = ExpectedData(In);
  // The signature tags are not in the driver's list. Seven slots therefore means every tag it
  // looks for was reached before the early stop; EC is packed after ME, OEM ID and the PFAT parts,
  // so stopping on it loses none of them.
  EXPECT_EQ(Slots.size(), 7u);
  for (const auto& [Tag, Offset] : Slots) {
    fixture::ContainerInfo Info;
    // Builds a ContainerInfo from the driver's offset and its length field alone, so DataOf cuts
    // the payload exactly as the driver would see it.
    Info.Offset = Offset;
    Info.DataLength = fixture::Get32(&Packed[Offset + 20]);
    EXPECT_EQ(DataOf(Packed, Info), Expected.at(Tag)) << Tag;
  }
}

// One engine input set the packer must refuse. Change spoils the minimal inputs, and Message is a
// phrase the error must contain.
struct Refusal {
  const char* Name;
  std::function<void(EngineInputs&)> Change;
  const char* Path;  // the input the message is about
  const char* Message;
};

void PrintTo(const Refusal& Case, std::ostream* Out) { *Out << Case.Name; }

class EnginePackageRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(EnginePackageRefuses, NamingTheInput) {
  EngineInputs In = MinimalEngine();
  GetParam().Change(In);
  // Out starts non-empty so the last check can tell that a refused pack leaves the caller's buffer
  // untouched, neither cleared nor half written.
  Bytes Out = Text("untouched");
  std::string Error;
  EXPECT_FALSE(PackEngine(In, &Out, &Error));
  // rfind from position 0 can only match at the start, so this checks that the message begins with
  // "path: ".
  EXPECT_EQ(Error.rfind(std::string(GetParam().Path) + ": ", 0), 0u) << Error;
  EXPECT_NE(Error.find(GetParam().Message), std::string::npos) << Error;
  EXPECT_EQ(Out, Text("untouched"));
}

// An empty BIOS is refused unless an ME image carries data (an empty ME does not count). The PFAT
// header and certificate must come together, and the second signature needs the first. Signatures
// must be exactly 256 bytes, and the engine must be a boot-service driver that is not already
// packed.
INSTANTIATE_TEST_SUITE_P(
    BadInputs, EnginePackageRefuses,
    testing::Values(
        Refusal{"EmptyBiosWithoutMe", [](EngineInputs& In) { In.Bios->Data.clear(); }, "bios.bin",
                "native-ME-only"},
        Refusal{"EmptyBiosWithEmptyMe",
                [](EngineInputs& In) {
                  In.Bios->Data.clear();
                  In.Me = InputFile{"me.bin", {}};
                },
                "bios.bin", "native-ME-only"},
        Refusal{"EmptyIni", [](EngineInputs& In) { In.Ini->Data.clear(); }, "platform.ini", "empty"},
        Refusal{"PfatHeaderAlone",
                [](EngineInputs& In) {
                  In.PfatHeader = InputFile{"hdr.bin", Bytes(8, 1)};
                },
                "hdr.bin", "go together"},
        Refusal{"PfatCertificateAlone",
                [](EngineInputs& In) {
                  In.PfatCertificate = InputFile{"cer.bin", Bytes(8, 1)};
                },
                "cer.bin", "go together"},
        Refusal{"SecondSignatureAlone",
                [](EngineInputs& In) {
                  In.Signature2 = InputFile{"sig2.bin", Bytes(256, 1)};
                },
                "sig2.bin", "needs the first"},
        Refusal{"ShortSignature",
                [](EngineInputs& In) {
                  In.Signature = InputFile{"sig.bin", Bytes(255, 1)};
                },
                "sig.bin", "256 bytes, not 255"},
        Refusal{"EmptyEc",
                [](EngineInputs& In) {
                  In.Ec = InputFile{"ec.bin", {}};
                },
                "ec.bin", "is empty"},
        Refusal{"EngineNotAnImage", [](EngineInputs& In) { In.Engine.Data = Text("MZ but nothing else"); },
                "engine.efi", "not an IA-32 PE32 image"},
        Refusal{"EngineIsAnApplication",
                [](EngineInputs& In) {
                  In.Engine.Data = MakeImage(Subsystem(EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION));
                },
                "engine.efi", "subsystem 10 is not an EFI boot-service driver"},
        Refusal{"EngineAlreadyPacked", [](EngineInputs& In) { In.Engine.Data = Pack(MinimalEngine()); },
                "engine.efi", "already carries a $_KORVAN_BIOSIMG container"}),
    [](const testing::TestParamInfo<Refusal>& Info) { return Info.param.Name; });

struct LauncherRefusal {
  const char* Name;
  std::function<void(InputFile& Launcher, InputFile& Engine)> Change;
  const char* Path;
  const char* Message;
};

void PrintTo(const LauncherRefusal& Case, std::ostream* Out) { *Out << Case.Name; }

// Builds the launcher as an application, while MakeImage's default, used for the engine, is the
// driver subsystem 11 named in the refusal messages.
InputFile Launcher() { return {"updlaunch.efi", MakeImage(Subsystem(EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION))}; }
InputFile PackedEngine() { return {"engine.efi", Pack(MinimalEngine())}; }

TEST(LauncherPackage, CarriesTheWholeEngineInOneContainer) {
  const InputFile Engine = PackedEngine();
  Bytes Out;
  std::string Error;
  ASSERT_TRUE(PackLauncher(Launcher(), Engine, &Out, &Error)) << Error;
  const ContainerScan Scan = ScanContainers(Out.data(), Out.size());
  // Exactly one container is reported, so the engine's own containers inside the wrapped bytes are
  // not listed as the launcher's.
  ASSERT_EQ(Scan.Containers.size(), 1u);
  EXPECT_EQ(Scan.Containers[0].Tag, kDriverImageTag);
  EXPECT_EQ(DataOf(Out, Scan.Containers[0]), Engine.Data);
}

class LauncherPackageRefuses : public testing::TestWithParam<LauncherRefusal> {};

TEST_P(LauncherPackageRefuses, NamingTheInput) {
  InputFile L = Launcher();
  InputFile E = PackedEngine();
  GetParam().Change(L, E);
  Bytes Out;
  std::string Error;
  EXPECT_FALSE(PackLauncher(L, E, &Out, &Error));
  EXPECT_EQ(Error.rfind(std::string(GetParam().Path) + ": ", 0), 0u) << Error;
  EXPECT_NE(Error.find(GetParam().Message), std::string::npos) << Error;
  // Out starts empty and must stay so on every refusal.
  EXPECT_TRUE(Out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    BadInputs, LauncherPackageRefuses,
    testing::Values(
        LauncherRefusal{"EngineNotPacked", [](InputFile&, InputFile& E) { E.Data = MakeImage(); },
                        "engine.efi", "carries no $_KORVAN_BIOSIMG container"},
        LauncherRefusal{"EngineNotAnImage", [](InputFile&, InputFile& E) { E.Data = Text("not an image"); },
                        "engine.efi", "not an IA-32 PE32 image"},
        LauncherRefusal{"EngineIsTheLauncher", [](InputFile& L, InputFile& E) { E.Data = L.Data; },
                        "engine.efi", "subsystem 10 is not an EFI boot-service driver"},
        LauncherRefusal{"LauncherIsADriver", [](InputFile& L, InputFile&) { L.Data = MakeImage(); },
                        "updlaunch.efi", "subsystem 11 is not an EFI application"},
        LauncherRefusal{"LauncherAlreadyPacked",
                        [](InputFile& L, InputFile& E) {
                          Bytes Once;
                          std::string Error;
                          // Inside a void lambda, ASSERT returns only from the lambda. A failed
                          // first pack is recorded, and the case goes on with the launcher
                          // unchanged.
                          ASSERT_TRUE(PackLauncher(L, E, &Once, &Error)) << Error;
                          L.Data = Once;
                        },
                        "updlaunch.efi", "already carries a $_KORVAN_DRV_IMG container"},
        LauncherRefusal{"LauncherWithTrailingBytes", [](InputFile& L, InputFile&) { L.Data.push_back(0); },
                        "updlaunch.efi", "1 trailing byte follows"},
        LauncherRefusal{"EngineWithoutBiosImage",
                        [](InputFile&, InputFile& E) {
                          // An engine packed without a BIOS file passes PackEngine, but
                          // PackLauncher rejects it: its BIOS container is empty and it has no ME
                          // image. PackShell accepts the same engine below.
                          EngineInputs In = MinimalEngine();
                          In.Bios.reset();
                          E.Data = Pack(In);
                        },
                        "engine.efi", "empty $_KORVAN_BIOSIMG container and no ME image"}),
    [](const testing::TestParamInfo<LauncherRefusal>& Info) { return Info.param.Name; });

// updshell's engine needs its BIOS and INI containers only to start.
TEST(ShellPackage, CarriesAnEngineWithEmptyBiosAndIniContainers) {
  EngineInputs In = MinimalEngine();
  In.Bios.reset();
  In.Ini.reset();
  // The BIOS and INI containers are written empty here, the engine that PackLauncher refuses in
  // the EngineWithoutBiosImage case.
  const InputFile Engine{"engine.efi", Pack(In)};
  const InputFile Shell{"updshell.efi", MakeImage(Subsystem(EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION))};
  Bytes Out;
  std::string Error;
  ASSERT_TRUE(PackShell(Shell, Engine, &Out, &Error)) << Error;
  const ContainerScan Scan = ScanContainers(Out.data(), Out.size());
  ASSERT_EQ(Scan.Containers.size(), 1u);
  EXPECT_EQ(Scan.Containers[0].Tag, kDriverImageTag);
  EXPECT_EQ(DataOf(Out, Scan.Containers[0]), Engine.Data);

  // Cleared so the final check shows that the two refusals below write nothing.
  Out.clear();
  // A plain driver image that was never packed is refused, with a hint naming the command that
  // packs it.
  EXPECT_FALSE(PackShell(Shell, {"plain.efi", MakeImage()}, &Out, &Error));
  EXPECT_EQ(Error, "plain.efi: carries no $_KORVAN_BIOSIMG container; pack it with `parcelor engine` first");
  // A driver image is refused as the shell, because the shell must be an application.
  EXPECT_FALSE(PackShell({"updshell.efi", MakeImage()}, Engine, &Out, &Error));
  EXPECT_EQ(Error.rfind("updshell.efi: subsystem 11 is not an EFI application", 0), 0u) << Error;
  EXPECT_TRUE(Out.empty());
}

}  // namespace
}  // namespace parcelor_test
