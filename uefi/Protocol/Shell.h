// EFI_SHELL_PROTOCOL (UEFI Shell specification 2.2): the services the UEFI
// Shell offers the applications it runs. Members are in the order of the
// specification; the file-handle and file-list services, which this system
// never uses, are kept as untyped slots so that the layout stays whole.
#pragma once
#include "uefi/Protocol/DevicePath.h"
#include "uefi/UefiBaseType.h"

#define EFI_SHELL_PROTOCOL_GUID \
  { 0x6302D008, 0x7F9B, 0x4F30, { 0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E } }

#define EFI_SHELL_MAJOR_VERSION 2
#define EFI_SHELL_MINOR_VERSION 2

// Runs CommandLine as if typed at the prompt, in a shell whose parent image
// is *ParentImageHandle; Environment (NULL: the current one) holds
// "name=value" texts. *StatusCode is the status of the command itself, the
// result the status of starting it.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_EXECUTE)(EFI_HANDLE* ParentImageHandle, CHAR16* CommandLine,
                                              CHAR16** Environment, EFI_STATUS* StatusCode);
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_ENV)(const CHAR16* Name);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_ENV)(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile);
typedef const EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_SHELL_GET_DEVICE_PATH_FROM_MAP)(const CHAR16* Mapping);
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_MAP_FROM_DEVICE_PATH)(EFI_DEVICE_PATH_PROTOCOL** DevicePath);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_SHELL_GET_DEVICE_PATH_FROM_FILE_PATH)(const CHAR16* Path);
typedef CHAR16*(EFIAPI* EFI_SHELL_GET_FILE_PATH_FROM_DEVICE_PATH)(const EFI_DEVICE_PATH_PROTOCOL* Path);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_MAP)(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const CHAR16* Mapping);
// With FileSystemMapping NULL: the current directory, mapping included
// ("FS0:\EFI\Tools"); otherwise the current directory on that mapping.
// NULL when there is none.
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_CUR_DIR)(const CHAR16* FileSystemMapping);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_CUR_DIR)(const CHAR16* FileSystem, const CHAR16* Dir);
typedef BOOLEAN(EFIAPI* EFI_SHELL_BATCH_IS_ACTIVE)();
typedef BOOLEAN(EFIAPI* EFI_SHELL_IS_ROOT_SHELL)();
typedef VOID(EFIAPI* EFI_SHELL_ENABLE_PAGE_BREAK)();
typedef VOID(EFIAPI* EFI_SHELL_DISABLE_PAGE_BREAK)();
typedef BOOLEAN(EFIAPI* EFI_SHELL_GET_PAGE_BREAK)();
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_ENV_EX)(const CHAR16* Name, UINT32* Attributes);

// A service slot this system neither calls nor models.
typedef VOID(EFIAPI* EFI_SHELL_UNTYPED_SERVICE)();

struct EFI_SHELL_PROTOCOL {
  EFI_SHELL_EXECUTE Execute;
  EFI_SHELL_GET_ENV GetEnv;
  EFI_SHELL_SET_ENV SetEnv;
  EFI_SHELL_UNTYPED_SERVICE GetAlias;
  EFI_SHELL_UNTYPED_SERVICE SetAlias;
  EFI_SHELL_UNTYPED_SERVICE GetHelpText;
  EFI_SHELL_GET_DEVICE_PATH_FROM_MAP GetDevicePathFromMap;
  EFI_SHELL_GET_MAP_FROM_DEVICE_PATH GetMapFromDevicePath;
  EFI_SHELL_GET_DEVICE_PATH_FROM_FILE_PATH GetDevicePathFromFilePath;
  EFI_SHELL_GET_FILE_PATH_FROM_DEVICE_PATH GetFilePathFromDevicePath;
  EFI_SHELL_SET_MAP SetMap;
  EFI_SHELL_GET_CUR_DIR GetCurDir;
  EFI_SHELL_SET_CUR_DIR SetCurDir;
  EFI_SHELL_UNTYPED_SERVICE OpenFileList;
  EFI_SHELL_UNTYPED_SERVICE FreeFileList;
  EFI_SHELL_UNTYPED_SERVICE RemoveDupInFileList;
  EFI_SHELL_BATCH_IS_ACTIVE BatchIsActive;
  EFI_SHELL_IS_ROOT_SHELL IsRootShell;
  EFI_SHELL_ENABLE_PAGE_BREAK EnablePageBreak;
  EFI_SHELL_DISABLE_PAGE_BREAK DisablePageBreak;
  EFI_SHELL_GET_PAGE_BREAK GetPageBreak;
  EFI_SHELL_UNTYPED_SERVICE GetDeviceName;
  EFI_SHELL_UNTYPED_SERVICE GetFileInfo;
  EFI_SHELL_UNTYPED_SERVICE SetFileInfo;
  EFI_SHELL_UNTYPED_SERVICE OpenFileByName;
  EFI_SHELL_UNTYPED_SERVICE CloseFile;
  EFI_SHELL_UNTYPED_SERVICE CreateFile;
  EFI_SHELL_UNTYPED_SERVICE ReadFile;
  EFI_SHELL_UNTYPED_SERVICE WriteFile;
  EFI_SHELL_UNTYPED_SERVICE DeleteFile;
  EFI_SHELL_UNTYPED_SERVICE DeleteFileByName;
  EFI_SHELL_UNTYPED_SERVICE GetFilePosition;
  EFI_SHELL_UNTYPED_SERVICE SetFilePosition;
  EFI_SHELL_UNTYPED_SERVICE FlushFile;
  EFI_SHELL_UNTYPED_SERVICE FindFiles;
  EFI_SHELL_UNTYPED_SERVICE FindFilesInDir;
  EFI_SHELL_UNTYPED_SERVICE GetFileSize;
  EFI_SHELL_UNTYPED_SERVICE OpenRoot;
  EFI_SHELL_UNTYPED_SERVICE OpenRootByHandle;
  EFI_EVENT ExecutionBreak;
  UINT32 MajorVersion;
  UINT32 MinorVersion;
  // Shell 2.1 and later.
  EFI_SHELL_UNTYPED_SERVICE RegisterGuidName;
  EFI_SHELL_UNTYPED_SERVICE GetGuidName;
  EFI_SHELL_UNTYPED_SERVICE GetGuidFromName;
  EFI_SHELL_GET_ENV_EX GetEnvEx;
};
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, Execute) == 0);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, GetCurDir) == 44);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, BatchIsActive) == 64);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, OpenRootByHandle) == 152);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, ExecutionBreak) == 156);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, MajorVersion) == 160);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, MinorVersion) == 164);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, RegisterGuidName) == 168);
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_SHELL_PROTOCOL, GetEnvEx) == 180);
UEFI_IA32_LAYOUT(sizeof(EFI_SHELL_PROTOCOL) == 184);

inline constexpr EFI_GUID gEfiShellProtocolGuid = EFI_SHELL_PROTOCOL_GUID;
