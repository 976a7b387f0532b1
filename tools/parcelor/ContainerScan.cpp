/*
 * Scans a buffer for container headers at aligned offsets. A buffer that parses as a PE image is
 * scanned from its last section's raw data, rounded up to the container alignment; any other
 * buffer is scanned from offset zero. A known tag starts a header, and both of its lengths must
 * fit in the bytes after it. The scan then jumps past that container's data, so containers come
 * out in file order and FindContainer returns the earliest one with a tag.
 */
#include "tools/parcelor/ContainerScan.h"

#include <utility>

#include "tools/fixture/Bytes.h"
#include "tools/parcelor/Messages.h"
#include "tools/parcelor/Tags.h"
#include "tools/pe/PeFile.h"

namespace parcelor {

ContainerScan ScanContainers(const uint8_t* Data, size_t Size) {
  ContainerScan Scan;
  pe::Image Image;
  std::string PeError;
  if (pe::ParseImage(Data, Size, &Image, &PeError)) {
    Scan.IsPe = true;
    Scan.Start = fixture::AlignUp(Image.Sections.back().PointerToRawData, fixture::kContainerAlignment);
  }
  size_t Offset = Scan.Start;
  // Offset <= Size guards the subtraction, since a jump or a step can land past the end.
  while (Offset <= Size && Size - Offset >= fixture::kContainerHeaderSize) {
    const uint8_t* Header = Data + Offset;
    if (!IsKnownTag(Header)) {
      Offset += fixture::kContainerAlignment;
      continue;
    }
    fixture::ContainerInfo Info;
    Info.Tag.assign(reinterpret_cast<const char*>(Header), fixture::kContainerTagSize);
    Info.Offset = Offset;
    Info.AreaLength = fixture::Get32(Header + fixture::kContainerAreaLengthField);
    Info.DataLength = fixture::Get32(Header + fixture::kContainerDataLengthField);
    const size_t Room = Size - Offset - fixture::kContainerHeaderSize;
    const bool DataPast = Info.DataLength > Room;
    if (DataPast || Info.AreaLength > Room) {
      Scan.Error = "container " + Info.Tag + " at " + Hex(Offset) + ": " +
                   (DataPast ? "data length " + std::to_string(Info.DataLength)
                             : "area length " + std::to_string(Info.AreaLength)) +
                   " runs past the end of the file (" + std::to_string(Room) + " bytes left)";
      // Containers found before the bad one stay in Scan.Containers.
      break;
    }
    Offset = fixture::AlignUp(Info.DataOffset() + Info.DataLength, fixture::kContainerAlignment);
    Scan.Containers.push_back(std::move(Info));
  }
  return Scan;
}

const fixture::ContainerInfo* FindContainer(const ContainerScan& Scan, const std::string& Tag) {
  for (const fixture::ContainerInfo& Info : Scan.Containers) {
    if (Info.Tag == Tag) {
      return &Info;
    }
  }
  return nullptr;
}

}  // namespace parcelor
