#include "driver/core/ModuleState.h"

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

// One line per module; a new module adds its reset here.
VOID ResetModuleStates() {
  gDriverCore = DRIVER_CORE_STATE{};
  gHostValues = HOST_VALUES{};
  ResetPayloadState();
  ResetResources();
  ResetTextTokens();
  ResetIniText();
  ResetSettings();
  ResetFileAccess();
  ResetDebugState();
  ResetBlockMap();
  ResetProgress();
  ResetTimer();
}
