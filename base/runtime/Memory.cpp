// The memory routines the compiler calls for block copies and fills in
// the IA-32 images. String instructions keep the compiler from turning a
// loop here back into a call to the routine itself.
#include <stddef.h>

extern "C" void* memcpy(void* Destination, const void* Source, size_t Length) {
  void* d = Destination;
  __asm__ __volatile__("rep movsb" : "+D"(d), "+S"(Source), "+c"(Length) : : "memory");
  return Destination;
}

extern "C" void* memset(void* Destination, int Value, size_t Length) {
  void* d = Destination;
  __asm__ __volatile__("rep stosb" : "+D"(d), "+c"(Length) : "a"(Value) : "memory");
  return Destination;
}

// Copies backwards when the destination starts inside the source, so each
// byte is read before it is overwritten.
extern "C" void* memmove(void* Destination, const void* Source, size_t Length) {
  char* d = (char*)Destination;
  const char* s = (const char*)Source;
  if (d <= s || d >= s + Length) {
    return memcpy(Destination, Source, Length);
  }
  d += Length - 1;
  s += Length - 1;
  __asm__ __volatile__("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(Length) : : "memory");
  return Destination;
}
