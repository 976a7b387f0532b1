// [MULTI_FD] entries as the multi-image selection reads them: the
// condition type and its fields, hexadecimal values with their length
// limits, MPCIIO sub-conditions, the port, PCI, memory and model-name
// reads, and the file names of the entry that matches.
//
// Input: text, one entry per line: line 1 is FD#01, up to FD#99. The whole
// input is also tried as a single entry, longer than a setting can hold.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/config/Settings.h"
#include "driver/package/MultiFd.h"
#include "tests/fuzz/support/FuzzPlatform.h"

namespace {
// Every port reads as a value of its own, so that conditions can hold;
// the RTC keeps its ports. Claimed ports also keep the machine from
// recording each read.
void ClaimPorts(hostenv::MachineModel& Machine) {
  for (UINT32 port = 0; port <= 0xFFFF; port++) {
    if (port == 0x70 || port == 0x71) {
      continue;
    }
    const UINT32 value = port * 0x9E3779B1u;
    Machine.SetPortHandler(UINT16(port), [value](UINT8) { return value; }, [](UINT8, UINT32) {});
  }
}

void CheckResult(BOOLEAN Matched) {
  const CHAR16* name = GetMultiFdFileName();
  size_t length = 0;
  while (length < MULTI_FD_FILE_FIELD_SIZE && name[length] != 0) {
    length++;
  }
  if (length == MULTI_FD_FILE_FIELD_SIZE || (Matched && length == 0)) {
    fuzzsupport::FuzzFail("the matched file name is empty or not terminated");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const SIM_BIOS_PROFILE profile = fuzzsupport::SmallPlatformProfile(nullptr);
  static bool claimed = false;
  fuzzsupport::FuzzPlatform& platform = fuzzsupport::FuzzPlatform::Get(&profile, false);
  if (!claimed) {
    ClaimPorts(platform.Env().Machine());
    claimed = true;
  }
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  platform.BeginRun(Data, Size);
  gSettings.MULTI_FD.Flag = 1;
  size_t start = 0;
  for (UINT32 entry = MULTI_FD_FIRST_ENTRY; entry <= MULTI_FD_LAST_ENTRY && start < text.size(); entry++) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    // As the settings load leaves it: at most INI_TEXT_SIZE - 1 bytes.
    const size_t length = std::min(end - start, size_t(INI_TEXT_SIZE - 1));
    std::memcpy(gSettings.MULTI_FD.FD[entry], text.data() + start, length);
    gSettings.MULTI_FD.FD[entry][length] = 0;
    start = end + 1;
  }
  CheckResult(IsCondi_match());
  CheckResult(MatchMultiFdEntry(text.c_str()));
  platform.EndRun();
  return 0;
}
