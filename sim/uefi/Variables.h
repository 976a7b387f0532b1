// UEFI variables keyed by name and vendor GUID, in creation order, with
// attributes and the storage limits QueryVariableInfo reports.
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiSpec.h"

namespace hostenv {

struct Variable {
  std::u16string Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  std::vector<UINT8> Data;
};

class VariableStore {
 public:
  // The runtime services, with their statuses.
  EFI_STATUS Get(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Attributes, UINTN* DataSize, VOID* Data) const;
  EFI_STATUS GetNextName(UINTN* NameSize, CHAR16* Name, EFI_GUID* Guid) const;
  EFI_STATUS Set(const CHAR16* Name, const EFI_GUID* Guid, UINT32 Attributes, UINTN DataSize, const VOID* Data);
  EFI_STATUS QueryInfo(UINT32 Attributes, UINT64* MaximumStorage, UINT64* RemainingStorage,
                       UINT64* MaximumVariableSize) const;

  // Test hooks: a variable as if a previous boot had left it, and a look
  // at one without going through GetVariable.
  void Preset(const std::u16string& Name, const EFI_GUID& Guid, UINT32 Attributes, const std::vector<UINT8>& Data);
  const Variable* Find(const std::u16string& Name, const EFI_GUID& Guid) const;
  const std::vector<Variable>& All() const { return Variables_; }
  // Storage limits, counting a variable's name (with terminator) and data.
  void SetLimits(UINT64 Storage, UINT64 MaximumVariableSize);

 private:
  UINT64 Used() const;

  std::vector<Variable> Variables_;
  UINT64 Storage_ = 0x40000;
  UINT64 MaximumVariableSize_ = 0x10000;
};

}  // namespace hostenv
