// Memory copy, fill and compare.
#pragma once
#include "uefi/UefiBaseType.h"

// Copies Length bytes; the ranges may overlap. Returns Destination.
VOID* CopyMem(VOID* Destination, const VOID* Source, UINTN Length);
// Fills Length bytes with Value. Returns Buffer.
VOID* SetMem(VOID* Buffer, UINTN Length, UINT8 Value);
// Fills Length bytes (a whole number of UINT16) with Value. Returns Buffer.
VOID* SetMem16(VOID* Buffer, UINTN Length, UINT16 Value);
VOID* ZeroMem(VOID* Buffer, UINTN Length);
// 0 when equal, else the first differing byte of First minus that of Second.
INTN CompareMem(const VOID* First, const VOID* Second, UINTN Length);
// The first byte equal to Value among the Length bytes at Buffer, or NULL.
// Reads only those bytes, a machine word at a time where it can.
VOID* ScanMem8(const VOID* Buffer, UINTN Length, UINT8 Value);
