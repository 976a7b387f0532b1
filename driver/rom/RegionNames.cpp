/*
 * Gives display names to region type codes from three tables: an array indexed by 12h type, a
 * searched 1Eh table that ends in an FFh entry, and a short list of 17h descriptor regions. Types
 * missing from the 12h table or the 17h list are "Undefined", while the 1Eh lookup gives the FFh
 * entry's name.
 */
#include "driver/rom/RegionNames.h"

namespace {
#define WHOLE_MAP_NAME_CHARS 32

// Types 00h..16h of the platform ROM map, by type.
const CHAR16* const kRegionNames[] = {
    u"PEI",        u"CPU Microcode", u"Variable", u"DXE",     u"EC",       u"LOGO",       u"NV Storage",
    u"FTW Backup", u"FTW State",     u"SMBIOS Log", u"OEM Data", u"GPNV",   u"DMI FRU",    u"PAL-B",
    u"MCA Log",    u"Password",      u"OEM NVS",  u"Reserved", u"Reserved", u"Reserved", u"Reserved",
    u"Unused",     u"Factory Copy",
};

struct WHOLE_MAP_TYPE_NAME {
  UINT8 Type;
  CHAR16 Name[WHOLE_MAP_NAME_CHARS];
};

// Searched in order; the FFh entry ends the table and names every type
// not in it.
const WHOLE_MAP_TYPE_NAME kWholeMapNames[] = {
    {0x00, u"PEI"},          {0x01, u"CPU Microcode"},  {0x02, u"Variable"},   {0x03, u"DXE"},
    {0x04, u"EC"},           {0x05, u"LOGO"},           {0x06, u"NV Storage"}, {0x07, u"FTW Backup"},
    {0x08, u"FTW State"},    {0x09, u"SMBIOS Log"},     {0x0A, u"OEM Data"},   {0x0B, u"GPNV"},
    {0x0C, u"DMI FRU"},      {0x0D, u"PAL-B"},          {0x0E, u"MCA Log"},    {0x0F, u"Password"},
    {0x10, u"OEM NVS"},      {0x16, u"Factory Copy"},   {0x17, u"AMD PSP Data"}, {0x18, u"AMD Boot Block"},
    {0xFE, u"Private Map"},  {0xFF, u""},
};

struct EXTERNAL_REGION_NAME {
  UINT8 Type;
  const CHAR16* Name;
};

const EXTERNAL_REGION_NAME kExternalNames[] = {
    {EXTERNAL_REGION_DESCRIPTOR, u"Descriptor"}, {EXTERNAL_REGION_BIOS, u"BIOS"},
    {EXTERNAL_REGION_ME, u"ME"},                 {EXTERNAL_REGION_GBE, u"GBE"},
    {EXTERNAL_REGION_PLATFORM_DATA, u"Platform Data"}, {EXTERNAL_REGION_IGNITION_ME, u"Ignition ME"},
};
}  // namespace

// The array covers types 00h..16h (23 names). So REGION_TYPE_PRIVATE (17h) falls through and is
// named "Undefined"; only FEh gets "Private Map".
const CHAR16* GetRegionTypeName(UINT8 Type) {
  if (Type < sizeof(kRegionNames) / sizeof(kRegionNames[0])) {
    return kRegionNames[Type];
  }
  return Type == REGION_TYPE_PRIVATE_MAP ? u"Private Map" : u"Undefined";
}

// Type 11h, absent from the table, walks on to the FFh entry; asking for FFh itself stops there as
// well.
const CHAR16* GetWholeMapTypeName(UINT8 Type) {
  const WHOLE_MAP_TYPE_NAME* entry = kWholeMapNames;
  while (entry->Type != 0xFF && entry->Type != Type) {
    entry++;
  }
  return entry->Name;
}

// A linear search, returning the first entry whose type matches.
const CHAR16* GetExternalRegionName(UINT8 Type) {
  for (const EXTERNAL_REGION_NAME& entry : kExternalNames) {
    if (entry.Type == Type) {
      return entry.Name;
    }
  }
  return u"Undefined";
}
