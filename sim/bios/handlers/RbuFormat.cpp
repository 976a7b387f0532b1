/*
 * Reads an RBU file's layout from its own header and checks the two trailing checksums.
 * SimRbuParse fills the layout, and SimRbuChecksumsMatch needs that layout for the same File and
 * Length.
 */
#include "sim/bios/handlers/RbuFormat.h"

#include "base/BaseMemory.h"
#include "sim/bios/handlers/Reply.h"

BOOLEAN SimRbuParse(const UINT8* File, UINT32 Length, SIM_RBU_LAYOUT* Layout) {
  if (File == NULL || Length <= SIM_RBU_HEADER_SIZE_OFFSET ||
      CompareMem(File, SIM_RBU_SIGNATURE, SIM_RBU_SIGNATURE_SIZE) != 0) {
    return FALSE;
  }
  *Layout = SIM_RBU_LAYOUT{};
  // Example: Length 1000, h 16, no "$BIS" gives RawOffset 16, RawLength 976, StoredFd at 992 and
  // StoredEntire at 996.
  const UINT32 h = File[SIM_RBU_HEADER_SIZE_OFFSET];
  // The 64-bit sums keep a large h or b from wrapping around and passing the bound.
  if ((UINT64)h + SIM_RBU_TRAILER_SIZE > Length) {
    return FALSE;
  }
  UINT32 b = 0;
  if (CompareMem(File + h, SIM_RBU_SERVER_SIGNATURE, SIM_RBU_SIGNATURE_SIZE) == 0) {
    b = SimBiosGet16(File + h + SIM_RBU_SERVER_LENGTH_OFFSET);
    if ((UINT64)h + b + SIM_RBU_TRAILER_SIZE > Length) {
      return FALSE;
    }
  }
  Layout->HeaderSize = h;
  Layout->ServerLength = b;
  Layout->RawOffset = h + b;
  Layout->RawLength = Length - h - b - SIM_RBU_TRAILER_SIZE;
  Layout->StoredFd = SimBiosGet32(File + Length - SIM_RBU_TRAILER_SIZE);
  Layout->StoredEntire = SimBiosGet32(File + Length - 4);
  return TRUE;
}

BOOLEAN SimRbuChecksumsMatch(const UINT8* File, UINT32 Length, const SIM_RBU_LAYOUT* Layout) {
  const UINT32 h = Layout->HeaderSize;
  // The FD checksum also covers any server block, since it starts at h, not at RawOffset.
  return SimRbuChecksum(File, Length - 4) == Layout->StoredEntire &&
         SimRbuChecksum(File + h, Length - h - SIM_RBU_TRAILER_SIZE) == Layout->StoredFd;
}
