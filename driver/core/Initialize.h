// Initialisation and the BIOS handshake: the driver's work memory, the
// TELUX transport and the questions every later decision rests on, asked
// in a fixed order. Both flows call Initialize and then
// CallingNecessarySmi, and stop when either fails.
#pragma once
#include "uefi/UefiBaseType.h"

// Work memory, transport, 10h, hook point 1, 11h, the whole ROM map, the
// secure-boot protection check and 1Ch; then the payload signatures.
BOOLEAN Initialize();
// The platform ROM map (12h) and the flash part (13h).
BOOLEAN CallingNecessarySmi();
