/*
 * Reports a fatal condition on stderr with a "hostenv: " prefix and aborts; stdout is flushed
 * first so earlier output appears before the message.
 */
#include "sim/uefi/Fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace hostenv {

void Fatal(const char* Format, ...) {
  std::fflush(stdout);
  std::fputs("hostenv: ", stderr);
  va_list Arguments;
  va_start(Arguments, Format);
  std::vfprintf(stderr, Format, Arguments);
  va_end(Arguments);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  // abort runs no destructors or exit handlers.
  std::abort();
}

void NotImplemented(const char* Service) {
  Fatal("%s is not implemented by the host UEFI environment", Service);
}

}  // namespace hostenv
