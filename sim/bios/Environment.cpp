/*
 * Checks that a host environment supplies every required callback, and reports fatal errors
 * through it, trapping if Fatal comes back.
 */
#include "sim/bios/Environment.h"

BOOLEAN SimBiosEnvironmentIsComplete(const SIM_BIOS_ENVIRONMENT* Environment) {
  return Environment != NULL && Environment->Translate != NULL && Environment->Allocate != NULL &&
         Environment->Free != NULL && Environment->Fatal != NULL;
}

VOID SimBiosFatal(const SIM_BIOS_ENVIRONMENT* Environment, const CHAR8* Message) {
  Environment->Fatal(Environment->Context, Message);
  __builtin_trap();
}
