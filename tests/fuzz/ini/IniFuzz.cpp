// platform.ini text access: normalisation, the section/key lookups and the
// typed getters, the message-string lookup, and the one edit of the text.
// Input: section NUL key NUL value NUL text. For plain names the raw lookup
// must agree with a reference written from the lookup's rules; after an
// edit with plain names and a plain value, the getters must read back
// that value.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/MemoryAllocation.h"
#include "driver/config/IniText.h"
#include "driver/config/MessageStrings.h"
#include "driver/config/Sources.h"
#include "tests/fuzz/support/FuzzEnv.h"

namespace {
volatile UINT32 gSink;

// The next NUL-terminated field, at most Max characters.
std::string Field(const uint8_t*& Data, size_t& Size, size_t Max) {
  std::string field;
  while (Size > 0) {
    uint8_t c = *Data++;
    Size--;
    if (c == 0) {
      break;
    }
    if (field.size() < Max) {
      field.push_back(static_cast<char>(c));
    }
  }
  return field;
}

bool IsPlain(const std::string& Text, size_t Max) {
  if (Text.empty() || Text.size() > Max) {
    return false;
  }
  for (char c : Text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) {
      return false;
    }
  }
  return true;
}

std::string Lower(std::string Text) {
  for (char& c : Text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return Text;
}

// The raw lookup as its rules state it, on a copy of the current text:
// the first "[section]", the first "key=" from there on, the line up to
// LF cut at its first CR, and the second run of bytes other than "=".
// Lines of more than 1023 bytes from the key are the implementation's to
// cut, and a NUL ends its searches: there the reference has no say.
enum class Reference { NotFound, Found, NoSay };
Reference ReferenceLookup(const std::string& Section, const std::string& Key, std::string* Value) {
  UINT32 length = 0;
  const CHAR8* current = CurrentIniText(&length);
  if (current == NULL) {
    return Reference::NotFound;
  }
  const std::string text(current, length);
  if (text.find('\0') != std::string::npos) {
    return Reference::NoSay;
  }
  const size_t section = text.find("[" + Lower(Section) + "]");
  if (section == std::string::npos) {
    return Reference::NotFound;
  }
  const size_t key = text.find(Lower(Key) + "=", section);
  if (key == std::string::npos) {
    return Reference::NotFound;
  }
  std::string line = text.substr(key, text.find('\n', key) - key);
  if (line.size() > INI_TEXT_SIZE - 1) {
    return Reference::NoSay;
  }
  line = line.substr(0, line.find('\r'));
  size_t at = line.find('=');
  at = line.find_first_not_of('=', at);
  if (at == std::string::npos) {
    return Reference::NotFound;
  }
  *Value = line.substr(at, line.find('=', at) - at);
  return Reference::Found;
}

void CheckLookup(const std::string& Section, const std::string& Key) {
  if (!IsPlain(Section, 40) || !IsPlain(Key, 40)) {
    return;
  }
  std::string expected;
  const Reference reference = ReferenceLookup(Section, Key, &expected);
  INI_TEXT value = {};
  const BOOLEAN found = FindIniValue(Section.c_str(), Key.c_str(), value);
  if ((reference == Reference::Found && (!found || expected != value)) ||
      (reference == Reference::NotFound && found)) {
    __builtin_trap();
  }
}

void Lookups(const std::string& Section, const std::string& Key) {
  CheckLookup(Section, Key);
  INI_TEXT value = {};
  if (FindIniValue(Section.c_str(), Key.c_str(), value)) {
    gSink = (UINT32)std::strlen(value);
  }
  gSink = GetIniDecimal(Section.c_str(), Key.c_str(), 7) + GetIniHex(Section.c_str(), Key.c_str(), 0x70);
  INI_TEXT text = {};
  GetIniString(Section.c_str(), Key.c_str(), text);
  gSink = IsIniSectionPresent(Section.c_str());
  const CHAR16* fallback = u"default\r\n";
  const CHAR16* message = LookupMessageString(Key.c_str(), fallback);
  gSink = message[0];
  ReleaseMessageString(message, fallback);
}

void Run(const uint8_t* Data, size_t Size) {
  const std::string section = Field(Data, Size, 200);
  const std::string key = Field(Data, Size, 100);
  const std::string value = Field(Data, Size, 1100);
  if (Size >= 0xFFFFFFFFu) {
    return;
  }
  CHAR8* text = (CHAR8*)AllocateZeroPool(Size + 1);
  if (text == NULL) {
    __builtin_trap();
  }
  std::memcpy(text, Data, Size);
  UINT32 length = NormalizeIniText(text, (UINT32)Size);
  if (length > Size) {
    __builtin_trap();  // normalising never lengthens a text
  }
  text[length] = 0;
  InstallIniText(text, length);

  Lookups(section, key);
  if (!SetIniString(section.c_str(), key.c_str(), value.c_str())) {
    return;
  }
  Lookups(section, key);
  // With names the getters take whole and a value without line or key
  // syntax, the getters read the edited value back. A key added to a
  // header line that goes on after its "]" runs on into that rest, so the
  // value read may go on after the one written.
  if (IsPlain(section, 40) && IsPlain(key, 40) && IsPlain(value, 200)) {
    INI_TEXT back = {};
    if (!FindIniValue(section.c_str(), key.c_str(), back) || std::strncmp(back, value.c_str(), value.size()) != 0) {
      __builtin_trap();
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::Begin(Data, Size);
  ResetIniText();
  Run(Data, Size);
  FreeIniText();
  fuzz::ExpectPoolReleased();
  return 0;
}
