// The options that carry a value or fill a table; used by the option
// table of ProcessArgument. Each returns FALSE only for a token the
// command line must refuse.
#pragma once
#include "uefi/UefiBaseType.h"

// -e:Offset,Size,Address. A value without two commas is logged and has no
// effect, but the token is still accepted.
BOOLEAN ApplyFixedRange(const CHAR16* Value);
// -vrt:Times. An empty value has no effect.
BOOLEAN ApplyVerifyRetry(const CHAR16* Value);
// -rt:Times,Delay. A count of 0 is taken as 1.
BOOLEAN ApplyRetry(const CHAR16* Value);
// -ft:Type, the low 8 bits of the number.
BOOLEAN ApplyForceTypeValue(const CHAR16* Value);
// Marks one protected-area type to be flashed.
VOID ForceType(UINT8 Type);
// -edt#@:value, given without its leading "-" or "/": its first six
// characters are folded to lower case in place, and an accepted command
// joins the -edt command table.
BOOLEAN ApplyEdt(CHAR16* Command);
