/*
 * Loads the one trusted certificate from a PEM file. It also turns libcrypto's error queue into a
 * single line of text for failure messages.
 */
#include "sim/signing/TrustedCertificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdio>

namespace signing {

std::string TakeOpenSslError() {
  // ERR_get_error pops the oldest error, and the clear discards any others, so later messages
  // start from an empty queue.
  const unsigned long Code = ERR_get_error();
  ERR_clear_error();
  if (Code == 0) {
    return "no detail";
  }
  char Text[256];
  ERR_error_string_n(Code, Text, sizeof(Text));
  return Text;
}

bool LoadTrustedCertificate(const std::string& Path, TrustedCertificate* Out, std::string* Why) {
  Out->Certificate.reset();
  ERR_clear_error();
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == nullptr) {
    *Why = Path + ": cannot open the trusted certificate";
    return false;
  }
  X509* Certificate = PEM_read_X509(File, nullptr, nullptr, nullptr);
  // The file is closed before the result is checked, so it is closed on both paths.
  std::fclose(File);
  if (Certificate == nullptr) {
    *Why = Path + ": holds no PEM certificate (" + TakeOpenSslError() + ")";
    return false;
  }
  // X509_free is the deleter, so copies of TrustedCertificate share one certificate, freed with
  // the last copy.
  Out->Certificate.reset(Certificate, X509_free);
  return true;
}

}  // namespace signing
