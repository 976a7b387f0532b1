// Which flow is running and whether secure flash mode is on. Each flow
// records its kind first thing; steps that behave differently under the
// launcher (a pause after a power box, for one) read it. Secure flash mode
// is entered by the launcher flow: the image it flashes was handed over by
// the BIOS as a signed capsule, so the identity and version checks raise
// no objection.
#pragma once
#include "uefi/UefiBaseType.h"

enum FLOW_KIND : UINT8 {
  // ShellFlashMain under a shell host.
  FlowKindShell,
  // UefvEdizaMain under updlaunch.
  FlowKindLauncher
};

struct FLOW_STATE {
  FLOW_KIND Kind = FlowKindShell;
  BOOLEAN SecureFlashMode = FALSE;
};

extern FLOW_STATE gFlow;

VOID ResetFlowState();

VOID SetFlowKind(FLOW_KIND Kind);
BOOLEAN IsLauncherFlow();

// Writes the debug line that tells the log the checks are off.
VOID EnterSecureFlashMode();
BOOLEAN IsSecureFlashMode();
