/*
 * CapsuleVerifier runs the signature check for a simulated BIOS and keeps counts and the last
 * refusal. WithCapsuleVerifier copies an environment into the verifier and returns one whose
 * Context is the verifier. The callbacks in this file cast that Context back and forward each call
 * to the copied environment with its own Context.
 */
#include "sim/signing/CapsuleVerifier.h"

#include "sim/signing/CapsuleSignature.h"

namespace signing {

bool CapsuleVerifier::Verify(const uint8_t* Capsule, size_t Length) {
  // Every call is counted, including one with null bytes. Only successes reach Accepted_, and the
  // refusal text is cleared so it is empty after an acceptance.
  ++Checked_;
  LastRefusal_.clear();
  if (Capsule == nullptr) {
    LastRefusal_ = "no capsule bytes";
    return false;
  }
  if (!VerifyCapsuleSignature(Trusted_, Capsule, Length, &LastRefusal_)) {
    return false;
  }
  ++Accepted_;
  return true;
}

namespace {
// This cast is valid only because WithCapsuleVerifier sets the environment's Context to the
// verifier.
const SIM_BIOS_ENVIRONMENT& InnerOf(VOID* Context) { return static_cast<const CapsuleVerifier*>(Context)->Inner(); }

UINT8* Translate(VOID* Context, UINT32 Address, UINT32 Length) {
  const SIM_BIOS_ENVIRONMENT& Inner = InnerOf(Context);
  return Inner.Translate(Inner.Context, Address, Length);
}
VOID* Allocate(VOID* Context, UINTN Size) {
  const SIM_BIOS_ENVIRONMENT& Inner = InnerOf(Context);
  return Inner.Allocate(Inner.Context, Size);
}
VOID Free(VOID* Context, VOID* Buffer) {
  const SIM_BIOS_ENVIRONMENT& Inner = InnerOf(Context);
  Inner.Free(Inner.Context, Buffer);
}
VOID Fatal(VOID* Context, const CHAR8* Message) {
  const SIM_BIOS_ENVIRONMENT& Inner = InnerOf(Context);
  Inner.Fatal(Inner.Context, Message);
}
BOOLEAN Verify(VOID* Context, const UINT8* Capsule, UINT32 Length) {
  return static_cast<CapsuleVerifier*>(Context)->Verify(Capsule, Length) ? TRUE : FALSE;
}
}  // namespace

SIM_BIOS_ENVIRONMENT WithCapsuleVerifier(const SIM_BIOS_ENVIRONMENT& Inner, CapsuleVerifier* Verifier) {
  // The copy is overwritten when the same verifier wraps another environment, so it serves one at
  // a time.
  Verifier->Inner_ = Inner;
  // A member the inner environment lacks stays null rather than pointing at a trampoline that
  // would call through null. VerifyCapsule is always set.
  return {Verifier,
          Inner.Translate != nullptr ? Translate : nullptr,
          Inner.Allocate != nullptr ? Allocate : nullptr,
          Inner.Free != nullptr ? Free : nullptr,
          Inner.Fatal != nullptr ? Fatal : nullptr,
          Verify};
}

}  // namespace signing
