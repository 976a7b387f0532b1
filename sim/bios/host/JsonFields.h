// Reading the members of a JSON profile: every value checked against its
// range, every error naming the key it is about ("flash.blockMap[0].count").
// Errors are thrown as ProfileError and turned into text at the entry points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "uefi/UefiBaseType.h"

namespace simbios {

using nlohmann::json;

struct ProfileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& key, const std::string& what);

std::string Child(const std::string& path, const std::string& key);
std::string Item(const std::string& path, size_t index);

// An object with no members besides Known.
const json& Object(const json& value, const std::string& path, const std::vector<const char*>& known);
const json* Find(const json& object, const char* key);
// Member Key of Parent, an object with no members besides Known; nullptr
// when absent.
const json* OptionalObject(const json& parent, const std::string& parentPath, const char* key,
                           const std::vector<const char*>& known);
const json& Require(const json& object, const std::string& path, const char* key);
// An array of at most Max entries.
const json& Array(const json& value, const std::string& key, size_t max);

// A whole number 0..Max, or text of decimal digits or "0x" and hex digits.
uint64_t Number(const json& value, const std::string& key, uint64_t max);
bool Flag(const json& value, const std::string& key);
// 1 to MaxLength printable ASCII characters (0 to MaxLength when Empty is
// allowed).
std::string Text(const json& value, const std::string& key, size_t maxLength, bool emptyAllowed);

// Each reads an optional member into *Field when present; numbers are
// limited by the field's width.
template <typename Field>
void OptionalNumber(const json& object, const std::string& path, const char* key, Field* field) {
  if (const json* value = Find(object, key)) {
    *field = Field(Number(*value, Child(path, key), Field(~Field(0))));
  }
}
void OptionalFlag(const json& object, const std::string& path, const char* key, UINT8* field);
// Size bytes, zero-padded; the text may fill them.
void OptionalText(const json& object, const std::string& path, const char* key, CHAR8* field, size_t size,
                  size_t maxLength);

}  // namespace simbios
