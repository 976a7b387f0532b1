// The version check: is the new image's version acceptable against the
// running BIOS version? Results are 32-bit signed: zero and positive let
// the update go on, each named refusal is a distinct negative value.
// Versions are ASCII texts of at most VERSION_TEXT_MAX characters; a longer
// text is read up to that length.
#pragma once
#include "uefi/UefiBaseType.h"

#define VERSION_TEXT_MAX 255
#define VERSION_TEXT_SIZE (VERSION_TEXT_MAX + 1)

// The new image is older.
#define VERSION_OLDER (-1)
// No comparison possible: new version empty or current version "N/A".
#define VERSION_SKIPPED (-2)
// Same version, and a same version is not allowed.
#define VERSION_SAME (-3)
// The version format or a version length does not fit.
#define VERSION_FORMAT_INVALID (-4)
// The 45h request failed before an answer was read.
#define VERSION_45H_FAILED (-5)
// The BIOS does not permit this version.
#define VERSION_45H_REFUSED (-6)

// Numeric keys: letters become blanks, each "."-separated field counts as
// a decimal number, so 1.05 equals 1.5 and 1.10 is newer than 1.9. Zero,
// a positive value or VERSION_OLDER.
INT32 BiosVerCmp(const CHAR8* New, const CHAR8* Current);

// Position by position under a format of letters: X and "." mask a
// position, N compares it exactly, T without regard to case; leading or
// trailing D's allow that many characters of don't-care. Zero, a positive
// value, VERSION_OLDER or VERSION_FORMAT_INVALID.
INT32 BiosVerFmtCmp(const CHAR8* Format, const CHAR8* New, const CHAR8* Current);

// The whole comparison with the configuration: the BIOS's permit (45h)
// when [Bios_Version_Check] CheckByBios asks for it, then the engine
// [BIOSVersionFormat] selects, then the same-version rule.
INT32 VersionCmp(const CHAR8* New, const CHAR8* Current);

BOOLEAN IsVersionCheckRequired();
