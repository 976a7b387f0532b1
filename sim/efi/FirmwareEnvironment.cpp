#include "sim/efi/FirmwareEnvironment.h"

#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"

namespace {
UINT8* Translate(VOID*, UINT32 Address, UINT32 Length) {
  if (!SimEfiRangeIsAddressable(Address, Length)) {
    return NULL;
  }
  return (UINT8*)(UINTN)Address;
}

VOID* Allocate(VOID*, UINTN Size) { return AllocatePool(Size); }

VOID Free(VOID*, VOID* Buffer) { FreePool(Buffer); }

// A broken set-up must not pass for a result: the run ends here, with the
// reason on the console, and the machine powers off so that QEMU exits.
VOID Fatal(VOID*, const CHAR8* Message) {
  AsciiPrint("simbios: FATAL: %a\r\n", Message);
  gRT->ResetSystem(EfiResetShutdown, EFI_ABORTED, 0, NULL);
}
}  // namespace

BOOLEAN SimEfiRangeIsAddressable(UINT32 Address, UINT32 Length) {
  return Address != 0 && (UINT64)Address + Length < 0x100000000ull;
}

VOID SimEfiFirmwareEnvironment(SIM_BIOS_ENVIRONMENT* Environment) {
  Environment->Context = NULL;
  Environment->Translate = Translate;
  Environment->Allocate = Allocate;
  Environment->Free = Free;
  Environment->Fatal = Fatal;
  // Inside firmware the simulated BIOS holds no certificate: a capsule
  // handed over by address is refused; one on the ESP is only recorded.
  Environment->VerifyCapsule = NULL;
}
