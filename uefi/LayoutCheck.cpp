// Compiles every UEFI definition in each flavour, so the IA-32 layout
// assertions are checked by the product compiler.
#include "uefi/IndustryStandard/PeImage.h"
#include "uefi/Uefi.h"
