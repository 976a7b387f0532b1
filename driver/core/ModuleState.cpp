/*
 * Puts every module's global state back to its defaults, either by assigning a default-constructed
 * struct directly or through the module's own reset function.
 */
#include "driver/core/ModuleState.h"

#include "driver/cmdline/Options.h"
#include "driver/companion/EcUpdate.h"
#include "driver/config/IniText.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/DebugBlockMap.h"
#include "driver/core/DriverEntry.h"
#include "driver/core/FileAccess.h"
#include "driver/core/HostValues.h"
#include "driver/core/Payloads.h"
#include "driver/core/Progress.h"
#include "driver/core/Resources.h"
#include "driver/core/TextToken.h"
#include "driver/core/Timer.h"
#include "driver/flows/Completion.h"
#include "driver/flows/FlowKind.h"
#include "driver/policy/CommonFlash.h"
#include "driver/policy/Permission.h"
#include "driver/rom/Bvdt.h"
#include "driver/engine/BlockEngine.h"
#include "driver/engine/Plan.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RomMaps.h"
#include "driver/secure/Capsule.h"
#include "driver/secure/PfatCalls.h"
#include "driver/secure/Rbu.h"
#include "driver/package/MultiFd.h"
#include "driver/package/Package.h"
#include "driver/smi/Platform.h"
#include "driver/smi/ReadWriteRom.h"
#include "driver/smi/Transport.h"

// One line per module; a new module adds its reset here.
VOID ResetModuleStates() {
  gDriverCore = DRIVER_CORE_STATE{};
  // Clears the image handle too, so GetVolumeRoot falls back to scanning volumes unless
  // SetImageHandle is called again before the first file operation.
  gHostValues = HOST_VALUES{};
  // Beyond the defaults, this also fills the absent-payload placeholders with spaces.
  ResetPayloadState();
  ResetResources();
  ResetTextTokens();
  ResetIniText();
  ResetSettings();
  // Drops the volume root without closing it; closing the handle is ReleaseFileAccess's job, at
  // unload.
  ResetFileAccess();
  ResetDebugState();
  ResetBlockMap();
  ResetProgress();
  ResetTimer();
  ResetTelux();
  ResetPlatform();
  ResetFlashPart();
  ResetRomMaps();
  ResetExternalRegions();
  ResetBvdt();
  ResetOptions();
  ResetReadWriteRom();
  ResetBlockEngine();
  ResetUpdatePlan();
  ResetCompletion();
  ResetFlowState();
  ResetCommonFlash();
  ResetPermission();
  ResetPfat();
  ResetCapsule();
  ResetRbu();
  ResetPackage();
  ResetMultiFd();
  ResetEcUpdate();
}
