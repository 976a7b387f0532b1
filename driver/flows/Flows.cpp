// The flows are built on the BIOS interface, which the driver does not have
// yet: until then each reports that it did nothing, so a host never takes
// an update for done.
#include "driver/flows/Flows.h"

BOOLEAN EFIAPI UefvEdizaMain() { return FALSE; }

BOOLEAN EFIAPI ShellFlashMain() { return FALSE; }

BOOLEAN EFIAPI EndProgram() { return FALSE; }
