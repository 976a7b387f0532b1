// Defaults and consistency of what the BIOS answers for the companion
// firmware (EC, native ME), PFAT and the factory copy.
#include "sim/bios/ProfileAnswers.h"

namespace {

const UINT32 kLacksAll = SIM_BIOS_LACKS_EC_WRITE | SIM_BIOS_LACKS_EC_INFO | SIM_BIOS_LACKS_NATIVE_ME |
                         SIM_BIOS_LACKS_EXTRA_DATA | SIM_BIOS_LACKS_FACTORY_COPY;

// A count of 0 still means one part, the size in the first slot.
UINT32 EcPartSlots(const SIM_BIOS_EC* Ec) { return Ec->PartCount > 1 ? Ec->PartCount : 1; }

const CHAR8* CheckEc(const SIM_BIOS_EC* Ec) {
  if (Ec->PartCount > SIM_BIOS_MAX_EC_PARTS) {
    return "companions.ec.parts: more than 10 parts";
  }
  UINT64 whole = 0;
  for (UINT32 k = 0; k < SIM_BIOS_MAX_EC_PARTS; k++) {
    if (k >= EcPartSlots(Ec) && Ec->PartSizes[k] != 0) {
      return "companions.ec.parts: a size beyond the part count";
    }
    whole += Ec->PartSizes[k];
  }
  if (whole > SIM_BIOS_MAX_EC_SIZE) {
    return "companions.ec.parts: more than 16 MiB together";
  }
  return NULL;
}

const CHAR8* CheckMe(const SIM_BIOS_NATIVE_ME* Me) {
  if (Me->ProgressCount == 0 || Me->ProgressCount > SIM_BIOS_MAX_ME_PROGRESS) {
    return "companions.nativeMe.progress: not 1 to 8 answers";
  }
  return NULL;
}

const CHAR8* CheckPfat(const SIM_BIOS_PFAT* Pfat) {
  if (!SimBiosIsFlag(Pfat->Supported)) {
    return "companions.pfat.supported: not 0 or 1";
  }
  if (!SimBiosIsFlag(Pfat->FailBlockSet)) {
    return "companions.pfat.failBlock: set flag not 0 or 1";
  }
  if (Pfat->FailBlockSet != 0 && Pfat->FailReturnCodeLow == 0 && Pfat->FailReturnCodeHigh == 0) {
    return "companions.pfat.returnCode: 0 is success, not a failure";
  }
  return NULL;
}

}  // namespace

UINT32 SimBiosEcWholeSize(const SIM_BIOS_EC* Ec) {
  UINT32 whole = 0;
  for (UINT32 k = 0; k < EcPartSlots(Ec) && k < SIM_BIOS_MAX_EC_PARTS; k++) {
    whole += Ec->PartSizes[k];
  }
  return whole;
}

// A single 128 KiB EC part, a native ME update that is done at the first
// progress question, no PFAT, and a factory copy the BIOS can restore.
VOID SimBiosProfileSetCompanionDefaults(SIM_BIOS_COMPANIONS* Companions) {
  Companions->Ec.PartCount = 1;
  Companions->Ec.PartSizes[0] = 0x20000;
  Companions->Me.ProgressCount = 1;
  Companions->Me.Progress[0] = 100;
  Companions->Pfat.BlockSizeByte = 0xFF;
  Companions->Pfat.SizeIndex = 0xFF;
  Companions->Pfat.PhysicalSize = 0x100000;
}

const CHAR8* SimBiosProfileCheckCompanions(const SIM_BIOS_COMPANIONS* Companions) {
  if ((Companions->Lacks & ~kLacksAll) != 0) {
    return "companions: unknown sub-function bits";
  }
  if (!SimBiosIsFlag(Companions->FactoryCopyUnknown)) {
    return "companions.factoryCopy.unknownType: not 0 or 1";
  }
  const CHAR8* problem = CheckEc(&Companions->Ec);
  if (problem == NULL) {
    problem = CheckMe(&Companions->Me);
  }
  if (problem == NULL) {
    problem = CheckPfat(&Companions->Pfat);
  }
  return problem;
}
