/*
 * Keeps two fixed tables of injected faults, status rules and power-state rules. The caller fills
 * them before a run and then queries them once per call with the call's sub-function and ordinal.
 * A status lookup records the firing on the rule it matched, while a power lookup leaves the
 * tables unchanged.
 */
#include "sim/bios/Faults.h"

#include "base/BaseMemory.h"

VOID SimBiosFaultsClear(SIM_BIOS_FAULTS* Faults) { ZeroMem(Faults, sizeof(*Faults)); }

BOOLEAN SimBiosFaultsAddStatus(SIM_BIOS_FAULTS* Faults, UINT8 SubFunction, UINT32 FirstCall, UINT8 Status,
                               UINT32 Times) {
  if (Faults->RuleCount == SIM_BIOS_MAX_FAULT_RULES || FirstCall == 0 || Times == 0) {
    return FALSE;
  }
  SIM_BIOS_FAULT_RULE& rule = Faults->Rules[Faults->RuleCount++];
  rule.SubFunction = SubFunction;
  rule.Status = Status;
  rule.FirstCall = FirstCall;
  rule.Times = Times;
  rule.Fired = 0;
  return TRUE;
}

BOOLEAN SimBiosFaultsAddPowerChange(SIM_BIOS_FAULTS* Faults, UINT8 SubFunction, UINT32 AtCall,
                                    const SIM_BIOS_POWER_STATE* State) {
  if (Faults->PowerRuleCount == SIM_BIOS_MAX_POWER_RULES || AtCall == 0) {
    return FALSE;
  }
  SIM_BIOS_POWER_RULE& rule = Faults->PowerRules[Faults->PowerRuleCount++];
  rule.SubFunction = SubFunction;
  rule.AtCall = AtCall;
  rule.State = *State;
  return TRUE;
}

BOOLEAN SimBiosFaultsTake(SIM_BIOS_FAULTS* Faults, UINT8 SubFunction, UINT32 Ordinal, UINT8* Status) {
  for (UINT32 i = 0; i < Faults->RuleCount; i++) {
    SIM_BIOS_FAULT_RULE& rule = Faults->Rules[i];
    // The subtraction comes only after the >= test, so it cannot wrap. With FirstCall 3 and Times
    // 2, ordinals 3 and 4 match and 5 does not. When ranges overlap, the earliest rule wins.
    if (rule.SubFunction == SubFunction && Ordinal >= rule.FirstCall && Ordinal - rule.FirstCall < rule.Times) {
      rule.Fired++;
      *Status = rule.Status;
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN SimBiosFaultsApplyPower(const SIM_BIOS_FAULTS* Faults, UINT8 SubFunction, UINT32 Ordinal,
                                SIM_BIOS_POWER_STATE* Power) {
  BOOLEAN changed = FALSE;
  for (UINT32 i = 0; i < Faults->PowerRuleCount; i++) {
    const SIM_BIOS_POWER_RULE& rule = Faults->PowerRules[i];
    // Every matching rule is applied in table order, so the last one added for the same call
    // decides the state.
    if (rule.SubFunction == SubFunction && rule.AtCall == Ordinal) {
      *Power = rule.State;
      changed = TRUE;
    }
  }
  return changed;
}
