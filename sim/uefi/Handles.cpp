/*
 * Each handle is the address of a Record owned by Records_, so lookups compare pointers and never
 * dereference a foreign handle. Each Installed interface takes a serial from NextSerial_ that
 * orders installs across all handles, and holds its own open-protocol entries. Removing a handle's
 * last interface erases its Record, so the handle ceases to exist. InstallMultiple and
 * UninstallMultiple check every pair before changing anything. LocateDevicePath picks the handle
 * whose device path is the longest node-aligned prefix of the path it is given.
 */
#include "sim/uefi/Handles.h"

#include <algorithm>
#include <cstring>

#include "base/DevicePathLib.h"
#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

constexpr UINT32 kSimpleOpens =
    EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL | EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_TEST_PROTOCOL;

// A size of 0 marks an invalid path, so such a path never equals anything, not even itself.
bool SamePath(const VOID* A, const VOID* B) {
  const UINTN SizeA = GetDevicePathSize(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(A));
  const UINTN SizeB = GetDevicePathSize(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(B));
  return SizeA != 0 && SizeA == SizeB && std::memcmp(A, B, SizeA) == 0;
}

// Bytes of Prefix before its end node when Prefix's nodes begin Path, else 0.
UINTN MatchingPrefix(const EFI_DEVICE_PATH_PROTOCOL* Prefix, const EFI_DEVICE_PATH_PROTOCOL* Path,
                     UINTN PathSize) {
  const UINTN PrefixSize = GetDevicePathSize(Prefix);
  if (PrefixSize == 0) {
    return 0;
  }
  // Body drops the prefix's end node header. For example, a 12-byte node plus a 4-byte end node
  // gives PrefixSize 16 and Body 12.
  const UINTN Body = PrefixSize - sizeof(EFI_DEVICE_PATH_PROTOCOL);
  if (Body > PathSize || std::memcmp(Prefix, Path, Body) != 0) {
    return 0;
  }
  // The match must end where a node of Path ends.
  UINTN At = 0;
  const UINT8* Bytes = reinterpret_cast<const UINT8*>(Path);
  // Walks Path's own node lengths; if they step past Body, the prefix ends in the middle of a node
  // of Path and the result is 0.
  while (At < Body) {
    At += DevicePathNodeLength(Bytes + At);
  }
  return At == Body ? Body : 0;
}

}  // namespace

bool SameGuid(const EFI_GUID& A, const EFI_GUID& B) { return std::memcmp(&A, &B, sizeof(EFI_GUID)) == 0; }

// Scans linearly and compares addresses only, so an arbitrary pointer gives nullptr.
HandleDatabase::Record* HandleDatabase::RecordOf(EFI_HANDLE Handle) const {
  for (const auto& R : Records_) {
    if (R.get() == Handle) {
      return R.get();
    }
  }
  return nullptr;
}

HandleDatabase::Installed* HandleDatabase::FindOn(const Record& R, const EFI_GUID& Protocol) const {
  for (const auto& I : R.Interfaces) {
    if (SameGuid(I->Guid, Protocol)) {
      return I.get();
    }
  }
  return nullptr;
}

bool HandleDatabase::IsHandle(EFI_HANDLE Handle) const { return RecordOf(Handle) != nullptr; }

bool HandleDatabase::Has(EFI_HANDLE Handle, const EFI_GUID& Protocol) const {
  const Record* R = RecordOf(Handle);
  return R != nullptr && FindOn(*R, Protocol) != nullptr;
}

VOID* HandleDatabase::Find(EFI_HANDLE Handle, const EFI_GUID& Protocol) const {
  const Record* R = RecordOf(Handle);
  const Installed* I = R == nullptr ? nullptr : FindOn(*R, Protocol);
  return I == nullptr ? nullptr : I->Pointer;
}

std::vector<EFI_HANDLE> HandleDatabase::Handles(const EFI_GUID* Protocol) const {
  std::vector<EFI_HANDLE> Result;
  for (const auto& R : Records_) {
    if (Protocol == nullptr || FindOn(*R, *Protocol) != nullptr) {
      Result.push_back(R.get());
    }
  }
  return Result;
}

bool HandleDatabase::First(const EFI_GUID& Protocol, VOID** Interface) const {
  const Installed* Best = nullptr;
  for (const auto& R : Records_) {
    const Installed* I = FindOn(*R, Protocol);
    // The lowest serial wins, meaning the earliest install over all handles, whatever order the
    // handles were created in. Reinstall keeps the serial.
    if (I != nullptr && (Best == nullptr || I->Serial < Best->Serial)) {
      Best = I;
    }
  }
  *Interface = Best == nullptr ? nullptr : Best->Pointer;
  return Best != nullptr;
}

bool HandleDatabase::DevicePathTaken(const VOID* DevicePath) const {
  for (const auto& R : Records_) {
    const Installed* I = FindOn(*R, gEfiDevicePathProtocolGuid);
    if (I != nullptr && SamePath(I->Pointer, DevicePath)) {
      return true;
    }
  }
  return false;
}

EFI_STATUS HandleDatabase::Install(EFI_HANDLE* Handle, const EFI_GUID* Protocol, EFI_INTERFACE_TYPE Type,
                                   VOID* Interface) {
  if (Handle == nullptr || Protocol == nullptr || Type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  Record* R = nullptr;
  // An existing handle must be known to the database and must not already carry the protocol; no
  // new handle is created in that case.
  if (*Handle != nullptr) {
    R = RecordOf(*Handle);
    if (R == nullptr || FindOn(*R, *Protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    Records_.push_back(std::make_unique<Record>());
    R = Records_.back().get();
    *Handle = R;
  }
  R->Interfaces.push_back(std::make_unique<Installed>(Installed{*Protocol, Interface, NextSerial_++, {}}));
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Reinstall(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* OldInterface,
                                     VOID* NewInterface) {
  Record* R = RecordOf(Handle);
  if (R == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Installed* I = FindOn(*R, *Protocol);
  // Only the pointer changes; the serial and the open entries are kept.
  if (I == nullptr || I->Pointer != OldInterface) {
    return EFI_NOT_FOUND;
  }
  I->Pointer = NewInterface;
  return EFI_SUCCESS;
}

// Callers check beforehand that Protocol is installed on Handle. When the last interface goes, the
// Record is erased and Handle becomes invalid.
EFI_STATUS HandleDatabase::Remove(EFI_HANDLE Handle, const EFI_GUID& Protocol) {
  Record* R = RecordOf(Handle);
  auto& List = R->Interfaces;
  List.erase(std::find_if(List.begin(), List.end(), [&](const auto& I) { return SameGuid(I->Guid, Protocol); }));
  if (List.empty()) {
    Records_.erase(std::find_if(Records_.begin(), Records_.end(), [&](const auto& P) { return P.get() == R; }));
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface) {
  Record* R = RecordOf(Handle);
  if (R == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Installed* I = FindOn(*R, *Protocol);
  if (I == nullptr || I->Pointer != Interface) {
    return EFI_NOT_FOUND;
  }
  return Remove(Handle, *Protocol);
}

EFI_STATUS HandleDatabase::InstallMultiple(EFI_HANDLE* Handle, const Pairs& Interfaces) {
  if (Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Record* R = *Handle == nullptr ? nullptr : RecordOf(*Handle);
  if (*Handle != nullptr && R == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (size_t N = 0; N < Interfaces.size(); ++N) {
    const auto& [Guid, Pointer] = Interfaces[N];
    // The same GUID twice in one list is rejected.
    for (size_t Earlier = 0; Earlier < N; ++Earlier) {
      if (SameGuid(*Interfaces[Earlier].first, *Guid)) {
        return EFI_INVALID_PARAMETER;
      }
    }
    if (R != nullptr && FindOn(*R, *Guid) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // A device path equal byte for byte to one already on some handle gives EFI_ALREADY_STARTED,
    // and nothing is installed.
    if (SameGuid(*Guid, gEfiDevicePathProtocolGuid) && DevicePathTaken(Pointer)) {
      return EFI_ALREADY_STARTED;
    }
  }
  // Every pair was validated above, so Install's status is not checked. The first Install creates
  // the handle when *Handle is NULL, and the later ones add to it.
  for (const auto& [Guid, Pointer] : Interfaces) {
    Install(Handle, Guid, EFI_NATIVE_INTERFACE, Pointer);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::UninstallMultiple(EFI_HANDLE Handle, const Pairs& Interfaces) {
  const Record* R = RecordOf(Handle);
  if (R == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // All pairs must match the installed pointers before any is removed.
  for (const auto& [Guid, Pointer] : Interfaces) {
    const Installed* I = FindOn(*R, *Guid);
    if (I == nullptr || I->Pointer != Pointer) {
      return EFI_INVALID_PARAMETER;
    }
  }
  for (const auto& [Guid, Pointer] : Interfaces) {
    Remove(Handle, *Guid);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Open(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  // Only exactly one of the three simple attributes is accepted. A value with driver-model bits
  // aborts; a combination of simple bits gives EFI_INVALID_PARAMETER.
  if (Attributes != EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL && Attributes != EFI_OPEN_PROTOCOL_GET_PROTOCOL &&
      Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    if ((Attributes & ~kSimpleOpens) != 0) {
      NotImplemented("OpenProtocol BY_DRIVER / BY_CHILD_CONTROLLER / EXCLUSIVE (the driver model)");
    }
    return EFI_INVALID_PARAMETER;
  }
  const bool Test = Attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
  Record* R = RecordOf(Handle);
  if (Protocol == nullptr || (!Test && Interface == nullptr) || R == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Installed* I = FindOn(*R, *Protocol);
  // *Interface is cleared before the lookup, so it is NULL when the protocol is missing.
  if (!Test) {
    *Interface = nullptr;
  }
  if (I == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // A test open needs no Interface and records no open entry.
  if (Test) {
    return EFI_SUCCESS;
  }
  *Interface = I->Pointer;
  // A repeated open with the same agent, controller and attributes raises the existing entry's
  // OpenCount instead of adding an entry.
  for (auto& Entry : I->Opens) {
    if (Entry.AgentHandle == AgentHandle && Entry.ControllerHandle == ControllerHandle &&
        Entry.Attributes == Attributes) {
      ++Entry.OpenCount;
      return EFI_SUCCESS;
    }
  }
  I->Opens.push_back(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY{AgentHandle, ControllerHandle, Attributes, 1});
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Close(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                 EFI_HANDLE ControllerHandle) {
  Record* R = RecordOf(Handle);
  // AgentHandle must be a live handle; ControllerHandle may be NULL.
  if (R == nullptr || Protocol == nullptr || !IsHandle(AgentHandle) ||
      (ControllerHandle != nullptr && !IsHandle(ControllerHandle))) {
    return EFI_INVALID_PARAMETER;
  }
  Installed* I = FindOn(*R, *Protocol);
  if (I == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Attributes are not compared, so every entry of this agent and controller pair is dropped at
  // once.
  const auto Matches = [&](const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& Entry) {
    return Entry.AgentHandle == AgentHandle && Entry.ControllerHandle == ControllerHandle;
  };
  const auto Kept = std::remove_if(I->Opens.begin(), I->Opens.end(), Matches);
  if (Kept == I->Opens.end()) {
    return EFI_NOT_FOUND;
  }
  I->Opens.erase(Kept, I->Opens.end());
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::OpenInformation(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                           std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY>* Entries) const {
  const Record* R = RecordOf(Handle);
  if (R == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Installed* I = FindOn(*R, *Protocol);
  if (I == nullptr) {
    return EFI_NOT_FOUND;
  }
  *Entries = I->Opens;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::ProtocolsOn(EFI_HANDLE Handle, std::vector<EFI_GUID*>* Guids) const {
  const Record* R = RecordOf(Handle);
  if (R == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Guids->clear();
  for (const auto& I : R->Interfaces) {
    // The GUIDs stay at stable addresses because each Installed is held through a unique_ptr.
    Guids->push_back(&I->Guid);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateDevicePath(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                            EFI_HANDLE* Device) const {
  if (Protocol == nullptr || DevicePath == nullptr || *DevicePath == nullptr || Device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN PathSize = GetDevicePathSize(*DevicePath);
  if (PathSize == 0) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE Best = nullptr;
  UINTN BestSize = 0;
  for (const auto& R : Records_) {
    const Installed* Path = FindOn(*R, gEfiDevicePathProtocolGuid);
    // Only handles carrying both a device path and the requested protocol can match.
    if (Path == nullptr || FindOn(*R, *Protocol) == nullptr) {
      continue;
    }
    const UINTN Size =
        MatchingPrefix(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Path->Pointer), *DevicePath, PathSize);
    // The strict comparison keeps the earlier-created handle on a tie.
    if (Size > BestSize) {
      Best = R.get();
      BestSize = Size;
    }
  }
  if (Best == nullptr) {
    return EFI_NOT_FOUND;
  }
  *Device = Best;
  *DevicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<UINT8*>(*DevicePath) + BestSize);
  return EFI_SUCCESS;
}

void HandleDatabase::Destroy(EFI_HANDLE Handle) {
  // A handle not in the database is left alone.
  Records_.erase(std::remove_if(Records_.begin(), Records_.end(), [&](const auto& P) { return P.get() == Handle; }),
                 Records_.end());
}

}  // namespace hostenv
