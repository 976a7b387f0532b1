// What the simulated BIOS saw of the block writes, read from its call log:
//   written   15h calls it served with status 00h (a block written again
//             after a failed verify counts again);
//   skipped   15h calls it answered 29h (left the block alone);
//   verified  written blocks whose next ROM call was a 14h read of the same
//             range returning exactly the bytes written;
//   reserved  erase blocks of the flash part that no 14h or 15h call touched
//             from the driver's start-of-write notice (1Fh, hook point 3)
//             on: the blocks the walk left alone. 0 without that notice.
//             A walk that stopped at a failing block leaves the blocks it
//             never reached counted here too.
#pragma once
#include "sim/bios/SimBios.h"

namespace updsim {

struct BlockCounts {
  UINT32 Written = 0;
  UINT32 Skipped = 0;
  UINT32 Verified = 0;
  UINT32 Reserved = 0;
};

BlockCounts CountBlocks(const SIM_BIOS& Bios);

}  // namespace updsim
