// OEM secure platforms and RBU images. An RBU image is an FD wrapped in an
// RBU header (optionally followed by a server information block) and
// closed by two checksums. An OEM secure platform's BIOS verifies and
// writes the whole RBU file itself, handed over through TELUX 4Ch; any
// other platform gets the raw FD through the legacy engine.
#pragma once
#include "uefi/UefiBaseType.h"

// "$RBU" and "$BIS" as little-endian u32.
#define RBU_SIGNATURE 0x55425224u
#define RBU_SERVER_BLOCK_SIGNATURE 0x53494224u
// The two checksums that close an RBU file: FD, then Entire.
#define RBU_TRAILER_SIZE 8
// Bytes of the header and of the server block that go to the debug log.
#define RBU_HEADER_DUMP_SIZE 84
#define RBU_SERVER_BLOCK_DUMP_SIZE 28

// The RBU file goes to the BIOS in the block table of BlockTable.h.
// Modes of 4Ch (EDI).
#define RBU_4CH_MODE_FLASH 0
#define RBU_4CH_MODE_VERIFY 1
// Answer bits in AH.
#define RBU_4CH_AUTHENTICATED 0x01
#define RBU_4CH_LEGACY_WRITE 0x02
#define RBU_4CH_FLASHED 0x04
// Bytes of the FuncTelux_4Ch answer.
#define RBU_ANSWER_ACTION 0
#define RBU_ANSWER_AUTHENTICATED 1
#define RBU_ANSWER_LEGACY_WRITE 2
#define RBU_ANSWER_FLASHED 3
#define RBU_ANSWER_SIZE 4

// Written by DetectRbuImage for the file the shell flow loaded.
struct RBU_STATE {
  // Set when a file with the "$RBU" signature was examined; never cleared.
  BOOLEAN Found = FALSE;
  // FALSE when the header size byte, the server block's length or the
  // trailer do not fit the file: nothing past its end may be read, so
  // CheckRbuChecksum refuses it.
  BOOLEAN LayoutValid = FALSE;
  UINT8 HeaderSize = 0;
  const UINT8* RawStart = nullptr;
  UINT32 RawLength = 0;
};

struct OEM_SECURE_STATE {
  BOOLEAN Queried = FALSE;
  BOOLEAN OemSecure = FALSE;
};

// What travels with one 4Ch call, and what a successful one answered.
struct TELUX_4CH_REQUEST {
  UINT32 ImageLength;   // 0 for the query
  UINT32 ImageAddress;
  UINT8 Action;
  BOOLEAN Authenticated;
  BOOLEAN LegacyWritePermitted;
  BOOLEAN FlashSucceeded;
};

extern RBU_STATE gRbu;
extern OEM_SECURE_STATE gOemSecure;

VOID ResetRbu();

// The RBU checksum: the CRC-32 of IEEE 802.3 without its final inversion;
// 0 for no buffer or no bytes.
UINT32 RbuChecksum(const UINT8* Data, UINT32 Length);

// TRUE for a file that begins with "$RBU"; fills the RBU state.
BOOLEAN DetectRbuImage(const UINT8* File, UINT32 Length);
// Both stored checksums of the file DetectRbuImage examined; prints
// "RBU image checksum fail!" (or why the file cannot be an RBU image).
BOOLEAN CheckRbuChecksum(const UINT8* File, UINT32 Length);
BOOLEAN IsRbuImage();

// The 4Ch query, asked once; every call writes the answer to the log.
BOOLEAN IsOemSecurePlatform();
BOOLEAN SMI_IsOemSecurePlatform();

// Builds the block table for Request's image, stages it and triggers 4Ch
// once with Mode.
BOOLEAN Telux_4Ch(TELUX_4CH_REQUEST* Request, UINT8 Mode);
// One 4Ch exchange for Length bytes at Data; Answer (RBU_ANSWER_SIZE
// bytes): action, authenticated, legacy write permitted, flash succeeded.
BOOLEAN FuncTelux_4Ch(const UINT8* Data, UINT32 Length, UINT8 Mode, UINT8* Answer);
// Verify, then flash, the whole file; LegacyWritePermitted receives the
// verify answer's permission to write the raw FD with the legacy engine.
BOOLEAN RunOemSecureFlash(const UINT8* File, UINT32 Length, BOOLEAN* LegacyWritePermitted);
// The RBU engine of the shell flow.
BOOLEAN FuncUpdate_via4Ch(const UINT8* File, UINT32 Length);
