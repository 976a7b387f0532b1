// Completion: what the BIOS does with the machine once the update is over
// (TELUX 16h). The engines record a pending action and status as they go;
// EndProgram sends them in one request. AutoWakeup sets the RTC alarm that
// switches a machine being shut down on again.
#pragma once
#include "uefi/UefiBaseType.h"

// Action codes of 16h.
#define COMPLETION_ACTION_NOTHING 0
#define COMPLETION_ACTION_SHUTDOWN 1
#define COMPLETION_ACTION_REBOOT 2
// Status codes of 16h.
#define COMPLETION_STATUS_TERMINATED 0
#define COMPLETION_STATUS_ENTIRE 1
#define COMPLETION_STATUS_PARTIAL 2
// An argument of SetStatus_16h that leaves its half of the pending
// completion as it is.
#define COMPLETION_UNCHANGED 0xEF

// The completion block the BIOS reads from staging buffer 1.
#define COMPLETION_BLOCK_SIZE 13

// One 16h request: the sub-code and action travel in CH and CL, the status
// in the completion block.
struct COMPLETION_REQUEST {
  UINT8 SubCode;
  UINT8 Action;
  UINT8 Status;
};

struct COMPLETION_STATE {
  UINT8 PendingAction = COMPLETION_ACTION_NOTHING;
  UINT8 PendingStatus = COMPLETION_STATUS_TERMINATED;
};

extern COMPLETION_STATE gCompletion;

VOID ResetCompletion();

// Sends one request; Result receives the BIOS's status byte (0 success).
BOOLEAN Telux_16h(const COMPLETION_REQUEST* Request, UINT8* Result);
// Records the pending completion: the action from [FlashComplete] Action,
// the options -r, -s, -n and the CommonFlash answer, then the arguments,
// each of which COMPLETION_UNCHANGED leaves out.
VOID SetStatus_16h(UINT8 Action, UINT8 Status);
// The action code of an index numbered as [FlashSecureBIOSOverride]
// Action, with the options taking precedence.
UINT8 IndexToAction_16h(UINT8 Index);
// Sends the pending completion, as the override configuration may change
// it; TRUE when the BIOS accepted it.
BOOLEAN FlashSecureBIOSOverride();
// Sends a request at once with sub-code 0, leaving the pending completion
// alone.
BOOLEAN FuncSpecific_16h(UINT8 Action, UINT8 Status);
UINT8 GetPendingAction_16h();

// Sets the RTC alarm to now + Interval seconds when a shutdown is planned
// ([FlashComplete] Action 1 or -s); FALSE when it is not.
BOOLEAN AutoWakeup(UINT32 Interval);
