#include "tests/fuzz/support/FuzzEnv.h"

#include <cstdio>
#include <cstdlib>

#include "base/UefiGlobals.h"
#include "driver/core/Debug.h"

namespace fuzz {

namespace {
UINT64 gHeldAtBegin = 0;
EFI_TEXT_STRING gScreenOutputString = nullptr;
volatile CHAR16 gLastCharacter;

EFI_STATUS EFIAPI QuietOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* String) {
  if (String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (; *String != 0; String++) {
    gLastCharacter = *String;
  }
  return EFI_SUCCESS;
}

// One input in 64 runs with the debug output on.
bool LogsInput(const void* Input, size_t Size) {
  // FNV-1a.
  const uint8_t* bytes = static_cast<const uint8_t*>(Input);
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < Size; i++) {
    hash = (hash ^ bytes[i]) * 16777619u;
  }
  return (hash & 63) == 0;
}
}  // namespace

hostenv::Environment& Env() {
  // Never destroyed: the process ends with the fuzzer, and tearing the
  // environment down at exit would only race the fuzzer's own exit path.
  static hostenv::Environment* env = [] {
    auto* created = new hostenv::Environment();
    UefiLibInitialize(created->ShellImageHandle(), created->SystemTable());
    // The debug output's message buffer lives as long as the driver: made
    // once here, it is not taken and given back by every input.
    DebugMessage(0, u"");
    return created;
  }();
  return *env;
}

hostenv::Environment& Begin(const void* Input, size_t Size, bool QuietConsole) {
  hostenv::Environment& env = Env();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = env.SystemTable()->ConOut;
  if (gScreenOutputString == nullptr) {
    gScreenOutputString = out->OutputString;
  }
  out->OutputString = QuietConsole ? QuietOutputString : gScreenOutputString;
  env.Screen().ClearTranscripts();
  gHeldAtBegin = env.Memory().HeldBytes();
  SetDebugSwitch(LogsInput(Input, Size) ? TRUE : FALSE);
  return env;
}

void ExpectPoolReleased() {
  const UINT64 held = Env().Memory().HeldBytes();
  if (held != gHeldAtBegin) {
    std::fprintf(stderr, "fuzz: the input left pool memory held: %llu bytes at its start, %llu at its end\n",
                 static_cast<unsigned long long>(gHeldAtBegin), static_cast<unsigned long long>(held));
    std::abort();
  }
}

uint8_t InputReader::Byte() { return Pos_ < Size_ ? Data_[Pos_++] : 0; }

uint16_t InputReader::Le16() {
  uint16_t low = Byte();
  return static_cast<uint16_t>(low | (Byte() << 8));
}

uint32_t InputReader::Le32() {
  uint32_t low = Le16();
  return low | (static_cast<uint32_t>(Le16()) << 16);
}

std::vector<uint8_t> InputReader::Piece(size_t Max) {
  size_t length = Le16();
  if (length > Max) {
    length = Max;
  }
  if (length > Left()) {
    length = Left();
  }
  std::vector<uint8_t> piece(Data_ + Pos_, Data_ + Pos_ + length);
  Pos_ += length;
  return piece;
}

std::vector<uint8_t> InputReader::Rest() {
  std::vector<uint8_t> rest(Data_ + Pos_, Data_ + Size_);
  Pos_ = Size_;
  return rest;
}

}  // namespace fuzz
