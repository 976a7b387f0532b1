// Payload containers appended after the last section of a carrying image:
// a 16-byte ASCII tag, the area length, the data length, then the data.
#pragma once
#include "uefi/UefiBaseType.h"

#define PAYLOAD_TAG_LENGTH 16
#define PAYLOAD_HEADER_LENGTH 24
#define PAYLOAD_AREA_LENGTH_OFFSET 16
#define PAYLOAD_DATA_LENGTH_OFFSET 20

enum PAYLOAD_TAG {
  PayloadTagDriverImage,      // updengine inside updlaunch
  PayloadTagBiosImage,
  PayloadTagIniImage,
  PayloadTagEcImage,
  PayloadTagMeImage,
  PayloadTagOemId,
  PayloadTagPfatHeader,
  PayloadTagPfatCertificate,
  PayloadTagBiosSignature,
  PayloadTagBiosSignature2,
  PayloadTagCount
};

// Assembles the tag text into Out (16 bytes, no terminator).
VOID AssemblePayloadTag(PAYLOAD_TAG Tag, UINT8 Out[PAYLOAD_TAG_LENGTH]);

// Little-endian fields of images and containers, read byte by byte so no
// alignment is assumed.
UINT32 ReadLe32(const UINT8* Bytes);
UINT16 ReadLe16(const UINT8* Bytes);

// Reads the u32 data length of the container whose header starts at Header.
UINT32 PayloadDataLength(const UINT8* Header);

// Finds where the containers of a loaded image begin: the file offset (equal
// to the RVA) of its last section's data. Every PE field read is checked to
// lie inside the Size bytes at Image; FALSE when one does not.
BOOLEAN FindLastSectionStart(const UINT8* Image, UINTN Size, UINTN* Offset);
