// The smoke image: proves on real firmware that the toolchain, the IA-32
// runtime and the library layer work together. It prints through the
// console, does 64-bit divisions only the runtime helpers can do, writes a
// file on the volume it was loaded from and powers the machine off. The
// QEMU test knows every value it prints and writes.
#include "base/BaseString.h"
#include "base/Print.h"
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "uefi/Uefi.h"

namespace {

constexpr UINT64 kDividend = 0xFEDCBA9876543210ull;
constexpr UINT64 kDivisor = 0x12345;
constexpr INT64 kSignedDividend = -0x0123456789ABCDEFll;
constexpr INT32 kSignedDivisor = 1000;

struct SMOKE_RESULTS {
  UINT64 Quotient;
  UINT64 Remainder;
  INT64 SignedQuotient;
  INT64 SignedRemainder;
};

VOID Divide(SMOKE_RESULTS* Results) {
  // volatile keeps the compiler from folding the divisions, so they run
  // through _aulldiv, _aullrem, _alldiv and _allrem.
  volatile UINT64 Dividend = kDividend;
  volatile UINT64 Divisor = kDivisor;
  volatile INT64 SignedDividend = kSignedDividend;
  volatile INT64 SignedDivisor = kSignedDivisor;
  Results->Quotient = Dividend / Divisor;
  Results->Remainder = Dividend % Divisor;
  Results->SignedQuotient = SignedDividend / SignedDivisor;
  Results->SignedRemainder = SignedDividend % SignedDivisor;
}

EFI_STATUS OpenOwnVolume(EFI_FILE_PROTOCOL** Root) {
  EFI_LOADED_IMAGE_PROTOCOL* LoadedImage = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID**)&LoadedImage);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* FileSystem = NULL;
  Status = gBS->HandleProtocol(LoadedImage->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, (VOID**)&FileSystem);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return FileSystem->OpenVolume(FileSystem, Root);
}

EFI_STATUS WriteTextFile(EFI_FILE_PROTOCOL* Root, const CHAR16* Name, const CHAR8* Text) {
  EFI_FILE_PROTOCOL* File = NULL;
  EFI_STATUS Status =
      Root->Open(Root, &File, Name, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Size = AsciiStrLen(Text);
  Status = File->Write(File, &Size, Text);
  const EFI_STATUS CloseStatus = File->Close(File);
  if (!EFI_ERROR(Status) && Size != AsciiStrLen(Text)) {
    Status = EFI_VOLUME_FULL;
  }
  return EFI_ERROR(Status) ? Status : CloseStatus;
}

EFI_STATUS WriteResults(const SMOKE_RESULTS& Results) {
  CHAR8 Text[160];
  AsciiSPrint(Text, sizeof(Text),
              "smoke.efi wrote this file\r\nquotient %lu remainder %lu\r\nsigned %ld remainder %ld\r\n",
              Results.Quotient, Results.Remainder, Results.SignedQuotient, Results.SignedRemainder);
  EFI_FILE_PROTOCOL* Root = NULL;
  EFI_STATUS Status = OpenOwnVolume(&Root);
  if (EFI_ERROR(Status)) {
    Print(u"smoke: cannot open the image's volume: %r\r\n", Status);
    return Status;
  }
  Status = WriteTextFile(Root, u"SMOKE.TXT", Text);
  Root->Close(Root);
  Print(u"smoke: SMOKE.TXT written: %r\r\n", Status);
  return Status;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI SmokeMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  UefiLibInitialize(ImageHandle, SystemTable);
  SMOKE_RESULTS Results;
  Divide(&Results);
  Print(u"smoke: %u-bit image, 0x%lX / 0x%lx = %lu remainder %lu, %ld / %d = %ld remainder %ld\r\n",
        (UINT32)(sizeof(UINTN) * 8), kDividend, kDivisor, Results.Quotient, Results.Remainder, kSignedDividend,
        kSignedDivisor, Results.SignedQuotient, Results.SignedRemainder);
  const EFI_STATUS Status = WriteResults(Results);
  gRT->ResetSystem(EfiResetShutdown, Status, 0, NULL);
  return Status;
}
