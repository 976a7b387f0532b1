// The rehearsal options of updsim's command line: answers the simulated
// BIOS gives, read-backs that differ, a power cut, UEFI variables present
// at start. Each parser takes the option's value and on failure says in
// *Error, in one line naming the option, what is wrong.
//
//   --fault SUB[@N][xR]=STATUS   15h@3x2=25h: the 3rd and 4th 15h calls
//                                answer 25h; without @N from the first
//                                call, without xR once (with @N) or every
//                                call (without @N)
//   --verify-fault ADDRESS[xR]   0xFFF80000x3: the next 3 read-backs after
//                                a write of that block differ
//   --power-cut CALL|BLOCK       15h@12 (the 12th 15h call) or 0xFFF80000
//                                (the first write reaching that block)
//   --var GUID:NAME=FILE[,ATTR]  a variable whose data is FILE's bytes,
//                                attributes ATTR (7 without it)
//
// Sub-functions and statuses are hexadecimal with "h" after or "0x"
// before them (15h, 0x15); counts are decimal.
#pragma once
#include <optional>
#include <string>

#include "uefi/UefiBaseType.h"

namespace updsim {

struct FaultOption {
  UINT8 SubFunction = 0;
  UINT32 FirstCall = 1;
  UINT32 Times = 1;  // SIM_BIOS_FAULT_FOREVER: every call from FirstCall on
  UINT8 Status = 0;
};

struct VerifyFaultOption {
  UINT32 BlockAddress = 0;
  UINT32 Times = 1;
};

struct PowerCutOption {
  bool AtBlock = false;
  UINT8 SubFunction = 0;  // !AtBlock
  UINT32 AtCall = 0;      // !AtBlock
  UINT32 BlockAddress = 0;
  std::string Text;  // as given, for the report
};

struct VariableOption {
  EFI_GUID Guid{};
  std::u16string Name;
  std::string File;
  UINT32 Attributes = 0;
};

bool ParseFault(const std::string& Value, FaultOption* Out, std::string* Error);
bool ParseVerifyFault(const std::string& Value, VerifyFaultOption* Out, std::string* Error);
bool ParsePowerCut(const std::string& Value, PowerCutOption* Out, std::string* Error);
bool ParseVariable(const std::string& Value, VariableOption* Out, std::string* Error);

// "15h" for a sub-function or status.
std::string HexByteText(UINT8 Value);
// "0xFFF80000" for an address.
std::string AddressText(UINT32 Value);

}  // namespace updsim
