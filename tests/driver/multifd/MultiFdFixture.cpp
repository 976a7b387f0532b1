/*
 * Builds the simulated machine the [MULTI_FD] tests run against and wraps the driver calls they
 * use: matching one entry, loading an INI text as the configuration, and reading the chosen file
 * name back as ASCII.
 */
#include "tests/driver/multifd/MultiFdFixture.h"

#include "driver/config/Settings.h"
#include "driver/package/MultiFd.h"
#include "sim/uefi/MachineFacts.h"

namespace multifdtest {

void MultiFdTest::SetUp() {
  TeluxTest::SetUp();
  Ready();
  Env.Machine().SetPortHandler(
      0xC0,
      [this](UINT8 Width) {
        // Records each read's width so tests can check how the port was read; every read returns
        // the same value whatever its width.
        PortC0Widths.push_back(Width);
        return 0x5AABFE02u;
      },
      [](UINT8, UINT32) {});
  Env.Pci().AddDevice(0, 0x1F, 0, 0x8086, 0x3B0B);
  hostenv::ApplyMachineFacts(
      {{{0, 0x1F, 2, 0x80, 0x00007007}}, {{0x538, 0}}, {{0xFED40000, {0x02, 0xFE, 0xAB, 0x5A}}}}, Env.Machine(),
      Env.Pci());
}

bool MultiFdTest::Match(const std::string& Entry) { return MatchMultiFdEntry(Entry.c_str()) == TRUE; }

void MultiFdTest::LoadIni(const std::string& Ini) {
  std::string text = Ini;
  UINT32 length = UINT32(text.size());
  ASSERT_TRUE(LoadOption(text.data(), &length, TRUE));
}

std::string MultiFdTest::FileName() const {
  return drivertest::Ascii(std::u16string(reinterpret_cast<const char16_t*>(GetMultiFdFileName())));
}

}  // namespace multifdtest
