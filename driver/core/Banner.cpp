/*
 * Prints the version banner for either flow. Both public calls share one formatter, which adds the
 * sub-version only when Full is set.
 */
#include "driver/core/Banner.h"

#include "base/Print.h"
#include "base/UefiLib.h"

namespace {
VOID ShowBanner(const CHAR16* Version, BOOLEAN Full) {
  CHAR16 text[BANNER_VERSION_CHARS];
  if (Full) {
    // With Full, the shell version "1.3p" becomes "1.3p.00". Without it the version is printed as
    // it stands.
    UnicodeSPrint(text, sizeof(text), u"%s.%s", Version, BANNER_SUB_VERSION);
  } else {
    UnicodeSPrint(text, sizeof(text), u"%s", Version);
  }
  Print(u"\r\n\r\n                Orvanta Zephrun (Kestrune) Version %s\r\n\r\n\r\n", text);
}
}  // namespace

VOID ShowShellBanner(BOOLEAN Full) { ShowBanner(SHELL_FLOW_VERSION, Full); }

VOID ShowEmbeddedBanner(BOOLEAN Full) { ShowBanner(EMBEDDED_FLOW_VERSION, Full); }
