// 4Ch: the OEM secure BIOS that takes RBU files. The query (ECX = 0)
// answers the profile's RbuQueryStatus; EFh there makes every 4Ch call
// answer EFh. Otherwise ESI holds a table of up to 512 blocks of the file
// (u32 count, u32 0, then u64 length and u64 address each) and ECX the
// file's length. Verify (EDI = 1) gathers the blocks and checks the file:
// "$RBU", its stated lengths against the file, both checksums, and a raw
// FD of exactly the ROM's size; AH bit 0 when it passes, else bit 1 when
// the profile lets the tool write the raw FD itself. Flash (EDI = 0)
// checks the same and writes the raw FD over the whole ROM; AH bit 2 when
// written, with CL the profile's RbuAction. A table or block that cannot
// be reached or does not add up to ECX answers EFh.
#pragma once
#include "sim/bios/SimBios.h"

#define SIM_BIOS_RBU_AUTHENTICATED 0x01
#define SIM_BIOS_RBU_LEGACY_WRITE 0x02
#define SIM_BIOS_RBU_FLASHED 0x04

VOID SimBiosHandleRbu(SIM_BIOS_CALL* Call);
