// The two packages the system ships: updengine carrying the BIOS image, the
// platform.ini text and the optional companion images, and updlaunch
// carrying the packed updengine. Every error message starts with the path
// of the input it is about.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/fixture/Bytes.h"
#include "tools/parcelor/ImageGrow.h"

namespace parcelor {

struct InputFile {
  std::string Path;  // names the input in messages
  fixture::Bytes Data;
};

struct EngineInputs {
  InputFile Engine;
  InputFile Bios;  // may be empty only in a native-ME-only package
  InputFile Ini;
  std::optional<InputFile> Ec;
  std::optional<InputFile> Me;
  std::optional<InputFile> OemId;
  std::optional<InputFile> PfatHeader;  // with PfatCertificate or not at all
  std::optional<InputFile> PfatCertificate;
  std::optional<InputFile> Signature;   // 256 bytes
  std::optional<InputFile> Signature2;  // only with Signature; may be empty
};

// The engine's payloads in the order the driver needs them. Its scan stops
// once it has found the BIOS, INI and EC containers, so every other payload
// it reads comes before EC; the signature blocks, which it never reads, come
// last. A signature without a second one gets an empty second block.
bool EnginePayloads(const EngineInputs& In, std::vector<Payload>* Out, std::string* Error);

// In.Engine with its payloads appended, into *Out.
bool PackEngine(const EngineInputs& In, fixture::Bytes* Out, std::string* Error);

// Launcher with one container holding the whole of Engine, a packed engine
// (a boot-service driver carrying BIOS and INI containers), into *Out.
bool PackLauncher(const InputFile& Launcher, const InputFile& Engine, fixture::Bytes* Out,
                  std::string* Error);

}  // namespace parcelor
