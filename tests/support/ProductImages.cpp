/*
 * Reads the built product images from UPD_EFI_IMAGE_DIR and packs them with parcelor's library.
 * PackEngine fills EngineInputs with updengine.efi and a payload set, leaving out each optional
 * payload that is absent. PackLauncher and PackShell wrap an already packed engine in the launcher
 * or shell image. Each packer reports parcelor's error text as a non-fatal test failure and still
 * returns whatever output it got.
 */
#include "tests/support/ProductImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tools/parcelor/Package.h"

namespace testsupport {

fixture::Bytes ReadProductImage(const std::string& Name) {
  const std::string path = std::string(UPD_EFI_IMAGE_DIR) + "/" + Name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Returning empty bytes lets the test go on and fail instead of crashing; the packers then get
    // an empty image.
    ADD_FAILURE() << "missing product image " << path << " (build the efi-ia32 flavour first)";
    return {};
  }
  return fixture::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
parcelor::InputFile Input(const std::string& Name, const fixture::Bytes& Data) { return {Name, Data}; }

// An absent payload becomes an absent input, so it stays out of EngineInputs.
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
  // The INI text is copied byte for byte, including its CRLF line ends.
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
  // Every other field keeps its EnginePayloadSet default: the default INI text and no optional
  // payloads.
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

fixture::Bytes PackShell(const fixture::Bytes& Engine) {
  fixture::Bytes out;
  std::string error;
  EXPECT_TRUE(parcelor::PackShell(Input("updshell.efi", ReadProductImage("updshell.efi")),
                                  Input("updengine.efi", Engine), &out, &error))
      << error;
  return out;
}

fixture::Bytes PackShellEngine(const std::optional<std::string>& Ini) {
  parcelor::EngineInputs in;
  in.Engine = Input("updengine.efi", ReadProductImage("updengine.efi"));
  // Without Ini, both in.Ini and in.Bios keep their EngineInputs defaults.
  if (Ini) {
    in.Ini = Input("platform.ini", fixture::Bytes(Ini->begin(), Ini->end()));
  }
  fixture::Bytes out;
  std::string error;
  EXPECT_TRUE(parcelor::PackEngine(in, &out, &error)) << error;
  return out;
}

}  // namespace testsupport
