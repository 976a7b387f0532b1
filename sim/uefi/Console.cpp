/*
 * Simple text input and output protocols built on a screen model and a key script. Each protocol
 * struct is the first member of its device struct, so the This a caller passes is cast back to the
 * device to reach its model. BindTextOut and BindTextIn fill the function table and store the
 * model; they must run before any This is handed out. Each member aborts on a null This and
 * otherwise forwards to the model unchanged.
 */
#include "sim/uefi/Console.h"

#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

ScreenModel& ScreenOf(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const char* Member) {
  if (This == nullptr) {
    Fatal("ConOut.%s called with a null This", Member);
  }
  // The cast relies on Protocol being the first member of TextOutDevice, as noted in the header.
  return *reinterpret_cast<TextOutDevice*>(This)->Screen;
}

KeyScript& KeysOf(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, const char* Member) {
  if (This == nullptr) {
    Fatal("ConIn.%s called with a null This", Member);
  }
  return *reinterpret_cast<TextInDevice*>(This)->Keys;
}

// The extended-verification flag is ignored; only the screen's own Reset runs.
EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN) {
  return ScreenOf(This, "Reset").Reset();
}
EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  return ScreenOf(This, "OutputString").OutputString(String);
}
EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  return ScreenOf(This, "TestString").TestString(String);
}
EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                            UINTN* Rows) {
  return ScreenOf(This, "QueryMode").QueryMode(ModeNumber, Columns, Rows);
}
EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber) {
  return ScreenOf(This, "SetMode").SetMode(ModeNumber);
}
EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  return ScreenOf(This, "SetAttribute").SetAttribute(Attribute);
}
EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  return ScreenOf(This, "ClearScreen").ClearScreen();
}
EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row) {
  return ScreenOf(This, "SetCursorPosition").SetCursorPosition(Column, Row);
}
EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  return ScreenOf(This, "EnableCursor").EnableCursor(Visible);
}

// The input Reset likewise ignores its flag, and ReadKeyStroke gets the key script's result
// unchanged.
EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN) { return KeysOf(This, "Reset").Reset(); }
EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) {
  return KeysOf(This, "ReadKeyStroke").ReadKeyStroke(Key);
}

}  // namespace

void BindTextOut(TextOutDevice* Device, ScreenModel* Screen) {
  // Initializers follow the protocol struct's member order. The final field is taken from the
  // screen, so both ConOut and StdErr report the mode of the screen they share.
  Device->Protocol = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{OutReset,     OutputString, TestString,
                                                     QueryMode,    SetMode,      SetAttribute,
                                                     ClearScreen,  SetCursorPosition, EnableCursor,
                                                     Screen->Mode()};
  Device->Screen = Screen;
}

void BindTextIn(TextInDevice* Device, KeyScript* Keys) {
  // The wait event comes from the key script, so waits on it are served by the script's own event.
  Device->Protocol = EFI_SIMPLE_TEXT_INPUT_PROTOCOL{InReset, ReadKeyStroke, Keys->WaitForKey()};
  Device->Keys = Keys;
}

}  // namespace hostenv
