/*
 * Keeps the running flow's kind and the secure flash mode flag in gFlow; ResetFlowState restores
 * both defaults: shell kind, mode off.
 */
#include "driver/flows/FlowKind.h"

#include "driver/core/Debug.h"

FLOW_STATE gFlow;

VOID ResetFlowState() { gFlow = FLOW_STATE{}; }

VOID SetFlowKind(FLOW_KIND Kind) { gFlow.Kind = Kind; }

BOOLEAN IsLauncherFlow() { return gFlow.Kind == FlowKindLauncher; }

VOID EnterSecureFlashMode() {
  gFlow.SecureFlashMode = TRUE;
  DebugMessage(4, u" Disable all check in Secure flash mode\r\n");
}

BOOLEAN IsSecureFlashMode() { return gFlow.SecureFlashMode; }
