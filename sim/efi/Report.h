// REPORT.TXT: what the simulated BIOS inside the firmware was asked, as
// ASCII "key=value" lines with CR LF ends, for the QEMU tests to read back.
// Counts are decimal, codes and addresses hexadecimal with "0x".
//   profile=NAME
//   calls.XX=N                  per sub-function XX (two hex digits) called
//   calls.refused=N             calls refused for their signature
//   completions=N               accepted completion requests (16h), then
//   completion.I.subCode=0xNN   for I = 1.. (the first 64 of them)
//   completion.I.action=0xNN
//   completion.I.status=0xNN
//   flash.erases=N  flash.programs=N      erase and program operations
//   flash.blocksErased=N  flash.blocksProgrammed=N   distinct blocks touched
//   flash.bytesErased=N         bytes of all erase operations
//   flash.bytesWritten=N        bytes of the accepted 15h writes
//   flash.virtualNs=N           the cost model's virtual time
//   hookPoints=N, hookPoint.I=0xNNNNNNNN  accepted 1Fh notices (first 64)
//   ec.writes=N  pfat.blocks=N  factoryCopy.restores=N
#pragma once
#include "sim/bios/SimBios.h"

#define SIM_EFI_REPORT_MAX_SIZE 32768
#define SIM_EFI_REPORT_MAX_LISTED 64

// Writes the report into Buffer (Capacity bytes) and returns its length,
// or 0 when it does not fit.
UINTN SimEfiFormatReport(const SIM_BIOS* Bios, CHAR8* Buffer, UINTN Capacity);
