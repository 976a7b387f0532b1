/*
 * Keeps UEFI variables in a vector in creation order and serves GetVariable, GetNextVariableName,
 * SetVariable and QueryVariableInfo from it. Each lookup is a linear scan that must match both the
 * UTF-16 name and the vendor GUID, so one name can exist once per GUID. Enumeration depends on
 * vector order: GetNextName finds the caller's current entry and returns the one after it, so an
 * erase or append between calls changes what comes next. Storage is charged per variable as its
 * terminated name plus its data, and Set checks that total against both limits before it changes
 * anything.
 */
#include "sim/uefi/Variables.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "sim/uefi/Fatal.h"
#include "sim/uefi/Handles.h"
#include "sim/uefi/fs/Names.h"

namespace hostenv {
namespace {

// These are the only attribute bits a stored variable keeps. Set and Preset mask APPEND_WRITE out
// before storing or comparing attributes.
constexpr UINT32 kAccess = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Character bound passed to BoundedText for names in Get and Set. A name it rejects becomes
// EFI_INVALID_PARAMETER.
constexpr size_t kMaxNameChars = 1024;

// Two bytes per UTF-16 character including the terminator, plus the data. For example, a
// 4-character name with 10 data bytes costs (4+1)*2+10 = 20.
UINT64 Footprint(const std::u16string& Name, UINT64 DataSize) { return (Name.size() + 1) * 2 + DataSize; }

}  // namespace

// Returns a pointer into Variables_. Any later Set or Preset that erases or appends can invalidate
// it.
const Variable* VariableStore::Find(const std::u16string& Name, const EFI_GUID& Guid) const {
  for (const Variable& V : Variables_) {
    if (V.Name == Name && SameGuid(V.Guid, Guid)) {
      return &V;
    }
  }
  return nullptr;
}

// Recomputed on every call by summing each footprint, so there is no cached total to keep in step
// with the vector.
UINT64 VariableStore::Used() const {
  UINT64 Total = 0;
  for (const Variable& V : Variables_) {
    Total += Footprint(V.Name, V.Data.size());
  }
  return Total;
}

EFI_STATUS VariableStore::Get(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Attributes, UINTN* DataSize,
                              VOID* Data) const {
  const std::optional<std::u16string> Text = hostfs::BoundedText(Name, kMaxNameChars);
  if (!Text || Text->empty() || Guid == nullptr || DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Variable* V = Find(*Text, *Guid);
  if (V == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The size is reported before Data is checked. A probe with *DataSize 0 and Data null therefore
  // learns the needed size from EFI_BUFFER_TOO_SMALL.
  if (*DataSize < V->Data.size()) {
    *DataSize = V->Data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(Data, V->Data.data(), V->Data.size());
  *DataSize = V->Data.size();
  if (Attributes != nullptr) {
    *Attributes = V->Attributes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::GetNextName(UINTN* NameSize, CHAR16* Name, EFI_GUID* Guid) const {
  if (NameSize == nullptr || Name == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The caller's buffer must hold its own current name.
  const std::optional<std::u16string> Current = hostfs::BoundedText(Name, *NameSize / sizeof(CHAR16));
  if (!Current) {
    return EFI_INVALID_PARAMETER;
  }
  size_t Next = 0;
  // An empty current name starts enumeration at index 0. A name that is not stored under that GUID
  // is an error, not the end of the list.
  if (!Current->empty()) {
    const Variable* V = Find(*Current, *Guid);
    if (V == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // Find points into Variables_, so subtracting data() gives the entry's index: a match at index
    // 2 resumes at index 3.
    Next = static_cast<size_t>(V - Variables_.data()) + 1;
  }
  if (Next >= Variables_.size()) {
    return EFI_NOT_FOUND;
  }
  const Variable& V = Variables_[Next];
  // The name with its terminator, in bytes. An 8-character name needs 18.
  const UINTN Needed = (V.Name.size() + 1) * sizeof(CHAR16);
  if (*NameSize < Needed) {
    *NameSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Name, V.Name.c_str(), Needed);
  *Guid = V.Guid;
  *NameSize = Needed;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::Set(const CHAR16* Name, const EFI_GUID* Guid, UINT32 Attributes, UINTN DataSize,
                              const VOID* Data) {
  const std::optional<std::u16string> Text = hostfs::BoundedText(Name, kMaxNameChars);
  if (!Text || Text->empty() || Guid == nullptr || (DataSize != 0 && Data == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // This is tested before the general attribute check, so these two bits reach NotImplemented
  // rather than EFI_INVALID_PARAMETER.
  if ((Attributes & (EFI_VARIABLE_HARDWARE_ERROR_RECORD | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS)) !=
      0) {
    NotImplemented("SetVariable with hardware-error-record or authenticated-write attributes");
  }
  // Rejects any bit other than the access bits and APPEND_WRITE, and runtime access without
  // boot-service access.
  if ((Attributes & ~(kAccess | EFI_VARIABLE_APPEND_WRITE)) != 0 ||
      ((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0)) {
    return EFI_INVALID_PARAMETER;
  }
  const bool Append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  const UINT32 Access = Attributes & kAccess;
  auto Existing = std::find_if(Variables_.begin(), Variables_.end(),
                               [&](const Variable& V) { return V.Name == *Text && SameGuid(V.Guid, *Guid); });
  // No access bits, or empty data without APPEND_WRITE, means delete. Deleting a variable that is
  // not stored returns EFI_NOT_FOUND.
  const bool Deletes = Access == 0 || (DataSize == 0 && !Append);
  if (Deletes) {
    if (Existing == Variables_.end()) {
      return EFI_NOT_FOUND;
    }
    Variables_.erase(Existing);
    return EFI_SUCCESS;
  }
  // An existing variable can only be rewritten with exactly the access bits it was stored with.
  if (Existing != Variables_.end() && Existing->Attributes != Access) {
    return EFI_INVALID_PARAMETER;
  }
  // Appending nothing succeeds with no change, and it does not create a variable that is not yet
  // stored.
  if (Append && DataSize == 0) {
    return EFI_SUCCESS;
  }
  const UINT8* Bytes = static_cast<const UINT8*>(Data);
  std::vector<UINT8> NewData(Bytes, Bytes + DataSize);
  if (Append && Existing != Variables_.end()) {
    // On append, the stored bytes go before the caller's bytes.
    NewData.insert(NewData.begin(), Existing->Data.begin(), Existing->Data.end());
  }
  const UINT64 OldFootprint = Existing == Variables_.end() ? 0 : Footprint(Existing->Name, Existing->Data.size());
  const UINT64 NewFootprint = Footprint(*Text, NewData.size());
  // The replaced entry's own footprint is credited back. For example, with Storage_ 0x40000 and
  // Used 0x3FFF0, growing a 0x20-byte variable to 0x40 gives 0x3FFF0-0x20+0x40 = 0x40010, which is
  // out of resources.
  if (NewFootprint > MaximumVariableSize_ || Used() - OldFootprint + NewFootprint > Storage_) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Existing != Variables_.end()) {
    Existing->Data = std::move(NewData);
  } else {
    Variables_.push_back(Variable{*Text, *Guid, Access, std::move(NewData)});
  }
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::QueryInfo(UINT32 Attributes, UINT64* MaximumStorage, UINT64* RemainingStorage,
                                    UINT64* MaximumVariableSize) const {
  // Attributes without any access bit are invalid. Extra bits such as APPEND_WRITE are reported as
  // unsupported instead.
  if (MaximumStorage == nullptr || RemainingStorage == nullptr || MaximumVariableSize == nullptr ||
      (Attributes & kAccess) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & ~kAccess) != 0) {
    return EFI_UNSUPPORTED;
  }
  *MaximumStorage = Storage_;
  *RemainingStorage = Storage_ - Used();
  *MaximumVariableSize = MaximumVariableSize_;
  return EFI_SUCCESS;
}

// Unlike Set, Preset replaces a variable whatever its attributes, skips both size limits, and
// moves the variable to the end of the enumeration order.
void VariableStore::Preset(const std::u16string& Name, const EFI_GUID& Guid, UINT32 Attributes,
                           const std::vector<UINT8>& Data) {
  if (Name.empty() || Data.empty() || (Attributes & kAccess) == 0) {
    Fatal("Preset: a variable needs a name, data and access attributes");
  }
  auto Existing = std::find_if(Variables_.begin(), Variables_.end(),
                               [&](const Variable& V) { return V.Name == Name && SameGuid(V.Guid, Guid); });
  if (Existing != Variables_.end()) {
    Variables_.erase(Existing);
  }
  Variables_.push_back(Variable{Name, Guid, Attributes & kAccess, Data});
}

// New limits apply from the next Set or QueryInfo call. Variables already stored are not
// rechecked.
void VariableStore::SetLimits(UINT64 Storage, UINT64 MaximumVariableSize) {
  Storage_ = Storage;
  MaximumVariableSize_ = MaximumVariableSize;
}

}  // namespace hostenv
