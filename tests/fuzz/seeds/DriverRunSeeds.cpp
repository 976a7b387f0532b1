// Seeds of the harnesses that run the driver on the small platform of
// support/FuzzPlatform.h: PFAT, capsule and RBU images laid out for its
// 8 KiB ROM, each followed by the option byte its harness reads; packages
// and the files parcelor reads; [MULTI_FD] entries.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/core/DriverEntry.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "tests/fuzz/support/FuzzPlatform.h"
#include "tests/sim/uefi/support/MiniPe.h"
#include "tools/fixture/Container.h"
#include "tools/fixture/Pfat.h"
#include "tools/fixture/Rbu.h"
#include "tools/parcelor/Package.h"
#include "tools/parcelor/ShellPackage.h"
#include "tools/parcelor/Tags.h"

namespace fuzzseeds {
namespace {
using fixture::Bytes;
using namespace fuzzsupport;

Bytes WithOption(Bytes File, uint8_t Option) {
  File.push_back(Option);
  return File;
}

Bytes Text(const std::string& Text) { return Bytes(Text.begin(), Text.end()); }

// Size bytes unlike the platform's start contents.
Bytes Image(size_t Size, uint8_t Seed) {
  Bytes image(Size);
  for (size_t i = 0; i < Size; i++) {
    image[i] = uint8_t(i * 7 + Seed + i / kBlockSize);
  }
  return image;
}

Bytes BiosRegion() { return Image(kBiosSize, 0x33); }

[[noreturn]] void Stop(const std::string& Error) {
  std::fprintf(stderr, "fuzz_seed_writer: %s\n", Error.c_str());
  std::exit(1);
}

// A capsule as the analysis sees one: a copy of the driver (its marker and
// identification block) followed by its containers.
Bytes Capsule(const Bytes& Bios, bool Companions, bool Pfat) {
  Bytes file(0x40, 0x4D);
  const uint8_t* identification = reinterpret_cast<const uint8_t*>(&gDriverIdentification);
  file.insert(file.end(), identification, identification + sizeof(gDriverIdentification));
  fixture::AppendContainer(file, parcelor::kBiosImageTag, Bios);
  fixture::AppendContainer(file, parcelor::kIniImageTag, Text("[SecureUpdate]\r\nviaESP=1\r\n"));
  if (Companions) {
    fixture::AppendContainer(file, parcelor::kEcImageTag, Image(0x100, 0x11));
    fixture::AppendContainer(file, parcelor::kMeImageTag, Image(0x80, 0x22));
  }
  if (Pfat) {
    const fixture::PfatSections sections =
        fixture::PfatSectionsFor(BiosRegion(), {kPfatBlockSize, kRomBase + kBiosOffset});
    fixture::AppendContainer(file, parcelor::kPfatHeaderTag, sections.Header);
    fixture::AppendContainer(file, parcelor::kPfatCertificateTag, sections.Certificate);
  }
  return file;
}

// The smallest updshell carrying an engine, as parcelor packs them.
Bytes Shell() {
  minipe::Shape engineShape;
  engineShape.Subsystem = 11;
  engineShape.Marker = Text("FUZZ-ENGINE");
  parcelor::EngineInputs engine;
  engine.Engine = {"updengine.efi", minipe::Build(engineShape)};
  engine.Bios = parcelor::InputFile{"bios.fd", Image(0x100, 0x66)};
  engine.Ini = parcelor::InputFile{"platform.ini", Text("[UI]\r\nElapse=0\r\n")};
  minipe::Shape shellShape;
  shellShape.Marker = Text("FUZZ-SHELL");
  Bytes packedEngine;
  Bytes shell;
  std::string error;
  if (!parcelor::PackEngine(engine, &packedEngine, &error) ||
      !parcelor::PackShell({"updshell.efi", minipe::Build(shellShape)}, {"updengine.efi", packedEngine}, &shell,
                           &error)) {
    Stop(error);
  }
  return shell;
}

Bytes Package(size_t Images, bool Ini) {
  parcelor::ShellPackageInputs in;
  in.Shell = {"updshell.efi", Shell()};
  const char* names[] = {"BIOS1.FD", "BIOS2.FD", "BIOS3.FD"};
  for (size_t i = 0; i < Images && i < 3; i++) {
    in.Images.push_back({names[i], {names[i], Image(0x200, uint8_t(0x70 + i))}});
  }
  if (Ini) {
    in.Ini = parcelor::InputFile{"platform.ini",
                                 Text("[MULTI_FD]\r\nFlag=1\r\nFD#01=IO,C0,03,01,BIOS2.FD\r\n[UI]\r\nElapse=0\r\n")};
  }
  in.Options = "-n";
  in.Permit = "-n -r -s -dbg";
  in.Resources.push_back({"FwUpdLcl.efi", {"FwUpdLcl.efi", Image(0x40, 0x01)}});
  in.Resources.push_back({"me.bin", {"me.bin", Image(0x40, 0x02)}});
  Bytes out;
  std::string error;
  if (!parcelor::PackShellPackage(in, &out, &error)) {
    Stop(error);
  }
  return out;
}

std::string Hex(uint32_t Value, int Digits) {
  char text[16];
  std::snprintf(text, sizeof(text), "%0*X", Digits, Value);
  return text;
}
}  // namespace

Seeds PfatImageSeeds() {
  const fixture::PfatLayout layout{kPfatBlockSize, kRomBase + kBiosOffset};
  const Bytes region = BiosRegion();
  // A whole-ROM file: its first bytes are the blocks, the rest of the ROM
  // follows before the sections.
  Bytes whole = region;
  whole.resize(kRomSize, 0xA5);
  const fixture::PfatSections sections = fixture::PfatSectionsFor(region, layout);
  whole.insert(whole.end(), sections.Header.begin(), sections.Header.end());
  whole.insert(whole.end(), sections.Certificate.begin(), sections.Certificate.end());
  return {
      {"region", WithOption(fixture::PfatImageFile(region, layout), 0x01)},
      {"entire", WithOption(whole, 0x00)},
      {"unsigned", WithOption(fixture::PfatImageFile(region, layout, fixture::PfatChecksum::Right, false), 0x01)},
      {"wrong-checksum", WithOption(fixture::PfatImageFile(region, layout, fixture::PfatChecksum::Wrong), 0x03)},
  };
}

Seeds PfatAnswerSeeds() {
  // A BIOS that takes blocks of up to 64 KiB and reports success: the
  // support query, then for each of the five writable blocks its
  // announcement and its result, then the factory-copy restore.
  Bytes good41h(1 + 52, 0);
  good41h[1 + 8] = 0xFF;
  good41h[1 + 9] = 0xFF;
  good41h[1 + 12] = 0x01;  // physical size 0x10000
  Bytes answers;
  for (int i = 0; i < 11; i++) {
    answers.insert(answers.end(), good41h.begin(), good41h.end());
  }
  Bytes withCode = answers;
  // The last block's result carries return code 5.
  const size_t last = withCode.size() - good41h.size();
  withCode[last + 1 + 4] = 24;
  withCode[last + 1 + 15] = 0x20;
  withCode[last + 1 + 16] = 5;
  Bytes restore(1 + 16, 0);
  answers.insert(answers.end(), restore.begin(), restore.end());
  return {
      {"success", answers},
      {"return-code", withCode},
      {"not-supported", Bytes{0xEF}},
  };
}

Seeds CapsuleSeeds() {
  const Bytes whole = Image(kRomSize, 0x44);
  return {
      {"secure-entire", WithOption(Capsule(whole, false, false), 0x01)},
      {"secure-accepted", WithOption(Capsule(whole, false, false), 0x09)},
      {"secure-esp", WithOption(Capsule(whole, false, false), 0x03)},
      {"legacy-region", WithOption(Capsule(BiosRegion(), false, false), 0x04)},
      {"companions", WithOption(Capsule(whole, true, false), 0x09)},
      {"me-only", WithOption(Capsule(Bytes(), true, false), 0x09)},
      {"pfat", WithOption(Capsule(BiosRegion(), false, true), 0x0D)},
      {"plain-image", WithOption(whole, 0x01)},
  };
}

Seeds RbuSeeds() {
  const Bytes fd = Image(kRomSize, 0x55);
  fixture::RbuLayout server;
  server.ServerBlock = true;
  return {
      {"oem-secure", WithOption(fixture::RbuImageFile(fd), 0x01)},
      {"server-block", WithOption(fixture::RbuImageFile(fd, server), 0x01)},
      {"legacy", WithOption(fixture::RbuImageFile(fd), 0x00)},
      // An FD that is not the ROM's size: the BIOS refuses it and leaves
      // the write to the tool.
      {"refused-legacy-write", WithOption(fixture::RbuImageFile(BiosRegion()), 0x03)},
      {"wrong-entire", WithOption(fixture::RbuImageFile(fd, {}, fixture::RbuChecksum::WrongEntire), 0x01)},
  };
}

Seeds PackageSeeds() {
  return {
      {"three-images", Package(3, true)},
      {"one-image", Package(1, false)},
      {"plain-shell", Shell()},
  };
}

Seeds ParcelorSeeds() {
  return {
      {"package", Package(2, true)},
      {"shell", Shell()},
      {"capsule", Capsule(BiosRegion(), true, true)},
      {"plain", Image(0x100, 0x99)},
  };
}

Seeds MultiFdSeeds() {
  const SIM_BIOS_PROFILE profile = SmallPlatformProfile(nullptr);
  // The harness's ports read as port * 0x9E3779B1.
  const uint32_t value = 0xC0 * 0x9E3779B1u;
  return {
      {"examples", Text("IO,C0,03,01,7.fd\n"
                        "IO,C0,FE03,FE03,7.fd\n"
                        "IO,C0,5AABFE02,5AABFE02,9.fd,ME.fd\n"
                        "PCI,0,1F,2,80,FFFFFFFF,00007007,9.fd,ME.fd\n"
                        "MPCIIO,2,PCI-0-1F-0-00-FFFFFFFF-3B0B8086,IO-538-0100-0000,9.fd,ME.fd\n"
                        "OS,64,64bios.bin,me.bin,64.ini\n"
                        "IO,1F6,E7,E4\n"
                        "PCI,100,0,0,0,FF,FF,bad.fd\n")},
      {"io-match", Text("IO,C0,FF," + Hex(value & 0xFF, 2) + ",bios-a.fd,me.bin,cfg.ini\n")},
      // "$TEL" where the BIOS publishes its mark.
      {"memory-match", Text("MEMORY," + Hex(profile.TeluxAddress, 5) + ",FFFFFFFF,4C455424,mem.fd\n")},
      {"id-match", Text(std::string("ID,") + profile.PlatformInfo.ModelName + ",id.fd,me.fd\n")},
      {"mpciio-io", Text("MPCIIO,3,PCI-0-0-0-0-0-1,IO-C0-FFFF-" + Hex(value & 0xFFFF, 4) + ",IO-1-1-1,mp.fd\n")},
  };
}

}  // namespace fuzzseeds
