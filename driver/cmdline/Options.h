// The state the command line leaves for the rest of the shell flow: one
// flag per option, the values of the options that carry one, the force
// types, the -edt commands and the OEM parameters for the BIOS. Set once
// per run by CheckCommandLine, cleared at every driver start.
#pragma once
#include "uefi/UefiBaseType.h"

enum OPTION : UINT8 {
  OptionHelp,
  OptionAb,
  OptionAc,
  OptionAll,
  OptionAlp,
  OptionBios,
  OptionDc,
  OptionDesc,
  OptionDi,
  OptionDbg,
  OptionFixedRange,  // -e: with its three values
  OptionEcp,
  OptionEcb,
  OptionEc,
  OptionEcCrisis,
  OptionEdt,
  OptionEob,
  OptionExtractFd,
  OptionForceIt,
  OptionG,
  OptionGbe,
  OptionMc,
  OptionMe,
  OptionMfg,
  OptionN,
  OptionNoPause,
  OptionOemCus,
  OptionPbi,
  OptionPdr,
  OptionPi,
  OptionPq,
  OptionPr,
  OptionPriv,
  OptionPw,
  OptionR,
  OptionRetry,  // -rt:
  OptionS,
  OptionSkipSbp,
  OptionU,
  OptionUfc,
  OptionUnvs,
  OptionVerifyRetry,  // -vrt:
  // -ecbp has no flag of its own: it is entry 255 of the force-type table.
  OptionEcbp,
  OptionCount = OptionEcbp,
  OptionNone = 0xFF
};

#define FORCE_TYPE_TABLE_SIZE 256
#define FORCE_TYPE_ECBP 0xFF
#define EDT_COMMAND_COUNT 9
#define EDT_COMMAND_CHARS 128
// The 19h customisation block is 256 bytes and the BIOS needs the byte
// after the text for its end mark.
#define OEM_PARAMETER_LIST_SIZE 256
#define EXTRACT_DIRECTORY_CHARS 512
#define RETRY_TIMES_DEFAULT 5

struct COMMAND_LINE_OPTIONS {
  UINT8 Flags[OptionCount] = {};
  // -e:Offset,Size,Address
  UINT32 RangeOffset = 0;
  UINT32 RangeSize = 0;
  UINT32 RangeAddress = 0;
  // -vrt:Times
  UINT32 VerifyRetryCount = 0;
  // -rt:Times,Delay
  UINT8 RetryTimes = RETRY_TIMES_DEFAULT;
  UINT32 RetryDelay = 0;
  UINT8 ForceTypeTable[FORCE_TYPE_TABLE_SIZE] = {};
  CHAR16 EdtCommandTable[EDT_COMMAND_COUNT][EDT_COMMAND_CHARS] = {};
  UINT32 EdtCommandCount = 0;
  CHAR8 OemParameterList[OEM_PARAMETER_LIST_SIZE] = {};
  // Where -extrFD puts the images of a package.
  CHAR16 ExtractDirectory[EXTRACT_DIRECTORY_CHARS] = {};
  // -ec and -ecp do not apply to a secure image.
  BOOLEAN SecureImage = FALSE;
  // What the package module found: in package mode the command line names
  // no image file and is limited to the package's own option list.
  BOOLEAN PackageMode = FALSE;
  const CHAR8* PackageOptionText = nullptr;
  BOOLEAN (*PackageArgumentFilter)() = nullptr;
};

extern COMMAND_LINE_OPTIONS gOptions;

VOID ResetOptions();

// The flag of the option with query id Id (0 or 1); 0 for an id that no
// option has.
UINT8 GetOptionFlag(UINT8 Id);
// The flag of any option, by name. OptionEc and OptionEcp read 0 while the
// image to be flashed is a secure image.
UINT8 GetOption(OPTION Option);

// Package mode and its inputs to the check, set by the package module
// before CheckCommandLine. OptionText is a terminated ASCII text that
// stays valid for the run, NULL for none. ArgumentFilter judges the whole argument vector
// against the package's permitted options; package mode without one fails
// the check.
VOID SetCommandLinePackage(BOOLEAN PackageMode, const CHAR8* OptionText, BOOLEAN (*ArgumentFilter)());
// Set once the image to be flashed is known to be a secure image.
VOID SetSecureImageOption(BOOLEAN SecureImage);
