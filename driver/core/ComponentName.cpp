// The Component Name interface: the driver's name is its version.
#include "base/UefiLib.h"
#include "driver/core/DriverEntry.h"

namespace {
// The lookup stops at the NULL pair. Only English is listed, matching the "eng" language string
// the protocol instance advertises.
const UNICODE_STRING_TABLE kDriverNames[] = {
    {"eng", u"1.00.42.00"},
    {NULL, NULL},
};

EFI_STATUS EFIAPI GetDriverName(EFI_COMPONENT_NAME_PROTOCOL* This, const CHAR8* Language, CHAR16** DriverName) {
  // The requested language is checked against the protocol's supported list before the table is
  // searched.
  return LookupUnicodeString(Language, This->SupportedLanguages, kDriverNames, DriverName);
}

// No controller names are kept, so every request fails with EFI_UNSUPPORTED.
EFI_STATUS EFIAPI GetControllerName(EFI_COMPONENT_NAME_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, const CHAR8*, CHAR16**) {
  return EFI_UNSUPPORTED;
}
}  // namespace

EFI_COMPONENT_NAME_PROTOCOL gDriverComponentName = {GetDriverName, GetControllerName, "eng"};
