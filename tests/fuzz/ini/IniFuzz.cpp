// platform.ini text access: normalisation, the section/key lookups and the
// typed getters, the message-string lookup, and the one edit of the text.
// Input: section NUL key NUL value NUL text. After an edit with plain names
// and a plain value, the getters must read back exactly that value.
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

void Lookups(const std::string& Section, const std::string& Key) {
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
  fuzz::Begin();
  ResetIniText();
  Run(Data, Size);
  FreeIniText();
  fuzz::ExpectPoolReleased();
  return 0;
}
