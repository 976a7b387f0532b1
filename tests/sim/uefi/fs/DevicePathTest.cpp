// Device paths of volumes and files: each walks node by node to an end node,
// with the types, subtypes, lengths and values firmware would give.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/uefi/fs/DevicePaths.h"
#include "sim/uefi/fs/HostVolume.h"

namespace {

// Shape of one node as the walk reports it, compared field by field so a whole path can be checked
// with one vector equality.
struct NodeShape {
  UINT8 Type;
  UINT8 SubType;
  UINTN Length;
  bool operator==(const NodeShape& Other) const {
    return Type == Other.Type && SubType == Other.SubType && Length == Other.Length;
  }
};

// Lets gtest print a mismatched node as (type,subtype,length) instead of raw bytes.
void PrintTo(const NodeShape& Node, std::ostream* Out) {
  *Out << "(" << int(Node.Type) << "," << int(Node.SubType) << "," << Node.Length << ")";
}

// A node length is two little-endian bytes, so {0x2A, 0x00} gives 42 and {0x00, 0x01} gives 256.
UINTN LengthOf(const EFI_DEVICE_PATH_PROTOCOL* Node) { return Node->Length[0] | (Node->Length[1] << 8); }

// Returns an empty list when DevicePathNodes refuses the path, so a malformed path fails any
// comparison with a nonempty expected list.
std::vector<NodeShape> Shapes(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN MaxBytes) {
  std::vector<NodeShape> Found;
  const auto Nodes = DevicePathNodes(Path, MaxBytes);
  if (!Nodes) return Found;
  for (const auto* Node : *Nodes) Found.push_back({Node->Type, Node->SubType, LengthOf(Node)});
  return Found;
}

// Copies the node out of the path bytes instead of casting the pointer, so fields are read from an
// aligned value; sizeof(Node) bytes are copied, so the node at Index must be at least that long.
template <typename Node>
Node NodeAt(const DevicePathBuffer& Path, size_t Index) {
  Node Value{};
  std::memcpy(&Value, (*DevicePathNodes(Path.Get(), Path.Size()))[Index], sizeof(Node));
  return Value;
}

// Nodes shared by every volume kind, with the lengths a walk must report: 12 for the root, 6 for
// each PCI node, 42 for the partition and 4 for the end node, which is a header only.
const NodeShape kPciRoot{ACPI_DEVICE_PATH, ACPI_DP, 12};
const NodeShape kPci{HARDWARE_DEVICE_PATH, HW_PCI_DP, 6};
const NodeShape kDisk{MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, 42};
const NodeShape kEnd{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4};

// UnitNode and UnitOffset locate the byte where VolumeDevicePath places its unit argument, which
// differs from kind to kind.
struct KindCase {
  VolumeKind Kind;
  std::vector<NodeShape> Nodes;
  UINT8 PciDevice;
  size_t UnitNode;    // index of the node carrying the unit
  size_t UnitOffset;  // byte offset of the unit in that node
};

void PrintTo(const KindCase& Case, std::ostream* Out) { *Out << "kind " << static_cast<int>(Case.Kind); }

class VolumePath : public ::testing::TestWithParam<KindCase> {};

// Builds each kind with unit 3 and checks the node list, the byte total, the fixed fields and that
// the unit byte holds 3.
TEST_P(VolumePath, WalksToTheEndWithTheKindsNodes) {
  const auto& Case = GetParam();
  const DevicePathBuffer Path = VolumeDevicePath(Case.Kind, 3);
  EXPECT_EQ(Shapes(Path.Get(), Path.Size()), Case.Nodes);
  // Summing the expected lengths, e.g. 12+6+6+42+4 = 70 for USB, ties Size to the nodes, so no
  // bytes may trail the end node.
  UINTN Total = 0;
  for (const auto& Node : Case.Nodes) Total += Node.Length;
  EXPECT_EQ(Path.Size(), Total);

  EXPECT_EQ(NodeAt<ACPI_HID_DEVICE_PATH>(Path, 0).HID, EISA_PNP_ID(0x0A03));
  EXPECT_EQ(NodeAt<ACPI_HID_DEVICE_PATH>(Path, 0).UID, 0u);
  EXPECT_EQ(NodeAt<PCI_DEVICE_PATH>(Path, 1).Device, Case.PciDevice);
  EXPECT_EQ(NodeAt<PCI_DEVICE_PATH>(Path, 1).Function, 0);
  // Only one byte at UnitOffset is compared, so for a wider unit field this checks its first byte.
  const auto* UnitNode = (*DevicePathNodes(Path.Get(), Path.Size()))[Case.UnitNode];
  EXPECT_EQ(reinterpret_cast<const UINT8*>(UnitNode)[Case.UnitOffset], 3);

  // The partition node is second to last, just before the end node, whichever nodes precede it.
  const auto Disk = NodeAt<HARDDRIVE_DEVICE_PATH>(Path, Case.Nodes.size() - 2);
  EXPECT_EQ(Disk.PartitionNumber, 1u);
  EXPECT_EQ(Disk.PartitionStart, 2048u);
  EXPECT_GT(Disk.PartitionSize, 0u);
  EXPECT_EQ(Disk.MBRType, MBR_TYPE_PCAT);
  EXPECT_EQ(Disk.SignatureType, SIGNATURE_TYPE_MBR);
}

// HardDisk walks through two PCI nodes, so its namespace node sits at index 3 and its unit at
// offset 4, the first byte after the four-byte header; eMMC adds a controller node after its unit
// node.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VolumePath,
    ::testing::Values(KindCase{VolumeKind::Usb,
                               {kPciRoot, kPci, {MESSAGING_DEVICE_PATH, MSG_USB_DP, 6}, kDisk, kEnd},
                               0x14,
                               2,
                               OFFSET_OF(USB_DEVICE_PATH, ParentPortNumber)},
                      KindCase{VolumeKind::Sata,
                               {kPciRoot, kPci, {MESSAGING_DEVICE_PATH, MSG_SATA_DP, 10}, kDisk, kEnd},
                               0x17,
                               2,
                               OFFSET_OF(SATA_DEVICE_PATH, HBAPortNumber)},
                      KindCase{VolumeKind::Emmc,
                               {kPciRoot, kPci, {MESSAGING_DEVICE_PATH, MSG_EMMC_DP, 5}, {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, 8}, kDisk, kEnd},
                               0x1C,
                               2,
                               OFFSET_OF(EMMC_DEVICE_PATH, SlotNumber)},
                      KindCase{VolumeKind::HardDisk,
                               {kPciRoot, kPci, kPci, {MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, 16}, kDisk, kEnd},
                               0x1D,
                               3,
                               4}));

// Eight paths, four kinds by units 1 and 2, each compared byte for byte with every earlier one.
TEST(VolumePathTest, NoTwoVolumesShareAPath) {
  std::vector<std::vector<UINT8>> Seen;
  for (const auto Kind : {VolumeKind::Usb, VolumeKind::Sata, VolumeKind::Emmc, VolumeKind::HardDisk}) {
    for (const UINT8 Unit : {1, 2}) {
      const DevicePathBuffer Path = VolumeDevicePath(Kind, Unit);
      const auto* Bytes = reinterpret_cast<const UINT8*>(Path.Get());
      std::vector<UINT8> Copy(Bytes, Bytes + Path.Size());
      for (const auto& Other : Seen) EXPECT_NE(Copy, Other);
      Seen.push_back(Copy);
    }
  }
}

// The volume's device path must equal VolumeDevicePath for the same kind and unit over its full
// size.
TEST(VolumePathTest, AVolumeCarriesThePathOfItsKind) {
  const auto Directory = std::filesystem::temp_directory_path();
  HostVolume Volume(Directory, VolumeKind::Sata, 2);
  const DevicePathBuffer Expected = VolumeDevicePath(VolumeKind::Sata, 2);
  EXPECT_EQ(Volume.Kind(), VolumeKind::Sata);
  EXPECT_EQ(std::memcmp(Volume.DevicePath(), Expected.Get(), Expected.Size()), 0);
}

// Namespace 0 ends the process with a message containing "namespace 0" instead of returning a
// path.
TEST(VolumePathDeathTest, NvmeNamespaceZeroStopsTheTest) {
  EXPECT_DEATH(VolumeDevicePath(VolumeKind::HardDisk, 0), "namespace 0");
}

// The character count is the node length less the header, halved: a 42-byte node with a 4-byte
// header gives 19 CHAR16, terminator included.
std::u16string NodeText(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  const UINTN Chars = (LengthOf(Node) - SIZE_OF_FILEPATH_DEVICE_PATH) / sizeof(CHAR16);
  std::u16string Text(Chars, u'\0');
  std::memcpy(Text.data(), reinterpret_cast<const UINT8*>(Node) + SIZE_OF_FILEPATH_DEVICE_PATH, Chars * 2);
  return Text;
}

TEST(FilePathTest, AFileNodeHoldsTheTerminatedPath) {
  const DevicePathBuffer Path = FilePathDevicePath(u"\\EFI\\updengine.efi");
  // 18 characters plus the terminator make 19 CHAR16, so the node is 4 + 38 = 42 bytes; the
  // expected string is built with length 19 so the terminator is compared too.
  const NodeShape File{MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 4 + 19 * 2};
  EXPECT_EQ(Shapes(Path.Get(), Path.Size()), (std::vector<NodeShape>{File, kEnd}));
  EXPECT_EQ(NodeText(Path.Get()), std::u16string(u"\\EFI\\updengine.efi", 19));
}

TEST(FilePathTest, AppendingPutsTheFileNodeBeforeTheEnd) {
  const DevicePathBuffer Volume = VolumeDevicePath(VolumeKind::Usb, 1);
  const DevicePathBuffer Path = AppendFilePath(Volume.Get(), u"updshell.efi");
  const NodeShape File{MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 4 + 13 * 2};
  // The expected walk is the volume's own nodes with the file node inserted before its end node.
  auto Expected = Shapes(Volume.Get(), Volume.Size());
  Expected.insert(Expected.end() - 1, File);
  EXPECT_EQ(Shapes(Path.Get(), Path.Size()), Expected);
  // Every volume byte except its 4-byte end node must come through unchanged at the front of the
  // new path.
  EXPECT_EQ(std::memcmp(Path.Get(), Volume.Get(), Volume.Size() - 4), 0);
  // Index size()-2 is the file node, just before the end node.
  EXPECT_EQ(NodeText((*DevicePathNodes(Path.Get(), Path.Size()))[Expected.size() - 2]),
            std::u16string(u"updshell.efi", 13));
}

// Raw bytes of a path and the bound handed to DevicePathNodes.
struct Malformed {
  const char* Name;
  std::vector<UINT8> Bytes;
  UINTN MaxBytes;
};

void PrintTo(const Malformed& Case, std::ostream* Out) { *Out << Case.Name; }

class MalformedPath : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedPath, IsRefusedWithoutReadingPastTheBound) {
  // Exactly the bytes given, so a read past them is caught by the sanitiser.
  const auto& Bytes = GetParam().Bytes;
  auto Copy = std::make_unique<UINT8[]>(Bytes.size());
  std::memcpy(Copy.get(), Bytes.data(), Bytes.size());
  const auto* Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Copy.get());
  // A refusal must be nullopt; an optional holding an empty node list would not compare equal.
  EXPECT_EQ(DevicePathNodes(Path, GetParam().MaxBytes), std::nullopt);
}

// In every case MaxBytes equals the byte count, so the bound and the buffer end coincide; each
// Name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Paths, MalformedPath,
    ::testing::Values(Malformed{"NodeShorterThanItsHeader", {0x04, 0x04, 0x03, 0x00, 0x7F, 0xFF, 0x04, 0x00}, 8},
                      Malformed{"NodePastTheBound", {0x04, 0x04, 0x0A, 0x00, 0x7F, 0xFF, 0x04, 0x00}, 8},
                      Malformed{"NoEndNode", {0x01, 0x01, 0x06, 0x00, 0x00, 0x14}, 6},
                      Malformed{"HeaderCutByTheBound", {0x01, 0x01, 0x06, 0x00, 0x00, 0x14, 0x7F, 0xFF}, 8},
                      Malformed{"EndOfInstanceOnly", {0x7F, 0x01, 0x04, 0x00}, 4}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
