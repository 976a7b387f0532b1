// The pending completion and the 16h requests that carry it to the BIOS.
#include "driver/flows/Completion.h"

#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/HiddenBytes.h"
#include "driver/policy/CommonFlash.h"
#include "driver/smi/Transport.h"

// SetStatus_16h fills the pending action and status. FlashSecureBIOSOverride and
// GetPendingAction_16h read them, and ResetCompletion clears them.
COMPLETION_STATE gCompletion;

namespace {
constexpr HIDDEN_BYTES kCompletionSignature = HideBytes("$FINISHI");
// The layout is 8 signature bytes, the 4-byte length at offset 8 and the status byte at 12. The
// assert therefore pins COMPLETION_BLOCK_SIZE at 13.
const UINT32 kLengthOffset = 8;  // after the signature
const UINT32 kStatusOffset = kLengthOffset + sizeof(UINT32);
static_assert(kStatusOffset + 1 == COMPLETION_BLOCK_SIZE, "completion block layout");

// [FlashSecureBIOSOverride] Action: 0 and 1 reboot, 2 shuts down, 3 does
// nothing; larger values keep the pending action.
const UINT8 kOverrideActions[] = {COMPLETION_ACTION_REBOOT, COMPLETION_ACTION_REBOOT, COMPLETION_ACTION_SHUTDOWN,
                                  COMPLETION_ACTION_NOTHING};

// The debug names of the action and status codes, by code.
const UINT32 kNamedCodes = 3;
// Entries are indexed by code. Codes of 3 or more get "Undefined"; for example, code 5 logs as
// Undefined.
const CHAR16* const kActionNames[kNamedCodes] = {u"Do Nothing", u"Shutdown", u"Reboot"};
const CHAR16* const kStatusNames[kNamedCodes] = {u"AP Terminated", u"Flash Entire", u"Flash Partial"};

const CHAR16* CodeName(const CHAR16* const (&Names)[kNamedCodes], UINT32 Code) {
  return Code < kNamedCodes ? Names[Code] : u"Undefined";
}
const CHAR16* ActionName(UINT32 Action) { return CodeName(kActionNames, Action); }
const CHAR16* StatusName(UINT32 Status) { return CodeName(kStatusNames, Status); }

// Sends the sub-code and action from Arg, narrowed to bytes, together with StageAddress[0].
UINT32 Trigger16h(TELUX_CALL* Call) {
  return TeluxTrigger_16h((UINT8)Call->Arg[0], (UINT8)Call->Arg[1], Call->StageAddress[0]);
}

// The options' action, with -n over -s over -r; Action stays as it is
// when none was given.
VOID ApplyOptionAction(UINT8* Action) {
  if (GetOption(OptionN) != 0) {
    *Action = COMPLETION_ACTION_NOTHING;
  } else if (GetOption(OptionS) != 0) {
    *Action = COMPLETION_ACTION_SHUTDOWN;
  } else if (GetOption(OptionR) != 0) {
    *Action = COMPLETION_ACTION_REBOOT;
  }
}

// A request answered 0 by the BIOS.
BOOLEAN SendCompletion(UINT8 Action, UINT8 Status) {
  // The sub-code is always 0. The result starts as TELUX_STATUS_NOT_CALLED, so only an actual
  // answer of 0 counts as success.
  COMPLETION_REQUEST request = {0, Action, Status};
  UINT8 result = TELUX_STATUS_NOT_CALLED;
  return Telux_16h(&request, &result) && result == 0;
}
}  // namespace

VOID ResetCompletion() { gCompletion = COMPLETION_STATE{}; }

BOOLEAN Telux_16h(const COMPLETION_REQUEST* Request, UINT8* Result) {
  const CHAR16* name = u"Telux_16h";
  TraceEnter(name);
  // Both pointers are required. No block is allocated when either is NULL.
  if (Request == NULL || Result == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  UINT8* block = (UINT8*)AllocateZeroPool(COMPLETION_BLOCK_SIZE);
  if (block == NULL) {
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  DebugMessage(4, u" 16h Input Data:\r\n");
  DebugMessage(4, u" Complete Action 0x%02x (%s)\r\n", (UINT32)Request->Action, ActionName(Request->Action));
  DebugMessage(4, u" Complete Status 0x%02x (%s)\r\n", (UINT32)Request->Status, StatusName(Request->Status));
  // The block holds the signature, its own size as the length, and the status. The action travels
  // in Arg instead.
  RevealBytes(kCompletionSignature, block);
  UINT32 length = COMPLETION_BLOCK_SIZE;
  CopyMem(block + kLengthOffset, &length, sizeof(length));
  block[kStatusOffset] = Request->Status;

  TELUX_CALL call = {};
  call.Name = name;
  call.SubFunction = 0x16;
  // This function already traced its entry, so the call is told not to trace it again.
  call.Flags = TELUX_CALL_NO_ENTRY_TRACE;
  call.Stage[0] = {block, COMPLETION_BLOCK_SIZE, COMPLETION_BLOCK_SIZE, NULL, 0};
  call.Arg[0] = Request->SubCode;
  call.Arg[1] = Request->Action;
  call.Trigger = Trigger16h;
  BOOLEAN ok = TeluxStandardCall(&call);
  *Result = call.Status;
  FreePool(block);
  return ok;
}

VOID SetStatus_16h(UINT8 Action, UINT8 Status) {
  DebugMessage(4, u" SetStatus_16h\r\n----+-----------------\r\n %2x  %s\r\n %2x  %s\r\n", (UINT32)Action,
               ActionName(Action), (UINT32)Status, StatusName(Status));
  // Later steps override earlier ones: the configuration, then -r, -s and -n. Example: -r and -s
  // together give shutdown. CommonFlash then has its say, and an explicit Action comes last.
  gCompletion.PendingAction = (UINT8)gSettings.FlashComplete.Action;
  if (GetOption(OptionR) != 0) {
    gCompletion.PendingAction = COMPLETION_ACTION_REBOOT;
    DebugMessage(0, u"Set 16h -r\r\n");
  }
  if (GetOption(OptionS) != 0) {
    gCompletion.PendingAction = COMPLETION_ACTION_SHUTDOWN;
    DebugMessage(0, u"Set 16h -s\r\n");
  }
  if (GetOption(OptionN) != 0) {
    gCompletion.PendingAction = COMPLETION_ACTION_NOTHING;
    DebugMessage(0, u"Set 16h -n\r\n");
  }
  // A CommonFlash answer in force gives the BIOS the last word over the
  // configuration and the options.
  gCompletion.PendingAction = ApplyCommonFlashAction(gCompletion.PendingAction);
  // COMPLETION_UNCHANGED keeps the derived action. For the status, it keeps the previously pending
  // one.
  if (Action != COMPLETION_UNCHANGED) {
    gCompletion.PendingAction = Action;
    DebugMessage(0, u"Set 16h Action %d/%s\r\n", (UINT32)Action, ActionName(Action));
  }
  if (Status != COMPLETION_UNCHANGED) {
    gCompletion.PendingStatus = Status;
    DebugMessage(0, u"Set 16h Complete (%d)\r\n", (UINT32)Status);
  }
}

// Index 2 shuts down, 3 does nothing and every other index reboots, before the options override.
// Example: index 3 with -s gives shutdown.
UINT8 IndexToAction_16h(UINT8 Index) {
  UINT8 action = COMPLETION_ACTION_REBOOT;
  if (Index == 2) {
    action = COMPLETION_ACTION_SHUTDOWN;
  } else if (Index == 3) {
    action = COMPLETION_ACTION_NOTHING;
  }
  ApplyOptionAction(&action);
  DebugMessage(4, u" IndexToAction_16h\r\n----+-----------------\r\n %2d  Telux\r\n %2d  16h\r\n", (UINT32)Index,
               (UINT32)action);
  return action;
}

BOOLEAN FlashSecureBIOSOverride() {
  UINT8 action = gCompletion.PendingAction;
  // An enabled override replaces only the action. Index 4 or more keeps the pending action,
  // because the table has four one-byte entries.
  if (gSettings.FlashSecureBIOSOverride.EnableFlashSecureBIOSOverride == 1) {
    UINT32 index = gSettings.FlashSecureBIOSOverride.Action;
    DebugMessage(0, u"[FlashSecureBIOSOverride] enable (%d)\r\n", index);
    if (index < sizeof(kOverrideActions)) {
      action = kOverrideActions[index];
    }
  }
  return SendCompletion(action, gCompletion.PendingStatus);
}

BOOLEAN FuncSpecific_16h(UINT8 Action, UINT8 Status) {
  DebugMessage(0, u"FuncSpecific_16h() |enable|\r\n");
  // Sends the given action and status directly. Neither the pending state nor the override is
  // consulted.
  return SendCompletion(Action, Status);
}

UINT8 GetPendingAction_16h() { return gCompletion.PendingAction; }
