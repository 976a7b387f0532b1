// The 64-bit division helpers that clang calls on i686-pc-windows-msvc for
// 64-bit '/' and '%'. They are stdcall: two 64-bit operands on the stack,
// the callee pops 16 bytes, the result comes back in EDX:EAX. Each copies
// its operands into a cdecl call of the matching Div64.cpp routine.
#include "base/runtime/Div64.h"

// Every push moves the stack pointer by 4, so the next operand below the
// one just copied is again at 16(%esp).
#define BASE_RT_STDCALL_DIVIDE(Name, Routine) \
  extern "C" __attribute__((naked, used)) void Name() { \
    __asm__("pushl 16(%esp)\n\t"                      \
            "pushl 16(%esp)\n\t"                      \
            "pushl 16(%esp)\n\t"                      \
            "pushl 16(%esp)\n\t"                      \
            "calll _" #Routine "\n\t"                 \
            "addl $16, %esp\n\t"                      \
            "retl $16");                              \
  }

BASE_RT_STDCALL_DIVIDE(_aulldiv, BaseRtDivU64)
BASE_RT_STDCALL_DIVIDE(_aullrem, BaseRtRemU64)
BASE_RT_STDCALL_DIVIDE(_alldiv, BaseRtDivS64)
BASE_RT_STDCALL_DIVIDE(_allrem, BaseRtRemS64)
