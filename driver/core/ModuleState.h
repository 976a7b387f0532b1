// Every module of the driver keeps its mutable state in one struct with
// default member initialisers. The entry point resets them all, so each
// load of the driver starts from nothing, as a freshly loaded image does
// (the host UEFI environment runs many loads in one process).
#pragma once
#include "uefi/UefiBaseType.h"

VOID ResetModuleStates();
