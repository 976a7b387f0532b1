// The native ME update's exchanges with the BIOS (32h): the 48-byte
// setting block the driver sends and the 13-byte answer it reads back.
#pragma once
#include "uefi/UefiBaseType.h"

#define ME_SETTING_BLOCK_SIZE 48
#define ME_ANSWER_SIZE 13
#define ME_OEM_ID_SIZE 16

#define ME_COMMAND_START 0
#define ME_COMMAND_PROGRESS 1

// One request as a caller gives it. ImageSize 0 sends no image (ESI 0).
struct NATIVE_ME_REQUEST {
  UINT8 Command;              // ME_COMMAND_*
  UINT32 ImageSize;
  const UINT8* Image;
  const UINT8* OemId;         // 16 bytes or NULL (sent as zeros)
  const UINT8* SecondField;   // 16 bytes or NULL (sent as zeros)
};

struct NATIVE_ME_RESULT {
  UINT8 Status;           // the TELUX status
  UINT32 BiosStatusCode;  // 0 = success
  UINT8 Percent;
};

// Stages the block (and Image, ImageSize bytes as the block says) and
// calls 32h; Status receives the TELUX status and Answer the first 13
// bytes of the block as the BIOS left them.
BOOLEAN Telux_32h(const UINT8* SettingBlock, const UINT8* Image, UINT8* Status, UINT8* Answer);
// One 32h exchange; FALSE also for a wrong answer signature or a non-zero
// BIOS status code (printed).
BOOLEAN FuncUpdateNativeMe(const NATIVE_ME_REQUEST* Request, NATIVE_ME_RESULT* Result);
BOOLEAN SMI_WriteIntelNativeMe(const UINT8* Image, UINT32 Size, const UINT8* OemId);
BOOLEAN SMI_QueryUpdatePercentage(UINT8* Percent);
