// The block-by-block EC write: the block plan with its protect mask, then
// one 20h request per block that is not skipped.
#include "base/BaseMemory.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/companion/EcUpdate.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/Resources.h"
#include "driver/smi/Transport.h"

namespace {
// Bit i of the mask bytes, bit 0 of MaskByte0 first.
BOOLEAN MaskBit(UINT32 Index) {
  return ((gSettings.UpdateEC.MaskByte[Index / 8] >> (Index % 8)) & 1) != 0 ? TRUE : FALSE;
}

VOID ApplyProtectMask(EC_BLOCK_PLAN* Plan) {
  if (gSettings.UpdateEC.EnableECProtectMask != 1) {
    return;
  }
  // -ec_crisis writes the blocks a set bit names and skips the others.
  BOOLEAN crisis = GetOption(OptionEcCrisis) != 0;
  UINT32 bits = gSettings.UpdateEC.ProtectMaskBitCount;
  if (bits > Plan->BlockCount) {
    bits = Plan->BlockCount;
  }
  for (UINT32 i = 0; i < bits; i++) {
    Plan->Skip[i] = MaskBit(i) != crisis ? 1 : 0;
  }
}
}  // namespace

BOOLEAN BuildEcBlockPlan(UINT32 Length, EC_BLOCK_PLAN* Plan) {
  const CHAR16* name = u"BuildEcBlockPlan";
  TraceEnter(name);
  ZeroMem(Plan, sizeof(*Plan));
  UINT32 sizeK = gSettings.UpdateEC.EC_BlockSize;
  Plan->BlockSize = sizeK * 1024;
  if (Plan->BlockSize == 0) {
    Print(u"Error: [UpdateEC] EC_BlockSize is 0: the EC image cannot be cut into blocks.\r\n");
    TraceExit(name, u"EC block size is 0");
    return FALSE;
  }
  UINT64 count = ((UINT64)Length + Plan->BlockSize - 1) / Plan->BlockSize;
  if (count > EC_MAX_BLOCKS) {
    Print(u"Error: The EC image needs %d blocks of %dK; at most %d are allowed.\r\n", (UINT32)count, sizeK,
          (UINT32)EC_MAX_BLOCKS);
    TraceExit(name, u"Too many EC blocks");
    return FALSE;
  }
  // Every block goes with the full block size: the last one must still lie
  // inside the EC image buffer.
  if (count * Plan->BlockSize > EC_IMAGE_BUFFER_SIZE) {
    Print(u"Error: EC blocks of %dK reach past the end of the %dK EC image buffer.\r\n", sizeK,
          (UINT32)(EC_IMAGE_BUFFER_SIZE / 1024));
    TraceExit(name, u"EC block past buffer end");
    return FALSE;
  }
  Plan->BlockCount = (UINT32)count;
  ApplyProtectMask(Plan);
  Plan->LastBlock = Plan->BlockCount;
  for (UINT32 i = Plan->BlockCount; i-- > 0;) {
    if (Plan->Skip[i] == 0) {
      Plan->LastBlock = i;
      break;
    }
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN WriteEcBlockByBlock(UINT32 EcImageLength) {
  const CHAR16* name = u"WriteEcBlockByBlock";
  TraceEnter(name);
  // Refused before the BIOS hears of an EC write.
  EC_BLOCK_PLAN plan;
  if (!BuildEcBlockPlan(EcImageLength, &plan)) {
    TraceExit(name, u"EC block plan refused");
    return FALSE;
  }
  SMI_ApHookPoint(AP_HOOK_START_WRITE_EC);
  Print(u"\r\n                           Start EC Update");
  for (UINT32 i = 0; i < plan.BlockCount; i++) {
    if (plan.Skip[i] != 0) {
      continue;
    }
    if (!SMI_WriteEc((UINT8)i, plan.BlockSize, i >= plan.LastBlock ? TRUE : FALSE)) {
      TraceExit(name, u"Write EC failed");
      return FALSE;
    }
  }
  Print(u"\r                           Updating EC complete.\r\n");
  TraceExit(name, NULL);
  return TRUE;
}
