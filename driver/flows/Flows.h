// The driver's flow functions, reached through the named functions.
#pragma once
#include "uefi/UefiBaseType.h"

// The update with the embedded image and configuration.
BOOLEAN EFIAPI UefvEdizaMain();
// The command-line update.
BOOLEAN EFIAPI ShellFlashMain();
// End-of-program actions after either flow.
BOOLEAN EFIAPI EndProgram();
