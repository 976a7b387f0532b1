/*
 * Reads and writes device path node headers, whose 16-bit length is stored little-endian in two
 * bytes. One bounded walker checks each node before stepping past it. It serves validation, size
 * measurement and node search, which differ only in the stop rule and size limit they pass.
 */
#include "base/DevicePathLib.h"

namespace {
const EFI_DEVICE_PATH_PROTOCOL* Header(const VOID* Node) { return (const EFI_DEVICE_PATH_PROTOCOL*)Node; }

const UINTN kMaxUintn = ~(UINTN)0;

// Walks to the end node or to the first node for which Stop holds.
// Returns the node it stopped at and its offset, or NULL when the path
// is malformed or longer than MaxSize.
template <typename Predicate>
const EFI_DEVICE_PATH_PROTOCOL* Walk(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN MaxSize, UINTN* Offset,
                                     Predicate Stop) {
  UINTN offset = 0;
  while (Node != NULL) {
    // The node's header must fit before its length can be read.
    if (MaxSize - offset < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return NULL;
    }
    UINTN length = DevicePathNodeLength(Node);
    // A length of 0 would make NextDevicePathNode return the same node forever. A length larger
    // than the remaining budget would carry the walk beyond MaxSize.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > MaxSize - offset) {
      return NULL;
    }
    if (IsDevicePathEnd(Node) || Stop(Node)) {
      *Offset = offset + length;
      return Node;
    }
    offset += length;
    Node = NextDevicePathNode(Node);
  }
  return NULL;
}

BOOLEAN NeverStop(const EFI_DEVICE_PATH_PROTOCOL*) { return FALSE; }
}  // namespace

UINT8 DevicePathType(const VOID* Node) { return Header(Node)->Type; }
UINT8 DevicePathSubType(const VOID* Node) { return Header(Node)->SubType; }

// Example: Length bytes 0x1C and 0x00 give 28.
UINTN DevicePathNodeLength(const VOID* Node) { return Header(Node)->Length[0] | (Header(Node)->Length[1] << 8); }

EFI_DEVICE_PATH_PROTOCOL* NextDevicePathNode(const VOID* Node) {
  return (EFI_DEVICE_PATH_PROTOCOL*)((const UINT8*)Node + DevicePathNodeLength(Node));
}

BOOLEAN IsDevicePathEndType(const VOID* Node) { return DevicePathType(Node) == END_DEVICE_PATH_TYPE; }

BOOLEAN IsDevicePathEnd(const VOID* Node) {
  return IsDevicePathEndType(Node) && DevicePathSubType(Node) == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

VOID SetDevicePathNodeLength(VOID* Node, UINTN Length) {
  EFI_DEVICE_PATH_PROTOCOL* header = (EFI_DEVICE_PATH_PROTOCOL*)Node;
  header->Length[0] = (UINT8)Length;
  header->Length[1] = (UINT8)(Length >> 8);
}

VOID SetDevicePathEndNode(VOID* Node) {
  EFI_DEVICE_PATH_PROTOCOL* header = (EFI_DEVICE_PATH_PROTOCOL*)Node;
  header->Type = END_DEVICE_PATH_TYPE;
  header->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(Node, sizeof(EFI_DEVICE_PATH_PROTOCOL));
}

BOOLEAN IsDevicePathValid(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINTN MaxSize) {
  UINTN size = 0;
  // A MaxSize of 0 becomes the largest UINTN, so only the node lengths bound the walk.
  return Walk(DevicePath, MaxSize == 0 ? kMaxUintn : MaxSize, &size, NeverStop) != NULL;
}

UINTN GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  UINTN size = 0;
  return Walk(DevicePath, kMaxUintn, &size, NeverStop) != NULL ? size : 0;
}

EFI_DEVICE_PATH_PROTOCOL* FindDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT8 Type, UINT8 SubType) {
  UINTN offset = 0;
  const EFI_DEVICE_PATH_PROTOCOL* node = Walk(DevicePath, kMaxUintn, &offset, [=](const EFI_DEVICE_PATH_PROTOCOL* n) {
    return DevicePathType(n) == Type && DevicePathSubType(n) == SubType;
  });
  // Walk also stops at the end node, which is not a match, so that case maps to NULL.
  return node == NULL || IsDevicePathEnd(node) ? NULL : (EFI_DEVICE_PATH_PROTOCOL*)node;
}
