// The boot-service functions: each finds the current environment and
// hands the call to the model that owns it. Slots the environment does not
// model abort with their names.
#include <cstdarg>
#include <cstring>

#include "base/Crc32.h"
#include "sim/uefi/Environment.h"
#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

// Cap on the (GUID, interface) pairs Collect reads from one variadic list. Once this many pairs
// are read and the next GUID pointer is still not null, Collect aborts instead of reading further
// arguments.
constexpr size_t kMaxInterfacePairs = 64;

// Every service calls this first with its own name. If no environment is alive,
// Environment::Current aborts and names that service, so no model state is reached.
Environment& Env(const char* Service) { return Environment::Current(Service); }

// The priority level is handed to the event model unchanged. Whatever level checking exists
// happens there.
EFI_TPL EFIAPI RaiseTpl(EFI_TPL NewTpl) { return Env("RaiseTPL").Events().RaiseTpl(NewTpl); }
VOID EFIAPI RestoreTpl(EFI_TPL OldTpl) { Env("RestoreTPL").Events().RestoreTpl(OldTpl); }

// Page, pool and memory-map calls forward their arguments unchanged. Every null check and status
// code comes from the memory model.
EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS* Memory) {
  return Env("AllocatePages").Memory().AllocatePages(Type, MemoryType, Pages, Memory);
}
EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  return Env("FreePages").Memory().FreePages(Memory, Pages);
}
EFI_STATUS EFIAPI GetMemoryMap(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap, UINTN* MapKey,
                               UINTN* DescriptorSize, UINT32* DescriptorVersion) {
  return Env("GetMemoryMap").Memory().GetMemoryMap(MemoryMapSize, MemoryMap, MapKey, DescriptorSize, DescriptorVersion);
}
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  return Env("AllocatePool").Memory().AllocatePool(PoolType, Size, Buffer);
}
EFI_STATUS EFIAPI FreePool(VOID* Buffer) { return Env("FreePool").Memory().FreePool(Buffer); }

// Event creation, timers, waits and signals all go to the event model. SetTimer's trigger time and
// WaitForEvent's index are not checked here.
EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID* NotifyContext,
                              EFI_EVENT* Event) {
  return Env("CreateEvent").Events().Create(Type, NotifyTpl, NotifyFunction, NotifyContext, Event);
}
EFI_STATUS EFIAPI SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  return Env("SetTimer").Events().SetTimer(Event, Type, TriggerTime);
}
EFI_STATUS EFIAPI WaitForEvent(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index) {
  return Env("WaitForEvent").Events().Wait(NumberOfEvents, Event, Index);
}
EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event) { return Env("SignalEvent").Events().Signal(Event); }
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) { return Env("CloseEvent").Events().Close(Event); }
EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event) { return Env("CheckEvent").Events().Check(Event); }

// Install, reinstall and uninstall are passed straight to the handle database. Handle creation and
// duplicate checks are decided there.
EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                           EFI_INTERFACE_TYPE InterfaceType, VOID* Interface) {
  return Env("InstallProtocolInterface").Handles().Install(Handle, Protocol, InterfaceType, Interface);
}
EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* OldInterface,
                                             VOID* NewInterface) {
  return Env("ReinstallProtocolInterface").Handles().Reinstall(Handle, Protocol, OldInterface, NewInterface);
}
EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface) {
  return Env("UninstallProtocolInterface").Handles().Uninstall(Handle, Protocol, Interface);
}
// Only three checks are made here. A null Protocol, a null Interface, or a value the database does
// not recognise as a handle gives EFI_INVALID_PARAMETER before any lookup.
EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface) {
  const HandleDatabase& Handles = Env("HandleProtocol").Handles();
  if (Protocol == nullptr || Interface == nullptr || !Handles.IsHandle(Handle)) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = Handles.Find(Handle, *Protocol);
  // *Interface has already been written with Find's result before this test. The status comes from
  // Has, so a handle without the protocol returns EFI_UNSUPPORTED with *Interface overwritten.
  return Handles.Has(Handle, *Protocol) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// RegisterProtocolNotify is not modelled. Any call aborts through NotImplemented with the service
// name.
EFI_STATUS EFIAPI MissingRegisterProtocolNotify(const EFI_GUID*, EFI_EVENT, VOID**) {
  NotImplemented("RegisterProtocolNotify");
}

// The handles a search names; EFI_NOT_FOUND when there are none.
EFI_STATUS Search(const char* Service, EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                  std::vector<EFI_HANDLE>* Found) {
  // Service is the public caller's name, so an abort from the environment lookup names
  // LocateHandle or LocateHandleBuffer.
  const HandleDatabase& Handles = Env(Service).Handles();
  // ByRegisterNotify depends on registrations that RegisterProtocolNotify would make. It therefore
  // aborts before the search type or Protocol is checked.
  if (SearchType == ByRegisterNotify) {
    NotImplemented("LocateHandle ByRegisterNotify (RegisterProtocolNotify)");
  }
  // For AllHandles a null protocol is passed to Handles(), so every handle is listed. ByProtocol
  // filters by *Protocol.
  if (SearchType == AllHandles) {
    *Found = Handles.Handles(nullptr);
  } else if (SearchType == ByProtocol && Protocol != nullptr) {
    *Found = Handles.Handles(Protocol);
  } else {
    // This path covers any other search type, and ByProtocol with a null Protocol. Found is left
    // as the caller passed it.
    return EFI_INVALID_PARAMETER;
  }
  // An empty result counts as failure. Callers therefore never size or allocate a buffer for zero
  // handles.
  return Found->empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// Follows the two-call sizing pattern. A call with too small a *BufferSize learns the needed size,
// and a second call with a large enough Buffer receives the handles.
EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol, VOID*,
                               UINTN* BufferSize, EFI_HANDLE* Buffer) {
  // BufferSize is checked before searching because it is both compared and written back.
  if (BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> Found;
  // Search failures, EFI_NOT_FOUND included, return here with *BufferSize untouched.
  const EFI_STATUS Status = Search("LocateHandle", SearchType, Protocol, &Found);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Size in bytes. For example, 3 handles of 8 bytes each need 24.
  const UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  // With *BufferSize 0 and Buffer null, the first call stops here, gets the size and returns
  // EFI_BUFFER_TOO_SMALL. The null Buffer is not rejected on that call.
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  // A null Buffer is rejected only once the stated size is enough for the result.
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Exactly Needed bytes are copied. *BufferSize is then lowered to Needed even if the caller
  // offered more, e.g. 64 offered and 24 used.
  std::memcpy(Buffer, Found.data(), Needed);
  *BufferSize = Needed;
  return EFI_SUCCESS;
}

// Device-path matching, and its updating of *DevicePath, all happen in the handle database.
EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                   EFI_HANDLE* Device) {
  return Env("LocateDevicePath").Handles().LocateDevicePath(Protocol, DevicePath, Device);
}
EFI_STATUS EFIAPI InstallConfigurationTable(const EFI_GUID* Guid, VOID* Table) {
  // Goes to the environment itself, not a model. It keeps the configuration-table list and
  // re-seals the system table after each change.
  return Env("InstallConfigurationTable").InstallConfigurationTable(Guid, Table);
}

// Loading, starting, exit and unloading are all handled by the image model, which gets the
// arguments unchanged.
EFI_STATUS EFIAPI LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle, EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                            VOID* SourceBuffer, UINTN SourceSize, EFI_HANDLE* ImageHandle) {
  return Env("LoadImage").Images().Load(BootPolicy, ParentImageHandle, DevicePath, SourceBuffer, SourceSize,
                                        ImageHandle);
}
EFI_STATUS EFIAPI StartImage(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData) {
  return Env("StartImage").Images().Start(ImageHandle, ExitDataSize, ExitData);
}
EFI_STATUS EFIAPI Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16* ExitData) {
  return Env("Exit").Images().Exit(ImageHandle, ExitStatus, ExitDataSize, ExitData);
}
EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle) { return Env("UnloadImage").Images().Unload(ImageHandle); }

// ExitBootServices is not modelled and aborts with its name.
EFI_STATUS EFIAPI MissingExitBootServices(EFI_HANDLE, UINTN) { NotImplemented("ExitBootServices"); }

EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64* Count) {
  // The environment is looked up before the null check, so a call with no environment aborts even
  // when Count is null.
  Environment& E = Env("GetNextMonotonicCount");
  if (Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Count = E.Clock().NextMonotonicCount();
  return EFI_SUCCESS;
}
// No real waiting happens. Virtual time moves by exactly Microseconds, and the clock then calls
// its listener, so event timers can fire inside Stall. Always returns EFI_SUCCESS, even for zero.
EFI_STATUS EFIAPI Stall(UINTN Microseconds) {
  Env("Stall").Clock().Advance(Microseconds);
  return EFI_SUCCESS;
}
// Only Timeout reaches the environment. The watchdog code, data size and data arguments are
// ignored.
EFI_STATUS EFIAPI SetWatchdogTimer(UINTN Timeout, UINT64, UINTN, CHAR16*) {
  Env("SetWatchdogTimer").SetWatchdog(Timeout);
  return EFI_SUCCESS;
}

// ConnectController and DisconnectController are not modelled. Each aborts with its name.
EFI_STATUS EFIAPI MissingConnectController(EFI_HANDLE, EFI_HANDLE*, EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN) {
  NotImplemented("ConnectController");
}
EFI_STATUS EFIAPI MissingDisconnectController(EFI_HANDLE, EFI_HANDLE, EFI_HANDLE) {
  NotImplemented("DisconnectController");
}

// Open and close forward all arguments, including the attribute bits, to the handle database,
// which does all the checking.
EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface, EFI_HANDLE AgentHandle,
                               EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  return Env("OpenProtocol").Handles().Open(Handle, Protocol, Interface, AgentHandle, ControllerHandle, Attributes);
}
EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                EFI_HANDLE ControllerHandle) {
  return Env("CloseProtocol").Handles().Close(Handle, Protocol, AgentHandle, ControllerHandle);
}

// Hands a copy of Items to the caller in pool memory, as the services that
// return buffers do; at least one element is allocated.
template <typename T>
EFI_STATUS ToPool(Environment& E, const std::vector<T>& Items, T** Buffer) {
  // At least one element is allocated, so an empty list still yields a non-null pool buffer the
  // caller can free. For example, 0 items allocate sizeof(T) bytes and 3 items allocate 3 *
  // sizeof(T).
  VOID* Pool = E.Memory().AllocatePoolFor(std::max<size_t>(Items.size(), 1) * sizeof(T));
  // Only allocation failure is reported. *Buffer is left unwritten in that case.
  if (Pool == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The copy is skipped for an empty vector, whose data() may be null.
  if (!Items.empty()) {
    std::memcpy(Pool, Items.data(), Items.size() * sizeof(T));
  }
  *Buffer = static_cast<T*>(Pool);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer, UINTN* EntryCount) {
  // The environment is looked up before the output pointers are checked, so a call with no
  // environment always aborts first.
  Environment& E = Env("OpenProtocolInformation");
  if (EntryBuffer == nullptr || EntryCount == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Entries;
  // Database errors return unchanged, with EntryBuffer and EntryCount untouched.
  EFI_STATUS Status = E.Handles().OpenInformation(Handle, Protocol, &Entries);
  if (!EFI_ERROR(Status)) {
    // EntryCount is set from Entries even when ToPool returns EFI_OUT_OF_RESOURCES. The returned
    // status tells whether EntryBuffer was written.
    Status = ToPool(E, Entries, EntryBuffer);
    *EntryCount = Entries.size();
  }
  return Status;
}

EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer, UINTN* ProtocolBufferCount) {
  // Follows the same order as OpenProtocolInformation: environment lookup, then the null checks on
  // both outputs.
  Environment& E = Env("ProtocolsPerHandle");
  if (ProtocolBuffer == nullptr || ProtocolBufferCount == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_GUID*> Guids;
  // Guids holds pointers produced by the database. Only that pointer array is copied into pool
  // memory; the GUIDs they point to are not.
  EFI_STATUS Status = E.Handles().ProtocolsOn(Handle, &Guids);
  if (!EFI_ERROR(Status)) {
    // ProtocolBufferCount is written whether or not the pool copy succeeded.
    Status = ToPool(E, Guids, ProtocolBuffer);
    *ProtocolBufferCount = Guids.size();
  }
  return Status;
}

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol, VOID*,
                                     UINTN* NoHandles, EFI_HANDLE** Buffer) {
  // Both outputs are reset before the search. On any later failure the caller sees 0 handles and a
  // null buffer.
  if (NoHandles == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *NoHandles = 0;
  *Buffer = nullptr;
  std::vector<EFI_HANDLE> Found;
  EFI_STATUS Status = Search("LocateHandleBuffer", SearchType, Protocol, &Found);
  if (!EFI_ERROR(Status)) {
    // The environment is looked up again for the allocation. Search has already confirmed one is
    // alive.
    Status = ToPool(Env("LocateHandleBuffer"), Found, Buffer);
  }
  // The count is set only after the pool copy succeeded, so NoHandles stays 0 alongside the null
  // buffer on every error path.
  if (!EFI_ERROR(Status)) {
    *NoHandles = Found.size();
  }
  return Status;
}

EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
  const HandleDatabase& Handles = Env("LocateProtocol").Handles();
  // A non-null Registration aborts before the null checks on Protocol and Interface.
  if (Registration != nullptr) {
    NotImplemented("LocateProtocol with a Registration (RegisterProtocolNotify)");
  }
  if (Protocol == nullptr || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // First writes through Interface and reports whether any handle carries the protocol. That
  // boolean alone picks EFI_SUCCESS or EFI_NOT_FOUND.
  return Handles.First(*Protocol, Interface) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The (GUID, interface) pairs up to the null GUID pointer.
HandleDatabase::Pairs Collect(const char* Service, va_list Arguments) {
  // Pairs are kept in argument order.
  HandleDatabase::Pairs Pairs;
  for (;;) {
    // The list alternates a GUID pointer and an interface pointer. A null GUID pointer ends it.
    const EFI_GUID* Guid = va_arg(Arguments, const EFI_GUID*);
    if (Guid == nullptr) {
      return Pairs;
    }
    // The cap is checked before reading the interface. After 64 pairs, a further non-null GUID
    // aborts instead of being collected.
    if (Pairs.size() == kMaxInterfacePairs) {
      Fatal("%s: no null GUID pointer after %zu pairs; the list is not terminated", Service, kMaxInterfacePairs);
    }
    // Each interface pointer is stored as read, null included.
    VOID* Interface = va_arg(Arguments, VOID*);
    Pairs.emplace_back(Guid, Interface);
  }
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE* Handle, ...) {
  // The environment is looked up before va_start, so no va_list is open if the lookup aborts.
  Environment& E = Env("InstallMultipleProtocolInterfaces");
  va_list Arguments;
  va_start(Arguments, Handle);
  // The whole list is read and va_end called before the database is involved. The database only
  // ever sees the vector.
  const HandleDatabase::Pairs Pairs = Collect("InstallMultipleProtocolInterfaces", Arguments);
  va_end(Arguments);
  // Handle is passed by pointer, so the database can create or report the handle the pairs went
  // on.
  return E.Handles().InstallMultiple(Handle, Pairs);
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...) {
  // Same order as installing. Handle is passed by value because uninstalling never creates one.
  Environment& E = Env("UninstallMultipleProtocolInterfaces");
  va_list Arguments;
  va_start(Arguments, Handle);
  const HandleDatabase::Pairs Pairs = Collect("UninstallMultipleProtocolInterfaces", Arguments);
  va_end(Arguments);
  return E.Handles().UninstallMultiple(Handle, Pairs);
}

EFI_STATUS EFIAPI CalculateCrc32(VOID* Data, UINTN DataSize, UINT32* Crc32) {
  // Called only so a call with no environment aborts. The CRC itself uses no environment state.
  Env("CalculateCrc32");
  // Zero-length data is rejected with EFI_INVALID_PARAMETER rather than returning the CRC of no
  // bytes.
  if (Data == nullptr || DataSize == 0 || Crc32 == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Crc32 = ::CalculateCrc32(Data, DataSize);
  return EFI_SUCCESS;
}

VOID EFIAPI CopyMem(VOID* Destination, VOID* Source, UINTN Length) {
  Env("CopyMem");
  // memmove, so overlapping Source and Destination ranges copy as if through a temporary.
  std::memmove(Destination, Source, Length);
}
VOID EFIAPI SetMem(VOID* Buffer, UINTN Size, UINT8 Value) {
  Env("SetMem");
  // Only the low 8 bits matter: Value is a UINT8, and each of the Size bytes is set to it.
  std::memset(Buffer, Value, Size);
}

// CreateEventEx is not modelled and aborts with its name.
EFI_STATUS EFIAPI MissingCreateEventEx(UINT32, EFI_TPL, EFI_EVENT_NOTIFY, const VOID*, const EFI_GUID*, EFI_EVENT*) {
  NotImplemented("CreateEventEx");
}

}  // namespace

// Every slot of the table is written, with the unmodelled services pointing at functions that
// abort with their names. The header is not set here; Environment::SealTables fills it and
// computes the CRC afterwards, so this must run before sealing.
void FillBootServices(EFI_BOOT_SERVICES* Table) {
  Table->RaiseTPL = RaiseTpl;
  Table->RestoreTPL = RestoreTpl;
  Table->AllocatePages = AllocatePages;
  Table->FreePages = FreePages;
  Table->GetMemoryMap = GetMemoryMap;
  Table->AllocatePool = AllocatePool;
  Table->FreePool = FreePool;
  Table->CreateEvent = CreateEvent;
  Table->SetTimer = SetTimer;
  Table->WaitForEvent = WaitForEvent;
  Table->SignalEvent = SignalEvent;
  Table->CloseEvent = CloseEvent;
  Table->CheckEvent = CheckEvent;
  Table->InstallProtocolInterface = InstallProtocolInterface;
  Table->ReinstallProtocolInterface = ReinstallProtocolInterface;
  Table->UninstallProtocolInterface = UninstallProtocolInterface;
  Table->HandleProtocol = HandleProtocol;
  // Reserved has no service behind it and is set to null explicitly.
  Table->Reserved = nullptr;
  Table->RegisterProtocolNotify = MissingRegisterProtocolNotify;
  Table->LocateHandle = LocateHandle;
  Table->LocateDevicePath = LocateDevicePath;
  Table->InstallConfigurationTable = InstallConfigurationTable;
  Table->LoadImage = LoadImage;
  Table->StartImage = StartImage;
  Table->Exit = Exit;
  Table->UnloadImage = UnloadImage;
  Table->ExitBootServices = MissingExitBootServices;
  Table->GetNextMonotonicCount = GetNextMonotonicCount;
  Table->Stall = Stall;
  Table->SetWatchdogTimer = SetWatchdogTimer;
  Table->ConnectController = MissingConnectController;
  Table->DisconnectController = MissingDisconnectController;
  Table->OpenProtocol = OpenProtocol;
  Table->CloseProtocol = CloseProtocol;
  Table->OpenProtocolInformation = OpenProtocolInformation;
  Table->ProtocolsPerHandle = ProtocolsPerHandle;
  Table->LocateHandleBuffer = LocateHandleBuffer;
  Table->LocateProtocol = LocateProtocol;
  Table->InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  Table->UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
  Table->CalculateCrc32 = CalculateCrc32;
  Table->CopyMem = CopyMem;
  Table->SetMem = SetMem;
  Table->CreateEventEx = MissingCreateEventEx;
}

}  // namespace hostenv
