// The runtime-service functions. Slots the environment does not model
// abort with their names.
#include <cstring>

#include "sim/uefi/Environment.h"
#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

// Each service looks up the environment first, before checking its arguments, and passes its own
// name to Environment::Current.
Environment& Env(const char* Service) { return Environment::Current(Service); }

// Only Time is required; Capabilities may be null. Resolution 1 and accuracy 50000000 are in the
// units the UEFI time-capabilities structure defines. SetsToZero is FALSE.
EFI_STATUS EFIAPI GetTime(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities) {
  Environment& E = Env("GetTime");
  if (Time == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Time = E.Clock().Now();
  if (Capabilities != nullptr) {
    *Capabilities = EFI_TIME_CAPABILITIES{1, 50000000, FALSE};  // 1 Hz, 50 ppm
  }
  return EFI_SUCCESS;
}
// These forward unchanged, so argument checks belong to the clock and the environment.
EFI_STATUS EFIAPI SetTime(EFI_TIME* Time) { return Env("SetTime").Clock().SetTime(Time); }
EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN* Enabled, BOOLEAN* Pending, EFI_TIME* Time) {
  return Env("GetWakeupTime").GetWakeupTime(Enabled, Pending, Time);
}
EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN Enable, EFI_TIME* Time) {
  return Env("SetWakeupTime").SetWakeupTime(Enable, Time);
}

EFI_STATUS EFIAPI MissingSetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR*) {
  NotImplemented("SetVirtualAddressMap");
}
EFI_STATUS EFIAPI MissingConvertPointer(UINTN, VOID**) { NotImplemented("ConvertPointer"); }

// The variable services pass every argument through to the variable store, which produces each
// status.
EFI_STATUS EFIAPI GetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                              UINTN* DataSize, VOID* Data) {
  return Env("GetVariable").Variables().Get(VariableName, VendorGuid, Attributes, DataSize, Data);
}
EFI_STATUS EFIAPI GetNextVariableName(UINTN* VariableNameSize, CHAR16* VariableName, EFI_GUID* VendorGuid) {
  return Env("GetNextVariableName").Variables().GetNextName(VariableNameSize, VariableName, VendorGuid);
}
EFI_STATUS EFIAPI SetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32 Attributes,
                              UINTN DataSize, const VOID* Data) {
  return Env("SetVariable").Variables().Set(VariableName, VendorGuid, Attributes, DataSize, Data);
}
// The environment lookup runs before the null check, as in GetTime.
EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32* HighCount) {
  Environment& E = Env("GetNextHighMonotonicCount");
  if (HighCount == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *HighCount = E.Clock().NextHighMonotonicCount();
  return EFI_SUCCESS;
}

// The request is recorded, and control returns to the caller instead of resetting. DataSize bytes
// of ResetData are copied; null data gives an empty vector whatever DataSize says.
VOID EFIAPI ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, const VOID* ResetData) {
  Environment& E = Env("ResetSystem");
  const UINT8* Bytes = static_cast<const UINT8*>(ResetData);
  E.RecordReset(ResetRequest{ResetType, ResetStatus,
                             Bytes == nullptr ? std::vector<UINT8>() : std::vector<UINT8>(Bytes, Bytes + DataSize)});
}

EFI_STATUS EFIAPI MissingUpdateCapsule(EFI_CAPSULE_HEADER**, UINTN, EFI_PHYSICAL_ADDRESS) {
  NotImplemented("UpdateCapsule");
}
EFI_STATUS EFIAPI MissingQueryCapsuleCapabilities(EFI_CAPSULE_HEADER**, UINTN, UINT64*, EFI_RESET_TYPE*) {
  NotImplemented("QueryCapsuleCapabilities");
}

EFI_STATUS EFIAPI QueryVariableInfo(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                                    UINT64* RemainingVariableStorageSize, UINT64* MaximumVariableSize) {
  return Env("QueryVariableInfo")
      .Variables()
      .QueryInfo(Attributes, MaximumVariableStorageSize, RemainingVariableStorageSize, MaximumVariableSize);
}

}  // namespace

// Only the function slots are written; the table header is left as the caller set it. Every slot
// receives a function, with unmodelled services pointing at aborting ones.
void FillRuntimeServices(EFI_RUNTIME_SERVICES* Table) {
  Table->GetTime = GetTime;
  Table->SetTime = SetTime;
  Table->GetWakeupTime = GetWakeupTime;
  Table->SetWakeupTime = SetWakeupTime;
  Table->SetVirtualAddressMap = MissingSetVirtualAddressMap;
  Table->ConvertPointer = MissingConvertPointer;
  Table->GetVariable = GetVariable;
  Table->GetNextVariableName = GetNextVariableName;
  Table->SetVariable = SetVariable;
  Table->GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  Table->ResetSystem = ResetSystem;
  Table->UpdateCapsule = MissingUpdateCapsule;
  Table->QueryCapsuleCapabilities = MissingQueryCapsuleCapabilities;
  Table->QueryVariableInfo = QueryVariableInfo;
}

}  // namespace hostenv
