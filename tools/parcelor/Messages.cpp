#include "tools/parcelor/Messages.h"

#include <cinttypes>
#include <cstdio>

namespace parcelor {

std::string Hex(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%" PRIX64, Value);
  return Text;
}

bool Fail(std::string* Error, const std::string& Why) {
  *Error = Why;
  return false;
}

}  // namespace parcelor
