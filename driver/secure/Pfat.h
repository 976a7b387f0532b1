// PFAT: on a platform whose BIOS only writes signed blocks, the image goes
// to the BIOS block by block, each joined with its header and certificate
// entry (42h), announced and answered through 41h. Also the factory-copy
// restore (49h).
#pragma once
#include "uefi/UefiBaseType.h"

// Cached after the first query; logs the answer at every call.
BOOLEAN IsSupportPfat();
// The embedded-image flow's PFAT update: data, PFAT header section and
// certificate section, each with its length.
BOOLEAN FlashPfatImage(const UINT8* Data, UINT32 DataLength, const UINT8* Header, UINT32 HeaderLength,
                       const UINT8* Certificate, UINT32 CertificateLength);
// The shell flow's checks and PFAT path over a file of FileLength bytes.
BOOLEAN ProcessPfatImage(const UINT8* File, UINT32 FileLength);
BOOLEAN CheckPfatImageValid();
BOOLEAN FuncUpdate_via42h(const UINT8* File, UINT32 FileLength);
// Factory-copy restore.
BOOLEAN FuncTelux_49h();
