/*
 * Gives each EFI_STATUS a fixed name. An error indexes kErrorText by its value with the error bit
 * cleared, while success and warnings index kWarningText directly. Codes past a table's end, and
 * the unnamed error slots, give NULL.
 */
#include "base/internal/StatusText.h"

namespace {
// Indexed by the code without the error bit; NULL where UEFI defines none.
const CHAR8* const kErrorText[] = {
    NULL,                    "Load Error",         "Invalid Parameter", "Unsupported",
    "Bad Buffer Size",       "Buffer Too Small",   "Not Ready",         "Device Error",
    "Write Protected",       "Out of Resources",   "Volume Corrupt",    "Volume Full",
    "No Media",              "Media changed",      "Not Found",         "Access Denied",
    "No Response",           "No mapping",         "Time out",          "Not started",
    "Already started",       "Aborted",            "ICMP Error",        "TFTP Error",
    "Protocol Error",        "Incompatible Version", "Security Violation", "CRC Error",
    "End of Media",          NULL,                 NULL,                "End of File",
    "Invalid Language",      "Compromised Data",
};

const CHAR8* const kWarningText[] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
};

template <UINTN N>
const CHAR8* Entry(const CHAR8* const (&table)[N], UINTN code) {
  // N is the array's own length, so this bound follows any edit to the table.
  return code < N ? table[code] : NULL;
}
}  // namespace

const CHAR8* BaseStatusText(EFI_STATUS Status) {
  // EFI_NOT_FOUND is the error bit plus 14, so it reads slot 14, "Not Found".
  return EFI_ERROR(Status) ? Entry(kErrorText, Status & ~EFI_MAX_BIT) : Entry(kWarningText, Status);
}
