// The pieces every error message of the packer is made of.
#pragma once

#include <cstdint>
#include <string>

namespace parcelor {

// "0x" and upper-case hex digits, the way offsets appear in every message.
std::string Hex(uint64_t Value);

// Stores Why in *Error and returns false, so a check ends in one line.
bool Fail(std::string* Error, const std::string& Why);

}  // namespace parcelor
