/*
 * Builds the three packages along one path. PackImage checks that an image can grow, has the
 * wanted subsystem and holds none of the payload tags yet, then appends the payloads to a copy, so
 * *Out is written only on success. PackEngine feeds it the ordered list from EnginePayloads, whose
 * entries point into EngineInputs. PackLauncher and PackShell go through PackHost, which first
 * checks that the engine is a packed boot-service driver and then packs it whole as one
 * driver-image container. The local Fail prefixes each message with the input's path.
 */
#include "tools/parcelor/Package.h"

#include <utility>

#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/Messages.h"
#include "tools/parcelor/Tags.h"

namespace parcelor {
namespace {

bool Fail(std::string* Error, const InputFile& File, const std::string& Why) {
  return parcelor::Fail(Error, File.Path + ": " + Why);
}

std::string SubsystemName(uint16_t Subsystem) {
  return Subsystem == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION ? "an EFI application (10)"
                                                          : "an EFI boot-service driver (11)";
}

bool CheckSubsystem(const InputFile& File, const pe::Image& Parsed, uint16_t Subsystem, std::string* Error) {
  if (Parsed.Subsystem != Subsystem) {
    return Fail(Error, File,
                "subsystem " + std::to_string(Parsed.Subsystem) + " is not " + SubsystemName(Subsystem));
  }
  return true;
}

// Packing a second time would leave two containers with one tag, of which
// the system reads only one.
bool CheckNotPacked(const InputFile& File, const std::vector<Payload>& Payloads, std::string* Error) {
  // A scan that stopped at a bad container fails the pack, because containers after it could not
  // be seen.
  const ContainerScan Scan = ScanContainers(File.Data.data(), File.Data.size());
  if (!Scan.Error.empty()) {
    return Fail(Error, File, Scan.Error);
  }
  for (const Payload& Item : Payloads) {
    if (const fixture::ContainerInfo* Found = FindContainer(Scan, Item.Tag)) {
      return Fail(Error, File,
                  "already carries a " + Item.Tag + " container at " + Hex(Found->Offset) +
                      "; pack an image that does not");
    }
  }
  return true;
}

bool PackImage(const InputFile& File, uint16_t Subsystem, const std::vector<Payload>& Payloads,
               fixture::Bytes* Out, std::string* Error) {
  pe::Image Parsed;
  std::string Why;
  // CheckGrowable's message carries no path, so it goes through Why; CheckSubsystem and
  // CheckNotPacked prefix their own messages.
  if (!CheckGrowable(File.Data, &Parsed, &Why)) {
    return Fail(Error, File, Why);
  }
  if (!CheckSubsystem(File, Parsed, Subsystem, Error) || !CheckNotPacked(File, Payloads, Error)) {
    return false;
  }
  // Appending works on a copy, so neither File nor *Out changes when it fails.
  fixture::Bytes Image = File.Data;
  if (!AppendContainers(Image, Payloads, &Why)) {
    return Fail(Error, File, Why);
  }
  *Out = std::move(Image);
  return true;
}

bool IsNonEmpty(const std::optional<InputFile>& File) { return File && !File->Data.empty(); }

}  // namespace

bool EnginePayloads(const EngineInputs& In, std::vector<Payload>* Out, std::string* Error) {
  // This is static, so the empty payloads that point to it outlive the call.
  static const fixture::Bytes kEmpty;
  // An absent BIOS image is allowed and becomes an empty container below; only a given but empty
  // one needs a non-empty ME image beside it.
  if (In.Bios && In.Bios->Data.empty() && !IsNonEmpty(In.Me)) {
    return Fail(
        Error, *In.Bios,
        "the BIOS image is empty; only a native-ME-only package (with an ME image) may carry an empty one");
  }
  if (In.Ini && In.Ini->Data.empty()) {
    return Fail(Error, *In.Ini, "the platform.ini text is empty");
  }
  // Giving exactly one of the pair fails, and the message names whichever one is present.
  if (In.PfatHeader.has_value() != In.PfatCertificate.has_value()) {
    return Fail(Error, In.PfatHeader ? *In.PfatHeader : *In.PfatCertificate,
                "a PFAT header and a PFAT certificate go together");
  }
  if (In.Signature2 && !In.Signature) {
    return Fail(Error, *In.Signature2, "a second signature block needs the first");
  }
  if (In.Signature && In.Signature->Data.size() != kSignatureSize) {
    return Fail(Error, *In.Signature,
                "a signature block is " + std::to_string(kSignatureSize) + " bytes, not " +
                    std::to_string(In.Signature->Data.size()));
  }
  // Signature2 is not in this list, so among these optional files it alone may be empty.
  for (const auto* Optional : {&In.Ec, &In.Me, &In.OemId, &In.PfatHeader, &In.PfatCertificate}) {
    if (*Optional && (*Optional)->Data.empty()) {
      return Fail(Error, **Optional, "is empty; leave the option out instead");
    }
  }

  // Out's entries point into In, so they are valid only while In lives. BIOS and INI always lead,
  // empty when absent, and EC follows ME, OEM ID and the PFAT pair.
  Out->clear();
  Out->push_back({kBiosImageTag, In.Bios ? &In.Bios->Data : &kEmpty});
  Out->push_back({kIniImageTag, In.Ini ? &In.Ini->Data : &kEmpty});
  const std::pair<const std::string*, const std::optional<InputFile>*> Optional[] = {
      {&kMeImageTag, &In.Me},
      {&kOemIdTag, &In.OemId},
      {&kPfatHeaderTag, &In.PfatHeader},
      {&kPfatCertificateTag, &In.PfatCertificate},
      {&kEcImageTag, &In.Ec},
      {&kSignatureTag, &In.Signature}};
  for (const auto& [Tag, File] : Optional) {
    if (*File) {
      Out->push_back({*Tag, &(*File)->Data});
    }
  }
  // A second signature block goes in only with a first one, as an empty block when none was given;
  // with no Signature, neither signature tag is written.
  if (In.Signature) {
    Out->push_back({kSignature2Tag, In.Signature2 ? &In.Signature2->Data : &kEmpty});
  }
  return true;
}

bool PackEngine(const EngineInputs& In, fixture::Bytes* Out, std::string* Error) {
  std::vector<Payload> Payloads;
  return EnginePayloads(In, &Payloads, Error) &&
         PackImage(In.Engine, EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, Payloads, Out, Error);
}

namespace {
// What the host application needs of the engine it carries.
enum class EngineUse { EmbeddedUpdate, CommandLine };

bool PackHost(const InputFile& Host, const InputFile& Engine, EngineUse Use, fixture::Bytes* Out,
              std::string* Error) {
  pe::Image Parsed;
  std::string Why;
  if (!pe::ParseImage(Engine.Data.data(), Engine.Data.size(), &Parsed, &Why)) {
    return Fail(Error, Engine, "not an IA-32 PE32 image: " + Why);
  }
  if (!CheckSubsystem(Engine, Parsed, EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, Error)) {
    return false;
  }
  const ContainerScan Scan = ScanContainers(Engine.Data.data(), Engine.Data.size());
  if (!Scan.Error.empty()) {
    return Fail(Error, Engine, Scan.Error);
  }
  // Both containers must exist, though either may be empty.
  for (const std::string* Tag : {&kBiosImageTag, &kIniImageTag}) {
    if (FindContainer(Scan, *Tag) == nullptr) {
      return Fail(Error, Engine, "carries no " + *Tag + " container; pack it with `parcelor engine` first");
    }
  }
  if (Use == EngineUse::EmbeddedUpdate) {
    const fixture::ContainerInfo* Me = FindContainer(Scan, kMeImageTag);
    // The BIOS lookup cannot be null after the loop above. An empty BIOS passes only beside an ME
    // container with data; a zero-length ME container fails just as no ME container does.
    if (FindContainer(Scan, kBiosImageTag)->DataLength == 0 && (Me == nullptr || Me->DataLength == 0)) {
      return Fail(Error, Engine,
                  "carries an empty " + kBiosImageTag + " container and no ME image: the launcher's update has " +
                      "nothing to flash (an engine for updshell may leave it out)");
    }
  }
  // The whole engine file, containers included, becomes one payload; CheckNotPacked inside
  // PackImage rejects a host that already has a driver-image container.
  return PackImage(Host, EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, {{kDriverImageTag, &Engine.Data}}, Out, Error);
}
}  // namespace

bool PackLauncher(const InputFile& Launcher, const InputFile& Engine, fixture::Bytes* Out,
                  std::string* Error) {
  return PackHost(Launcher, Engine, EngineUse::EmbeddedUpdate, Out, Error);
}

bool PackShell(const InputFile& Shell, const InputFile& Engine, fixture::Bytes* Out, std::string* Error) {
  return PackHost(Shell, Engine, EngineUse::CommandLine, Out, Error);
}

}  // namespace parcelor
