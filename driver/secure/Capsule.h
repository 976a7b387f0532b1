// Secure capsules: a signed file of this system (updengine or updlaunch)
// that carries the new BIOS image and, optionally, EC and ME images. The
// shell flow recognises one, decides whether the running platform takes
// it, and either hands it to the BIOS (secure platforms) or flashes the
// BIOS image it carries with the legacy engine. Also the test for an image
// that covers exactly the descriptor's BIOS region.
#pragma once
#include "uefi/UefiBaseType.h"

// Written by AnalyzeSecureImage (one file per run), read through the
// accessors below.
struct CAPSULE_STATE {
  BOOLEAN CapsuleFound = FALSE;
  BOOLEAN SignerFound = FALSE;
  BOOLEAN EcInCapsule = FALSE;
  UINT32 EcSize = 0;
  const UINT8* EcData = nullptr;
  BOOLEAN MeInCapsule = FALSE;
  UINT32 MeSize = 0;
  BOOLEAN BiosFound = FALSE;
  UINT32 BiosSize = 0;
  const UINT8* BiosData = nullptr;
  BOOLEAN NativeMeOnly = FALSE;
  // Both PFAT containers: a capsule a PFAT platform can take.
  BOOLEAN PfatContainers = FALSE;
  BOOLEAN Flashed = FALSE;
};

struct EFI_FILE_PROTOCOL;

struct SECURE_PLATFORM_STATE {
  BOOLEAN Queried = FALSE;
  BOOLEAN Secure = FALSE;
  // The BIOS can take a capsule from the ESP ("$EXO" capability bit 0).
  BOOLEAN EspCapable = FALSE;
  // [SecureUpdate] viaESP, only 1 turns it on.
  BOOLEAN ViaEsp = FALSE;
  // CL of the last accepted capsule: the completion the BIOS asks for.
  UINT8 ReturnAction = 0;
  // The ESP volume's root while the capsule is copied there.
  EFI_FILE_PROTOCOL* EspRoot = nullptr;
};

extern CAPSULE_STATE gCapsule;
extern SECURE_PLATFORM_STATE gSecurePlatform;

VOID ResetCapsule();

// The shell flow hands over [SecureUpdate] viaESP before asking.
VOID SetSecureUpdateViaEsp(UINT8 ViaEsp);
// Asked once; every call writes the answer to the debug log.
BOOLEAN IsSecurePlatform();

// TRUE when File is a capsule carrying a BIOS container. Every container
// is taken only where its header and data lie inside the file.
BOOLEAN AnalyzeSecureImage(const UINT8* File, UINT32 Length);
// BiosSize and EcSize optional.
BOOLEAN IsSecureCapsule(UINT32* BiosSize);
BOOLEAN IsEcInCapsule(UINT32* EcSize);
BOOLEAN IsNativeMeOnlyCapsule();
BOOLEAN IsCapsuleSignerFound();
BOOLEAN IsCapsuleFlashed();
BOOLEAN HasCapsulePfatContainers();

// The platform's word on the analysed file; prints its refusal.
BOOLEAN CheckSecureImageAccepted();

// The whole capsule path for a capsule file.
BOOLEAN FuncUpdate_via48h(const UINT8* Capsule, UINT32 Length);

// The image covers exactly the BIOS region of the flash descriptor.
BOOLEAN IsBiosOnlyImg(const UINT8* Image, UINT32 Length);
