// The function table behind NAMED_FUNCTION_PROTOCOL.
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "driver/core/DriverEntry.h"
#include "driver/core/HostValues.h"
#include "driver/core/KeyWait.h"
#include "driver/core/NamedFunctionProtocol.h"
#include "driver/core/TextCompare.h"
#include "driver/flows/Flows.h"

namespace {
// Entry names hold up to 63 characters plus the terminator.
#define NAMED_FUNCTION_NAME_CHARS 64

struct NAMED_FUNCTION_ENTRY {
  CHAR16 Name[NAMED_FUNCTION_NAME_CHARS];
  VOID* Function;
};

// GetFunction stops at the first entry whose Function is NULL, so the terminating entry must stay
// last.
const NAMED_FUNCTION_ENTRY kFunctionTable[] = {
    {u"SetCurrentDirectory", (VOID*)&SetCurrentDirectory},
    {u"SetCommandLineArgument", (VOID*)&SetCommandLineArgument},
    {u"SetImageHandle", (VOID*)&SetImageHandle},
    {u"SetShellExecuteCallback", (VOID*)&SetShellExecuteCallback},
    {u"EndProgram", (VOID*)&EndProgram},
    {u"ShellFlashMain", (VOID*)&ShellFlashMain},
    {u"UefvEdizaMain", (VOID*)&UefvEdizaMain},
    {{0}, NULL},
};

VOID* EFIAPI GetFunction(const CHAR16* Name) {
  for (const NAMED_FUNCTION_ENTRY* entry = kFunctionTable; entry->Function != NULL; entry++) {
    // Case is folded, so "setimagehandle" finds the SetImageHandle entry.
    if (CompareText(TEXT_COMPARE_FOLD, entry->Name, Name, TEXT_WHOLE)) {
      return entry->Function;
    }
  }
  // An unknown name is an engineering fault the operator must see before
  // the host goes on.
  Print(u" Engineering Warning:\r\n [%s] founction not found.\r\n", Name);
  // The host is held at a key wait, framed by the dialog hook points, before it receives NULL.
  PauseForKey();
  return NULL;
}
}  // namespace

// GetFunction is the protocol's only member; every other entry point is reached by name through
// it.
const NAMED_FUNCTION_PROTOCOL gNamedFunctionProtocol = {GetFunction};
