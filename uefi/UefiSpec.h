// System table, boot services and runtime services (UEFI specification
// chapters 4, 7 and 8), with their IA-32 layout checked.
#pragma once
#include "uefi/UefiBaseType.h"
#include "uefi/UefiMultiPhase.h"

// Forward declarations are enough here because the signatures and tables below hold only pointers
// to these types, and a pointer's size does not depend on the layout it points to.
struct EFI_DEVICE_PATH_PROTOCOL;
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
struct EFI_SYSTEM_TABLE;

// ---- boot services types --------------------------------------------------

enum EFI_ALLOCATE_TYPE { AllocateAnyPages, AllocateMaxAddress, AllocateAddress, MaxAllocateType };

// A single enumerator with value 0; InstallProtocolInterface takes it as InterfaceType.
enum EFI_INTERFACE_TYPE { EFI_NATIVE_INTERFACE };

// SearchType for LocateHandle and LocateHandleBuffer: ByProtocol uses the Protocol GUID,
// ByRegisterNotify uses SearchKey, and AllHandles uses neither.
enum EFI_LOCATE_SEARCH_TYPE { AllHandles, ByRegisterNotify, ByProtocol };

// Selects how SetTimer treats TriggerTime, a UINT64 count of 100 ns units.
enum EFI_TIMER_DELAY { TimerCancel, TimerPeriodic, TimerRelative };

// Type holds an EFI_MEMORY_TYPE value widened to a UINT32. The IA-32 size of 40 only holds if each
// UINT64 field is 8-byte aligned, which leaves 4 padding bytes after Type.
struct EFI_MEMORY_DESCRIPTOR {
  UINT32 Type;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_VIRTUAL_ADDRESS VirtualStart;
  UINT64 NumberOfPages;
  UINT64 Attribute;
};
UEFI_IA32_LAYOUT(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);

// Element type of the array OpenProtocolInformation returns through EntryBuffer, with its length
// in EntryCount.
struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};

// Attribute bits for OpenProtocol; each is a distinct bit, so values can be ORed, and
// OpenProtocolInformation reports them back in Attributes.
#define EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL 0x00000001
#define EFI_OPEN_PROTOCOL_GET_PROTOCOL 0x00000002
#define EFI_OPEN_PROTOCOL_TEST_PROTOCOL 0x00000004
#define EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER 0x00000008
#define EFI_OPEN_PROTOCOL_BY_DRIVER 0x00000010
#define EFI_OPEN_PROTOCOL_EXCLUSIVE 0x00000020

// Task priority levels for RaiseTPL and CreateEvent's NotifyTpl; a higher number holds off more
// notifications.
#define TPL_APPLICATION 4
#define TPL_CALLBACK 8
#define TPL_NOTIFY 16
#define TPL_HIGH_LEVEL 31

// Event type bits ORed into CreateEvent's UINT32 Type; a notify bit needs a NotifyFunction and
// NotifyTpl to go with it.
#define EVT_TIMER 0x80000000
#define EVT_RUNTIME 0x40000000
#define EVT_NOTIFY_WAIT 0x00000100
#define EVT_NOTIFY_SIGNAL 0x00000200

// EFI_PAGE_MASK is EFI_PAGE_SIZE minus one and EFI_PAGE_SHIFT its base-2 logarithm, so the
// conversions below need only shifts and masks.
#define EFI_PAGE_SIZE 0x1000
#define EFI_PAGE_MASK 0xFFF
#define EFI_PAGE_SHIFT 12
// Rounds a byte count up to whole pages: 0x1000 gives 1, 0x1001 gives 1 + 1 = 2, and 0 gives 0.
// The argument is expanded twice, so it must have no side effects.
#define EFI_SIZE_TO_PAGES(size) (((size) >> EFI_PAGE_SHIFT) + (((size)&EFI_PAGE_MASK) ? 1 : 0))
// The shift happens in the argument's own type, so a UINT32 page count yields a UINT32 byte count;
// 3 pages gives 0x3000.
#define EFI_PAGES_TO_SIZE(pages) ((pages) << EFI_PAGE_SHIFT)

// Called with the event and the NotifyContext that were passed to CreateEvent or CreateEventEx.
typedef VOID(EFIAPI* EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID* Context);
// Signature of an image's entry point; StartImage runs it with the image's own handle and the
// system table.
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_UNLOAD)(EFI_HANDLE ImageHandle);

// Returns the previous level, which must be handed back to RestoreTPL to undo the raise.
typedef EFI_TPL(EFIAPI* EFI_RAISE_TPL)(EFI_TPL NewTpl);
typedef VOID(EFIAPI* EFI_RESTORE_TPL)(EFI_TPL OldTpl);
// Memory is in/out: for AllocateAddress and AllocateMaxAddress it carries the requested address or
// upper bound, and on return it holds the base. It is EFI_PHYSICAL_ADDRESS, so it stays 64-bit on
// IA-32.
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_PAGES)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                               EFI_PHYSICAL_ADDRESS* Memory);
// Pages must match the count given to AllocatePages for that base.
typedef EFI_STATUS(EFIAPI* EFI_FREE_PAGES)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
// MemoryMapSize is an in/out byte count; when it is too small the call returns
// EFI_BUFFER_TOO_SMALL and sets the size needed. Entries are DescriptorSize apart, which may
// exceed sizeof(EFI_MEMORY_DESCRIPTOR), and MapKey is the value ExitBootServices expects.
typedef EFI_STATUS(EFIAPI* EFI_GET_MEMORY_MAP)(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap, UINTN* MapKey,
                                               UINTN* DescriptorSize, UINT32* DescriptorVersion);
// Size is in bytes, unlike AllocatePages; the block is released with FreePool.
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FREE_POOL)(VOID* Buffer);
// Event receives the new handle, which is released with CloseEvent.
typedef EFI_STATUS(EFIAPI* EFI_CREATE_EVENT)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                             VOID* NotifyContext, EFI_EVENT* Event);
typedef EFI_STATUS(EFIAPI* EFI_SET_TIMER)(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
// Waits on an array of NumberOfEvents events and writes the position of the signalled one into
// Index.
typedef EFI_STATUS(EFIAPI* EFI_WAIT_FOR_EVENT)(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
typedef EFI_STATUS(EFIAPI* EFI_SIGNAL_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI* EFI_CLOSE_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI* EFI_CHECK_EVENT)(EFI_EVENT Event);
// Handle is in/out: pointing it at a null handle lets the call create a handle and write it back.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                                           EFI_INTERFACE_TYPE InterfaceType, VOID* Interface);
typedef EFI_STATUS(EFIAPI* EFI_REINSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                             VOID* OldInterface, VOID* NewInterface);
typedef EFI_STATUS(EFIAPI* EFI_UNINSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                             VOID* Interface);
// Interface receives the structure installed for that GUID on Handle.
typedef EFI_STATUS(EFIAPI* EFI_HANDLE_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface);
typedef EFI_STATUS(EFIAPI* EFI_REGISTER_PROTOCOL_NOTIFY)(const EFI_GUID* Protocol, EFI_EVENT Event,
                                                         VOID** Registration);
// BufferSize is an in/out byte count and Buffer is the caller's array, unlike LocateHandleBuffer,
// which allocates its own.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_HANDLE)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                              VOID* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer);
// DevicePath is in/out: on return it points past the part that Device matched.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_DEVICE_PATH)(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                                   EFI_HANDLE* Device);
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_CONFIGURATION_TABLE)(const EFI_GUID* Guid, VOID* Table);
// Loads from DevicePath or, when SourceBuffer is given, from SourceSize bytes at SourceBuffer; the
// new image's handle comes back in ImageHandle for StartImage.
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_LOAD)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                           EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* SourceBuffer,
                                           UINTN SourceSize, EFI_HANDLE* ImageHandle);
// ExitData, when returned, is a CHAR16 buffer ExitDataSize bytes long.
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_START)(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData);
typedef EFI_STATUS(EFIAPI* EFI_EXIT)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                                     CHAR16* ExitData);
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_UNLOAD_SERVICE)(EFI_HANDLE ImageHandle);
// MapKey must come from the latest GetMemoryMap call; a stale key makes the call fail.
typedef EFI_STATUS(EFIAPI* EFI_EXIT_BOOT_SERVICES)(EFI_HANDLE ImageHandle, UINTN MapKey);
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_MONOTONIC_COUNT)(UINT64* Count);
// Busy-waits for the given number of microseconds.
typedef EFI_STATUS(EFIAPI* EFI_STALL)(UINTN Microseconds);
// Timeout is in seconds, and zero disables the watchdog.
typedef EFI_STATUS(EFIAPI* EFI_SET_WATCHDOG_TIMER)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize,
                                                   CHAR16* WatchdogData);
typedef EFI_STATUS(EFIAPI* EFI_CONNECT_CONTROLLER)(EFI_HANDLE ControllerHandle, EFI_HANDLE* DriverImageHandle,
                                                   EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath,
                                                   BOOLEAN Recursive);
typedef EFI_STATUS(EFIAPI* EFI_DISCONNECT_CONTROLLER)(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                                      EFI_HANDLE ChildHandle);
// Attributes takes one of the EFI_OPEN_PROTOCOL_* values above; AgentHandle and ControllerHandle
// record who opened the protocol and are passed again to CloseProtocol.
typedef EFI_STATUS(EFIAPI* EFI_OPEN_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                              EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
                                              UINT32 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_CLOSE_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                               EFI_HANDLE ControllerHandle);
typedef EFI_STATUS(EFIAPI* EFI_OPEN_PROTOCOL_INFORMATION)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer,
                                                          UINTN* EntryCount);
// ProtocolBuffer receives an allocated array of GUID pointers, and ProtocolBufferCount counts
// entries, not bytes.
typedef EFI_STATUS(EFIAPI* EFI_PROTOCOLS_PER_HANDLE)(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer,
                                                     UINTN* ProtocolBufferCount);
// Allocates Buffer itself and returns the entry count in NoHandles; the caller frees it with
// FreePool.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_HANDLE_BUFFER)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                                     VOID* SearchKey, UINTN* NoHandles, EFI_HANDLE** Buffer);
// Returns the first interface found for the GUID; Registration narrows the search to interfaces
// installed since RegisterProtocolNotify.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_PROTOCOL)(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface);
// The two multiple-interface services take (GUID*, interface) pairs ended by
// a null GUID pointer.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES)(EFI_HANDLE* Handle, ...);
// Uninstall takes the handle by value, while Install takes its address so it can write a new
// handle back.
typedef EFI_STATUS(EFIAPI* EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES)(EFI_HANDLE Handle, ...);
// Crc32 receives the CRC-32 of DataSize bytes, the same checksum kept in EFI_TABLE_HEADER.CRC32.
typedef EFI_STATUS(EFIAPI* EFI_CALCULATE_CRC32)(VOID* Data, UINTN DataSize, UINT32* Crc32);
typedef VOID(EFIAPI* EFI_COPY_MEM)(VOID* Destination, VOID* Source, UINTN Length);
// Size and Length are byte counts; SetMem takes Size before Value, the reverse of the C memset
// order.
typedef VOID(EFIAPI* EFI_SET_MEM)(VOID* Buffer, UINTN Size, UINT8 Value);
// Like CreateEvent plus EventGroup, a GUID naming a group of events that are signalled together.
typedef EFI_STATUS(EFIAPI* EFI_CREATE_EVENT_EX)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                                const VOID* NotifyContext, const EFI_GUID* EventGroup,
                                                EFI_EVENT* Event);

// Expected in Hdr.Signature of the table below; the ull suffix keeps the constant 64 bits wide to
// match the UINT64 field.
#define EFI_BOOT_SERVICES_SIGNATURE 0x56524553544f4f42ull  // "BOOTSERV"

// Member order is the binary interface: every member after Hdr is one pointer, so on IA-32 each
// offset is 24 plus 4 times its position after Hdr, as the checks below confirm.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_RAISE_TPL RaiseTPL;
  EFI_RESTORE_TPL RestoreTPL;
  EFI_ALLOCATE_PAGES AllocatePages;
  EFI_FREE_PAGES FreePages;
  EFI_GET_MEMORY_MAP GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  EFI_CREATE_EVENT CreateEvent;
  EFI_SET_TIMER SetTimer;
  EFI_WAIT_FOR_EVENT WaitForEvent;
  EFI_SIGNAL_EVENT SignalEvent;
  EFI_CLOSE_EVENT CloseEvent;
  EFI_CHECK_EVENT CheckEvent;
  EFI_INSTALL_PROTOCOL_INTERFACE InstallProtocolInterface;
  EFI_REINSTALL_PROTOCOL_INTERFACE ReinstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  // An unused pointer slot that keeps later members at their offsets; dropping it would move
  // LoadImage from 112 to 108.
  VOID* Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY RegisterProtocolNotify;
  EFI_LOCATE_HANDLE LocateHandle;
  EFI_LOCATE_DEVICE_PATH LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE InstallConfigurationTable;
  EFI_IMAGE_LOAD LoadImage;
  EFI_IMAGE_START StartImage;
  EFI_EXIT Exit;
  EFI_IMAGE_UNLOAD_SERVICE UnloadImage;
  EFI_EXIT_BOOT_SERVICES ExitBootServices;
  EFI_GET_NEXT_MONOTONIC_COUNT GetNextMonotonicCount;
  EFI_STALL Stall;
  EFI_SET_WATCHDOG_TIMER SetWatchdogTimer;
  EFI_CONNECT_CONTROLLER ConnectController;
  EFI_DISCONNECT_CONTROLLER DisconnectController;
  EFI_OPEN_PROTOCOL OpenProtocol;
  EFI_CLOSE_PROTOCOL CloseProtocol;
  EFI_OPEN_PROTOCOL_INFORMATION OpenProtocolInformation;
  EFI_PROTOCOLS_PER_HANDLE ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES InstallMultipleProtocolInterfaces;
  EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES UninstallMultipleProtocolInterfaces;
  EFI_CALCULATE_CRC32 CalculateCrc32;
  EFI_COPY_MEM CopyMem;
  EFI_SET_MEM SetMem;
  EFI_CREATE_EVENT_EX CreateEventEx;
};
// 24 bytes of header plus 44 four-byte pointers gives 24 + 176 = 200.
UEFI_IA32_LAYOUT(sizeof(EFI_BOOT_SERVICES) == 200);
// RaiseTPL and RestoreTPL take offsets 24 and 28, so AllocatePages lands at 32.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_BOOT_SERVICES, AllocatePages) == 32);
// Sixteen pointers come before HandleProtocol: 24 + 16 × 4 = 88.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_BOOT_SERVICES, HandleProtocol) == 88);
// Reserved at 92 and four more pointers after it put LoadImage at 112.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_BOOT_SERVICES, LoadImage) == 112);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_BOOT_SERVICES, Stall) == 136);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_BOOT_SERVICES, LocateProtocol) == 172);
// The last member ends at 196 + 4, matching the total of 200.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_BOOT_SERVICES, CreateEventEx) == 196);

// ---- runtime services -----------------------------------------------------

enum EFI_RESET_TYPE { EfiResetCold, EfiResetWarm, EfiResetShutdown, EfiResetPlatformSpecific };

// Not layout-checked; the trailing BOOLEAN pads the struct from 9 to 12 bytes.
struct EFI_TIME_CAPABILITIES {
  UINT32 Resolution;
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
};

// Three UINT32 fields after the 16-byte GUID give a 28-byte header.
struct EFI_CAPSULE_HEADER {
  EFI_GUID CapsuleGuid;
  UINT32 HeaderSize;
  UINT32 Flags;
  UINT32 CapsuleImageSize;
};

// Attribute bits for GetVariable and SetVariable, ORed together; RUNTIME_ACCESS is only valid
// together with BOOTSERVICE_ACCESS.
#define EFI_VARIABLE_NON_VOLATILE 0x00000001
#define EFI_VARIABLE_BOOTSERVICE_ACCESS 0x00000002
#define EFI_VARIABLE_RUNTIME_ACCESS 0x00000004
#define EFI_VARIABLE_HARDWARE_ERROR_RECORD 0x00000008
#define EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS 0x00000020
#define EFI_VARIABLE_APPEND_WRITE 0x00000040

// Capabilities is an optional output; the returned Time may carry EFI_UNSPECIFIED_TIMEZONE in
// TimeZone.
typedef EFI_STATUS(EFIAPI* EFI_GET_TIME)(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities);
typedef EFI_STATUS(EFIAPI* EFI_SET_TIME)(EFI_TIME* Time);
typedef EFI_STATUS(EFIAPI* EFI_GET_WAKEUP_TIME)(BOOLEAN* Enabled, BOOLEAN* Pending, EFI_TIME* Time);
typedef EFI_STATUS(EFIAPI* EFI_SET_WAKEUP_TIME)(BOOLEAN Enable, EFI_TIME* Time);
typedef EFI_STATUS(EFIAPI* EFI_SET_VIRTUAL_ADDRESS_MAP)(UINTN MemoryMapSize, UINTN DescriptorSize,
                                                        UINT32 DescriptorVersion,
                                                        EFI_MEMORY_DESCRIPTOR* VirtualMap);
typedef EFI_STATUS(EFIAPI* EFI_CONVERT_POINTER)(UINTN DebugDisposition, VOID** Address);
// DataSize is in/out: a value that is too small returns EFI_BUFFER_TOO_SMALL and is set to the
// size needed, and Attributes may be null.
typedef EFI_STATUS(EFIAPI* EFI_GET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                             UINT32* Attributes, UINTN* DataSize, VOID* Data);
// Each call passes back the name and GUID from the previous call to get the next variable;
// VariableNameSize is in bytes, and EFI_NOT_FOUND ends the walk.
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_VARIABLE_NAME)(UINTN* VariableNameSize, CHAR16* VariableName,
                                                       EFI_GUID* VendorGuid);
// A DataSize of zero without APPEND_WRITE deletes the variable.
typedef EFI_STATUS(EFIAPI* EFI_SET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                             UINT32 Attributes, UINTN DataSize, const VOID* Data);
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_HIGH_MONO_COUNT)(UINT32* HighCount);
// Returns VOID because a reset does not come back to the caller; ResetData is DataSize bytes long.
typedef VOID(EFIAPI* EFI_RESET_SYSTEM)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize,
                                       const VOID* ResetData);
typedef EFI_STATUS(EFIAPI* EFI_UPDATE_CAPSULE)(EFI_CAPSULE_HEADER** CapsuleHeaderArray, UINTN CapsuleCount,
                                               EFI_PHYSICAL_ADDRESS ScatterGatherList);
typedef EFI_STATUS(EFIAPI* EFI_QUERY_CAPSULE_CAPABILITIES)(EFI_CAPSULE_HEADER** CapsuleHeaderArray,
                                                           UINTN CapsuleCount, UINT64* MaximumCapsuleSize,
                                                           EFI_RESET_TYPE* ResetType);
typedef EFI_STATUS(EFIAPI* EFI_QUERY_VARIABLE_INFO)(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                                                    UINT64* RemainingVariableStorageSize,
                                                    UINT64* MaximumVariableSize);

// Expected in Hdr.Signature of EFI_RUNTIME_SERVICES.
#define EFI_RUNTIME_SERVICES_SIGNATURE 0x56524553544e5552ull  // "RUNTSERV"

// Fourteen pointers after the 24-byte header give 24 + 56 = 80 on IA-32.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_GET_TIME GetTime;
  EFI_SET_TIME SetTime;
  EFI_GET_WAKEUP_TIME GetWakeupTime;
  EFI_SET_WAKEUP_TIME SetWakeupTime;
  EFI_SET_VIRTUAL_ADDRESS_MAP SetVirtualAddressMap;
  EFI_CONVERT_POINTER ConvertPointer;
  EFI_GET_VARIABLE GetVariable;
  EFI_GET_NEXT_VARIABLE_NAME GetNextVariableName;
  EFI_SET_VARIABLE SetVariable;
  EFI_GET_NEXT_HIGH_MONO_COUNT GetNextHighMonotonicCount;
  EFI_RESET_SYSTEM ResetSystem;
  EFI_UPDATE_CAPSULE UpdateCapsule;
  EFI_QUERY_CAPSULE_CAPABILITIES QueryCapsuleCapabilities;
  EFI_QUERY_VARIABLE_INFO QueryVariableInfo;
};
UEFI_IA32_LAYOUT(sizeof(EFI_RUNTIME_SERVICES) == 80);
// GetVariable is the seventh pointer: 24 + 6 × 4 = 48.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_RUNTIME_SERVICES, GetVariable) == 48);
// ResetSystem is the eleventh pointer: 24 + 10 × 4 = 64.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_RUNTIME_SERVICES, ResetSystem) == 64);

// ---- system table ---------------------------------------------------------

struct EFI_CONFIGURATION_TABLE {
  // Identifies the table that VendorTable points to; a caller finds a table by scanning
  // ConfigurationTable for a matching GUID.
  EFI_GUID VendorGuid;
  VOID* VendorTable;
};
// 16 + 4 = 20 on IA-32, but 24 on a 64-bit host, so step through arrays of these by sizeof rather
// than a fixed 20.
UEFI_IA32_LAYOUT(sizeof(EFI_CONFIGURATION_TABLE) == 20);

// Expected in Hdr.Signature of EFI_SYSTEM_TABLE.
#define EFI_SYSTEM_TABLE_SIGNATURE 0x5453595320494249ull  // "IBI SYST"

// The table an image receives at its entry point; the consoles, both service tables and the
// configuration tables are all reached through its pointers.
struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  // Number of entries in the ConfigurationTable array.
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
// Hdr takes 24, FirmwareVendor and FirmwareRevision 4 each, then ten pointer-sized fields: 24 + 8
// + 40 = 72.
UEFI_IA32_LAYOUT(sizeof(EFI_SYSTEM_TABLE) == 72);
// FirmwareVendor, FirmwareRevision, ConsoleInHandle, ConIn and ConsoleOutHandle come before
// ConOut: 24 + 5 × 4 = 44.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SYSTEM_TABLE, ConOut) == 44);
// RuntimeServices sits at 56, so BootServices follows at 60.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SYSTEM_TABLE, BootServices) == 60);
// ConfigurationTable is the last 4-byte field, ending at 72.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SYSTEM_TABLE, ConfigurationTable) == 68);
