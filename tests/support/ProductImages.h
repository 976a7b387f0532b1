// The product images as the EFI flavours built them, and packages made from
// them the way parcelor makes them, for tests that run the real files in the
// host UEFI environment.
#pragma once
#include <optional>
#include <string>

#include "sim/uefi/Environment.h"
#include "tools/fixture/Bytes.h"
#include "tools/updsim/ProductKinds.h"

namespace testsupport {

// Bytes of an image in the efi-ia32 image directory (fails the test when
// the file is missing: the EFI flavours must have been built).
fixture::Bytes ReadProductImage(const std::string& Name);

struct EnginePayloadSet {
  fixture::Bytes Bios;
  std::string Ini = "[Log_file]\r\nFlag=0\r\n";
  std::optional<fixture::Bytes> Ec;
  std::optional<fixture::Bytes> Me;
  std::optional<fixture::Bytes> OemId;
  std::optional<fixture::Bytes> PfatHeader;
  std::optional<fixture::Bytes> PfatCertificate;
};

// updengine.efi carrying the payloads, packed by parcelor's library.
fixture::Bytes PackEngine(const EnginePayloadSet& Payloads);
// The same with only a BIOS image and the default INI text.
fixture::Bytes PackEngineWithBios(const fixture::Bytes& Bios);
// updlaunch.efi carrying Engine.
fixture::Bytes PackLauncher(const fixture::Bytes& Engine);
// updshell.efi carrying Engine.
fixture::Bytes PackShell(const fixture::Bytes& Engine);
// updengine.efi for updshell: an empty BIOS container, and Ini as the INI
// container (empty when left out).
fixture::Bytes PackShellEngine(const std::optional<std::string>& Ini = std::nullopt);

// The image kinds of updlaunch, updshell and updengine
// (tools/updsim/ProductKinds.h).
using productkinds::RegisterProductKinds;

}  // namespace testsupport
