/*
 * Builds device paths as byte vectors of packed nodes and wraps each one in a DevicePathBuffer,
 * whose constructor requires exactly one path ending in an end node. VolumeDevicePath writes a
 * PciRoot node, then bus nodes chosen by the volume kind, then one MBR partition node.
 * FilePathDevicePath and AppendFilePath add a file-path node; AppendFilePath first copies a volume
 * path up to, but not including, its end node. DevicePathNodes is the shared walker: it validates
 * the path within a byte bound and then collects a pointer to each node. Malformed input at any
 * step stops the test through hostfs::Fatal rather than returning an error.
 */
#include "sim/uefi/fs/DevicePaths.h"

#include "base/DevicePathLib.h"
#include "sim/uefi/fs/Fatal.h"
#include "sim/uefi/fs/Names.h"

namespace {

#pragma pack(push, 1)
// Packed to 16 bytes: the header, a 4-byte namespace id and an 8-byte EUI-64, with no padding
// before the 64-bit field. The static_assert enforces this layout.
struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  UINT64 NamespaceUuid;  // IEEE EUI-64
};
#pragma pack(pop)
static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16, "NVMe namespace node");

// PNP0A03, the PCI root bridge, used with UID 0 to give PciRoot(0x0).
constexpr UINT32 kPciRootHid = EISA_PNP_ID(0x0A03);
constexpr UINT64 kPartitionStart = 2048;
// The partition starts at sector 0x800 and ends just before sector 0x800+0x3FF800 = 0x400000.
constexpr UINT64 kPartitionSectors = 0x3FF800;
// The high bytes of every simulated namespace's EUI-64; the unit fills the low byte.
constexpr UINT64 kEuiPrefix = 0x5550000000000000ull;

void SetHeader(EFI_DEVICE_PATH_PROTOCOL& Header, UINT8 Type, UINT8 SubType, UINTN Length) {
  // The length must cover at least the node header and fit the 16-bit length field.
  if (Length < sizeof(Header) || Length > 0xFFFF) hostfs::Fatal("device path node of impossible length");
  Header.Type = Type;
  Header.SubType = SubType;
  SetDevicePathNodeLength(&Header, Length);
}

void AppendBytes(std::vector<UINT8>& Bytes, const void* Data, UINTN Size) {
  const auto* Raw = static_cast<const UINT8*>(Data);
  Bytes.insert(Bytes.end(), Raw, Raw + Size);
}

// Node is taken by value so its empty header can be stamped with Type, SubType and sizeof(Node)
// before the whole struct is copied.
template <typename Node>
void Append(std::vector<UINT8>& Bytes, Node Value, UINT8 Type, UINT8 SubType) {
  SetHeader(Value.Header, Type, SubType, sizeof(Node));
  AppendBytes(Bytes, &Value, sizeof(Node));
}

void AppendEnd(std::vector<UINT8>& Bytes) {
  EFI_DEVICE_PATH_PROTOCOL End{};
  SetHeader(End, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, sizeof(End));
  AppendBytes(Bytes, &End, sizeof(End));
}

void AppendPci(std::vector<UINT8>& Bytes, UINT8 Device, UINT8 Function) {
  // PCI_DEVICE_PATH stores Function before Device, so the arguments are swapped here.
  Append(Bytes, PCI_DEVICE_PATH{{}, Function, Device}, HARDWARE_DEVICE_PATH, HW_PCI_DP);
}

void AppendFileNode(std::vector<UINT8>& Bytes, const CHAR16* Path) {
  const auto Text = hostfs::BoundedText(Path, hostfs::kMaxPathChars);
  if (!Text) hostfs::Fatal("file path for a device path is missing or unterminated");
  // The header plus the terminated text. For example, a 6-character path adds (6+1)*2 = 14 bytes
  // to SIZE_OF_FILEPATH_DEVICE_PATH.
  const UINTN Length = SIZE_OF_FILEPATH_DEVICE_PATH + (Text->size() + 1) * sizeof(CHAR16);
  EFI_DEVICE_PATH_PROTOCOL Header{};
  SetHeader(Header, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, Length);
  // The node has variable length, so the header and the text are appended separately.
  AppendBytes(Bytes, &Header, sizeof(Header));
  AppendBytes(Bytes, Text->c_str(), (Text->size() + 1) * sizeof(CHAR16));
}

}  // namespace

DevicePathBuffer::DevicePathBuffer(std::vector<UINT8> Bytes) : Bytes_(std::move(Bytes)) {
  // Walks within the buffer's own size. The end node must then finish exactly at the last byte, so
  // trailing bytes or a second path are fatal.
  const auto Nodes = DevicePathNodes(Get(), Bytes_.size());
  const auto* End = Nodes ? reinterpret_cast<const UINT8*>(Nodes->back()) : nullptr;
  if (!Nodes || End + DevicePathNodeLength(Nodes->back()) != Bytes_.data() + Bytes_.size()) {
    hostfs::Fatal("device path buffer does not hold exactly one terminated path");
  }
}

DevicePathBuffer VolumeDevicePath(VolumeKind Kind, UINT8 Unit) {
  std::vector<UINT8> Bytes;
  Append(Bytes, ACPI_HID_DEVICE_PATH{{}, kPciRootHid, 0}, ACPI_DEVICE_PATH, ACPI_DP);
  switch (Kind) {
    case VolumeKind::Usb:
      AppendPci(Bytes, 0x14, 0);
      Append(Bytes, USB_DEVICE_PATH{{}, Unit, 0}, MESSAGING_DEVICE_PATH, MSG_USB_DP);
      break;
    case VolumeKind::Sata:
      AppendPci(Bytes, 0x17, 0);
      // Port multiplier 0xFFFF: the disk is attached to the port directly.
      Append(Bytes, SATA_DEVICE_PATH{{}, Unit, 0xFFFF, 0}, MESSAGING_DEVICE_PATH, MSG_SATA_DP);
      break;
    case VolumeKind::Emmc:
      AppendPci(Bytes, 0x1C, 0);
      Append(Bytes, EMMC_DEVICE_PATH{{}, Unit}, MESSAGING_DEVICE_PATH, MSG_EMMC_DP);
      // The user data area, as eMMC drivers publish the device's partitions.
      Append(Bytes, CONTROLLER_DEVICE_PATH{{}, 0}, HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP);
      break;
    case VolumeKind::HardDisk:
      if (Unit == 0) hostfs::Fatal("NVMe namespace 0 does not exist; units of a HardDisk volume start at 1");
      AppendPci(Bytes, 0x1D, 0);
      // A second PCI node, device 0 function 0, is the NVMe controller behind the root port at
      // 0x1D.
      AppendPci(Bytes, 0x00, 0);
      // The unit is both the namespace id and the EUI-64's low byte: unit 3 gives
      // 0x5550000000000003.
      Append(Bytes, NVME_NAMESPACE_DEVICE_PATH{{}, Unit, kEuiPrefix | Unit}, MESSAGING_DEVICE_PATH,
             MSG_NVME_NAMESPACE_DP);
      break;
  }
  // The MBR disk signature carries kind and unit, so no two volumes share a path.
  const HARDDRIVE_DEVICE_PATH Disk{{},
                                   1,
                                   kPartitionStart,
                                   kPartitionSectors,
                                   {Unit, static_cast<UINT8>(Kind), 0x50, 0x55},
                                   MBR_TYPE_PCAT,
                                   SIGNATURE_TYPE_MBR};
  // For example, Sata unit 2 gets a signature starting 0x02, 0x01, while Usb unit 2 gets 0x02,
  // 0x00.
  Append(Bytes, Disk, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  // Without the end node, the DevicePathBuffer constructor would stop the test.
  AppendEnd(Bytes);
  return DevicePathBuffer(std::move(Bytes));
}

DevicePathBuffer FilePathDevicePath(const CHAR16* Path) {
  std::vector<UINT8> Bytes;
  AppendFileNode(Bytes, Path);
  AppendEnd(Bytes);
  return DevicePathBuffer(std::move(Bytes));
}

DevicePathBuffer AppendFilePath(const EFI_DEVICE_PATH_PROTOCOL* Volume, const CHAR16* Path) {
  // The caller gives no length, so the volume path is read up to kMaxDevicePathBytes.
  const auto Nodes = DevicePathNodes(Volume, kMaxDevicePathBytes);
  if (!Nodes) hostfs::Fatal("volume device path is malformed");
  const auto* Start = reinterpret_cast<const UINT8*>(Volume);
  // Copies the bytes up to the end node but not the end node itself, so the file node follows the
  // volume's last real node.
  std::vector<UINT8> Bytes(Start, reinterpret_cast<const UINT8*>(Nodes->back()));
  AppendFileNode(Bytes, Path);
  AppendEnd(Bytes);
  return DevicePathBuffer(std::move(Bytes));
}

std::optional<std::vector<const EFI_DEVICE_PATH_PROTOCOL*>> DevicePathNodes(const EFI_DEVICE_PATH_PROTOCOL* Path,
                                                                            UINTN MaxBytes) {
  // A bound of 0 would mean no bound at all to the library walk.
  if (MaxBytes == 0 || !IsDevicePathValid(Path, MaxBytes)) return std::nullopt;
  std::vector<const EFI_DEVICE_PATH_PROTOCOL*> Nodes{Path};
  while (!IsDevicePathEnd(Nodes.back())) Nodes.push_back(NextDevicePathNode(Nodes.back()));
  return Nodes;
}
