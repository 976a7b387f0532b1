/*
 * Simulates an EC flash part that 21h describes and 20h writes. The part's memory is allocated at
 * the first write that passes the range check, filled with FFh and kept in Companions.Ec until
 * SimBiosRelease. The profile's Lacks bits can refuse either sub-function before anything is
 * mapped. 21h answers a size index in CL or a rewritten block listing the parts. 20h places each
 * block at block index times its own length and counts the writes it accepts.
 */
#include "sim/bios/handlers/Ec.h"

#include "base/BaseMemory.h"
#include "sim/bios/handlers/Reply.h"

namespace {
const UINT8 kRequestSignature[8] = {'$', 'B', 'U', 'F', 'F', 'E', 'R', '_'};
const UINT8 kPartsSignature[8] = {'$', 'E', 'C', 'I', 'N', 'F', 'O', '_'};
const UINT32 kSizeOffset = 8;
const UINT32 kPartsOffset = 12;
const UINT8 kNoSizeIndex = 0xFF;
// Size indexes 0 to 5 double from 64 KiB to 2 MiB; any other size has no index.
const UINT32 kSizes[] = {0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000};

// 40000h gives 2; 30000h gives FFh.
UINT8 SizeIndex(UINT32 Size) {
  for (UINT8 i = 0; i < sizeof(kSizes) / sizeof(kSizes[0]); i++) {
    if (kSizes[i] == Size) {
      return i;
    }
  }
  return kNoSizeIndex;
}

BOOLEAN RefuseLacking(SIM_BIOS_CALL* Call, UINT32 Bit) {
  return SimBiosRefuseLacking(Call, Call->Bios->Profile.Companions.Lacks, Bit);
}

// The request must name the image's size the same way twice: in CH and
// in the block.
BOOLEAN IsInfoRequest(const SIM_BIOS_CALL* Call, const UINT8* Block) {
  // A block size outside the table yields FFh, so it matches only when CH is also FFh.
  return CompareMem(Block, kRequestSignature, sizeof(kRequestSignature)) == 0 &&
         SizeIndex(SimBiosGet32(Block + kSizeOffset)) == (UINT8)(Call->In.Ecx >> 8);
}

// The part's memory, erased, once a write needs it.
UINT8* EcPart(SIM_BIOS_CALL* Call) {
  SIM_BIOS* bios = Call->Bios;
  SIM_BIOS_EC_STATE* ec = &bios->Companions.Ec;
  // Allocated once, so later writes reuse the same memory and earlier blocks survive.
  if (ec->Part == NULL) {
    UINT32 whole = SimBiosEcWholeSize(&bios->Profile.Companions.Ec);
    // If the profile's EC sizes come to 0, there is no part to write.
    if (whole == 0) {
      return NULL;
    }
    ec->Part = (UINT8*)bios->Environment.Allocate(bios->Environment.Context, whole);
    if (ec->Part == NULL) {
      return NULL;
    }
    // Filled with FFh like erased flash, so bytes no write covers read as FFh.
    SetMem(ec->Part, whole, 0xFF);
    ec->Capacity = whole;
  }
  return ec->Part;
}
}  // namespace

VOID SimBiosHandleEcInfo(SIM_BIOS_CALL* Call) {
  if (RefuseLacking(Call, SIM_BIOS_LACKS_EC_INFO)) {
    return;
  }
  SIM_BIOS_BUFFER block = {SIM_BIOS_STAGED_ESI, SIM_BIOS_EC_INFO_BLOCK_SIZE, NULL};
  if (!SimBiosMapBuffers(Call, &block, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_IN);
  if (!IsInfoRequest(Call, block.Bytes)) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  const SIM_BIOS_EC* ec = &Call->Bios->Profile.Companions.Ec;
  if (ec->PartCount <= 1) {
    // One part: its size index in CL, the block as it came.
    SimBiosAnswerCl(Call, SizeIndex(ec->PartSizes[0]));
  } else {
    // For several parts the request block is overwritten: "$ECINFO_", the part count at byte 8,
    // then each size from byte 12, four bytes apiece. CL FFh tells the caller to read this list.
    ZeroMem(block.Bytes, block.Length);
    CopyMem(block.Bytes, kPartsSignature, sizeof(kPartsSignature));
    SimBiosPut32(block.Bytes + kSizeOffset, ec->PartCount);
    for (UINT32 k = 0; k < ec->PartCount; k++) {
      SimBiosPut32(block.Bytes + kPartsOffset + 4 * k, ec->PartSizes[k]);
    }
    SimBiosAnswerCl(Call, kNoSizeIndex);
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_OUT);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}

VOID SimBiosHandleEcWrite(SIM_BIOS_CALL* Call) {
  if (RefuseLacking(Call, SIM_BIOS_LACKS_EC_WRITE)) {
    return;
  }
  UINT32 length = Call->In.Edi;
  // A zero length would map nothing and put every block at offset 0.
  if (length == 0) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  SIM_BIOS_BUFFER data = {SIM_BIOS_STAGED_ESI, length, NULL};
  // Unreachable data answers 25h, the write failure, not EFh.
  if (!SimBiosMapBuffers(Call, &data, 1, SIM_BIOS_STATUS_WRITE_FAILED)) {
    return;
  }
  SimBiosLogBuffer(Call, &data, SIM_BIOS_STAGED_IN);
  // Blocks are numbered in units of their own length: the single-block
  // write is block 0 of the whole image.
  UINT8 blockIndex = (UINT8)(Call->In.Ecx >> 8);
  // Computed in 64 bits: length 10000h with CH 3 gives offset 30000h, accepted only if the whole
  // part is at least 40000h.
  UINT64 offset = (UINT64)blockIndex * length;
  UINT32 whole = SimBiosEcWholeSize(&Call->Bios->Profile.Companions.Ec);
  // Checked before EcPart, so a rejected write never allocates the part.
  if (offset + length > whole) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_WRITE_FAILED);
    return;
  }
  UINT8* part = EcPart(Call);
  if (part == NULL) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_WRITE_FAILED);
    return;
  }
  CopyMem(part + offset, data.Bytes, length);
  // Counts only writes that reached the part.
  Call->Bios->Companions.Ec.Writes++;
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}

const UINT8* SimBiosEcPart(const SIM_BIOS* Bios, UINT32* Size) {
  *Size = Bios->Companions.Ec.Capacity;
  return Bios->Companions.Ec.Part;
}

UINT32 SimBiosEcWrites(const SIM_BIOS* Bios) { return Bios->Companions.Ec.Writes; }
