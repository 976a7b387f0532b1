#include "tests/support/ProductImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "driver/core/DriverEntry.h"
#include "launcher/Launcher.h"
#include "tools/parcelor/Package.h"

namespace testsupport {

fixture::Bytes ReadProductImage(const std::string& Name) {
  const std::string path = std::string(UPD_EFI_IMAGE_DIR) + "/" + Name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing product image " << path << " (build the efi-ia32 flavour first)";
    return {};
  }
  return fixture::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
parcelor::InputFile Input(const std::string& Name, const fixture::Bytes& Data) { return {Name, Data}; }

std::optional<parcelor::InputFile> Optional(const std::string& Name, const std::optional<fixture::Bytes>& Data) {
  if (!Data) {
    return std::nullopt;
  }
  return Input(Name, *Data);
}
}  // namespace

fixture::Bytes PackEngine(const EnginePayloadSet& Payloads) {
  parcelor::EngineInputs in;
  in.Engine = Input("updengine.efi", ReadProductImage("updengine.efi"));
  in.Bios = Input("bios.bin", Payloads.Bios);
  in.Ini = Input("platform.ini", fixture::Bytes(Payloads.Ini.begin(), Payloads.Ini.end()));
  in.Ec = Optional("ec.bin", Payloads.Ec);
  in.Me = Optional("me.bin", Payloads.Me);
  in.OemId = Optional("oemid.bin", Payloads.OemId);
  in.PfatHeader = Optional("pfat-header.bin", Payloads.PfatHeader);
  in.PfatCertificate = Optional("pfat-cert.bin", Payloads.PfatCertificate);
  fixture::Bytes out;
  std::string error;
  EXPECT_TRUE(parcelor::PackEngine(in, &out, &error)) << error;
  return out;
}

fixture::Bytes PackEngineWithBios(const fixture::Bytes& Bios) {
  EnginePayloadSet payloads;
  payloads.Bios = Bios;
  return PackEngine(payloads);
}

fixture::Bytes PackLauncher(const fixture::Bytes& Engine) {
  fixture::Bytes out;
  std::string error;
  EXPECT_TRUE(parcelor::PackLauncher(Input("updlaunch.efi", ReadProductImage("updlaunch.efi")),
                                     Input("updengine.efi", Engine), &out, &error))
      << error;
  return out;
}

const std::vector<UINT8>& EngineMarker() {
  // The driver's identification marker; only updengine holds it as a
  // boot-service driver (updlaunch carries it inside its container).
  static const std::vector<UINT8> marker = {'I', '#', 'E', 'F', 'I', '#', 'D', 'R', 'V', '_'};
  return marker;
}

const std::vector<UINT8>& LauncherMarker() {
  // A message only the launcher prints, as it is stored (UTF-16LE).
  static const std::vector<UINT8> marker = [] {
    std::vector<UINT8> m;
    for (char c : std::string("Driver not in buffer")) {
      m.push_back((UINT8)c);
      m.push_back(0);
    }
    return m;
  }();
  return marker;
}

void RegisterProductKinds(hostenv::Environment& Env, EFI_IMAGE_ENTRY_POINT EngineEntry) {
  Env.RegisterImageKind("updlaunch", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, LauncherMarker(), UpdLaunchEntry);
  Env.RegisterImageKind("updengine", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, EngineMarker(),
                        EngineEntry != nullptr ? EngineEntry : UpdEngineEntry);
}

}  // namespace testsupport
