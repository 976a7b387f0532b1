/*
 * Forwards the packer's message helpers to the pe library's Hex and Fail.
 */
#include "tools/parcelor/Messages.h"

#include "tools/pe/PeFile.h"

namespace parcelor {

std::string Hex(uint64_t Value) { return pe::Hex(Value); }

bool Fail(std::string* Error, const std::string& Why) { return pe::Fail(Error, Why); }

}  // namespace parcelor
