// The PFAT module's own pieces beyond driver/secure/Pfat.h: the 41h
// extra-data query (also used by the extra-data command), the PFAT image
// state of the shell flow, the block table and the block writes.
#pragma once
#include "driver/companion/ExtraData.h"
#include "driver/rom/FlashPart.h"
#include "uefi/UefiBaseType.h"

#define PFAT_41H_REQUEST_SIZE 14
#define PFAT_41H_ANSWER_SIZE 52
#define PFAT_41H_SUPPORT 0x58
#define PFAT_41H_RESULT 0x5A
#define PFAT_41H_SIZE_SPECIFIED 0xFF
#define PFAT_SECTION_HEADER_BYTES 32
// Action bytes of a 42h block write.
#define PFAT_ACTION_MORE EXTRA_DATA_ACTION_MORE
#define PFAT_ACTION_LAST EXTRA_DATA_ACTION_LAST

// The count and sizes one section header gives.
struct PFAT_SECTION_INFO {
  UINT32 Count;
  UINT32 EntrySize;
  UINT32 Value;  // header: ROM block size; certificate: image checksum
};

// What ProcessPfatImage found in the last file.
struct PFAT_IMAGE_STATE {
  BOOLEAN Processed = FALSE;
  BOOLEAN IsPfatImage = FALSE;  // "$PFATHDR" found
  BOOLEAN Signed = FALSE;       // "$PFATCER" found
  BOOLEAN Valid = FALSE;        // checksum correct
  UINT32 HeaderOffset = 0;
  UINT32 CertificateOffset = 0;
};

struct PFAT_STATE {
  BOOLEAN SupportAsked = FALSE;
  BOOLEAN Supported = FALSE;
  PFAT_IMAGE_STATE Image = {};
};

extern PFAT_STATE gPfat;

VOID ResetPfat();

// ---- 41h ----
// Reply: PFAT_41H_ANSWER_SIZE bytes or NULL.
BOOLEAN Telux_41h(UINT8 DataType, UINT8 SizeIndex, UINT32 DataSize, UINT8* Reply);
BOOLEAN FuncTelux_41h(UINT8 DataType, UINT8 SizeIndex, UINT32 DataSize, UINT8* Reply);
// The BIOS takes DataSize bytes of DataType; ReturnCode (optional) gets a
// return code the answer carries.
BOOLEAN GetStatus41h_Pfat(UINT8 DataType, UINT8 SizeIndex, UINT32 DataSize, UINT64* ReturnCode);
// The result of the last PFAT block; ReturnCode stays 0 unless the BIOS
// gives one.
BOOLEAN SMI_PfatDataGetResult(UINT64* ReturnCode);
BOOLEAN SMI_IsSupportPfat();

// ---- PFAT image (shell flow) ----
BOOLEAN IsPfatImage();
// The first "$PFATHDR" of File; Offset receives where it starts.
BOOLEAN FindPfatHeader(const UINT8* File, UINT32 Length, UINT32* Offset);
UINT32 GetPfatHeaderOffset();
// The section header at Section; FALSE when fewer than 32 bytes are there.
BOOLEAN ReadPfatSection(const UINT8* Section, UINT64 Available, PFAT_SECTION_INFO* Info);

// ---- Block writes ----
// A new table of Count entries (Status 1 = protected), NULL for blocks of
// size 0, blocks that would pass the top of the 4 GiB space, or memory
// short. The caller releases it.
BLOCK_TABLE_ENTRY* GetPfatBlockTable(UINT32 Count, UINT32 BlockSize);
BOOLEAN WritePfatBlock(const UINT8* Block, UINT32 Length, UINT32 Index, UINT8 Action);
BOOLEAN RunPfatFlash(const UINT8* Data, UINT32 DataLength, const UINT8* Header, UINT32 HeaderLength,
                     const UINT8* Certificate, UINT32 CertificateLength);
// The PFAT image of a file (after ProcessPfatImage) written block by block.
BOOLEAN FuncUpdate_PFAT(const UINT8* File, UINT32 FileLength);
