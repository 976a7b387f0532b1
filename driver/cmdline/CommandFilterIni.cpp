// The BIOS's command filter applied to the settings: a setting whose
// filter bit is clear falls back to its default, so an INI text cannot do
// what the command line may not.
#include "driver/cmdline/CommandFilter.h"

#include "driver/cmdline/CommandFilterBits.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/smi/Platform.h"

#define FIELD(member) ((UINT32)OFFSET_OF(INI_SETTINGS, member))
#define FORCE_TYPE(type) FIELD(ForceFlash.Type) + (type)

namespace {
enum FORCED_KIND : UINT8 {
  ForcedSwitch,  // one byte: 1 when the value is 1, else 0
  ForcedNumber,  // UINT32
};

struct FORCED_SETTING {
  UINT8 Byte;
  UINT8 Bit;
  FORCED_KIND Kind;
  UINT32 Offset;  // in INI_SETTINGS
  UINT32 Value;
};

// In this order; several entries may share a bit.
constexpr FORCED_SETTING kForcedSettings[] = {
    {0, 0, ForcedSwitch, FIELD(ForceFlash.ALL), 0},
    {0, 1, ForcedSwitch, FORCE_TYPE(0x00), 0},
    {0, 2, ForcedSwitch, FORCE_TYPE(0x01), 0},
    {0, 3, ForcedSwitch, FORCE_TYPE(0x02), 0},
    {0, 4, ForcedSwitch, FORCE_TYPE(0x03), 0},
    {0, 5, ForcedSwitch, FORCE_TYPE(0x04), 0},
    {0, 6, ForcedSwitch, FORCE_TYPE(0x05), 0},
    {0, 7, ForcedSwitch, FORCE_TYPE(0x0F), 0},
    {1, 0, ForcedSwitch, FORCE_TYPE(0x10), 0},
    {1, 5, ForcedSwitch, FIELD(SecurityFlashFactoryUpdate.UpdateNvStorage), 0},
    {1, 6, ForcedSwitch, FIELD(SecurityFlashFactoryUpdate.UpdateFactoryCopy), 0},
    {1, 7, ForcedSwitch, FIELD(ForceFlash.ALP), 0},
    {2, 0, ForcedSwitch, FIELD(Region.BIOS), 0},
    {2, 1, ForcedSwitch, FIELD(Region.GbE), 0},
    {2, 2, ForcedSwitch, FIELD(Region.ME), 0},
    {2, 3, ForcedSwitch, FIELD(Region.DESC), 0},
    {2, 4, ForcedSwitch, FIELD(Region.Platform_Data), 0},
    {3, 2, ForcedSwitch, FIELD(UpdateEC.Progress_Bar), 1},
    {3, 3, ForcedSwitch, FIELD(UpdateEC.Progress_Bar), 1},
    {3, 4, ForcedSwitch, FIELD(UpdateEC.Progress_Bar), 1},
    {4, 7, ForcedSwitch, FIELD(EngineeringErrorDisable.SkipSecureBootProtectionCheck), 0},
    {5, 0, ForcedNumber, FIELD(AC_Adapter.BatteryCheck), 0},
    {5, 1, ForcedNumber, FIELD(AC_Adapter.Flag), 1},
    {5, 2, ForcedNumber, FIELD(Platform_Check.Flag), 3},
    {5, 2, ForcedNumber, FIELD(PlatformVersion.Flag), 0},
    {5, 3, ForcedNumber, FIELD(Bios_Version_Check.Flag), 2},
    {5, 3, ForcedSwitch, FIELD(Bios_Version_Check.CheckByBios), 0},
    {5, 3, ForcedSwitch, FIELD(BIOSVersionFormat.BIOSVFEnable), 0},
    {7, 3, ForcedNumber, FIELD(FlashComplete.Action), 2},
    {7, 4, ForcedSwitch, FIELD(FlashSecureBIOSOverride.EnableFlashSecureBIOSOverride), 0},
    {7, 4, ForcedNumber, FIELD(FlashSecureBIOSOverride.Action), 1},
};

// The bit of "-ft:", which also governs the types only Type# keys set.
constexpr UINT8 kForceTypeByte = 1;
constexpr UINT8 kForceTypeBit = 1;

// The types the named [ForceFlash] keys stand for; their own bits decide.
BOOLEAN IsNamedForceType(UINTN Type) { return Type <= 0x05 || Type == 0x0F || Type == 0x10; }

VOID Force(const FORCED_SETTING& Entry) {
  UINT8* field = (UINT8*)&gSettings + Entry.Offset;
  if (Entry.Kind == ForcedSwitch) {
    *field = Entry.Value == 1 ? 1 : 0;
  } else {
    *(UINT32*)field = Entry.Value;
  }
}
}  // namespace

BOOLEAN ChkFilterTblIni() {
  COMMAND_FILTER_TABLE table = {};
  if (IsCommandFilterSupported() == 0 || !GetCommandFilterTable(&table)) {
    return TRUE;
  }
  DebugMessage(4, u"INI filter() |enable|\r\n");
  TraceEnter(u"ChkFilterTblIni");
  for (const FORCED_SETTING& entry : kForcedSettings) {
    if (IsFilterBitSet(&table, table.Length, entry.Byte, entry.Bit)) {
      continue;
    }
    DebugMessage(4, u"filter ini %d, %d\r\n", (UINT32)entry.Byte, (UINT32)entry.Bit);
    Force(entry);
  }
  if (!IsFilterBitSet(&table, table.Length, kForceTypeByte, kForceTypeBit)) {
    for (UINTN type = 0; type < FORCE_FLASH_TYPES; type++) {
      if (!IsNamedForceType(type)) {
        gSettings.ForceFlash.Type[type] = 0;
      }
    }
  }
  TraceExit(u"ChkFilterTblIni", NULL);
  return TRUE;
}
