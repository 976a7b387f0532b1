// Walking device paths node by node. A node whose length is below the
// 4-byte header is malformed: a walk stops there and reports failure
// rather than loop or run off.
#pragma once
#include "uefi/Protocol/DevicePath.h"

UINT8 DevicePathType(const VOID* Node);
UINT8 DevicePathSubType(const VOID* Node);
UINTN DevicePathNodeLength(const VOID* Node);
EFI_DEVICE_PATH_PROTOCOL* NextDevicePathNode(const VOID* Node);
// Ends an instance or the whole path.
BOOLEAN IsDevicePathEndType(const VOID* Node);
// Ends the whole path.
BOOLEAN IsDevicePathEnd(const VOID* Node);
VOID SetDevicePathNodeLength(VOID* Node, UINTN Length);
VOID SetDevicePathEndNode(VOID* Node);

// TRUE when the path's nodes are well formed and it ends within MaxSize
// bytes (0: no limit beyond the node lengths).
BOOLEAN IsDevicePathValid(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINTN MaxSize);
// Bytes of the whole path including the end node; 0 for NULL or malformed.
UINTN GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// The first node of Type and SubType before the end of the whole path;
// NULL when there is none or the walk meets a malformed node first.
EFI_DEVICE_PATH_PROTOCOL* FindDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT8 Type, UINT8 SubType);
