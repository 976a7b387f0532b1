// Device-path walking over byte images of paths, well formed and not.
#include <gtest/gtest.h>

#include <vector>

#include "base/DevicePathLib.h"

namespace {

using Bytes = std::vector<UINT8>;

// Builds one node image: type, subtype and a little-endian 16-bit length, with the rest filled
// with 0xEE. A declared length below 4 still gets a 4-byte buffer so the header fits. This lets
// the malformed cases declare lengths 0 and 2 while their images stay 4 bytes long. For example,
// Node(1, 1, 6) gives {1, 1, 6, 0, 0xEE, 0xEE}.
Bytes Node(UINT8 type, UINT8 subType, UINT16 length) {
  Bytes node(length < 4 ? 4 : length, 0xEE);
  node[0] = type;
  node[1] = subType;
  node[2] = (UINT8)length;
  node[3] = (UINT8)(length >> 8);
  return node;
}

// Concatenates the node images in order and adds no end node, so each case supplies its own
// terminator.
Bytes Path(std::initializer_list<Bytes> nodes) {
  Bytes path;
  for (const Bytes& n : nodes) {
    path.insert(path.end(), n.begin(), n.end());
  }
  return path;
}

// These node sizes fix every offset in the tables below: PCI 6, USB 6, SATA 10, hard drive 42 and
// each end node 4.
const Bytes kEnd = Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4);
const Bytes kEndInstance = Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4);
const Bytes kPci = Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 6);
const Bytes kUsb = Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, 6);
const Bytes kSata = Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, 10);
const Bytes kHardDrive = Node(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, 42);

// Views the byte image as a device path; the vector must outlive the returned pointer.
const EFI_DEVICE_PATH_PROTOCOL* At(const Bytes& path) { return (const EFI_DEVICE_PATH_PROTOCOL*)path.data(); }

// The hard-drive node declares 42 bytes, so the next node starts 42 bytes in and is the whole-path
// end. An end-instance node counts as an end type but not as the end of the whole path.
TEST(DevicePathNode, HeaderFieldsAndNext) {
  Bytes path = Path({kHardDrive, kEnd});
  EXPECT_EQ(DevicePathType(path.data()), MEDIA_DEVICE_PATH);
  EXPECT_EQ(DevicePathSubType(path.data()), MEDIA_HARDDRIVE_DP);
  EXPECT_EQ(DevicePathNodeLength(path.data()), 42u);
  const EFI_DEVICE_PATH_PROTOCOL* next = NextDevicePathNode(path.data());
  EXPECT_EQ((const UINT8*)next, path.data() + 42);
  EXPECT_TRUE(IsDevicePathEnd(next));
  EXPECT_TRUE(IsDevicePathEndType(kEndInstance.data()));
  EXPECT_FALSE(IsDevicePathEnd(kEndInstance.data()));
  EXPECT_FALSE(IsDevicePathEndType(path.data()));
}

// The length 0x1234 spans both length bytes. Turning the node into an end node then resets its
// length to 4.
TEST(DevicePathNode, SettersWriteTheHeader) {
  Bytes node(8, 0);
  SetDevicePathNodeLength(node.data(), 0x1234);
  EXPECT_EQ(DevicePathNodeLength(node.data()), 0x1234u);
  SetDevicePathEndNode(node.data());
  EXPECT_TRUE(IsDevicePathEnd(node.data()));
  EXPECT_EQ(DevicePathNodeLength(node.data()), 4u);
}

struct WalkCase {
  const char* Name;
  Bytes Path;
  UINTN Size;       // GetDevicePathSize; 0 = malformed
  int UsbAt;        // offset of the first USB node, -1 = none
};

// Sizes include the end node. PciUsb is 6+6+4 = 16, with USB at 6. SecondInstance walks past the
// end-instance node: 6+4+6+6+4 = 26, with USB at 16. UsbAfterEndIsNotSeen stops at the first
// whole-path end: 6+4 = 10. A declared length of 2 or 0 gives size 0 and no USB node.
const WalkCase kWalks[] = {
    {"PciUsb", Path({kPci, kUsb, kEnd}), 16, 6},
    {"SataOnly", Path({kPci, kSata, kHardDrive, kEnd}), 62, -1},
    {"SecondInstance", Path({kPci, kEndInstance, kPci, kUsb, kEnd}), 26, 16},
    {"UsbAfterEndIsNotSeen", Path({kPci, kEnd, kUsb}), 10, -1},
    {"EndOnly", Path({kEnd}), 4, -1},
    {"ShortNodeStopsTheWalk", Path({kPci, Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 2), kUsb, kEnd}), 0, -1},
    {"ZeroLengthNode", Path({Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, 0), kUsb, kEnd}), 0, -1},
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.Name; }

class DevicePathWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(DevicePathWalk, SizeAndFirstUsbNode) {
  const WalkCase& c = GetParam();
  EXPECT_EQ(GetDevicePathSize(At(c.Path)), c.Size);
  // With limit 0, validity follows the size column: rows with a nonzero size are valid and
  // malformed rows are not.
  EXPECT_EQ(IsDevicePathValid(At(c.Path), 0), c.Size != 0);
  const EFI_DEVICE_PATH_PROTOCOL* usb = FindDevicePathNode(At(c.Path), MESSAGING_DEVICE_PATH, MSG_USB_DP);
  // Turns the found node into a byte offset so it can be compared with UsbAt.
  EXPECT_EQ(usb == nullptr ? -1 : (int)((const UINT8*)usb - c.Path.data()), c.UsbAt);
}

INSTANTIATE_TEST_SUITE_P(Paths, DevicePathWalk, testing::ValuesIn(kWalks),
                         [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.Name); });

TEST(DevicePathWalk, MaxSizeBoundsTheWalk) {
  // The path is 16 bytes, so a limit of 16 passes and 15 fails. A limit of 3 is smaller than one
  // header.
  Bytes path = Path({kPci, kUsb, kEnd});
  EXPECT_TRUE(IsDevicePathValid(At(path), 16));
  EXPECT_FALSE(IsDevicePathValid(At(path), 15));
  EXPECT_FALSE(IsDevicePathValid(At(path), 3));
}

// A limit that ends inside the next node's header: the walk must stop
// without reading that header (ASan watches the exact-size heap copy).
TEST(DevicePathWalk, LimitInsideANodeHeaderIsNotReadPast) {
  Bytes full = Path({kPci, kUsb, kEnd});
  // The 8 bytes hold the 6-byte PCI node and only the first two bytes of the USB header.
  Bytes cut(full.begin(), full.begin() + 8);
  EXPECT_FALSE(IsDevicePathValid(At(cut), cut.size()));
}

TEST(DevicePathWalk, NullPathHasNoSizeAndNoNodes) {
  EXPECT_EQ(GetDevicePathSize(nullptr), 0u);
  EXPECT_FALSE(IsDevicePathValid(nullptr, 0));
  EXPECT_EQ(FindDevicePathNode(nullptr, MESSAGING_DEVICE_PATH, MSG_USB_DP), nullptr);
}

TEST(DevicePathWalk, FindsNodesOfOtherKinds) {
  Bytes path = Path({kPci, kSata, kHardDrive, kEnd});
  // SATA follows the 6-byte PCI node; the hard drive starts at 6+10 = 16. A search for the end
  // node itself gives null.
  EXPECT_EQ((const UINT8*)FindDevicePathNode(At(path), MESSAGING_DEVICE_PATH, MSG_SATA_DP), path.data() + 6);
  EXPECT_EQ((const UINT8*)FindDevicePathNode(At(path), MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP), path.data() + 16);
  EXPECT_EQ(FindDevicePathNode(At(path), END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE), nullptr);
}

}  // namespace
