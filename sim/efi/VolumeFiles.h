// The few file calls simbios.efi makes, on the volume it was loaded from:
// read a whole file into pool memory and replace a file's contents.
#pragma once
#include "uefi/Uefi.h"

// The root of the file system on Device; NULL when it has none.
EFI_FILE_PROTOCOL* SimEfiOpenVolume(EFI_HANDLE Device);
// The device an image was loaded from; NULL when it cannot be found.
EFI_HANDLE SimEfiImageDevice(EFI_HANDLE ImageHandle);

// Reads Path (from the root) into a new pool buffer. A file longer than
// MaxLength is refused with EFI_BAD_BUFFER_SIZE before anything is read.
EFI_STATUS SimEfiReadFile(EFI_FILE_PROTOCOL* Root, const CHAR16* Path, UINTN MaxLength, VOID** Data,
                          UINTN* Length);
// Creates Path, or replaces what it held, with Length bytes of Data.
EFI_STATUS SimEfiWriteFile(EFI_FILE_PROTOCOL* Root, const CHAR16* Path, const VOID* Data, UINTN Length);
