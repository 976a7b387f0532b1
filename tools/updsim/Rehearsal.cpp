/*
 * Checks the rehearsal options against the profile, reads the --var files into variables, and arms
 * the simulated BIOS with the faults and the power cut. CheckRehearsal enforces the rule counts
 * and the erase-block starts that ApplyRehearsal then takes as given. For that reason a refusal in
 * ApplyRehearsal ends the program through hostenv::Fatal instead of returning an error, and
 * CheckRehearsal has to run first.
 */
#include "tools/updsim/Rehearsal.h"

#include <cstring>

#include "sim/uefi/Fatal.h"
#include "tools/parcelor/FileIo.h"
#include "tools/parcelor/Messages.h"
#include "tools/updsim/BlockChanges.h"

namespace updsim {

namespace {
using parcelor::Fail;

// True only when Address equals the start of one of the profile's erase blocks; an address inside
// a block does not count.
bool StartsBlock(const SIM_BIOS_PROFILE& Profile, UINT32 Address) {
  for (const SIM_FLASH_BLOCK& block : EraseBlocks(Profile)) {
    if (block.Address == Address) {
      return true;
    }
  }
  return false;
}
}  // namespace

bool CheckRehearsal(const Options& Given, const SIM_BIOS_PROFILE& Profile, std::string* Error) {
  if (Given.Faults.size() > SIM_BIOS_MAX_FAULT_RULES) {
    return Fail(Error, "--fault: at most " + std::to_string(SIM_BIOS_MAX_FAULT_RULES) + " of them");
  }
  if (Given.VerifyFaults.size() > SIM_FLASH_MAX_CORRUPT_READS) {
    return Fail(Error, "--verify-fault: at most " + std::to_string(SIM_FLASH_MAX_CORRUPT_READS) + " of them");
  }
  for (const VerifyFaultOption& fault : Given.VerifyFaults) {
    if (!StartsBlock(Profile, fault.BlockAddress)) {
      return Fail(Error, "--verify-fault " + AddressText(fault.BlockAddress) +
                             ": starts no erase block of the profile's flash part");
    }
  }
  // Only a block cut carries an address to check; a call cut (SUB@N) passes whatever its call
  // number.
  if (Given.PowerCut && Given.PowerCut->AtBlock && !StartsBlock(Profile, Given.PowerCut->BlockAddress)) {
    return Fail(Error, "--power-cut " + Given.PowerCut->Text + ": starts no erase block of the profile's flash part");
  }
  return true;
}

bool LoadVariables(const Options& Given, std::vector<hostenv::Variable>* Out, std::string* Error) {
  Out->clear();
  for (const VariableOption& option : Given.Variables) {
    parcelor::InputFile file;
    std::string why;
    if (!parcelor::ReadInput(option.File, &file, &why)) {
      return Fail(Error, "--var: " + why);
    }
    // A duplicate must match both name and GUID, so one name under two GUIDs is accepted.
    for (const hostenv::Variable& earlier : *Out) {
      if (earlier.Name == option.Name && std::memcmp(&earlier.Guid, &option.Guid, sizeof(EFI_GUID)) == 0) {
        return Fail(Error, "--var: the same variable given twice (" + option.File + ")");
      }
    }
    Out->push_back({option.Name, option.Guid, option.Attributes, std::move(file.Data)});
  }
  return true;
}

void ApplyRehearsal(const Options& Given, SIM_BIOS* Bios) {
  // Once one setter refuses, && skips every later call, and the single check after the loops
  // catches it.
  bool applied = true;
  for (const FaultOption& fault : Given.Faults) {
    applied = applied && SimBiosFaultsAddStatus(&Bios->Faults, fault.SubFunction, fault.FirstCall, fault.Status,
                                                fault.Times);
  }
  for (const VerifyFaultOption& fault : Given.VerifyFaults) {
    applied = applied && SimFlashAddCorruptReadBacks(&Bios->Flash, fault.BlockAddress, fault.Times);
  }
  if (Given.PowerCut) {
    const PowerCutOption& cut = *Given.PowerCut;
    applied = applied && (cut.AtBlock ? SimBiosSetPowerCutAtBlock(Bios, cut.BlockAddress)
                                      : SimBiosSetPowerCutAtCall(Bios, cut.SubFunction, cut.AtCall));
  }
  if (!applied) {
    hostenv::Fatal("updsim: the simulated BIOS refuses a rehearsal option that was checked");
  }
}

}  // namespace updsim
