// The block calls in the BIOS's call log (14h reads, 15h writes) as the
// block engine makes them: what the report's counts and the flash map both
// read from the log.
#pragma once
#include <functional>

#include "sim/bios/SimBios.h"

namespace updsim {

constexpr UINT8 kReadBlockCall = 0x14;
constexpr UINT8 kWriteBlockCall = 0x15;

UINT8 CallStatus(const SIM_BIOS_LOG_ENTRY& Entry);

// A 14h or 15h call the BIOS served.
bool IsBlockCall(const SIM_BIOS_LOG_ENTRY& Entry);

// The driver's start-of-write notice (1Fh, hook point 3): from here on the
// block calls are the walk over the block table.
bool IsStartOfWrite(const SIM_BIOS_LOG_ENTRY& Entry);

// Read is a 14h of the same address and length as Write.
bool ReadsSameRange(const SIM_BIOS_LOG_ENTRY& Write, const SIM_BIOS_LOG_ENTRY& Read);

// Read is a 14h of Write's range that answered 00h with exactly the bytes
// written.
bool IsReadBack(const SIM_BIOS_LOG_ENTRY& Write, const SIM_BIOS_LOG_ENTRY& Read);

// The index of the first block call after Index; Log.Count when none.
UINTN NextBlockCall(const SIM_BIOS_LOG& Log, UINTN Index);

// Calls Visit for each erase block that [Address, Address + Length)
// shares bytes with.
void ForEachBlockIn(const SIM_FLASH& Flash, UINT32 Address, UINT32 Length,
                    const std::function<void(const SIM_FLASH_BLOCK&)>& Visit);

}  // namespace updsim
