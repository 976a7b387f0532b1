// Everything a UEFI image of this system includes: base types, the system
// table and service tables, and the protocols the system uses.
#pragma once
#include "uefi/UefiBaseType.h"
#include "uefi/UefiMultiPhase.h"
#include "uefi/UefiSpec.h"
#include "uefi/Guid/GlobalVariable.h"
#include "uefi/IndustryStandard/Acpi.h"
#include "uefi/Protocol/ComponentName.h"
#include "uefi/Protocol/Cpu.h"
#include "uefi/Protocol/DevicePath.h"
#include "uefi/Protocol/LoadedImage.h"
#include "uefi/Protocol/PciRootBridgeIo.h"
#include "uefi/Protocol/Shell.h"
#include "uefi/Protocol/ShellParameters.h"
#include "uefi/Protocol/SimpleFileSystem.h"
#include "uefi/Protocol/SimpleTextIn.h"
#include "uefi/Protocol/SimpleTextOut.h"
