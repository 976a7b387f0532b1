// 10h: the handshake and what the driver keeps of it.
#include "base/BaseMemory.h"
#include "base/UefiLib.h"
#include "driver/core/BytePattern.h"
#include "driver/core/Debug.h"
#include "driver/core/HiddenBytes.h"
#include "driver/smi/Platform.h"
#include "driver/smi/Transport.h"

// The state the handshake leaves behind, shared by every reader below: the status record, the
// power bytes and the cached answer of SMI_IsSupport. Until FuncIsSupport has run, GetPowerStatus,
// IsPlatformVendor, IsCommandFilterSupported and GetCommandFilterTable all see the zeroed state
// that ResetPlatform sets.
PLATFORM_STATE gPlatform;

namespace {
// The tool's version block, then its name, which holds the "$TELUX" mark
// that images are searched for and so is kept hidden.
const UINT8 kToolVersion[] = {'$', 'V', 'E', 'R', 0x04, 0x00, '1', '3', 'p'};
constexpr HIDDEN_BYTES kToolName = HideBytes("$TELUX209");
// Prepare10hInputStructure writes the version block and the name back to back with no gap, so the
// two must fill TOOL_INFORMATION_SIZE exactly; changing either length without it fails the build
// instead of sending a short or overrunning block.
static_assert(sizeof(kToolVersion) + kToolName.Length == TOOL_INFORMATION_SIZE, "tool information layout");
const CHAR8 kBiosCheck[] = "$BIOSCHK";
const CHAR8 kCommandFilter[] = "$CMDFILT";
const UINT32 kSignatureLength = 8;
// CheckBvdt is honoured only when the BIOS check structure claims at least this many bytes; a
// shorter one cannot be relied on to hold that field.
const UINT32 kSmallestBiosCheckSize = 13;
// Inside the command filter header the 8-byte signature is followed by a UINT32 table length at
// byte 8 and the filter bits from byte 12.
const UINT32 kCommandFilterLengthOffset = 8;
const UINT32 kCommandFilterBitsOffset = 12;
// FuncIsSupport accepts a BIOS when its major version is above this or its minor version is at
// least kOldestMinorVersion. For example, 0x15.03 is refused, 0x16.00 is accepted and 0x15.04 is
// accepted.
const UINT8 kNewestOldMajorVersion = 0x15;
const UINT8 kOldestMinorVersion = 4;
const UINT8 kFullBattery = 100;
#define PLATFORM_DASHED_LINE u"------------------+---------\r\n"

// 10h takes no Arg values; the only register it needs is the 32-bit address of staging buffer 1,
// which holds the tool information and receives the answer.
UINT32 Trigger10h(TELUX_CALL* Call) { return TeluxTrigger_10h(Call->StageAddress[0]); }

VOID ShowPlatformStatus(const PLATFORM_STATUS_RECORD* Record) {
  const PLATFORM_STATUS_ANSWER* answer = &Record->Answer;
  DebugMessage(4, u" (10h) Platform Information\r\n" PLATFORM_DASHED_LINE);
  DebugMessage(4, u"       Permission | %d\r\n", (UINT32)Record->Permission);
  DebugMessage(4, u"      Return Code | 0x%02X\r\n", (UINT32)Record->ReturnCode);
  DebugMessage(4, u"    Major Version | 0x%02X\r\n", (UINT32)Record->MajorVersion);
  DebugMessage(4, u"    Minor Version | 0x%02X\r\n", (UINT32)Record->MinorVersion);
  DebugMessage(4, u"  Skip BVDT Check | %d\r\n", (UINT32)Record->SkipBvdtCheck);
  DebugMessage(4, u"   Command Filter | %d\r\n", (UINT32)Record->CommandFilterPresent);
  DebugMessage(4, PLATFORM_DASHED_LINE);
  DebugMessage(4, u"          AC Plug | %d\r\n", (UINT32)answer->AcPlug);
  DebugMessage(4, u"     Battery Life | %d\r\n", (UINT32)answer->BatteryLife);
  DebugMessage(4, u"    Battery Bound | %d\r\n", (UINT32)answer->BatteryBound);
  DebugMessage(4, u"           Help 1 | 0x%04X\r\n", answer->Help1);
  DebugMessage(4, u"           Help 2 | 0x%04X\r\n", answer->Help2);
  DebugMessage(4, u"        Vendor ID | 0x%02X\r\n", (UINT32)answer->VendorId);
  DebugMessage(4, PLATFORM_DASHED_LINE);
  // The answer's signature is not NUL-terminated, so it is copied into a zeroed buffer one byte
  // longer before it is printed with %a.
  CHAR8 signature[kSignatureLength + 1] = {};
  CopyMem(signature, answer->BiosCheckSignature, kSignatureLength);
  DebugMessage(4, u"        Signature | %a\r\n", signature);
  DebugMessage(4, u"      Struct size | %d\r\n", answer->BiosCheckSize);
  DebugMessage(4, u"       Check BVDT | %d\r\n", (UINT32)answer->CheckBvdt);
}

VOID StorePowerStatus(const PLATFORM_STATUS_ANSWER* Answer) {
  gPlatform.Power[0] = Answer->AcPlug;
  // Power[1] flags a plausible battery reading: 1 for BatteryLife 1..100, and 0 for 0 or anything
  // above 100 (for example 255). Power[3] still keeps the raw value.
  gPlatform.Power[1] = Answer->BatteryLife >= 1 && Answer->BatteryLife <= kFullBattery ? 1 : 0;
  gPlatform.Power[2] = Answer->BatteryBound;
  gPlatform.Power[3] = Answer->BatteryLife;
}
}  // namespace

// Also clears IsSupportAsked, so the next SMI_IsSupport asks the BIOS again.
VOID ResetPlatform() { gPlatform = PLATFORM_STATE{}; }

// ToolInformation must hold TOOL_INFORMATION_SIZE bytes. The name is revealed only into the
// caller's buffer, so the plain mark never sits in this driver's own data.
BOOLEAN Prepare10hInputStructure(UINT8* ToolInformation) {
  if (ToolInformation == NULL) {
    return FALSE;
  }
  CopyMem(ToolInformation, kToolVersion, sizeof(kToolVersion));
  RevealBytes(kToolName, ToolInformation + sizeof(kToolVersion));
  return TRUE;
}

// Length must cover the fixed answer layout. The record is zeroed first, so SkipBvdtCheck and
// CommandFilterPresent stay 0 unless found here; Telux_10h fills in the version and permission
// bytes afterwards.
BOOLEAN Process10hOutputData(const UINT8* Answer, UINT32 Length, PLATFORM_STATUS_RECORD* Record) {
  if (Answer == NULL || Record == NULL || Length < sizeof(PLATFORM_STATUS_ANSWER)) {
    return FALSE;
  }
  ZeroMem(Record, sizeof(*Record));
  CopyMem(&Record->Answer, Answer, sizeof(Record->Answer));
  const PLATFORM_STATUS_ANSWER* answer = &Record->Answer;
  if (CompareMem(answer->BiosCheckSignature, kBiosCheck, kSignatureLength) == 0) {
    DebugMessage(4, u" BIOS Check Structure Size: 0x%x\r\n", answer->BiosCheckSize);
    // The BVDT check is skipped only when all three hold: the $BIOSCHK signature matches, the size
    // reaches 13 and CheckBvdt is 0.
    if (answer->BiosCheckSize >= kSmallestBiosCheckSize && answer->CheckBvdt == 0) {
      Record->SkipBvdtCheck = 1;
    }
  }
  // Only a header that lies wholly inside the answer counts.
  UINTN offset = 0;
  // The search stops COMMAND_FILTER_HEADER_SIZE - 8 bytes early. A signature found at offset o
  // ends at o + 8, which is at most Length - (COMMAND_FILTER_HEADER_SIZE - 8), so o +
  // COMMAND_FILTER_HEADER_SIZE never passes Length.
  if (FindBytePattern(Answer, Length - (COMMAND_FILTER_HEADER_SIZE - kSignatureLength), (const UINT8*)kCommandFilter,
                      kSignatureLength, &offset, NULL)) {
    Record->CommandFilterPresent = 1;
    CopyMem(Record->CommandFilterHeader, Answer + offset, COMMAND_FILTER_HEADER_SIZE);
    UINT32 tableLength = 0;
    CopyMem(&tableLength, Answer + offset + kCommandFilterLengthOffset, sizeof(tableLength));
    // The dump uses the table length the BIOS claims, but never reads past the answer. For
    // example, a claimed length of 0x200 with 0x80 bytes left from offset dumps only 0x80 bytes.
    UINT32 room = Length - (UINT32)offset;
    DebugMessage(4, u"===== Command Filter Table =====\r\n");
    DumpHex(Answer + offset, tableLength < room ? tableLength : room);
  }
  return TRUE;
}

// The BIOS sees HANDSHAKE_BLOCK_SIZE bytes, of which the first TOOL_INFORMATION_SIZE are the tool
// information and the rest zero. The whole block is copied back into block only when Record is
// given.
BOOLEAN Telux_10h(const UINT8* ToolInformation, PLATFORM_STATUS_RECORD* Record) {
  UINT8 block[HANDSHAKE_BLOCK_SIZE];
  if (ToolInformation != NULL) {
    DebugMessage(4, u"===== Tool Information =====\r\n");
    DumpHex(ToolInformation, TOOL_INFORMATION_SIZE);
  }
  TELUX_CALL call = {};
  call.Name = u"Telux_10h";
  call.SubFunction = 0x10;
  call.Flags = TELUX_CALL_DISPLAY;
  // The status byte lies in bits 16..23 of the trigger's result; the same byte is kept as
  // ReturnCode below.
  call.StatusShift = 16;
  call.Stage[0] = {ToolInformation, TOOL_INFORMATION_SIZE, HANDSHAKE_BLOCK_SIZE, Record != NULL ? block : NULL,
                   HANDSHAKE_BLOCK_SIZE};
  call.Trigger = Trigger10h;
  if (!TeluxStandardCall(&call)) {
    DebugMessage(4, u"TELUX 10h failed. (0x%X)\r\n", (UINT32)call.Status);
    return FALSE;
  }
  DebugMessage(4, u"TELUX 10h return (0x%08x)\r\n", call.Result);
  DebugMessage(4, u"===== Platform Status =====\r\n");
  DumpHex(block, HANDSHAKE_ANSWER_DUMP_LENGTH);
  Process10hOutputData(block, HANDSHAKE_BLOCK_SIZE, Record);
  // The result packs four bytes. For example, 0x01001604 gives Permission 1, ReturnCode 0,
  // MajorVersion 0x16 and MinorVersion 4.
  Record->ReturnCode = (UINT8)(call.Result >> 16);
  Record->Permission = (UINT8)(call.Result >> 24);
  Record->MajorVersion = (UINT8)(call.Result >> 8);
  Record->MinorVersion = (UINT8)call.Result;
  return TRUE;
}

// The record is stored in gPlatform before the permission and version checks. Power status and
// vendor queries therefore answer even when this returns FALSE; only a failed handshake leaves the
// old state.
BOOLEAN FuncIsSupport() {
  TraceEnter(u"FuncIsSupport");
  UINT8 request[TOOL_INFORMATION_SIZE] = {};
  PLATFORM_STATUS_RECORD record = {};
  if (!Prepare10hInputStructure(request)) {
    TraceExit(u"FuncIsSupport", u"Fill tool information failed");
    return FALSE;
  }
  if (!Telux_10h(request, &record)) {
    TraceExit(u"FuncIsSupport", u"TELUX 10h failed");
    return FALSE;
  }
  // The alias vendor ID is changed only when IsAcerPlatform also finds its OEM ID in the DSDT;
  // otherwise it stays as the BIOS gave it.
  if (record.Answer.VendorId == VENDOR_ID_ACER_ALIAS && IsAcerPlatform()) {
    record.Answer.VendorId = VENDOR_ID_ACER;
    DebugMessage(4, u" Revise Vendor ID from 0x1656 to 0x1025 for OEM\r\n");
  }
  gPlatform.Status = record;
  ShowPlatformStatus(&gPlatform.Status);
  StorePowerStatus(&gPlatform.Status.Answer);
  // Any permission other than exactly 1 is refused, and the user is told with a console line, not
  // just a trace.
  if (record.Permission != 1) {
    Print(u"\r\nError: Update failed!\r\nCurrent system cannot support this version of flash utility.\r\n");
    TraceExit(u"FuncIsSupport", u"BIOS not support TELUX");
    return FALSE;
  }
  if (record.MajorVersion > kNewestOldMajorVersion || record.MinorVersion >= kOldestMinorVersion) {
    TraceExit(u"FuncIsSupport", NULL);
    return TRUE;
  }
  TraceExit(u"FuncIsSupport", u"BIOS TELUX version too old");
  return FALSE;
}

// The asked flag is set before the call, so a FALSE answer is cached too. The BIOS is not asked
// again until ResetPlatform.
BOOLEAN SMI_IsSupport() {
  if (!gPlatform.IsSupportAsked) {
    gPlatform.IsSupportAsked = TRUE;
    gPlatform.IsSupportResult = FuncIsSupport();
  }
  return gPlatform.IsSupportResult;
}

BOOLEAN GetPowerStatus(UINT8* PowerStatus) {
  if (PowerStatus == NULL) {
    TraceEnter(u"GetPowerStatus");
    TraceExit(u"GetPowerStatus", u"Input buffer is NULL");
    return FALSE;
  }
  // Copies the bytes StorePowerStatus filled; before a successful handshake they are zeros.
  CopyMem(PowerStatus, gPlatform.Power, POWER_STATUS_SIZE);
  return TRUE;
}

BOOLEAN IsPlatformVendor(UINT16 VendorId) { return gPlatform.Status.Answer.VendorId == VendorId; }

// Nonzero only after a handshake whose answer held a complete command filter header.
UINT8 IsCommandFilterSupported() { return gPlatform.Status.CommandFilterPresent; }

BOOLEAN GetCommandFilterTable(COMMAND_FILTER_TABLE* Table) {
  if (Table == NULL) {
    TraceEnter(u"GetCommandFilterTable");
    TraceExit(u"GetCommandFilterTable", u"Input buffer is NULL");
    return FALSE;
  }
  Table->Length = COMMAND_FILTER_BITS_SIZE;
  // Always reports COMMAND_FILTER_BITS_SIZE bytes. With no filter found the stored header is
  // zeroed, so the bits come back as zeros and the call still returns TRUE.
  CopyMem(Table->Bits, gPlatform.Status.CommandFilterHeader + kCommandFilterBitsOffset, COMMAND_FILTER_BITS_SIZE);
  return TRUE;
}
