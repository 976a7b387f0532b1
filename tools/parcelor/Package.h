// The packages the system ships: updengine carrying the BIOS image, the
// platform.ini text and the optional companion images, and the host
// applications carrying the packed updengine: updlaunch (the embedded
// update) and updshell (the command-line update). Every error message
// starts with the path of the input it is about.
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
  // Left out, each becomes an empty container: the driver needs both to
  // start, but an engine for updshell takes its image and settings from
  // the command line. A file given must not be empty, except a BIOS image
  // in a native-ME-only package.
  std::optional<InputFile> Bios;
  std::optional<InputFile> Ini;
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
// (a boot-service driver carrying BIOS and INI containers; the BIOS image
// empty only beside an ME image, since the embedded update flashes it),
// into *Out. An empty INI container is taken: the settings may come from
// the override variable.
bool PackLauncher(const InputFile& Launcher, const InputFile& Engine, fixture::Bytes* Out,
                  std::string* Error);

// The same for updshell, whose engine needs the BIOS and INI containers
// only to start: they may be empty.
bool PackShell(const InputFile& Shell, const InputFile& Engine, fixture::Bytes* Out, std::string* Error);

}  // namespace parcelor
