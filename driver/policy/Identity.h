// The platform identity and version checks of the shell flow: does the new
// image belong to this machine (its model name against the platform's, or
// the platform's against the configured list), and is its version
// acceptable? Whether each question is asked depends on the configuration,
// -mc, the BIOS control switches and secure flash mode. On Dell platforms
// the outcome is put to the user in Dell's dialogs; elsewhere it is a
// one-line message and a refusal. An Intel Anti-Theft guard runs first.
#pragma once
#include "driver/policy/Version.h"
#include "uefi/UefiBaseType.h"

// Platform comparison results.
#define PLATFORM_NAME_MISMATCH (-16)
#define PLATFORM_NO_MATCH (-17)
// Func_PlatformCheck results besides 0 and the version codes.
#define PLATFORM_ATP_NOT_FOUND (-18)
#define PLATFORM_CHECK_FAILED (-19)

// PlatformCmp's index when no list entry was examined.
#define PLATFORM_INDEX_NONE 0xFFFFFFFFu

// Model names of the platform side are at most 32 characters, of the image
// side and the list at most 255; ASCII copies are held in buffers of this
// size.
#define IDENTITY_TEXT_SIZE 256
#define DELL_BOX_TEXT_CHARS 128
#define DELL_BOX_COLUMNS 76

// 0 lets the update go on; otherwise a negative code: a version refusal,
// PLATFORM_ATP_NOT_FOUND or PLATFORM_CHECK_FAILED. The new image's BVDT
// information must have been set (SetBvdtInfo_FD).
INT32 Func_PlatformCheck(const UINT8* Image, UINTN ImageLength);

// The platform check with its messages, box or dialog.
BOOLEAN GetPlatformChkStatus();
// 0, PLATFORM_NAME_MISMATCH or PLATFORM_NO_MATCH. With [Platform_Check]
// Flag 2 the new model name plays no part: the platform's is looked up in
// PlatformName1-20, and Index receives the index of the last non-empty
// entry examined (0 for PlatformName1).
INT32 PlatformCmp(const CHAR8* New, const CHAR8* Current, UINT32* Index);

BOOLEAN IsPlatformNameCheckRequired();

// ---- Dell ----
// Puts a version result to the user; TRUE when the update may go on.
BOOLEAN DellConfirmVersion(INT32 Result, const CHAR16* CurrentVersion, const CHAR16* NewVersion);
VOID ShowDellModelMismatchBox(const CHAR16* CurrentModel, const CHAR16* NewModel);
// Waits for one key; TRUE for Letter (upper case) or its lower-case form.
BOOLEAN PromptKey(CHAR16 Letter);
