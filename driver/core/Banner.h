// The version banner printed at the top of each flow's output and before
// the errors and help of the shell flow.
#pragma once
#include "uefi/UefiBaseType.h"

#define SHELL_FLOW_VERSION u"1.3p"
#define EMBEDDED_FLOW_VERSION u"1.00.48"
// Appended as ".00" when the full version is asked for.
#define BANNER_SUB_VERSION u"00"
// The formatted version text; a longer result is cut.
#define BANNER_VERSION_CHARS 80

// Full = TRUE shows the version with its sub-version.
VOID ShowShellBanner(BOOLEAN Full);
VOID ShowEmbeddedBanner(BOOLEAN Full);
