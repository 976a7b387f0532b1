// The OEM ME update's pieces: the values of [UpdateOEMME] that may go into
// the shell script, the script line, and the package step.
#pragma once
#include "uefi/UefiBaseType.h"

#define OEM_ME_TOOL_NAME u"FwUpdLcl.efi"
// The same name as a package resource name.
#define OEM_ME_TOOL_RESOURCE "FwUpdLcl.efi"
#define OEM_ME_SCRIPT_NAME u"FwUpdVossel.nsh"
#define OEM_ME_ERROR_LOG_NAME u"error.log"

// The shell runs the script line as it stands, so only values that cannot
// change what it runs are taken. Size bounds the text (its field's size);
// text that fills the field without a terminator is refused.
//
// MEFileName: a plain file name or path of letters, digits, "." "_" "-"
// and the separators "\" and ":"; no "..", and no leading "-" (the tool
// would read it as an option).
BOOLEAN IsPlainMeFileName(const CHAR8* Name, UINTN Size);
// Command: empty, or words of letters, digits and - _ . / : = \ , each
// separated from the next by one blank (none before the first or after
// the last). Nothing the shell reads as a separator, redirection, quote,
// variable, escape or comment, and no control character.
BOOLEAN IsPlainMeCommand(const CHAR8* Command, UINTN Size);

// Room for the script line built from the tool name and two field values.
#define OEM_ME_SCRIPT_LINE_SIZE 2112

// "FwUpdLcl.efi -f <MEFileName> <Command>" as ASCII in Line (LineSize
// bytes); the length without the terminator, 0 when it does not fit.
UINTN BuildOemMeScriptLine(const CHAR8* MeFileName, const CHAR8* Command, CHAR8* Line, UINTN LineSize);

// Where the tool and the ME file come from when the driver runs from a
// package: they are extracted into the current directory first.
enum OEM_ME_PACKAGE_STEP {
  OemMeNotInPackageMode,   // nothing extracted: both are expected on disk
  OemMeExtracted,          // both extracted; removed after the run
  OemMeToolNotInPackage,
  OemMeFileNotInPackage,
};
// Outside package mode nothing is extracted; in package mode the tool and
// then the ME file are written from the package's resources.
OEM_ME_PACKAGE_STEP ExtractOemMeFromPackage(const CHAR8* MeFileName);
// Removes what ExtractOemMeFromPackage extracted.
VOID RemoveOemMePackageFiles(const CHAR8* MeFileName);
