// The "permissions" member of a JSON profile: what the BIOS answers to
// 19h, 1Ah, 44h and 45h.
#include <cstring>

#include "sim/bios/host/ProfileJsonAnswers.h"

namespace simbios {
namespace {

// The strings the BIOS writes back: each NUL-terminated, then 0xFF.
void ReadCustomization1Answer(const json& value, const std::string& key, SIM_BIOS_PERMISSIONS* answer) {
  // The list and string caps alone allow far more than a block holds, so the assembled size is
  // checked below.
  const json& strings = Array(value, key, SIM_BIOS_CUSTOMIZATION_BLOCK_SIZE);
  std::vector<UINT8> block;
  for (size_t i = 0; i < strings.size(); i++) {
    std::string text = Text(strings[i], Item(key, i), SIM_BIOS_CUSTOMIZATION_BLOCK_SIZE, true);
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
  }
  // 0xFF ends the list after the last NUL; e.g. ["A","BC"] builds 41 00 42 43 00 FF, six bytes.
  block.push_back(0xFF);
  // The limit counts each string's NUL and the final 0xFF.
  if (block.size() > SIM_BIOS_CUSTOMIZATION_BLOCK_SIZE) {
    Fail(key, "more than 256 bytes with the NULs and the 0xFF");
  }
  // Zeroing first leaves no bytes of an earlier answer beyond the new block. Customization1Length
  // records how many bytes are meaningful.
  std::memset(answer->Customization1, 0, sizeof(answer->Customization1));
  std::memcpy(answer->Customization1, block.data(), block.size());
  answer->Customization1Length = UINT32(block.size());
}

void ReadConditionalData(const json& object, const std::string& path, SIM_BIOS_PERMISSIONS* answer) {
  ReadSupported(object, path, SIM_BIOS_LACKS_CONDITIONAL, &answer->Lacks);
  OptionalNumber(object, path, "permit", &answer->ConditionalPermit);
  OptionalNumber(object, path, "structureSize", &answer->ConditionalStructureSize);
  if (const json* signature = Find(object, "signature")) {
    const std::string key = Child(path, "signature");
    std::string text = Text(*signature, key, SIM_BIOS_CONDITIONAL_SIGNATURE_SIZE, false);
    // Text caps the signature at 8 characters, and this also refuses shorter ones. Exactly 8 bytes
    // are copied, with no terminator.
    if (text.size() != SIM_BIOS_CONDITIONAL_SIGNATURE_SIZE) {
      Fail(key, "must be 8 characters");
    }
    std::memcpy(answer->ConditionalSignature, text.data(), text.size());
  }
  // Passing one less than the field's size as the longest text leaves a byte spare in
  // ConditionalRefused.
  OptionalText(object, path, "refused", answer->ConditionalRefused, SIM_BIOS_CONDITIONAL_TEXT_SIZE,
               SIM_BIOS_CONDITIONAL_TEXT_SIZE - 1);
}

}  // namespace

// Fills profile->Permissions from the sub-objects present. An absent permissions member or
// sub-object leaves its part of the profile untouched.
void ReadPermissions(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "permissions";
  // Only these four sub-objects may appear; each one is then checked against its own key list.
  const json* permissions = OptionalObject(root, "", "permissions",
                                           {"customization1", "customization2", "commonFlash", "conditionalData"});
  if (permissions == nullptr) {
    return;
  }
  SIM_BIOS_PERMISSIONS& answer = profile->Permissions;
  const std::string custom1Path = Child(path, "customization1");
  if (const json* custom1 = OptionalObject(*permissions, path, "customization1", {"supported", "answer"})) {
    ReadSupported(*custom1, custom1Path, SIM_BIOS_LACKS_CUSTOMIZATION_1, &answer.Lacks);
    // Without an answer key, Customization1 and its length are not touched.
    if (const json* strings = Find(*custom1, "answer")) {
      ReadCustomization1Answer(*strings, Child(custom1Path, "answer"), &answer);
    }
  }
  if (const json* custom2 = OptionalObject(*permissions, path, "customization2", {"supported"})) {
    ReadSupported(*custom2, Child(path, "customization2"), SIM_BIOS_LACKS_CUSTOMIZATION_2, &answer.Lacks);
  }
  const std::string commonPath = Child(path, "commonFlash");
  if (const json* common =
          OptionalObject(*permissions, path, "commonFlash", {"supported", "permit", "message", "action"})) {
    ReadSupported(*common, commonPath, SIM_BIOS_LACKS_COMMON_FLASH, &answer.Lacks);
    // permit, message and action go as numbers straight into the answer's CommonFlash fields.
    OptionalNumber(*common, commonPath, "permit", &answer.CommonFlashPermit);
    OptionalNumber(*common, commonPath, "message", &answer.CommonFlashMessage);
    OptionalNumber(*common, commonPath, "action", &answer.CommonFlashAction);
  }
  if (const json* conditional = OptionalObject(*permissions, path, "conditionalData",
                                               {"supported", "permit", "structureSize", "signature", "refused"})) {
    ReadConditionalData(*conditional, Child(path, "conditionalData"), &answer);
  }
}

}  // namespace simbios
