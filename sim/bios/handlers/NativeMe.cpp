// 32h: the native ME update. The BIOS takes the ME image with a start
// request and then answers progress questions from the profile's list, the
// last answer repeating. Malformed requests (a block without "$MEI" or of
// another size, an unknown command, a start without an image or with an
// image out of reach) answer EFh and leave the caller's memory as it was.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/handlers/Reply.h"

namespace {

const UINT32 kBlockSize = 48;
const UINT32 kAnswerSize = 13;
const UINT8 kRequest[4] = {'$', 'M', 'E', 'I'};
const UINT8 kAnswer[4] = {'$', 'M', 'E', 'O'};
const UINT8 kStart = 0;
const UINT8 kProgress = 1;

// Offsets in the setting block and in the answer laid over it.
const UINT32 kSizeOffset = 4;
const UINT32 kCommandOffset = 8;
const UINT32 kImageSizeOffset = 12;
const UINT32 kStatusCodeOffset = 8;
const UINT32 kPercentOffset = 12;

BOOLEAN IsSettingBlock(const UINT8* Block) {
  return CompareMem(Block, kRequest, sizeof(kRequest)) == 0 && SimBiosGet32(Block + kSizeOffset) == kBlockSize;
}

VOID Answer(SIM_BIOS_CALL* Call, const SIM_BIOS_BUFFER* Block, UINT32 StatusCode, UINT8 Percent) {
  CopyMem(Block->Bytes, kAnswer, sizeof(kAnswer));
  SimBiosPut32(Block->Bytes + kSizeOffset, kBlockSize);
  SimBiosPut32(Block->Bytes + kStatusCodeOffset, StatusCode);
  Block->Bytes[kPercentOffset] = Percent;
  SimBiosLogStaged(Call, SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_ECX, Block->Bytes, kAnswerSize);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}

// The image arrives in ESI; the log keeps it for the tests and reports.
VOID Start(SIM_BIOS_CALL* Call, const SIM_BIOS_BUFFER* Block) {
  UINT32 size = SimBiosGet32(Block->Bytes + kImageSizeOffset);
  if (size == 0) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  SIM_BIOS_BUFFER image = {SIM_BIOS_STAGED_ESI, size, NULL};
  if (!SimBiosMapBuffers(Call, &image, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &image, SIM_BIOS_STAGED_IN);
  const SIM_BIOS_NATIVE_ME* me = &Call->Bios->Profile.Companions.Me;
  SIM_BIOS_ME_STATE* state = &Call->Bios->Companions.Me;
  // A refused start leaves no update under way.
  state->Started = me->StartStatusCode == 0 ? 1 : 0;
  state->ProgressAnswers = 0;
  Answer(Call, Block, me->StartStatusCode, 0);
}

VOID Progress(SIM_BIOS_CALL* Call, const SIM_BIOS_BUFFER* Block) {
  const SIM_BIOS_NATIVE_ME* me = &Call->Bios->Profile.Companions.Me;
  SIM_BIOS_ME_STATE* state = &Call->Bios->Companions.Me;
  if (state->Started == 0 || me->ProgressCount == 0) {
    Answer(Call, Block, SIM_BIOS_ME_NOT_STARTED, 0);
    return;
  }
  UINT32 last = me->ProgressCount - 1;
  UINT32 index = state->ProgressAnswers < last ? state->ProgressAnswers : last;
  state->ProgressAnswers++;
  Answer(Call, Block, me->ProgressStatusCode, me->Progress[index]);
}

}  // namespace

VOID SimBiosHandleNativeMe(SIM_BIOS_CALL* Call) {
  if (SimBiosRefuseLacking(Call, Call->Bios->Profile.Companions.Lacks, SIM_BIOS_LACKS_NATIVE_ME)) {
    return;
  }
  SIM_BIOS_BUFFER block = {SIM_BIOS_STAGED_ECX, kBlockSize, NULL};
  if (!SimBiosMapBuffers(Call, &block, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_IN);
  UINT8 command = block.Bytes[kCommandOffset];
  if (!IsSettingBlock(block.Bytes) || (command != kStart && command != kProgress)) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  if (command == kStart) {
    Start(Call, &block);
  } else {
    Progress(Call, &block);
  }
}
