/*
 * Writes and reads the binary profile file. SimBiosProfileFileHeader builds a header for the
 * current version over the whole profile. SimBiosProfileDecode validates a file step by step
 * (length, magic, version, sizes, checksum, consistency) and takes fields an older version lacks
 * from the defaults. SimBiosProfileFileResultText turns each outcome into a message.
 */
#include "sim/bios/ProfileBinary.h"

#include "base/BaseMemory.h"
#include "base/Crc32.h"

// Version 5 ends where FlashModel begins, 6308 bytes by the layout asserts; the current version
// carries the whole 6324-byte profile.
UINT32 SimBiosProfileSizeOfVersion(UINT16 Version) {
  switch (Version) {
    case 5:
      return OFFSET_OF(SIM_BIOS_PROFILE, FlashModel);
    case SIM_BIOS_PROFILE_FILE_VERSION:
      return sizeof(SIM_BIOS_PROFILE);
  }
  return 0;
}

VOID SimBiosProfileFileHeader(const SIM_BIOS_PROFILE* Profile, SIM_BIOS_PROFILE_FILE_HEADER* Header) {
  Header->Magic = SIM_BIOS_PROFILE_FILE_MAGIC;
  Header->Version = SIM_BIOS_PROFILE_FILE_VERSION;
  Header->HeaderSize = sizeof(SIM_BIOS_PROFILE_FILE_HEADER);
  Header->ProfileSize = sizeof(SIM_BIOS_PROFILE);
  // The checksum covers only the profile bytes, not the header.
  Header->Checksum = CalculateCrc32(Profile, sizeof(*Profile));
}

SIM_BIOS_PROFILE_FILE_RESULT SimBiosProfileDecode(const VOID* File, UINTN Length, SIM_BIOS_PROFILE* Profile) {
  SIM_BIOS_PROFILE_FILE_HEADER header;
  if (File == NULL || Length < sizeof(header)) {
    return SIM_BIOS_PROFILE_FILE_TRUNCATED;
  }
  CopyMem(&header, File, sizeof(header));
  if (header.Magic != SIM_BIOS_PROFILE_FILE_MAGIC) {
    return SIM_BIOS_PROFILE_FILE_BAD_MAGIC;
  }
  const UINT32 size = SimBiosProfileSizeOfVersion(header.Version);
  if (size == 0) {
    return SIM_BIOS_PROFILE_FILE_BAD_VERSION;
  }
  // The length must match exactly: a version 5 file is 16 + 6308 = 6324 bytes, and any trailing
  // byte is refused.
  if (header.HeaderSize != sizeof(header) || header.ProfileSize != size || Length != sizeof(header) + size) {
    return SIM_BIOS_PROFILE_FILE_BAD_SIZE;
  }
  const UINT8* body = (const UINT8*)File + sizeof(header);
  if (CalculateCrc32(body, size) != header.Checksum) {
    return SIM_BIOS_PROFILE_FILE_BAD_CHECKSUM;
  }
  // Fields an older file lacks keep their defaults.
  SIM_BIOS_PROFILE profile;
  // Defaults go in first and the file's bytes over them, so for version 5 the copy stops before
  // FlashModel, which keeps its default.
  SimBiosProfileSetDefaults(&profile);
  CopyMem(&profile, body, size);
  // The check runs on the local copy, so a file that fails it leaves the caller's Profile
  // untouched.
  if (SimBiosProfileCheck(&profile) != NULL) {
    return SIM_BIOS_PROFILE_FILE_BAD_PROFILE;
  }
  *Profile = profile;
  return SIM_BIOS_PROFILE_FILE_OK;
}

const CHAR8* SimBiosProfileFileResultText(SIM_BIOS_PROFILE_FILE_RESULT Result) {
  switch (Result) {
    case SIM_BIOS_PROFILE_FILE_OK:
      return "ok";
    case SIM_BIOS_PROFILE_FILE_TRUNCATED:
      return "shorter than a profile file header";
    case SIM_BIOS_PROFILE_FILE_BAD_MAGIC:
      return "not a profile file (magic)";
    case SIM_BIOS_PROFILE_FILE_BAD_VERSION:
      return "profile file version not supported";
    case SIM_BIOS_PROFILE_FILE_BAD_SIZE:
      return "profile file sizes do not match this build";
    case SIM_BIOS_PROFILE_FILE_BAD_CHECKSUM:
      return "profile file checksum mismatch";
    case SIM_BIOS_PROFILE_FILE_BAD_PROFILE:
      return "profile file holds an inconsistent profile";
  }
  // Reached only for a value outside the enumeration.
  return "unknown profile file result";
}
