// The conditions that read the machine: an I/O port and physical memory
// through hw/, a PCI configuration dword through the firmware's PCI Root
// Bridge I/O protocol.
#include "base/UefiGlobals.h"
#include "driver/core/Debug.h"
#include "driver/package/MultiFd.h"
#include "hw/Hw.h"
#include "uefi/Protocol/PciRootBridgeIo.h"

namespace {

#define MAX_CONDITION_FIELDS 6
// Every form's field buffer fits in this one.
#define CONDITION_FIELD_SIZE MULTI_FD_IO_FIELD_SIZE

typedef CHAR8 CONDITION_FIELDS[MAX_CONDITION_FIELDS][CONDITION_FIELD_SIZE];

// How one condition type writes its numeric fields and reports them.
struct CONDITION_FORM {
  // Every "-" of the text is a comma first.
  BOOLEAN DashesAreCommas;
  UINTN FieldsAt;
  UINTN FieldCount;
  UINTN FieldSize;
  // Logged with the entry when a field is missing.
  const CHAR16* FormatError;
  // Logged with each field as it is read; NULL for none.
  const CHAR16* FieldEcho;
  // Per field: the most characters it may have, and the message that
  // names it when it is malformed.
  UINTN MaxChars[MAX_CONDITION_FIELDS];
  const CHAR16* Invalid[MAX_CONDITION_FIELDS];
};

const CONDITION_FORM kIoForm = {
    TRUE,
    MULTI_FD_IO_FIELDS_AT,
    3,
    MULTI_FD_IO_FIELD_SIZE,
    u"IsMatch_IO() configure format | error | %s\r\n",
    u" FD#XX=IO (%a)\r\n",
    {4, MULTI_FD_IO_FIELD_SIZE - 1, 8},
    {u"IsMatch_IO() [Offset] | invalid (%s)\r\n", u"IsMatch_IO() [mask] | invalid (%s)\r\n",
     u"IsMatch_IO() [value] | invalid (%s)\r\n"},
};

const CONDITION_FORM kPciForm = {
    TRUE,
    MULTI_FD_PCI_FIELDS_AT,
    6,
    MULTI_FD_PCI_FIELD_SIZE,
    u"IsMatch_PCI() configure format | error | %s\r\n",
    NULL,
    {2, 2, 2, 2, 8, 8},
    {u"IsMatch_PCI() [Bus] | invalid (%s)\r\n", u"IsMatch_PCI() [Device] | invalid (%s)\r\n",
     u"IsMatch_PCI() [Function] | invalid (%s)\r\n", u"IsMatch_PCI() [Offset] | invalid (%s)\r\n",
     u"IsMatch_PCI() [mask] | invalid (%s)\r\n", u"IsMatch_PCI() [value] | invalid (%s)\r\n"},
};

const CONDITION_FORM kMemoryForm = {
    FALSE,
    MULTI_FD_MEMORY_FIELDS_AT,
    3,
    MULTI_FD_MEMORY_FIELD_SIZE,
    u"IsMatch_MEMORY() configure format | error\r\n",
    NULL,
    {8, MULTI_FD_MEMORY_FIELD_SIZE - 1, 8},
    {u"IsMatch_MEMORY() [Phy Addr] | invalid (%s)\r\n", u"IsMatch_MEMORY() [mask] | invalid (%s)\r\n",
     u"IsMatch_MEMORY() [value] | invalid (%s)\r\n"},
};

// Reads all of Form's fields, then converts them in order (Text may change
// as Form says); FALSE (logged)
// at a missing field or the first malformed one.
BOOLEAN ReadConditionFields(CHAR8* Text, const CONDITION_FORM& Form, UINTN* Position, CONDITION_FIELDS& Fields,
                            UINT32* Values) {
  if (Form.DashesAreCommas) {
    MultiFdDashesToCommas(Text);
  }
  UINTN position = Form.FieldsAt;
  BOOLEAN fits[MAX_CONDITION_FIELDS] = {};
  for (UINTN i = 0; i < Form.FieldCount; i++) {
    if (!ReadMultiFdField(Text, &position, Fields[i], Form.FieldSize, &fits[i])) {
      DebugMessage(0, Form.FormatError, MultiFdWide(Text));
      return FALSE;
    }
    if (Form.FieldEcho != NULL) {
      DebugMessage(0, Form.FieldEcho, Fields[i]);
    }
  }
  *Position = position;
  for (UINTN i = 0; i < Form.FieldCount; i++) {
    if (!MultiFdHexField(Fields[i], fits[i], Form.MaxChars[i], &Values[i])) {
      DebugMessage(0, Form.Invalid[i], MultiFdWide(Fields[i]));
      return FALSE;
    }
  }
  return TRUE;
}

UINT32 ReadPort(UINT16 Port, UINT8 Width) {
  if (Width == 1) {
    return HwIoRead8(Port);
  }
  return Width == 2 ? HwIoRead16(Port) : HwIoRead32(Port);
}

}  // namespace

BOOLEAN IsMatch_IO(CHAR8* Text, UINTN* Position) {
  CONDITION_FIELDS fields = {};
  UINT32 values[MAX_CONDITION_FIELDS] = {};
  if (!ReadConditionFields(Text, kIoForm, Position, fields, values)) {
    return FALSE;
  }
  const UINT32 offset = values[0], mask = values[1], value = values[2];
  DebugMessage(0, u" Offset(0x%X) Mask(0x%X) Value(0x%X)\r\n", offset, mask, value);
  const UINT8 width = MultiFdReadWidth(fields[2]);
  DebugMessage(4, u" CpuIoRead Address [%x] Size [%x]\r\n", offset, (UINT32)width);
  const UINT32 data = ReadPort((UINT16)offset, width);
  DebugMessage(0, u"IO Data |0x%x\r\n", data);
  return (data & mask) == value ? TRUE : FALSE;
}

BOOLEAN IsMatch_PCI(CHAR8* Text, UINTN* Position) {
  CONDITION_FIELDS fields = {};
  UINT32 values[MAX_CONDITION_FIELDS] = {};
  if (!ReadConditionFields(Text, kPciForm, Position, fields, values)) {
    return FALSE;
  }
  const UINT32 bus = values[0], device = values[1], function = values[2], offset = values[3];
  const UINT32 mask = values[4], value = values[5];
  DebugMessage(0, u" Bus(0x%02X) Device(0x%02X) Function(0x%02X)\r\n", bus, device, function);
  DebugMessage(0, u" Offset(0x%02X) Mask(0x%02X) Value(0x%02X)\r\n", offset, mask, value);
  // Located anew for each condition: the firmware owns the protocol.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* rootBridge = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, NULL, (VOID**)&rootBridge)) ||
      rootBridge == NULL) {
    return FALSE;
  }
  const UINT32 address = bus << 24 | device << 16 | function << 8 | offset;
  DebugMessage(4, u" Bus(0x%02X) Device(0x%02X) Function(0x%02X) Offset(0x%02X)\r\n", bus, device, function,
               offset);
  DebugMessage(4, u" Address = 0x%X\r\n", address);
  UINT32 data = 0;
  if (EFI_ERROR(rootBridge->Pci.Read(rootBridge, EfiPciWidthUint32, address, 1, &data))) {
    return FALSE;
  }
  DebugMessage(0, u"PCI Data |0x%x\r\n", data);
  return (data & mask) == value ? TRUE : FALSE;
}

BOOLEAN IsMatch_MEMORY(CHAR8* Text, UINTN* Position) {
  CONDITION_FIELDS fields = {};
  UINT32 values[MAX_CONDITION_FIELDS] = {};
  if (!ReadConditionFields(Text, kMemoryForm, Position, fields, values)) {
    return FALSE;
  }
  const UINT32 address = values[0], mask = values[1], value = values[2];
  DebugMessage(0, u" FD#XX=MEMORY\r\n-------+-----------------\r\nPhyAddr   %X\r\n   mask   %X\r\n  value   %X\r\n",
               address, mask, value);
  // Little-endian, as the processor reads it.
  UINT8 bytes[4] = {};
  const UINT8 width = MultiFdReadWidth(fields[2]);
  if (!HwReadPhysical(address, bytes, width)) {
    return FALSE;
  }
  const UINT32 data = (UINT32)bytes[0] | (UINT32)bytes[1] << 8 | (UINT32)bytes[2] << 16 | (UINT32)bytes[3] << 24;
  DebugMessage(0, u"MEMORY Data |0x%x\r\n", data);
  return (data & mask) == value ? TRUE : FALSE;
}
