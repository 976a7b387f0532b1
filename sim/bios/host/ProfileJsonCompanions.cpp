// The "companions" member of a JSON profile: what the BIOS answers to
// 20h/21h (ec), 32h (nativeMe), 41h/42h (pfat) and 49h (factoryCopy).
#include "sim/bios/host/ProfileJsonAnswers.h"

namespace simbios {
namespace {

// "parts" replaces the part list: one size answers through its size index,
// two or more as a "$ECINFO_" list.
void ReadEc(const json& companions, const std::string& path, SIM_BIOS_COMPANIONS* answer) {
  const json* ec = OptionalObject(companions, path, "ec", {"supported", "parts"});
  if (ec == nullptr) {
    return;
  }
  const std::string ecPath = Child(path, "ec");
  // A single "supported" flag sets or clears both the EC write and EC info bits together.
  ReadSupported(*ec, ecPath, SIM_BIOS_LACKS_EC_WRITE | SIM_BIOS_LACKS_EC_INFO, &answer->Lacks);
  if (const json* parts = Find(*ec, "parts")) {
    const std::string partsPath = Child(ecPath, "parts");
    const json& list = Array(*parts, partsPath, SIM_BIOS_MAX_EC_PARTS);
    // Array already caps the list at SIM_BIOS_MAX_EC_PARTS, so together with this check a list
    // holds 1 to that many sizes.
    if (list.empty()) {
      Fail(partsPath, "needs at least one part");
    }
    answer->Ec.PartCount = UINT32(list.size());
    // Every slot is written, and slots past the list are zeroed. Example: ["0x20000"] gives
    // PartCount 1, PartSizes[0] = 0x20000 and 0 in every other slot.
    for (size_t k = 0; k < SIM_BIOS_MAX_EC_PARTS; k++) {
      answer->Ec.PartSizes[k] = k < list.size() ? UINT32(Number(list[k], Item(partsPath, k), 0xFFFFFFFFu)) : 0;
    }
  }
}

// "progress" replaces the whole list of answers to the progress question.
void ReadNativeMe(const json& companions, const std::string& path, SIM_BIOS_COMPANIONS* answer) {
  const json* me = OptionalObject(companions, path, "nativeMe",
                                  {"supported", "startStatusCode", "progressStatusCode", "progress"});
  if (me == nullptr) {
    return;
  }
  const std::string mePath = Child(path, "nativeMe");
  ReadSupported(*me, mePath, SIM_BIOS_LACKS_NATIVE_ME, &answer->Lacks);
  OptionalNumber(*me, mePath, "startStatusCode", &answer->Me.StartStatusCode);
  OptionalNumber(*me, mePath, "progressStatusCode", &answer->Me.ProgressStatusCode);
  // Unlike ec parts, an empty list is allowed here; it gives ProgressCount 0 with every slot
  // zeroed, and each entry is 0 to 255.
  if (const json* progress = Find(*me, "progress")) {
    const std::string progressPath = Child(mePath, "progress");
    const json& list = Array(*progress, progressPath, SIM_BIOS_MAX_ME_PROGRESS);
    answer->Me.ProgressCount = UINT32(list.size());
    for (size_t i = 0; i < SIM_BIOS_MAX_ME_PROGRESS; i++) {
      answer->Me.Progress[i] = i < list.size() ? UINT8(Number(list[i], Item(progressPath, i), 0xFF)) : 0;
    }
  }
}

void ReadPfat(const json& companions, const std::string& path, SIM_BIOS_COMPANIONS* answer) {
  const json* pfat = OptionalObject(companions, path, "pfat",
                                    {"supported", "blockSizeByte", "sizeIndex", "physicalSize", "failBlock",
                                     "returnCode"});
  if (pfat == nullptr) {
    return;
  }
  const std::string pfatPath = Child(path, "pfat");
  SIM_BIOS_PFAT* out = &answer->Pfat;
  // pfat takes "supported" as a plain flag in Supported, not as Lacks bits the way ReadSupported
  // handles it for the other companions.
  OptionalFlag(*pfat, pfatPath, "supported", &out->Supported);
  OptionalNumber(*pfat, pfatPath, "blockSizeByte", &out->BlockSizeByte);
  OptionalNumber(*pfat, pfatPath, "sizeIndex", &out->SizeIndex);
  OptionalNumber(*pfat, pfatPath, "physicalSize", &out->PhysicalSize);
  // failBlock and returnCode go together: failBlock requires returnCode, and returnCode alone is
  // rejected below. FailBlockSet marks that a failing block was given.
  if (const json* block = Find(*pfat, "failBlock")) {
    out->FailBlock = UINT32(Number(*block, Child(pfatPath, "failBlock"), 0xFFFFFFFFu));
    out->FailBlockSet = 1;
    const json& code = Require(*pfat, pfatPath, "returnCode");
    // The code may use 64 bits and is split in two halves: 0x100000002 gives Low 2 and High 1.
    uint64_t value = Number(code, Child(pfatPath, "returnCode"), UINT64_MAX);
    out->FailReturnCodeLow = UINT32(value);
    out->FailReturnCodeHigh = UINT32(value >> 32);
  } else if (Find(*pfat, "returnCode") != nullptr) {
    throw ProfileError(Child(pfatPath, "returnCode") + ": only with failBlock");
  }
}

void ReadFactoryCopy(const json& companions, const std::string& path, SIM_BIOS_COMPANIONS* answer) {
  const json* copy = OptionalObject(companions, path, "factoryCopy", {"supported", "unknownType"});
  if (copy == nullptr) {
    return;
  }
  const std::string copyPath = Child(path, "factoryCopy");
  // Only the factory-copy bit in Lacks changes; the bits that ec and nativeMe control are left
  // alone.
  ReadSupported(*copy, copyPath, SIM_BIOS_LACKS_FACTORY_COPY, &answer->Lacks);
  OptionalFlag(*copy, copyPath, "unknownType", &answer->FactoryCopyUnknown);
}

}  // namespace

// All four readers write into the same Companions struct, and ec, nativeMe and factoryCopy each
// set or clear their own bits in its shared Lacks field.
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

// The 48h and 4Ch answers; every key optional.
void ReadSecureFlash(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "secureFlash";
  const json* secure = OptionalObject(root, "", "secureFlash",
                                      {"capsuleQueryStatus", "espCapable", "capsuleAction", "capsuleRefusedStatus",
                                       "rbuQueryStatus", "rbuAction", "rbuLegacyWrite"});
  if (secure == nullptr) {
    return;
  }
  // Each member is optional; the two flags go through OptionalFlag, and each number is limited by
  // the width of the field it fills.
  SIM_BIOS_SECURE_FLASH* out = &profile->SecureFlash;
  OptionalNumber(*secure, path, "capsuleQueryStatus", &out->CapsuleQueryStatus);
  OptionalFlag(*secure, path, "espCapable", &out->EspCapable);
  OptionalNumber(*secure, path, "capsuleAction", &out->CapsuleAction);
  OptionalNumber(*secure, path, "capsuleRefusedStatus", &out->CapsuleRefusedStatus);
  OptionalNumber(*secure, path, "rbuQueryStatus", &out->RbuQueryStatus);
  OptionalNumber(*secure, path, "rbuAction", &out->RbuAction);
  OptionalFlag(*secure, path, "rbuLegacyWrite", &out->RbuLegacyWrite);
}

}  // namespace simbios
