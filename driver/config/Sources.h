// Where each flow takes its platform.ini from, and the one edit of the
// current INI text. Every load goes through LoadOption, so a later load
// decides every setting it is read for; [MULTI_FD] is read only from
// platform.ini or a package's INI pack.
#pragma once
#include "uefi/UefiBaseType.h"

// The embedded flow's configuration: none for a native-ME-only driver
// (defaults stay), else FlashINISettings, else the driver's own INI
// container. FALSE when neither could be loaded.
BOOLEAN LoadEmbeddedConfiguration();

// Loads a copy of Text (Length bytes, left as they are) as the
// configuration, [MULTI_FD] only with ReadMultiFd. FALSE when no copy can
// be allocated; the settings then stay as they were.
BOOLEAN LoadIniCopy(const VOID* Text, UINT32 Length, BOOLEAN ReadMultiFd = FALSE);

// Loads the driver's own INI container.
BOOLEAN GetCfg_Secure();

// The shell flow's configuration for the image file named in
// ImageFileName (IMAGE_FILE_NAME_CHARS characters): platform.ini from the
// current directory (in package mode the package's INI pack), then the
// INI inside the image when it is a secure capsule; then the check for
// settings that exclude each other.
BOOLEAN FuncChk_configure(CHAR16* ImageFileName);

// The package's INI pack, then, with the multi-image selection on or
// without an INI pack, the INI inside the packed image when it is a secure
// capsule.
BOOLEAN LoadConfigFromPackage();

// Platform.ini and the image file's own INI, as FuncChk_configure takes them.
BOOLEAN LoadConfigFromFiles(CHAR16* ImageFileName);

// Sets Key in Section of the current INI text to Value (names in any case,
// used lower-cased): the value the getters read for them changes, a key
// missing from the text is added right after the section's header, and a
// missing section is appended with the key. FALSE (text unchanged) when
// the new text cannot be allocated or a name is longer than the getters
// take.
BOOLEAN SetIniString(const CHAR8* Section, const CHAR8* Key, const CHAR8* Value);
