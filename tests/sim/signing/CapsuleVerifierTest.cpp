// The verifier as a simulated BIOS sees it: the VerifyCapsule member of its
// environment, with the host's other members still reached with their own
// context.
#include "sim/signing/CapsuleVerifier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/sim/signing/SignedCapsules.h"

namespace {

using signingtest::SharedCapsules;

// An inner environment that records which context each member saw.
struct Recorder {
  // Each callback appends its own name and a space, so Calls holds the call sequence in order;
  // Fatal appends "Fatal:" and the message with no trailing space, which is why the expected
  // string ends in "Fatal:stop".
  std::string Calls;
};
// The host environment below is built with &Inner as its context, so each callback can cast its
// context straight back to the Recorder.
Recorder* Seen(VOID* Context) { return static_cast<Recorder*>(Context); }
UINT8* Translate(VOID* Context, UINT32, UINT32) {
  Seen(Context)->Calls += "Translate ";
  return nullptr;
}
VOID* Allocate(VOID* Context, UINTN Size) {
  Seen(Context)->Calls += "Allocate ";
  return std::malloc(Size);
}
VOID Free(VOID* Context, VOID* Buffer) {
  Seen(Context)->Calls += "Free ";
  std::free(Buffer);
}
VOID Fatal(VOID* Context, const CHAR8* Message) { Seen(Context)->Calls += std::string("Fatal:") + Message; }

class CapsuleVerifierTest : public testing::Test {
 protected:
  Recorder Inner;
  signing::CapsuleVerifier Verifier{SharedCapsules().Trusted};
  // Members initialize in declaration order, so Inner and Verifier exist before they are bound
  // into Environment. Verifier takes the trusted certificate from the shared capsules, which
  // builds them on first use.
  SIM_BIOS_ENVIRONMENT Environment =
      signing::WithCapsuleVerifier({&Inner, Translate, Allocate, Free, Fatal, nullptr}, &Verifier);

  BOOLEAN Check(const fixture::Bytes& Capsule) {
    // Check goes through the wrapped table with Environment.Context, not &Inner, as a caller of
    // the wrapped environment would.
    return Environment.VerifyCapsule(Environment.Context, Capsule.data(), UINT32(Capsule.size()));
  }
};

TEST_F(CapsuleVerifierTest, AcceptsOnlyTheTrustedSignerAndSaysWhy) {
  EXPECT_EQ(Check(SharedCapsules().SignedByTest), TRUE);
  // An accepted capsule leaves no refusal text.
  EXPECT_EQ(Verifier.LastRefusal(), "");
  EXPECT_EQ(Check(SharedCapsules().SignedByOther), FALSE);
  EXPECT_NE(Verifier.LastRefusal().find("trusted certificate"), std::string::npos) << Verifier.LastRefusal();
  EXPECT_EQ(Check(SharedCapsules().Unsigned), FALSE);
  EXPECT_EQ(Verifier.LastRefusal(), "the image carries no certificate table: it is not signed");
  // Checked counts each call, refused ones included, so three checks give Checked 3 and Accepted
  // 1.
  EXPECT_EQ(Verifier.Checked(), 3u);
  EXPECT_EQ(Verifier.Accepted(), 1u);
}

TEST_F(CapsuleVerifierTest, NoBytesAreRefused) {
  // A null buffer with zero length is refused with its own message.
  EXPECT_EQ(Environment.VerifyCapsule(Environment.Context, nullptr, 0), FALSE);
  EXPECT_EQ(Verifier.LastRefusal(), "no capsule bytes");
}

TEST_F(CapsuleVerifierTest, OtherMembersReachTheHostWithItsContext) {
  ASSERT_TRUE(SimBiosEnvironmentIsComplete(&Environment));
  EXPECT_EQ(Environment.Translate(Environment.Context, 0x1000, 4), nullptr);
  VOID* Block = Environment.Allocate(Environment.Context, 16);
  ASSERT_NE(Block, nullptr);
  Environment.Free(Environment.Context, Block);
  Environment.Fatal(Environment.Context, "stop");
  // Every record landing in Inner shows that each member other than VerifyCapsule was handed the
  // host's context, not the wrapper's.
  EXPECT_EQ(Inner.Calls, "Translate Allocate Free Fatal:stop");
}

TEST_F(CapsuleVerifierTest, AnIncompleteHostStaysIncomplete) {
  const SIM_BIOS_ENVIRONMENT Wrapped =
      signing::WithCapsuleVerifier({&Inner, nullptr, Allocate, Free, Fatal, nullptr}, &Verifier);
  EXPECT_EQ(Wrapped.Translate, nullptr);
  EXPECT_FALSE(SimBiosEnvironmentIsComplete(&Wrapped));
}

}  // namespace
