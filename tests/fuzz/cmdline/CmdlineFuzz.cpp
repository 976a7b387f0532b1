// The shell flow's command line: the argument vector and the current
// directory a shell host hands over, checked and turned into option state,
// with the pre-scans that take values from the argument after an option,
// in plain and in package mode. Input: one flags byte (bit 0: package
// mode; bit 1: the package's filter refuses; bit 2: scan for -dbg first;
// bit 3: a current directory is set); in package mode the package's option
// text up to a NUL; with bit 3 the current directory up to a NUL; then the
// arguments, separated by NUL bytes. In the directory and the arguments a
// byte is one character; 0xFF and the two bytes after it are one
// character outside Latin-1.
#include <cstdint>
#include <string>
#include <vector>

#include "base/BaseString.h"
#include "driver/cmdline/CommandLine.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Debug.h"
#include "driver/core/HostValues.h"
#include "tests/fuzz/support/FuzzEnv.h"

namespace {
constexpr size_t kMaxArguments = 64;
volatile UINT32 gSink;

BOOLEAN gPackageFilterResult = TRUE;
BOOLEAN PackageFilter() { return gPackageFilterResult; }

// Texts separated by NUL bytes, at most Count of them; Data and Size
// advance past what was taken.
std::vector<std::u16string> Texts(const uint8_t*& Data, size_t& Size, size_t Count) {
  std::vector<std::u16string> texts(1);
  while (Size > 0) {
    if (*Data == 0) {
      if (texts.size() == Count) {
        break;
      }
      texts.emplace_back();
      Data++;
      Size--;
    } else if (*Data == 0xFF && Size >= 3) {
      texts.back().push_back(static_cast<char16_t>(Data[1] | (Data[2] << 8)));
      Data += 3;
      Size -= 3;
    } else {
      texts.back().push_back(static_cast<char16_t>(*Data));
      Data++;
      Size--;
    }
  }
  return texts;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::Begin(Data, Size);
  if (Size == 0) {
    return 0;
  }
  const uint8_t flags = Data[0];
  Data++;
  Size--;
  std::string packageText;
  if ((flags & 1) != 0) {
    while (Size > 0 && *Data != 0) {
      packageText.push_back(static_cast<char>(*Data++));
      Size--;
    }
    if (Size > 0) {
      Data++;
      Size--;
    }
  }
  std::u16string directory;
  if ((flags & 8) != 0) {
    directory = Texts(Data, Size, 1)[0];
    if (Size > 0) {
      Data++;  // its NUL
      Size--;
    }
  }
  std::vector<std::u16string> arguments = Texts(Data, Size, kMaxArguments);
  std::vector<CHAR16*> argv;
  for (std::u16string& argument : arguments) {
    argv.push_back(argument.data());
  }

  ResetOptions();
  SetDebugSwitch(FALSE);
  gHostValues = HOST_VALUES{};
  if ((flags & 8) != 0) {
    SetCurrentDirectory(directory.data());
  }
  SetCommandLineArgument(argv.size(), argv.data());
  if ((flags & 4) != 0) {
    ScanDebugOption();
  }
  gPackageFilterResult = (flags & 2) == 0;
  SetCommandLinePackage((flags & 1) != 0, (flags & 1) != 0 ? packageText.c_str() : NULL, PackageFilter);

  CHAR16 fileName[IMAGE_FILE_NAME_CHARS];
  CHAR16 joined[JOINED_OPTION_TEXT_CHARS];
  if (CheckCommandLine(fileName, joined)) {
    // Both outputs are terminated inside their buffers.
    if (StrnLenS(fileName, IMAGE_FILE_NAME_CHARS) >= IMAGE_FILE_NAME_CHARS ||
        StrnLenS(joined, JOINED_OPTION_TEXT_CHARS) >= JOINED_OPTION_TEXT_CHARS) {
      __builtin_trap();
    }
    UINT32 flagsSet = 0;
    for (UINTN o = 0; o < OptionCount; o++) {
      flagsSet += GetOption((OPTION)o);
    }
    gSink = flagsSet + gOptions.EdtCommandCount;
    if (gOptions.EdtCommandCount > EDT_COMMAND_COUNT) {
      __builtin_trap();
    }
  }
  fuzz::ExpectPoolReleased();
  return 0;
}
