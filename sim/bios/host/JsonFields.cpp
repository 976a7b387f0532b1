/*
 * Validates the values of a JSON profile. Each check throws ProfileError through Fail, prefixed
 * with a path such as "a.b[2]" that Child and Item build as callers descend. Object rejects
 * unknown keys. Number takes unsigned numbers or decimal and "0x" strings within a maximum. Flag
 * takes booleans, and Text takes printable ASCII within a length. The Optional helpers leave their
 * field as it was when the key is absent.
 */
#include "sim/bios/host/JsonFields.h"

#include <cstring>

namespace simbios {
namespace {

// Decimal digits, or "0x" and hex digits.
uint64_t ParseDigits(const std::string& text, const std::string& key) {
  // "0x" alone is not hex; it is then read as decimal and fails on the 'x'.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
    Fail(key, "\"" + text + "\" is not a number");
  }
  uint64_t value = 0;
  for (char c : digits) {
    // ORing 20h lowers a hex letter, so 'A' and 'a' both give 10.
    uint64_t digit = std::strchr("0123456789", c) != nullptr ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
    uint64_t base = hex ? 16 : 10;
    // Checked before multiplying. In decimal, value 1844674407370955161 takes a last digit of 5
    // and reaches UINT64_MAX, but a 6 fails, since (UINT64_MAX - 6) / 10 is 1844674407370955160.
    if (value > (UINT64_MAX - digit) / base) {
      Fail(key, "\"" + text + "\" is out of range");
    }
    value = value * base + digit;
  }
  return value;
}

}  // namespace

void Fail(const std::string& key, const std::string& what) { throw ProfileError(key + ": " + what); }

std::string Child(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

std::string Item(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

// Every key present must be one of known, and the first stray key fails with its full path. An
// empty path is reported as "profile".
const json& Object(const json& value, const std::string& path, const std::vector<const char*>& known) {
  if (!value.is_object()) {
    Fail(path.empty() ? "profile" : path, "must be an object");
  }
  for (const auto& item : value.items()) {
    bool found = false;
    for (const char* key : known) {
      found = found || item.key() == key;
    }
    if (!found) {
      Fail(Child(path, item.key()), "unknown key");
    }
  }
  return value;
}

const json* Find(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const json* OptionalObject(const json& parent, const std::string& parentPath, const char* key,
                           const std::vector<const char*>& known) {
  const json* value = Find(parent, key);
  // An absent key yields nullptr; a present one must be an object with only known keys.
  return value == nullptr ? nullptr : &Object(*value, Child(parentPath, key), known);
}

const json& Require(const json& object, const std::string& path, const char* key) {
  const json* value = Find(object, key);
  if (value == nullptr) {
    Fail(Child(path, key), "missing");
  }
  return *value;
}

const json& Array(const json& value, const std::string& key, size_t max) {
  if (!value.is_array()) {
    Fail(key, "must be an array");
  }
  if (value.size() > max) {
    Fail(key, "more than " + std::to_string(max) + " entries");
  }
  return value;
}

uint64_t Number(const json& value, const std::string& key, uint64_t max) {
  uint64_t number = 0;
  // A negative integer reaches the signed branch and is refused. A floating value reaches the last
  // branch.
  if (value.is_number_unsigned()) {
    number = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    Fail(key, value.dump() + " is out of range 0.." + std::to_string(max));
  } else if (value.is_string()) {
    number = ParseDigits(value.get<std::string>(), key);
  } else {
    Fail(key, "must be a whole number or a \"0x...\" string");
  }
  if (number > max) {
    // The message uses the dump, so a string value is shown in quotes.
    Fail(key, value.dump() + " is out of range 0.." + std::to_string(max));
  }
  return number;
}

bool Flag(const json& value, const std::string& key) {
  if (!value.is_boolean()) {
    Fail(key, "must be true or false");
  }
  return value.get<bool>();
}

std::string Text(const json& value, const std::string& key, size_t maxLength, bool emptyAllowed) {
  // A non-string leaves text empty and fits false. Only bytes 20h to 7Eh pass, so any byte of a
  // multibyte UTF-8 character fails.
  std::string text = value.is_string() ? value.get<std::string>() : std::string();
  bool fits = value.is_string() && (emptyAllowed || !text.empty()) && text.size() <= maxLength;
  for (char c : text) {
    fits = fits && c >= 0x20 && c < 0x7F;
  }
  if (!fits) {
    Fail(key, "must be " + std::string(emptyAllowed ? "0" : "1") + " to " + std::to_string(maxLength) +
                  " printable ASCII characters");
  }
  return text;
}

void OptionalFlag(const json& object, const std::string& path, const char* key, UINT8* field) {
  if (const json* value = Find(object, key)) {
    *field = Flag(*value, Child(path, key)) ? 1 : 0;
  }
}

void OptionalText(const json& object, const std::string& path, const char* key, CHAR8* field, size_t size,
                  size_t maxLength) {
  if (const json* value = Find(object, key)) {
    std::string text = Text(*value, Child(path, key), maxLength, true);
    // maxLength must not exceed size for the copy to stay in the field. With maxLength below size
    // the field always ends in a zero byte.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
  }
}

}  // namespace simbios
