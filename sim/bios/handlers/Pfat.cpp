// 41h and 42h: the extra-data interface. 41h answers whether data of a type
// and size is taken (58h) and the result of the last PFAT block (5Ah), and
// accepts the announcement of an extra data item (types 4..0Ch). 42h takes
// one block: the blocks of an announced item are kept as that item (see
// ExtraData.h); a PFAT combined block is verified and written into the
// BIOS region of the flash model; anything else is accepted and not kept.
#include "sim/bios/handlers/Pfat.h"

#include "base/BaseMemory.h"
#include "sim/bios/handlers/ExtraData.h"
#include "sim/bios/handlers/FlashHandlers.h"
#include "sim/bios/handlers/PfatFormat.h"
#include "sim/bios/handlers/Reply.h"

namespace {

// The size a 41h request must carry at offset 4.
const UINT32 kRequestSize = 14;
// The ECX block. Its bytes from offset 8 on are rewritten as the answer.
const UINT32 kAnswerSize = 52;
const UINT32 kAnswerStructureSize = 24;
const UINT8 kSupportQuery = 0x58;
const UINT8 kResultQuery = 0x5A;
const UINT8 kFirstItemType = SIM_BIOS_EXTRA_DATA_FIRST_TYPE;
const UINT8 kLastItemType = SIM_BIOS_EXTRA_DATA_LAST_TYPE;
// A size index of FFh means the size at offset 10 is in bytes. Only then is an item announced.
const UINT8 kSizeInBytes = 0xFF;
// Bit values for the 16-bit status at offset 14 of the answer.
const UINT16 kStatusUnsupported = 0x8000;
const UINT16 kStatusReturnCode = 0x2000;
// The descriptor region type searched for in BiosRegion.
const UINT8 kBiosRegion = 0x01;

// Mutable state kept across calls, while Settings reads the profile's fixed PFAT settings.
SIM_BIOS_PFAT_STATE* State(SIM_BIOS_CALL* Call) { return &Call->Bios->Companions.Pfat; }
const SIM_BIOS_PFAT* Settings(const SIM_BIOS_CALL* Call) { return &Call->Bios->Profile.Companions.Pfat; }

BOOLEAN LacksExtraData(SIM_BIOS_CALL* Call) {
  return SimBiosRefuseLacking(Call, Call->Bios->Profile.Companions.Lacks, SIM_BIOS_LACKS_EXTRA_DATA);
}

// The low 32 bits go at At and the high 32 bits at At + 4.
VOID Put64(UINT8* At, UINT64 Value) {
  SimBiosPut32(At, (UINT32)Value);
  SimBiosPut32(At + 4, (UINT32)(Value >> 32));
}

// Size bytes 0xFF (the BIOS states the size at 10), and the status.
VOID AnswerQuery(SIM_BIOS_CALL* Call, UINT8* Answer) {
  // Read before bytes 8 and 9 are overwritten; the caller restores the type at 8 first.
  UINT8 type = Answer[8];
  UINT16 status = 0;
  Answer[8] = 0xFF;
  Answer[9] = 0xFF;
  if (type == kSupportQuery) {
    const SIM_BIOS_PFAT* pfat = Settings(Call);
    Answer[8] = pfat->BlockSizeByte;
    Answer[9] = pfat->SizeIndex;
    SimBiosPut32(Answer + 10, pfat->PhysicalSize);
    // Support query: a profile with Supported zero answers status 8000h.
    status = pfat->Supported != 0 ? 0 : kStatusUnsupported;
  } else if (type == kResultQuery) {
    SIM_BIOS_PFAT_STATE* state = State(Call);
    // The 64-bit result of the last PFAT block, rebuilt from its two halves.
    UINT64 code = ((UINT64)state->ReturnCodeHigh << 32) | state->ReturnCodeLow;
    // A zero result leaves status 0 and bytes 16 onward as the caller zeroed them.
    if (code != 0) {
      status = kStatusReturnCode;
      Put64(Answer + 16, code);
    }
    // Any result query clears ResultPending, whether or not a code was reported.
    state->ResultPending = 0;
  } else if (type < kFirstItemType || type > kLastItemType) {
    status = kStatusUnsupported;
  }
  SimBiosPut32(Answer + 4, kAnswerStructureSize);
  SimBiosPut16(Answer + 14, status);
}

// The BIOS region in the 4 GiB space: the current descriptor map's, or
// the whole ROM when the map has none.
VOID BiosRegion(const SIM_BIOS* Bios, UINT64* Start, UINT64* End) {
  *Start = Bios->Flash.RomBase;
  *End = (UINT64)Bios->Flash.RomBase + Bios->Flash.RomSize;
  const SIM_BIOS_MAP* map = &Bios->Profile.CurrentRegions;
  for (UINT32 i = 0; i < map->Count && i < SIM_BIOS_MAX_MAP_ENTRIES; i++) {
    // The first BIOS entry wins. Its Start is an offset into the ROM and is added to RomBase.
    if (map->Entries[i].Type == kBiosRegion) {
      *Start = (UINT64)Bios->Flash.RomBase + map->Entries[i].Start;
      *End = *Start + map->Entries[i].Size;
      return;
    }
  }
}

BOOLEAN IsPfatBlock(const SIM_BIOS_CALL* Call, const UINT8* Data, UINT32 Length) {
  // The length check keeps the header copy in VerifyAndWrite within the block.
  return Settings(Call)->Supported != 0 && Length >= sizeof(PFAT_HEADER_ENTRY) &&
         CompareMem(Data, PFAT_HEADER_ENTRY_SIGNATURE, PFAT_SIGNATURE_SIZE) == 0;
}

// Checks the block as the platform's PFAT would and writes its data.
UINT64 VerifyAndWrite(SIM_BIOS_CALL* Call, const UINT8* Block, UINT32 Length) {
  PFAT_HEADER_ENTRY header;
  CopyMem(&header, Block, sizeof(header));
  // The block must be exactly header, data and certificate in sequence. Because
  // CertificateEntrySize is at least the certificate struct, the copy below stays in bounds.
  if (header.HeaderEntrySize < sizeof(PFAT_HEADER_ENTRY) ||
      header.CertificateEntrySize < sizeof(PFAT_CERTIFICATE_ENTRY) ||
      (UINT64)header.HeaderEntrySize + header.DataSize + header.CertificateEntrySize != Length) {
    return PFAT_RESULT_BAD_BLOCK;
  }
  const UINT8* data = Block + header.HeaderEntrySize;
  PFAT_CERTIFICATE_ENTRY certificate;
  CopyMem(&certificate, data + header.DataSize, sizeof(certificate));
  if (CompareMem(certificate.Signature, PFAT_CERTIFICATE_ENTRY_SIGNATURE, PFAT_SIGNATURE_SIZE) != 0 ||
      certificate.Index != header.Index) {
    return PFAT_RESULT_BAD_BLOCK;
  }
  // A checksum mismatch gets its own code, separate from a malformed block.
  if (certificate.DataChecksum != PfatBlockChecksum(data, header.DataSize)) {
    return PFAT_RESULT_BAD_CERTIFICATE;
  }
  const SIM_BIOS_PFAT* pfat = Settings(Call);
  // A profile can force failure for one block index. This is checked only after the block passes
  // its checks, and nothing is written.
  if (pfat->FailBlockSet != 0 && header.Index == pfat->FailBlock) {
    return ((UINT64)pfat->FailReturnCodeHigh << 32) | pfat->FailReturnCodeLow;
  }
  UINT64 start = 0;
  UINT64 end = 0;
  BiosRegion(Call->Bios, &start, &end);
  // Zero-length data is refused, and the data must lie wholly within the BIOS region.
  if (header.DataSize == 0 || header.FlashAddress < start || (UINT64)header.FlashAddress + header.DataSize > end) {
    return PFAT_RESULT_OUT_OF_RANGE;
  }
  if (SimBiosWriteFlashRange(Call->Bios, header.FlashAddress, data, header.DataSize) != SIM_BIOS_STATUS_SUCCESS) {
    return PFAT_RESULT_WRITE_FAILED;
  }
  return PFAT_RESULT_SUCCESS;
}

}  // namespace

VOID SimBiosHandleExtraDataQuery(SIM_BIOS_CALL* Call) {
  if (LacksExtraData(Call)) {
    return;
  }
  SIM_BIOS_BUFFER block = {SIM_BIOS_STAGED_ECX, kAnswerSize, NULL};
  if (!SimBiosMapBuffers(Call, &block, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_IN);
  UINT8* answer = block.Bytes;
  // Requires "$EDI" and a stated size of 14.
  if (CompareMem(answer, "$EDI", 4) != 0 || SimBiosGet32(answer + 4) != kRequestSize) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  UINT8 type = answer[8];
  UINT8 sizeIndex = answer[9];
  UINT32 size = SimBiosGet32(answer + 10);
  UINT8 status = SIM_BIOS_STATUS_SUCCESS;
  // Announcing needs an item type with a size in bytes; any other query ends the item being taken.
  // The call's status comes from the announcement.
  if (type >= kFirstItemType && type <= kLastItemType && sizeIndex == kSizeInBytes) {
    status = SimBiosAnnounceExtraData(Call->Bios, type, size);
  } else {
    SimBiosEndExtraData(Call->Bios);
  }
  // Zeroes the answer area, then puts the type back so AnswerQuery can read it.
  ZeroMem(answer + 8, kAnswerSize - 8);
  answer[8] = type;
  AnswerQuery(Call, answer);
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_OUT);
  SimBiosSetStatus(Call, status);
}

VOID SimBiosHandleExtraDataWrite(SIM_BIOS_CALL* Call) {
  if (LacksExtraData(Call)) {
    return;
  }
  SIM_BIOS_BUFFER data = {SIM_BIOS_STAGED_ESI, Call->In.Edi, NULL};
  // A zero length in EDI is refused before any mapping.
  if (data.Length == 0 || !SimBiosMapBuffers(Call, &data, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  SimBiosLogBuffer(Call, &data, SIM_BIOS_STAGED_IN);
  // While an announced item takes blocks, every block goes to it, even a PFAT one. CL and CH are
  // passed along with the data.
  if (SimBiosTakesExtraDataBlock(Call->Bios)) {
    SimBiosSetStatus(Call, SimBiosTakeExtraDataBlock(Call->Bios, (UINT8)Call->In.Ecx, (UINT8)(Call->In.Ecx >> 8),
                                                     data.Bytes, data.Length));
    return;
  }
  if (IsPfatBlock(Call, data.Bytes, data.Length)) {
    UINT64 code = VerifyAndWrite(Call, data.Bytes, data.Length);
    SIM_BIOS_PFAT_STATE* state = State(Call);
    // Kept for a later 5Ah result query.
    state->ReturnCodeLow = (UINT32)code;
    state->ReturnCodeHigh = (UINT32)(code >> 32);
    state->ResultPending = 1;
    // Only successful blocks are counted.
    state->BlocksWritten += code == PFAT_RESULT_SUCCESS ? 1 : 0;
  }
  // A block that is neither an item block nor a PFAT block still answers success and is not kept.
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}
