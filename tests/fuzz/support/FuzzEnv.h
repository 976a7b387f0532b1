// What every harness shares: one host UEFI environment per process,
// created on the first input and kept (an environment per input would cost
// more than the parser under test), a check that an input gave back all
// the pool memory it took, and a reader that splits the fuzz bytes into
// the pieces a harness needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/uefi/Environment.h"

namespace fuzz {

// The environment with the driver's library globals pointing at it and
// the debug output's buffer made. The harness resets the module state it
// touches itself.
hostenv::Environment& Env();

// At the start of an input: the environment, its console transcripts
// emptied (they would grow with every input), and the pool memory held now
// noted for ExpectPoolReleased. With QuietConsole the console's
// OutputString only reads each string to its end: for harnesses whose
// parser prints along the way, drawing every line on the screen model
// costs more than the parse. The console's other services stay the
// environment's. Input is the fuzz input: the debug output is on for one
// input in 64, chosen by its bytes (a replay chooses the same), and off for
// the rest. With the output off messages are not formatted at all, so these
// inputs keep the messages that print outside data under the fuzzer.
hostenv::Environment& Begin(const void* Input, size_t Size, bool QuietConsole = true);

// At the end of an input, once the harness has released what the module
// state keeps: the driver's memory comes from the environment's pool,
// which LeakSanitizer does not see, so a leak is caught here. Stops the
// process loudly when callers hold more or less than at Begin.
void ExpectPoolReleased();

// Takes bytes from the front of the input; past the end it yields zeros
// and empty pieces, never reads beyond the input.
class InputReader {
 public:
  InputReader(const uint8_t* Data, size_t Size) : Data_(Data), Size_(Size) {}
  uint8_t Byte();
  uint16_t Le16();
  uint32_t Le32();
  // A piece of at most Max bytes, its length taken from a 16-bit prefix.
  std::vector<uint8_t> Piece(size_t Max);
  // Everything not taken yet.
  std::vector<uint8_t> Rest();
  size_t Left() const { return Size_ - Pos_; }

 private:
  const uint8_t* Data_;
  size_t Size_;
  size_t Pos_ = 0;
};

}  // namespace fuzz
