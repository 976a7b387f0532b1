// The [MULTI_FD] conditions called directly in the host environment: a
// machine with known port, PCI and memory contents, the simulated BIOS
// answering the model name "Simulated Platform", the debug log at level 4.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/smi/TeluxHarness.h"

namespace multifdtest {

// Port 0xC0 reads 0x5AABFE02 (its low byte in 8 bits, and so on), port
// 0x538 reads 0; PCI 0:1F.2 register 0x80 holds 0x00007007 and 0:1F.0
// register 0 0x3B0B8086; physical 0xFED40000 holds 02 FE AB 5A.
class MultiFdTest : public smitest::TeluxTest {
 protected:
  void SetUp() override;

  bool Match(const std::string& Entry);
  // Loads Ini (with [MULTI_FD]) as platform.ini is loaded.
  void LoadIni(const std::string& Ini);
  std::string FileName() const;
  // The widths of the reads of port 0xC0, in bytes.
  std::vector<UINT8> PortC0Widths;
};

}  // namespace multifdtest
