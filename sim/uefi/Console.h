// The console protocol instances: ConOut and StdErr over one screen,
// ConIn over the key script.
#pragma once
#include "sim/uefi/Keys.h"
#include "sim/uefi/Screen.h"
#include "uefi/Protocol/SimpleTextIn.h"
#include "uefi/Protocol/SimpleTextOut.h"

namespace hostenv {

struct TextOutDevice {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;  // first: This points here
  ScreenModel* Screen;
};

struct TextInDevice {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL Protocol;  // first: This points here
  KeyScript* Keys;
};

void BindTextOut(TextOutDevice* Device, ScreenModel* Screen);
void BindTextIn(TextInDevice* Device, KeyScript* Keys);

}  // namespace hostenv
