// The BIOS's say in an update besides CommonFlash (CommonFlash.h): the
// keywords of the run it is told (19h), the announcements before and after
// flashing (1Ah), a data item it may refuse (45h), and the model and
// version display its control switches ask for.
#pragma once
#include "uefi/UefiBaseType.h"

#define CUSTOMIZATION_1_BLOCK_SIZE 256
#define CUSTOMIZATION_1_LIST_END 0xFF
#define CUSTOMIZATION_1_SEPARATOR '#'
// The answer's strings are kept in slots of this size (terminator included).
#define CUSTOMIZATION_1_SLOT_SIZE 32
// Strings kept of one answer; an answer of more (short) strings is cut there.
#define CUSTOMIZATION_1_SLOTS 128
#define CUSTOMIZATION_1_OUTPUT_DUMP 32

// 1Ah requests.
#define CUSTOMIZATION_2_BEFORE_FLASH 1
#define CUSTOMIZATION_2_AFTER_FLASH 2
#define CUSTOMIZATION_2_STATUS_NONE 0
#define CUSTOMIZATION_2_STATUS_SUCCESS 1
#define CUSTOMIZATION_2_STATUS_FAILURE 2

// 45h.
#define CONDITIONAL_DATA_BLOCK_SIZE 65536
#define CONDITIONAL_DATA_HEADER_SIZE 16
#define CONDITIONAL_DATA_MAX_LENGTH (CONDITIONAL_DATA_BLOCK_SIZE - CONDITIONAL_DATA_HEADER_SIZE)
#define CONDITIONAL_DATA_SMALLEST_ANSWER 13
#define CONDITIONAL_DATA_FORMAT_TEXT 1
#define CONDITIONAL_DATA_FORMAT_LIMIT 4  // formats 0..3

#pragma pack(push, 1)
struct CONDITIONAL_DATA_HEADER {
  CHAR8 Signature[8];  // "$CHKCNDI" in, "$CHKCNDO" out
  UINT32 Size;         // data length + 16 in; the structure size out
  UINT8 Type;          // the data type in; the permit out
  UINT8 Format;
  UINT16 Length;
};
#pragma pack(pop)
static_assert(sizeof(CONDITIONAL_DATA_HEADER) == CONDITIONAL_DATA_HEADER_SIZE, "45h header layout");

struct PERMISSION_STATE {
  // The customisation-1 block as last sent and answered.
  UINT8 Customization1[CUSTOMIZATION_1_BLOCK_SIZE] = {};
  UINT32 AnswerCount = 0;
  CHAR8 Answers[CUSTOMIZATION_1_SLOTS][CUSTOMIZATION_1_SLOT_SIZE] = {};
};

extern PERMISSION_STATE gPermission;

VOID ResetPermission();

// ---- 19h ----
// The keywords of the run (the -OemCus parameters, "ECCMD", "MFG") to the
// BIOS and its strings into the debug log. The flows ignore the result.
BOOLEAN OemOdmCustomization1();
BOOLEAN Telux_19h(UINT8* Block);
// Appends Keyword, upper-cased, and "#" to the text in Block when the
// text still leaves room for the list end; FALSE otherwise.
BOOLEAN AppendCustomization1Keyword(UINT8* Block, const CHAR8* Keyword);
// Ends the text in Block as the list the BIOS reads: each "#" becomes a
// NUL and the byte after the text (after one NUL when it is empty) 0xFF.
VOID CloseCustomization1Block(UINT8* Block);
// The strings of an answer block up to its first 0xFF into the slots
// (cut to 31 characters; a string the block ends inside is not counted).
// Returns how many there are.
UINT32 ReadCustomization1Answer(const UINT8* Block);

// ---- 1Ah ----
// Before flashing: Action 1, Status 0; after: Action 2, Status 1 or 2.
// A BIOS without 1Ah (EFh) counts as success.
BOOLEAN SMI_OemOdmCustom2(UINT8 Action, UINT8 Status);
// BiosStatus (optional) receives the final status.
BOOLEAN Telux_1Ah(const UINT8* Request, UINT8* BiosStatus);

// ---- 45h ----
// Sends Length bytes of Data; Permit receives the BIOS's permit byte.
// A BIOS that rejects the call leaves Permit as it was and gives TRUE.
BOOLEAN SMI_CheckConditionalData(UINT8 Type, UINT8 Format, UINT16 Length, const UINT8* Data, UINT8* Permit);
BOOLEAN Telux_45h(UINT8* Block);

// ---- Model and version display ----
VOID ShowModelAndVersion();
