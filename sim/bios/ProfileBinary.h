// The binary form of a profile, as simbios.efi reads it from disk: a
// 16-byte header followed by the SIM_BIOS_PROFILE bytes. All fields
// little-endian.
#pragma once
#include "sim/bios/Profile.h"

#define SIM_BIOS_PROFILE_FILE_MAGIC 0x46504253u  // "SBPF" in file order
#define SIM_BIOS_PROFILE_FILE_VERSION 6
// The oldest version still read: its profile ends before the fields later
// versions appended, which then keep their defaults.
#define SIM_BIOS_PROFILE_FILE_OLDEST_VERSION 5

struct SIM_BIOS_PROFILE_FILE_HEADER {
  UINT32 Magic;
  UINT16 Version;
  UINT16 HeaderSize;   // sizeof(SIM_BIOS_PROFILE_FILE_HEADER)
  UINT32 ProfileSize;  // sizeof(SIM_BIOS_PROFILE)
  UINT32 Checksum;     // CRC-32 of the profile bytes
};
static_assert(sizeof(SIM_BIOS_PROFILE_FILE_HEADER) == 16, "profile file header layout");

#define SIM_BIOS_PROFILE_FILE_SIZE (sizeof(SIM_BIOS_PROFILE_FILE_HEADER) + sizeof(SIM_BIOS_PROFILE))

// The profile bytes a file of Version holds; 0 for a version not read.
UINT32 SimBiosProfileSizeOfVersion(UINT16 Version);

enum SIM_BIOS_PROFILE_FILE_RESULT : UINT8 {
  SIM_BIOS_PROFILE_FILE_OK,
  SIM_BIOS_PROFILE_FILE_TRUNCATED,     // shorter than a header
  SIM_BIOS_PROFILE_FILE_BAD_MAGIC,
  SIM_BIOS_PROFILE_FILE_BAD_VERSION,
  SIM_BIOS_PROFILE_FILE_BAD_SIZE,      // header size, profile size or file length
  SIM_BIOS_PROFILE_FILE_BAD_CHECKSUM,
  SIM_BIOS_PROFILE_FILE_BAD_PROFILE,   // intact, but fails SimBiosProfileCheck
};

// The header that goes in front of Profile's bytes.
VOID SimBiosProfileFileHeader(const SIM_BIOS_PROFILE* Profile, SIM_BIOS_PROFILE_FILE_HEADER* Header);

// Reads a profile file of Length bytes, of this version or an older one
// still read; Profile is written only on success.
SIM_BIOS_PROFILE_FILE_RESULT SimBiosProfileDecode(const VOID* File, UINTN Length, SIM_BIOS_PROFILE* Profile);

const CHAR8* SimBiosProfileFileResultText(SIM_BIOS_PROFILE_FILE_RESULT Result);
