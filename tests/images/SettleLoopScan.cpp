#include "tests/images/SettleLoopScan.h"

#include <optional>

namespace imagecheck {
namespace {

// How far after the store the decrement, and after the decrement the jump
// back, may lie: a compare, a conditional exit and a jump, with room for
// a compiler's other orderings.
constexpr size_t kDecrementWindow = 32;
constexpr size_t kJumpWindow = 16;

// A memory operand of a 32-bit ModRM encoding at At: its bytes with the
// reg field cleared (so the same operand compares equal whatever opcode
// extension it comes with), and its reg field.
struct Operand {
  std::vector<uint8_t> Key;
  uint8_t Reg = 0;
  size_t Length = 0;
};

std::optional<Operand> MemoryOperand(const std::vector<uint8_t>& Code, size_t At) {
  if (At >= Code.size()) {
    return std::nullopt;
  }
  const uint8_t modrm = Code[At];
  const uint8_t mod = modrm >> 6;
  const uint8_t rm = modrm & 7;
  if (mod == 3) {
    return std::nullopt;
  }
  size_t length = 1;
  bool disp32 = mod == 2 || (mod == 0 && rm == 5);
  if (rm == 4) {
    if (At + 1 >= Code.size()) {
      return std::nullopt;
    }
    length++;
    disp32 = disp32 || (mod == 0 && (Code[At + 1] & 7) == 5);
  }
  length += mod == 1 ? 1 : disp32 ? 4 : 0;
  if (At + length > Code.size()) {
    return std::nullopt;
  }
  Operand op;
  op.Key.assign(Code.begin() + At, Code.begin() + At + length);
  op.Key[0] &= 0xC7;
  op.Reg = (modrm >> 3) & 7;
  op.Length = length;
  return op;
}

uint32_t Le32(const std::vector<uint8_t>& Code, size_t At) {
  return Code[At] | Code[At + 1] << 8 | Code[At + 2] << 16 | uint32_t(Code[At + 3]) << 24;
}

// The length of a decrement of Key at At (FF /1, 83 /0 FF, 83 /5 01), or 0.
size_t DecrementAt(const std::vector<uint8_t>& Code, size_t At, const std::vector<uint8_t>& Key) {
  if (At >= Code.size() || (Code[At] != 0xFF && Code[At] != 0x83)) {
    return 0;
  }
  const std::optional<Operand> op = MemoryOperand(Code, At + 1);
  if (!op || op->Key != Key) {
    return 0;
  }
  const size_t end = At + 1 + op->Length;
  if (Code[At] == 0xFF) {
    return op->Reg == 1 ? end - At : 0;
  }
  if (end >= Code.size()) {
    return 0;
  }
  const bool addMinusOne = op->Reg == 0 && Code[end] == 0xFF;
  const bool subOne = op->Reg == 5 && Code[end] == 0x01;
  return addMinusOne || subOne ? end + 1 - At : 0;
}

// The target of a short or near jmp/jcc at At, if there is one.
std::optional<int64_t> JumpTarget(const std::vector<uint8_t>& Code, size_t At) {
  const uint8_t op = Code[At];
  if ((op == 0xEB || (op >= 0x70 && op <= 0x7F)) && At + 2 <= Code.size()) {
    return int64_t(At) + 2 + int8_t(Code[At + 1]);
  }
  if (op == 0xE9 && At + 5 <= Code.size()) {
    return int64_t(At) + 5 + int32_t(Le32(Code, At + 1));
  }
  if (op == 0x0F && At + 6 <= Code.size() && Code[At + 1] >= 0x80 && Code[At + 1] <= 0x8F) {
    return int64_t(At) + 6 + int32_t(Le32(Code, At + 2));
  }
  return std::nullopt;
}

bool CountsDownAfter(const std::vector<uint8_t>& Code, size_t Store, size_t From, const std::vector<uint8_t>& Key) {
  for (size_t d = From; d < From + kDecrementWindow && d < Code.size(); d++) {
    const size_t decrement = DecrementAt(Code, d, Key);
    if (decrement == 0) {
      continue;
    }
    for (size_t j = d + decrement; j < d + decrement + kJumpWindow && j < Code.size(); j++) {
      const std::optional<int64_t> target = JumpTarget(Code, j);
      if (target && *target > int64_t(Store) && *target <= int64_t(d)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool HasMemoryCountDown(const std::vector<uint8_t>& Code, uint32_t Count) {
  for (size_t i = 0; i + 1 < Code.size(); i++) {
    if (Code[i] != 0xC7) {
      continue;
    }
    const std::optional<Operand> op = MemoryOperand(Code, i + 1);
    if (!op || op->Reg != 0) {
      continue;
    }
    const size_t immediate = i + 1 + op->Length;
    if (immediate + 4 > Code.size() || Le32(Code, immediate) != Count) {
      continue;
    }
    if (CountsDownAfter(Code, i, immediate + 4, op->Key)) {
      return true;
    }
  }
  return false;
}

}  // namespace imagecheck
