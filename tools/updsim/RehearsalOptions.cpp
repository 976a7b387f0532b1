/*
 * Parses the values of --fault, --verify-fault, --power-cut and --var with small readers that each
 * take one token at Text[*At] and move *At past it. Each public parser fills a local option and
 * requires the whole value to be consumed. It copies to *Out only on success, so *Out is untouched
 * on failure. Messages go through parcelor::Fail and name the option together with its value.
 */
#include "tools/updsim/RehearsalOptions.h"

#include <cstdio>
#include <cstring>

#include "sim/bios/Faults.h"
#include "tools/fixture/Guid.h"
#include "tools/parcelor/Messages.h"
#include "tools/updsim/Options.h"

namespace updsim {

namespace {
using parcelor::Fail;

// The attribute bits UEFI defines for a variable.
constexpr UINT32 kKnownAttributes = 0x7F;
constexpr UINT32 kDefaultAttributes = 0x7;  // non-volatile, boot service and runtime access

// C | 0x20 lowers an ASCII capital, so 'A'-'F' pass like 'a'-'f'.
bool IsHex(char C) { return (C >= '0' && C <= '9') || ((C | 0x20) >= 'a' && (C | 0x20) <= 'f'); }
bool IsDecimal(char C) { return C >= '0' && C <= '9'; }

// A hexadecimal number at Text[*At], written "0x..." or "...h", of at most
// MaxDigits digits; *At moves past it.
bool TakeHex(const std::string& Text, size_t* At, size_t MaxDigits, UINT32* Out) {
  size_t at = *At;
  const bool prefixed = Text.compare(at, 2, "0x") == 0 || Text.compare(at, 2, "0X") == 0;
  if (prefixed) {
    at += 2;
  }
  const size_t first = at;
  while (at < Text.size() && IsHex(Text[at])) {
    at++;
  }
  const size_t digits = at - first;
  // MaxDigits is 2 for a byte and 8 for an address, so stoul never sees more than 32 bits.
  if (digits == 0 || digits > MaxDigits) {
    return false;
  }
  // Without 0x the digits must end in 'h' or 'H', which *At also skips: "15h@3" gives 0x15 with
  // *At at 3, while a bare "15" fails.
  if (!prefixed) {
    if (at == Text.size() || (Text[at] | 0x20) != 'h') {
      return false;
    }
  }
  *Out = UINT32(std::stoul(Text.substr(first, digits), nullptr, 16));
  *At = prefixed ? at : at + 1;
  return true;
}

// A decimal count 1..0xFFFFFFFE at Text[*At]; *At moves past it.
bool TakeCount(const std::string& Text, size_t* At, UINT32* Out) {
  size_t at = *At;
  UINT64 value = 0;
  // Reading stops once the value passes 32 bits, so UINT64 cannot overflow on a long digit string.
  while (at < Text.size() && IsDecimal(Text[at]) && value <= 0xFFFFFFFFull) {
    value = value * 10 + UINT64(Text[at] - '0');
    at++;
  }
  // Counts start from 1, and SIM_BIOS_FAULT_FOREVER or more is refused because that value means
  // every call.
  if (at == *At || value == 0 || value >= SIM_BIOS_FAULT_FOREVER) {
    return false;
  }
  *Out = UINT32(value);
  *At = at;
  return true;
}

// "SUB@N" at Text[*At].
bool TakeCall(const std::string& Text, size_t* At, UINT8* SubFunction, UINT32* Call, bool* HasCall) {
  UINT32 sub = 0;
  if (!TakeHex(Text, At, 2, &sub)) {
    return false;
  }
  *SubFunction = UINT8(sub);
  *HasCall = *At < Text.size() && Text[*At] == '@';
  // Without '@', *Call keeps what the caller set; for ParseFault that is FirstCall's default of 1.
  if (*HasCall) {
    (*At)++;
    return TakeCount(Text, At, Call);
  }
  return true;
}

// "xR" at Text[*At] when there is an "x" there.
bool TakeTimes(const std::string& Text, size_t* At, UINT32* Times, bool* HasTimes) {
  *HasTimes = *At < Text.size() && (Text[*At] == 'x' || Text[*At] == 'X');
  if (!*HasTimes) {
    return true;
  }
  (*At)++;
  return TakeCount(Text, At, Times);
}
}  // namespace

std::string HexByteText(UINT8 Value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02Xh", Value);
  return text;
}

std::string AddressText(UINT32 Value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", Value);
  return text;
}

bool ParseFault(const std::string& Value, FaultOption* Out, std::string* Error) {
  const std::string what = "--fault " + Value + ": ";
  const size_t equals = Value.find('=');
  if (equals == std::string::npos) {
    return Fail(Error, what + "needs SUB[@N][xR]=STATUS, as 15h@3=25h");
  }
  const std::string call = Value.substr(0, equals);
  size_t at = 0;
  FaultOption fault;
  bool hasCall = false;
  bool hasTimes = false;
  if (!TakeCall(call, &at, &fault.SubFunction, &fault.FirstCall, &hasCall)) {
    return Fail(Error, what + "SUB is a sub-function in hex (15h or 0x15), @N a call number from 1");
  }
  // The end check also puts stray text, as in "15h@3y", under this message.
  if (!TakeTimes(call, &at, &fault.Times, &hasTimes) || at != call.size()) {
    return Fail(Error, what + "xR is a count from 1, as x3");
  }
  // With neither @N nor xR the fault hits every call. With @N alone Times stays 1, so "15h@3=25h"
  // fails only the third 15h call, while "15h=25h" fails each one.
  if (!hasTimes && !hasCall) {
    fault.Times = SIM_BIOS_FAULT_FOREVER;
  }
  const std::string status = Value.substr(equals + 1);
  UINT32 value = 0;
  at = 0;
  if (!TakeHex(status, &at, 2, &value) || at != status.size()) {
    return Fail(Error, what + "STATUS is a status byte in hex (25h or 0x25)");
  }
  fault.Status = UINT8(value);
  *Out = fault;
  return true;
}

bool ParseVerifyFault(const std::string& Value, VerifyFaultOption* Out, std::string* Error) {
  VerifyFaultOption fault;
  size_t at = 0;
  bool hasTimes = false;
  // In "0xFFF80000x3" the hex digits stop at the second 'x', which TakeTimes then reads as the
  // count.
  if (!TakeHex(Value, &at, 8, &fault.BlockAddress) || !TakeTimes(Value, &at, &fault.Times, &hasTimes) ||
      at != Value.size()) {
    return Fail(Error, "--verify-fault " + Value + ": needs ADDRESS[xR], as 0xFFF80000 or 0xFFF80000x3");
  }
  *Out = fault;
  return true;
}

bool ParsePowerCut(const std::string& Value, PowerCutOption* Out, std::string* Error) {
  PowerCutOption cut;
  cut.Text = Value;
  size_t at = 0;
  // Any '@' selects the call form, which must carry @N. Otherwise the value is a block address, so
  // "15h" is read as address 0x15 and left for CheckRehearsal to judge.
  if (Value.find('@') != std::string::npos) {
    bool hasCall = false;
    if (!TakeCall(Value, &at, &cut.SubFunction, &cut.AtCall, &hasCall) || !hasCall || at != Value.size()) {
      return Fail(Error, "--power-cut " + Value + ": a call is SUB@N, as 15h@12");
    }
  } else {
    cut.AtBlock = true;
    if (!TakeHex(Value, &at, 8, &cut.BlockAddress) || at != Value.size()) {
      return Fail(Error, "--power-cut " + Value + ": needs a call (15h@12) or a block address (0xFFF80000)");
    }
  }
  *Out = cut;
  return true;
}

bool ParseVariable(const std::string& Value, VariableOption* Out, std::string* Error) {
  const std::string what = "--var " + Value + ": ";
  const size_t colon = Value.find(':');
  const size_t equals = Value.find('=', colon == std::string::npos ? 0 : colon);
  fixture::Guid guid{};
  if (colon == std::string::npos || !fixture::ParseGuid(Value.substr(0, colon), &guid)) {
    return Fail(Error, what + "needs GUID:NAME=FILE[,ATTR], the GUID as 382AF2BB-FFFF-ABCD-AAEE-CCE099338877");
  }
  VariableOption variable;
  static_assert(sizeof(variable.Guid) == sizeof(guid.Data), "GUID layout");
  std::memcpy(&variable.Guid, guid.Data.data(), sizeof(variable.Guid));
  // equals == colon + 1 means an empty NAME, as in GUID:=FILE.
  if (equals == std::string::npos || equals == colon + 1) {
    return Fail(Error, what + "no NAME (GUID:NAME=FILE)");
  }
  if (!Utf16FromUtf8(Value.substr(colon + 1, equals - colon - 1), &variable.Name)) {
    return Fail(Error, what + "NAME is not UTF-8 text of the Basic Multilingual Plane");
  }
  std::string file = Value.substr(equals + 1);
  variable.Attributes = kDefaultAttributes;
  // The last comma splits off ATTR, so FILE may contain commas. Such a FILE then needs an explicit
  // ATTR, or its tail is read as one and refused.
  const size_t comma = file.rfind(',');
  if (comma != std::string::npos) {
    const std::string attributes = file.substr(comma + 1);
    file.resize(comma);
    size_t at = 0;
    UINT32 parsed = 0;
    const bool hex = attributes.compare(0, 2, "0x") == 0 || attributes.compare(0, 2, "0X") == 0;
    // ATTR is hex only with 0x before it (a trailing h is not tried); otherwise it is a decimal
    // count, so "7" and "0x7" both give 7.
    const bool ok = hex ? TakeHex(attributes, &at, 8, &parsed) : TakeCount(attributes, &at, &parsed);
    if (!ok || at != attributes.size() || parsed == 0 || (parsed & ~kKnownAttributes) != 0) {
      return Fail(Error, what + "ATTR is a non-zero set of the variable attribute bits 0x01-0x40, as 7 or 0x7");
    }
    variable.Attributes = parsed;
  }
  if (file.empty()) {
    return Fail(Error, what + "no FILE (GUID:NAME=FILE)");
  }
  variable.File = file;
  *Out = variable;
  return true;
}

}  // namespace updsim
