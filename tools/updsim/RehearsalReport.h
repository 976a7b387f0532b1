// The parts of the report a rehearsal is read for, taken from the BIOS's
// call log, its flash model and the platform's call times.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tools/updsim/Report.h"

namespace updsim {

// Every call of SubFunction (1Ah or 16h) the BIOS saw, in order.
std::vector<RequestReport> RequestCalls(const SIM_BIOS& Bios, UINT8 SubFunction);

// The failed calls the driver waited after or repeated; none when Times
// is not one per logged call.
std::vector<RetryDelayReport> RetryDelays(const SIM_BIOS& Bios, const std::vector<CallTime>& Times);

// None unless the power went. Changes: ListBlockChanges of the run.
std::optional<PowerCutReport> PowerCutFrom(const SIM_BIOS& Bios, const std::vector<BlockChange>& Changes,
                                           const std::string& At);

}  // namespace updsim
