// RBU image recognition and its checksums. Every length the file states
// (header size byte, server block length, trailer) is taken only when it
// fits the file, so a truncated or inconsistent file is refused before
// anything past its end is read.
#include "base/Crc32.h"
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/core/PayloadFormat.h"
#include "driver/secure/Rbu.h"

RBU_STATE gRbu;
OEM_SECURE_STATE gOemSecure;

namespace {
// "$RBU" and the header size byte.
constexpr UINT32 kMinimumHeader = 5;
// "$BIS" and its u16 length.
constexpr UINT32 kServerBlockLengthOffset = 4;
// The certificate a server image's BIOS accounts for in whole blocks.
constexpr UINT32 kServerFdUnit = 0x80000;

UINT32 Smaller(UINT32 A, UINT32 B) { return A < B ? A : B; }

// Where the raw FD lies, or FALSE when the stated lengths pass the end of
// the file (the raw length would wrap).
BOOLEAN LocateRawFd(const UINT8* File, UINT32 Length, BOOLEAN* ServerBlock) {
  const UINT32 h = File[4];
  *ServerBlock = FALSE;
  if ((UINT64)h + RBU_TRAILER_SIZE > Length) {
    return FALSE;
  }
  UINT32 b = 0;
  if (ReadLe32(File + h) == RBU_SERVER_BLOCK_SIGNATURE) {
    *ServerBlock = TRUE;
    DebugMessage(0, u"===== DELL Server Info =====\r\n");
    DumpHex(File + h, Smaller(RBU_SERVER_BLOCK_DUMP_SIZE, Length - h));
    b = ReadLe16(File + h + kServerBlockLengthOffset);
    if ((UINT64)h + b + RBU_TRAILER_SIZE > Length) {
      return FALSE;
    }
  }
  gRbu.RawStart = File + h + b;
  gRbu.RawLength = Length - h - b - RBU_TRAILER_SIZE;
  return TRUE;
}
}  // namespace

VOID ResetRbu() {
  gRbu = RBU_STATE{};
  gOemSecure = OEM_SECURE_STATE{};
}

UINT32 RbuChecksum(const UINT8* Data, UINT32 Length) {
  if (Data == NULL || Length == 0) {
    return 0;
  }
  return ~CalculateCrc32(Data, Length);
}

BOOLEAN DetectRbuImage(const UINT8* File, UINT32 Length) {
  if (File == NULL || Length < 4 || ReadLe32(File) != RBU_SIGNATURE) {
    return FALSE;
  }
  DebugMessage(0, u"===== RBU Info =====\r\n");
  DumpHex(File, Smaller(RBU_HEADER_DUMP_SIZE, Length));
  gRbu.Found = TRUE;
  gRbu.LayoutValid = FALSE;
  gRbu.RawStart = NULL;
  gRbu.RawLength = 0;
  BOOLEAN serverBlock = FALSE;
  if (Length < kMinimumHeader || !LocateRawFd(File, Length, &serverBlock)) {
    DebugMessage(0, u" RBU layout does not fit the file (0x%x)\r\n", Length);
    return TRUE;
  }
  gRbu.LayoutValid = TRUE;
  gRbu.HeaderSize = File[4];
  DebugMessage(0, u" RBU FD\r\n-----+------\r\n file  0x%x\r\n  raw  0x%x\r\n", Length, gRbu.RawLength);
  // A server image whose FD is not a whole number of blocks carries a
  // certificate of the remainder's length. Where it lies is not told, so
  // the raw FD stays as stated and the checksums and the size check of
  // the engine that takes it decide.
  if (serverBlock) {
    UINT32 r = gRbu.RawLength % kServerFdUnit;
    if (r != 0) {
      DebugMessage(0, u" RBU secure FD\r\n-----+------\r\n  cer  0x%x\r\n  raw  0x%x\r\n", r, gRbu.RawLength);
    }
  }
  return TRUE;
}

BOOLEAN CheckRbuChecksum(const UINT8* File, UINT32 Length) {
  if (File == NULL || !gRbu.Found) {
    return FALSE;
  }
  if (!gRbu.LayoutValid) {
    Print(u"RBU image is truncated or its header does not fit the file!\r\n");
    return FALSE;
  }
  const UINT8* trailer = gRbu.RawStart + gRbu.RawLength;
  const UINT32 storedFd = ReadLe32(trailer);
  const UINT32 storedEntire = ReadLe32(trailer + 4);
  DebugMessage(0, u" RBU Checksum: FD (0x%x), Entire (0x%x)\r\n", storedFd, storedEntire);
  const UINT32 h = gRbu.HeaderSize;
  if (RbuChecksum(File, Length - 4) != storedEntire ||
      RbuChecksum(File + h, Length - h - RBU_TRAILER_SIZE) != storedFd) {
    Print(u"RBU image checksum fail!\r\n");
    return FALSE;
  }
  return TRUE;
}

BOOLEAN IsRbuImage() { return gRbu.Found; }
