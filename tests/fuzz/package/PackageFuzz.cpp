// Package sections of the shell application as a shell-flow run reads
// them: package mode and the INI pack decided from the application file,
// the option and permitted-option texts, the packed image chosen by name,
// a named resource written to a file, and -extrFD writing every packed
// image into a directory.
//
// Input: the application file.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "base/MemoryAllocation.h"
#include "base/BaseString.h"
#include "driver/cmdline/Options.h"
#include "driver/package/Package.h"
#include "tests/fuzz/support/FuzzPlatform.h"

namespace {
const char kApplication[] = "updshell.efi";
const char kExtractDirectory[] = "extracted";

// The texts a run uses as C strings: each must end inside its field.
void ReadTexts() {
  UINT32 length = 0;
  const CHAR8* ini = GetPackageIniText(&length);
  if (ini != NULL && AsciiStrnLenS(ini, length + 1) > length) {
    fuzzsupport::FuzzFail("the package's INI text is not terminated");
  }
  if (AsciiStrnLenS(GetPackageOptionText(), PACKAGE_OPTION_TEXT_SIZE) >= PACKAGE_OPTION_TEXT_SIZE ||
      AsciiStrnLenS(GetPackagePermittedOptions(), PACKAGE_PERMITTED_TEXT_SIZE) >= PACKAGE_PERMITTED_TEXT_SIZE) {
    fuzzsupport::FuzzFail("a package option text runs past its field");
  }
}

void LoadImage(const CHAR16* Name) {
  UINT8* image = NULL;
  UINT32 length = 0;
  if (LoadPackageImageNamed(Name, &image, &length)) {
    if (image == NULL || length == 0) {
      fuzzsupport::FuzzFail("a packed image was loaded empty");
    }
    FreePool(image);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzzsupport::FuzzPlatform& platform = fuzzsupport::FuzzPlatform::Get(nullptr, true);
  {
    std::ofstream out(platform.Scratch() / kApplication, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
  }
  platform.BeginRun(Data, Size);
  SetApplication(u"fs0:updshell");
  if (SetPackageStatus()) {
    ReadTexts();
    if (IsPackageMode()) {
      LoadImage(u"");
      LoadImage(u"bios2.fd");
      LoadImage(u"no-such.fd");
    }
    GetResourceFile("FwUpdLcl.efi");
    StrCpyS(gOptions.ExtractDirectory, EXTRACT_DIRECTORY_CHARS, u"extracted");
    ExtractPackageImages();
  }
  platform.EndRun();
  // What the run wrote goes, so that names taken from inputs do not pile
  // up over a long run.
  std::filesystem::remove_all(platform.Scratch() / kExtractDirectory);
  std::filesystem::remove(platform.Scratch() / "FwUpdLcl.efi");
  return 0;
}
