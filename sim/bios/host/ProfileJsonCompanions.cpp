// The "companions" member of a JSON profile: what the BIOS answers to
// 20h/21h (ec), 32h (nativeMe), 41h/42h (pfat) and 49h (factoryCopy).
#include "sim/bios/host/ProfileJsonAnswers.h"

namespace simbios {
namespace {

// "supported": false marks the sub-functions as ones the BIOS lacks.
void ReadSupported(const json& object, const std::string& path, UINT32 lacksBits, SIM_BIOS_COMPANIONS* answer) {
  if (const json* value = Find(object, "supported")) {
    if (Flag(*value, Child(path, "supported"))) {
      answer->Lacks &= ~lacksBits;
    } else {
      answer->Lacks |= lacksBits;
    }
  }
}

void ReadEc(const json& companions, const std::string& path, SIM_BIOS_COMPANIONS* answer) {
  const json* ec = OptionalObject(companions, path, "ec", {"supported"});
  if (ec == nullptr) {
    return;
  }
  ReadSupported(*ec, Child(path, "ec"), SIM_BIOS_LACKS_EC_WRITE | SIM_BIOS_LACKS_EC_INFO, answer);
}

void ReadNativeMe(const json& companions, const std::string& path, SIM_BIOS_COMPANIONS* answer) {
  const json* me = OptionalObject(companions, path, "nativeMe", {"supported"});
  if (me == nullptr) {
    return;
  }
  ReadSupported(*me, Child(path, "nativeMe"), SIM_BIOS_LACKS_NATIVE_ME, answer);
}

void ReadPfat(const json& companions, const std::string& path, SIM_BIOS_COMPANIONS* answer) {
  const json* pfat = OptionalObject(companions, path, "pfat", {"supported"});
  if (pfat == nullptr) {
    return;
  }
  OptionalFlag(*pfat, Child(path, "pfat"), "supported", &answer->Pfat.Supported);
}

void ReadFactoryCopy(const json& companions, const std::string& path, SIM_BIOS_COMPANIONS* answer) {
  const json* copy = OptionalObject(companions, path, "factoryCopy", {"supported", "unknownType"});
  if (copy == nullptr) {
    return;
  }
  const std::string copyPath = Child(path, "factoryCopy");
  ReadSupported(*copy, copyPath, SIM_BIOS_LACKS_FACTORY_COPY, answer);
  OptionalFlag(*copy, copyPath, "unknownType", &answer->FactoryCopyUnknown);
}

}  // namespace

void ReadCompanions(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "companions";
  const json* companions = OptionalObject(root, "", "companions", {"ec", "nativeMe", "pfat", "factoryCopy"});
  if (companions == nullptr) {
    return;
  }
  ReadEc(*companions, path, &profile->Companions);
  ReadNativeMe(*companions, path, &profile->Companions);
  ReadPfat(*companions, path, &profile->Companions);
  ReadFactoryCopy(*companions, path, &profile->Companions);
}

}  // namespace simbios
