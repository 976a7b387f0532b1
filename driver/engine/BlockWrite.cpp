// One block: compare before write, 15h, verify by reading back, retries.
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/engine/BlockEngine.h"
#include "driver/smi/Platform.h"
#include "driver/smi/ReadWriteRom.h"

// StatusChar is set by SMI_WriteRom and consumed by TakeBlockStatusChar; ModelCheckEcImage and
// ModelCheckEcLength are read by the model-check exchange.
BLOCK_ENGINE_STATE gBlockEngine;

namespace {
// The compare runs only when the settings, the -dc option and the BIOS all leave it on.
BOOLEAN IsCompareWanted() {
  return gSettings.Others.DisableCompare == 0 && GetOption(OptionDc) == 0 && IsCompareDisabledByBios() == 0;
}

// The option's count replaces the setting's count, and 0 becomes 1, so a block is always written
// at least once.
UINT32 WriteAttempts() {
  UINT32 attempts = gSettings.Others.VerifyErrorRetry;
  if (GetOption(OptionVerifyRetry) != 0) {
    attempts = gOptions.VerifyRetryCount;
  }
  return attempts < 1 ? 1 : attempts;
}
}  // namespace

VOID ResetBlockEngine() { gBlockEngine = BLOCK_ENGINE_STATE{}; }

// A read failure gets its own result, apart from a mismatch, so the caller can tell "could not
// read" from "differs".
UINT8 CompareBlock(UINT32 Address, UINT32 Length, const UINT8* Data) {
  const CHAR16* name = u"CompareBlock";
  if (Data == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return COMPARE_READ_FAILED;
  }
  UINT8* current = (UINT8*)AllocateZeroPool(Length);
  if (current == NULL) {
    TraceExit(name, u"Allocate memory failed");
    return COMPARE_READ_FAILED;
  }
  if (!SMI_ReadRom(Address, Length, current, NULL)) {
    FreePool(current);
    TraceExit(name, u"Read ROM fail");
    return COMPARE_READ_FAILED;
  }
  BOOLEAN same = CompareMem(current, Data, Length) == 0;
  FreePool(current);
  TraceExit(name, same ? u"Match" : u"Not match");
  return same ? COMPARE_MATCH : COMPARE_NOT_MATCH;
}

BOOLEAN SMI_WriteRom(UINT32 Address, const UINT8* Data, UINT32 Length) {
  const CHAR16* name = u"SMI_WriteRom";
  BOOLEAN verify = gSettings.Others.DisableVerify == 0;
  // A failed compare read is no reason not to write.
  if (IsCompareWanted() && CompareBlock(Address, Length, Data) == COMPARE_MATCH) {
    gBlockEngine.StatusChar = BLOCK_CHAR_SAME;
    return TRUE;
  }
  // With 3 attempts, a block is written and read back up to 3 times before the call gives up.
  UINT32 attempts = WriteAttempts();
  TELUX_15H_REQUEST request = {Address, Length, Data};
  for (UINT32 attempt = 0; attempt < attempts; attempt++) {
    TELUX_15H_RESULT result = {};
    // The transport has already retried a failing call.
    if (!Telux_15h(&request, &result)) {
      TraceExit(name, u"TELUX 15h failed");
      return FALSE;
    }
    // Once the BIOS reports the write as skipped, the read-back verify is turned off for this
    // block.
    if (result.Skipped != 0) {
      verify = FALSE;
    }
    gBlockEngine.StatusChar = BLOCK_CHAR_WRITTEN;
    if (!verify) {
      return TRUE;
    }
    if (CompareBlock(Address, Length, Data) == COMPARE_MATCH) {
      gBlockEngine.StatusChar = BLOCK_CHAR_VERIFIED;
      return TRUE;
    }
    DebugMessage(4, u"Verify failed (%d)\r\n", attempt);
  }
  TraceExit(name, u"Verify failed");
  return FALSE;
}

// Reading the status character clears it, so each one is reported once.
CHAR16 TakeBlockStatusChar() {
  CHAR16 status = gBlockEngine.StatusChar;
  gBlockEngine.StatusChar = 0;
  return status;
}
