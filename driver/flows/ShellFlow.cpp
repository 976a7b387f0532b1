// The command-line update under a shell host: the command line checked,
// the handshake, then a query command answered or an update from the
// named image file. The first step that fails ends the run with its trace
// reason; a query command always counts as done.
#include "base/UefiLib.h"
#include "driver/cmdline/Arguments.h"
#include "driver/cmdline/CommandFilter.h"
#include "driver/cmdline/CommandLine.h"
#include "driver/cmdline/Options.h"
#include "driver/cmdline/Usage.h"
#include "driver/config/OverrideVariable.h"
#include "driver/config/Settings.h"
#include "driver/config/Sources.h"
#include "driver/core/Banner.h"
#include "driver/core/Debug.h"
#include "driver/core/Initialize.h"
#include "driver/core/KeyWait.h"
#include "driver/flows/Completion.h"
#include "driver/flows/FlowKind.h"
#include "driver/flows/Flows.h"
#include "driver/flows/ShellFlow.h"
#include "driver/package/MultiFd.h"
#include "driver/package/Package.h"
#include "driver/policy/CommonFlash.h"
#include "driver/policy/Permission.h"
#include "driver/policy/Power.h"
#include "driver/secure/Capsule.h"
#include "driver/smi/Platform.h"

namespace {
const CHAR16 kName[] = u"ShellFlashMain";

BOOLEAN Fail(const CHAR16* Reason) { return TraceReturn(kName, Reason, FALSE); }
BOOLEAN Succeed(const CHAR16* Reason) { return TraceReturn(kName, Reason, TRUE); }

BOOLEAN ConflictingEcOptions() {
  return GetOption(OptionEob) != 0 &&
         (gOptions.ForceTypeTable[FORCE_TYPE_ECBP] != 0 || GetOption(OptionEcb) != 0);
}
}  // namespace

BOOLEAN EFIAPI ShellFlashMain() {
  TraceEnter(kName);
  SetFlowKind(FlowKindShell);
  ScanDebugOption();
  // Filled by the command-line check, read for the rest of the run.
  CHAR16 fileName[IMAGE_FILE_NAME_CHARS];
  CHAR16 joined[JOINED_OPTION_TEXT_CHARS];
  SetApplication(ArgumentAt(0));
  SetPackageStatus();
  SetCommandLinePackage(IsPackageMode(), GetPackageOptionText(), ChkFilterArg_pkg);
  ClearIniOverrideVariable();
  InitialIniStructure();
  if (!CheckCommandLine(fileName, joined)) {
    return Fail(u"Argument check failed");
  }
  if (!Initialize()) {
    return Fail(u"Initialize failed");
  }
  if (!CallingNecessarySmi()) {
    return Fail(u"calling necessary TELUX failed");
  }
  if (!CheckCommandFilter(joined)) {
    return Fail(u"Argument check with command filter failed");
  }
  if (RunQueryCommand(fileName)) {
    return Succeed(u"Query command");
  }
  if (ConflictingEcOptions()) {
    ShowShellBanner(FALSE);
    Print(u"Warning!\r\nThe command /ecbp and /eob mutually exclusive\r\n\r\n");
    return Fail(u"Command failed");
  }
  if (GetOption(OptionAlp) != 0 && IsAlpAllowedByBios() == 0) {
    ShowCommandError(u"-alp");
    return Fail(u"Not support alp command");
  }
  if (!FuncChk_configure(fileName)) {
    return Fail(u"failed");
  }
  // A host that passes no vector at all is taken as one without arguments.
  // With multi-image selection on, the selection named the image instead.
  if (!IsPackageMode() && !IsMultiFdSelectionOn() && ArgumentCount() <= 1) {
    ShowShellBanner(TRUE);
    DisplayUsage();
    return Succeed(u"Show help");
  }
  OemOdmCustomization1();
  if (gSettings.CommonFlash.Present != 0) {
    CommonFlashCheck();
    if (!CommonFlashPermits()) {
      return Fail(u"CommonFlash not allow to flash");
    }
  }
  if (!CheckPowerStatus()) {
    return Fail(u"Power check failed");
  }
  if (!ShellUpdate(fileName)) {
    return Fail(u"BIOS update failed");
  }
  if (!IsCapsuleFlashed()) {
    ShellUpdateEc();
  }
  if (gSettings.AutoWakeup.Flag == 1) {
    AutoWakeup(gSettings.AutoWakeup.interval);
  }
  Print(u"\r\n                           Update Progress: Completed\r\n");
  PauseAtCompletion();
  return Succeed(NULL);
}
