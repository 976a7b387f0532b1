// Multi-image selection: with [MULTI_FD] Flag=1 the entries FD#01..FD#99
// each name a hardware condition and the image to flash when it holds.
//
// An entry is "Type,fields...,File[,ME file[,INI file]]". The types and
// their fields (hexadecimal without prefix, an empty field reads as 0):
//   IO,Offset,Mask,Value                          port read
//   PCI,Bus,Device,Function,Offset,Mask,Value     configuration dword
//   MPCIIO,Number,Sub1,...                        alternatives, each
//       PCI-Bus-Device-Function-Offset-Mask-Value or IO-Offset-Mask-Value
//   ID,Model name                                 the BIOS's model name
//   MEMORY,Address,Mask,Value                     physical memory read
// A read condition holds when (data AND Mask) equals Value; IO and MEMORY
// read 1, 2 or 4 bytes as Value is written with up to 2, up to 4 or more
// characters. Any other type never matches. The first entry that holds
// wins; entry 0 is never tried.
#pragma once
#include "driver/config/IniText.h"

#define MULTI_FD_FIRST_ENTRY 1
#define MULTI_FD_LAST_ENTRY 99
// Buffers of the fields, terminator included.
#define MULTI_FD_TYPE_FIELD_SIZE 8
#define MULTI_FD_IO_FIELD_SIZE 32
#define MULTI_FD_PCI_FIELD_SIZE 16
#define MULTI_FD_MEMORY_FIELD_SIZE 16
#define MULTI_FD_SUB_CONDITION_SIZE 80
#define MULTI_FD_ID_FIELD_SIZE 64
#define MULTI_FD_FILE_FIELD_SIZE 40
#define MULTI_FD_MAX_SUB_CONDITIONS 10
// The characters each type's fields start at: the type name and its comma.
#define MULTI_FD_IO_FIELDS_AT 3
#define MULTI_FD_PCI_FIELDS_AT 4
#define MULTI_FD_MPCIIO_FIELDS_AT 7
#define MULTI_FD_ID_FIELDS_AT 3
#define MULTI_FD_MEMORY_FIELDS_AT 7

struct MULTI_FD_STATE {
  // The names of the last matched entry; empty when none matched.
  CHAR8 FileName[MULTI_FD_FILE_FIELD_SIZE] = {};
  CHAR8 MeFileName[MULTI_FD_FILE_FIELD_SIZE] = {};
  CHAR8 IniFileName[MULTI_FD_FILE_FIELD_SIZE] = {};
  CHAR16 FileName16[MULTI_FD_FILE_FIELD_SIZE] = {};
  // The entry under test: the conditions split their fields in place, and
  // the configuration keeps its own text.
  INI_TEXT Entry = {};
  // An entry or field widened for the messages that show it as CHAR16.
  CHAR16 Wide[INI_TEXT_SIZE] = {};
};

extern MULTI_FD_STATE gMultiFd;

VOID ResetMultiFd();

// [MULTI_FD] Flag is exactly 1 in the loaded configuration.
BOOLEAN IsMultiFdSelectionOn();

// Clears the result, then tries FD#01..FD#99 in order; TRUE with the
// result filled at the first entry that matches.
BOOLEAN IsCondi_match();

// The selection as a configuration load runs it: IsCondi_match, and when
// no entry matches the version banner and "No match file in Multi-FD.".
BOOLEAN SelectMultiFdEntry();

// The file name of the matched entry (at most 39 characters); "" when no
// selection has matched since the driver was loaded or the last selection
// began.
const CHAR16* GetMultiFdFileName();

// Tests one entry text (left unchanged); TRUE stores its file names as the
// result. A matching condition without a file name is shown as a format
// error and does not match.
BOOLEAN MatchMultiFdEntry(const CHAR8* Entry);

// The condition tests. Each reads its fields from its fixed position in
// Text (IO and PCI first turn every "-" of Text into ",") and sets
// *Position just past the last field it read. TRUE when the condition
// holds; a missing, malformed or too long field is logged and does not.
BOOLEAN IsMatch_IO(CHAR8* Text, UINTN* Position);
BOOLEAN IsMatch_PCI(CHAR8* Text, UINTN* Position);
BOOLEAN IsMatch_MPCIIO(CHAR8* Text, UINTN* Position);
BOOLEAN IsMatch_ID(CHAR8* Text, UINTN* Position);
BOOLEAN IsMatch_MEMORY(CHAR8* Text, UINTN* Position);

// Field helpers shared by the condition tests (MultiFdFields.cpp).
//
// Reads the comma-separated field at *Position into Field (Capacity bytes)
// and moves *Position past it. FALSE, nothing changed, when no field is
// left. A field of Capacity characters or more is cut to fit and *Fits is
// FALSE.
BOOLEAN ReadMultiFdField(const CHAR8* Text, UINTN* Position, CHAR8* Field, UINTN Capacity, BOOLEAN* Fits);
// A field that fits, has at most MaxChars characters, all hexadecimal.
BOOLEAN MultiFdHexField(const CHAR8* Field, BOOLEAN Fits, UINTN MaxChars, UINT32* Value);
// The bytes a read takes for a Value field of that many characters.
UINT8 MultiFdReadWidth(const CHAR8* ValueField);
// In place: every "-" becomes ",".
VOID MultiFdDashesToCommas(CHAR8* Text);
// Text widened into the state's buffer (cut to fit), for the messages that
// show an entry or a field as CHAR16; valid until the next call.
const CHAR16* MultiFdWide(const CHAR8* Text);
