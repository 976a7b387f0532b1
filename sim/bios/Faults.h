// Fault injection: statuses answered at chosen calls of a sub-function, and
// power-state changes at chosen calls. A call is named by its sub-function
// and its 1-based ordinal among the calls of that sub-function that carried
// the right signature. Reads that come back wrong live in the flash model
// (SimFlashAddCorruptReads).
#pragma once
#include "sim/bios/Profile.h"

#define SIM_BIOS_MAX_FAULT_RULES 16
#define SIM_BIOS_MAX_POWER_RULES 8
// Times for a rule that answers every call from its first one on.
#define SIM_BIOS_FAULT_FOREVER 0xFFFFFFFFu

struct SIM_BIOS_FAULT_RULE {
  UINT8 SubFunction;
  UINT8 Status;
  UINT32 FirstCall;  // 1-based
  UINT32 Times;      // consecutive calls from FirstCall
  UINT32 Fired;      // calls it has answered so far
};

struct SIM_BIOS_POWER_RULE {
  UINT8 SubFunction;
  UINT32 AtCall;  // 1-based; the change happens before that call is served
  SIM_BIOS_POWER_STATE State;
};

struct SIM_BIOS_FAULTS {
  UINT32 RuleCount;
  SIM_BIOS_FAULT_RULE Rules[SIM_BIOS_MAX_FAULT_RULES];
  UINT32 PowerRuleCount;
  SIM_BIOS_POWER_RULE PowerRules[SIM_BIOS_MAX_POWER_RULES];
};

VOID SimBiosFaultsClear(SIM_BIOS_FAULTS* Faults);

// FALSE when the table is full, FirstCall is 0 or Times is 0.
BOOLEAN SimBiosFaultsAddStatus(SIM_BIOS_FAULTS* Faults, UINT8 SubFunction, UINT32 FirstCall, UINT8 Status,
                               UINT32 Times);
// FALSE when the table is full or AtCall is 0.
BOOLEAN SimBiosFaultsAddPowerChange(SIM_BIOS_FAULTS* Faults, UINT8 SubFunction, UINT32 AtCall,
                                    const SIM_BIOS_POWER_STATE* State);

// The status the first matching rule answers for this call, counted as
// fired; FALSE when no rule matches.
BOOLEAN SimBiosFaultsTake(SIM_BIOS_FAULTS* Faults, UINT8 SubFunction, UINT32 Ordinal, UINT8* Status);
// Applies the power rules for this call to Power; TRUE when one fired.
BOOLEAN SimBiosFaultsApplyPower(const SIM_BIOS_FAULTS* Faults, UINT8 SubFunction, UINT32 Ordinal,
                                SIM_BIOS_POWER_STATE* Power);
