/*
 * Hands the new image to the BIOS through Telux_1Bh, one MODEL_CHECK_CHUNK_SIZE chunk at a time,
 * and stops at the first status that is not "next chunk"; that answer decides whether the update
 * may skip the model check. SetModelCheckEcImage stores the EC image in gBlockEngine, and SendAll
 * reads it from there. For the EC chunks to go first, SetModelCheckEcImage must run before
 * SMI_SkipModelCheckVerify.
 */
#include "driver/engine/BlockModelCheck.h"

#include "driver/cmdline/Options.h"
#include "driver/core/Debug.h"
#include "driver/engine/BlockEngine.h"
#include "driver/smi/ReadWriteRom.h"
#include "driver/smi/Transport.h"

namespace {
// Only Next keeps the send loops going; Allowed and Refused end them.
enum MODEL_CHECK_ANSWER : UINT8 { ModelCheckNext, ModelCheckAllowed, ModelCheckRefused };

MODEL_CHECK_ANSWER SendChunk(UINT32 Address, const UINT8* Data) {
  TELUX_1BH_CHUNK chunk = {Address, Data};
  UINT8 status = TELUX_STATUS_NOT_CALLED;
  Telux_1Bh(&chunk, &status);
  // Any status other than 0, not-supported or next-chunk counts as a refusal, including a status
  // the call left at its starting value.
  if (status == 0 || status == TELUX_STATUS_NOT_SUPPORTED) {
    return ModelCheckAllowed;
  }
  return status == TELUX_STATUS_NEXT_CHUNK ? ModelCheckNext : ModelCheckRefused;
}

BOOLEAN IsEcFlashedWithBios() {
  return GetOption(OptionEcb) != 0 || gOptions.ForceTypeTable[FORCE_TYPE_ECBP] != 0;
}

// Past the block table there is no block address: such chunks carry 0.
UINT32 ChunkAddress(UINT32 Index) {
  return Index < BLOCK_TABLE_ENTRIES ? gFlashPart.BlockTable[Index].Address : 0;
}

MODEL_CHECK_ANSWER SendAll(const UINT8* Image, UINT32 Length) {
  MODEL_CHECK_ANSWER answer = ModelCheckNext;
  // EC chunks go only with -ecb or the ECBP force type and a stored EC image; each carries its
  // offset in the EC image, not a flash address.
  if (IsEcFlashedWithBios() && gBlockEngine.ModelCheckEcImage != NULL) {
    UINT32 chunks = gBlockEngine.ModelCheckEcLength / MODEL_CHECK_CHUNK_SIZE;
    for (UINT32 k = 0; k < chunks && answer == ModelCheckNext; k++) {
      UINT32 offset = k * MODEL_CHECK_CHUNK_SIZE;
      answer = SendChunk(offset, gBlockEngine.ModelCheckEcImage + offset);
    }
  }
  // Integer division drops a trailing partial chunk: with 4096-byte chunks, a 10240-byte image
  // sends two chunks and its last 2048 bytes never go.
  UINT32 chunks = Length / MODEL_CHECK_CHUNK_SIZE;
  // The answer carries over from the EC loop, so a final answer there means no image chunk is
  // sent.
  for (UINT32 j = 0; j < chunks && answer == ModelCheckNext; j++) {
    answer = SendChunk(ChunkAddress(j), Image + (UINTN)j * MODEL_CHECK_CHUNK_SIZE);
  }
  // An answer still at Next after the last chunk, or with no chunks at all, reaches the caller,
  // which treats it as a refusal.
  return answer;
}
}  // namespace

VOID SetModelCheckEcImage(const UINT8* EcImage, UINT32 EcLength) {
  gBlockEngine.ModelCheckEcImage = EcImage;
  // A NULL image also zeroes the length, so SendAll's chunk count stays 0.
  gBlockEngine.ModelCheckEcLength = EcImage != NULL ? EcLength : 0;
}

BOOLEAN SMI_SkipModelCheckVerify(const UINT8* Image, UINT32 Length) {
  const CHAR16* name = u"SMI_SkipModelCheckVerify";
  TraceEnter(name);
  if (Image == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  if (SendAll(Image, Length) != ModelCheckAllowed) {
    TraceExit(name, u"BIOS not allow to skip model check");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
