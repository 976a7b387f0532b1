// A broken set-up, a misuse of a service or a service this environment does
// not model stops the test loudly, naming what happened.
#pragma once

namespace hostenv {

[[noreturn]] void Fatal(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// The message every unmodelled service slot gives before it aborts.
[[noreturn]] void NotImplemented(const char* Service);

}  // namespace hostenv
