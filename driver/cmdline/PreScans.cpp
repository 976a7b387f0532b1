// The options whose value is the next argument. They run before the
// options are split at spaces and blank the value they take, so the value
// is not taken for an option of its own.
#include "base/BaseString.h"
#include "base/Print.h"
#include "driver/cmdline/Arguments.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Banner.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"
#include "driver/core/HostValues.h"
#include "driver/core/TextBasics.h"
#include "driver/core/TextCompare.h"

namespace {
#define OEM_CUS_PREFIX u"CUS"
#define APPLICATION_NAME_CHARS 256

BOOLEAN IsEmptyArgument(const CHAR16* Argument) { return Argument == NULL || Argument[0] == 0; }

// The value, upper-cased, and "#" join the list when the list keeps room
// for its terminator.
BOOLEAN AppendOemParameter(const CHAR16* Value) {
  UINTN used = AsciiStrLen(gOptions.OemParameterList);
  UINTN length = StrLen(Value);
  if (used + length + 1 >= OEM_PARAMETER_LIST_SIZE) {
    return FALSE;
  }
  CHAR8* end = gOptions.OemParameterList + used;
  for (UINTN i = 0; i < length; i++) {
    end[i] = (CHAR8)Value[i];
  }
  end[length] = '#';
  end[length + 1] = 0;
  UpperAscii(end);
  return TRUE;
}

// The base name of the application file: argument 0 after its first ":",
// after its last "\", cut at its first ".".
VOID ApplicationBaseName(CHAR16* Name, UINTN Capacity) {
  Name[0] = 0;
  const CHAR16* path = ArgumentAt(0);
  if (path == NULL) {
    return;
  }
  for (const CHAR16* c = path; *c != 0; c++) {
    if (*c == ':') {
      path = c + 1;
      break;
    }
  }
  if (!BaseFileName(path, Name, Capacity)) {
    Name[0] = 0;
  }
}
}  // namespace

BOOLEAN ScanOemCusOption() {
  for (UINTN i = 1; i < ArgumentCount(); i++) {
    if (!IsNamedOption(ArgumentAt(i), u"OemCus")) {
      continue;
    }
    CHAR16* value = ArgumentAt(i + 1);
    if (value == NULL || !CompareText(TEXT_COMPARE_FOLD, value, OEM_CUS_PREFIX, StrLen(OEM_CUS_PREFIX)) ||
        !AppendOemParameter(value)) {
      ShowShellBanner(FALSE);
      PrintLongText(
          u"\r\n\r\n\r\n\r\n    Error:\r\n    Invalid parameter \"%s\".\r\n    The parameter have to with prefix \"CUS\".\r\n\r\n",
          value == NULL ? u"" : value);
      return FALSE;
    }
    DebugMessage(4, u"Command -oemcus (%s)\r\n", value);
    value[0] = 0;
  }
  return TRUE;
}

BOOLEAN ScanExtractOption() {
  for (UINTN i = 1; i < ArgumentCount(); i++) {
    if (!IsNamedOption(ArgumentAt(i), u"extrFD")) {
      continue;
    }
    gOptions.Flags[OptionExtractFd] = 1;
    DebugMessage(4, u"Command -extrfd\r\n");
    CHAR16* directory = gOptions.ExtractDirectory;
    CHAR16* next = ArgumentAt(i + 1);
    if (!IsEmptyArgument(next) && !IsOptionText(next)) {
      if (StrLen(next) >= EXTRACT_DIRECTORY_CHARS) {
        ShowCommandError(next);
        return FALSE;
      }
      StrCpyS(directory, EXTRACT_DIRECTORY_CHARS, next);
      next[0] = 0;
    } else {
      // The current directory and the name both have bounds well inside
      // the directory buffer. A stored current directory already ends
      // with its separator.
      CHAR16 name[APPLICATION_NAME_CHARS];
      ApplicationBaseName(name, APPLICATION_NAME_CHARS);
      const CHAR16* current = gHostValues.CurrentDirectory;
      UINTN currentLength = StrLen(current);
      BOOLEAN separated = currentLength == 0 || current[currentLength - 1] == '\\';
      UnicodeSPrint(directory, EXTRACT_DIRECTORY_CHARS * sizeof(CHAR16), separated ? u"%s%s_FD" : u"%s\\%s_FD",
                    current, name);
    }
    UINTN length = StrLen(directory);
    if (length > 0 && directory[length - 1] == '\\') {
      directory[length - 1] = 0;
    }
    DebugMessage(4, u"-extrfd |Dir| %s\r\n", directory);
  }
  return TRUE;
}
