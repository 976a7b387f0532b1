/*
 * Checks that a PE32 image can grow, then appends containers after its data and widens the last
 * section and SizeOfImage to cover them. CheckGrowable parses the image and rejects layouts whose
 * appended bytes would not be mapped where the system looks. AppendContainers runs it again, then
 * sizes the whole result and checks every tag before touching Image, so each failure leaves Image
 * as it was.
 */
#include "tools/parcelor/ImageGrow.h"

#include <algorithm>
#include <cstdint>

#include "tools/fixture/Container.h"
#include "tools/parcelor/Messages.h"

namespace parcelor {

bool CheckGrowable(const fixture::Bytes& Image, pe::Image* Parsed, std::string* Error) {
  std::string Why;
  if (!pe::ParseImage(Image.data(), Image.size(), Parsed, &Why)) {
    return Fail(Error, "not an IA-32 PE32 image: " + Why);
  }
  if (Parsed->Directory(EFI_IMAGE_DIRECTORY_ENTRY_SECURITY).Size != 0) {
    return Fail(Error, "carries an Authenticode certificate table; add the containers before signing");
  }
  size_t Index = 0;
  if (!pe::FindGrowableLastSection(*Parsed, Image.size(), &Index, &Why)) {
    return Fail(Error, "cannot grow the last section: " + Why);
  }
  const pe::Section& Last = Parsed->Sections[Index];
  // With file offset equal to RVA, a container's file offset is also its address once the image is
  // mapped.
  if (Last.PointerToRawData != Last.VirtualAddress) {
    return Fail(Error, "the last section '" + Last.Name + "' lies at file offset " +
                           Hex(Last.PointerToRawData) + " but at RVA " + Hex(Last.VirtualAddress) +
                           "; the system finds containers only where file offsets equal RVAs");
  }
  if (Last.VirtualSize > Last.SizeOfRawData) {
    return Fail(Error, "the last section '" + Last.Name + "' has VirtualSize " + Hex(Last.VirtualSize) +
                           " beyond its " + Hex(Last.SizeOfRawData) +
                           " bytes of data; the loader's zero fill would overlay the containers");
  }
  return true;
}

bool AppendContainers(fixture::Bytes& Image, const std::vector<Payload>& Payloads, std::string* Error) {
  pe::Image Parsed;
  if (!CheckGrowable(Image, &Parsed, Error)) {
    return false;
  }
  if (Payloads.empty()) {
    return true;
  }
  // End is the file size after all appends: the current size aligned, plus each header and payload
  // rounded up to the alignment. For example, with alignment 32 and a 48-byte header, a 1000-byte
  // file gives 1024 and a 40-byte payload adds 96, so End is 1120.
  uint64_t End = fixture::AlignUp(Image.size(), fixture::kContainerAlignment);
  for (const Payload& Item : Payloads) {
    if (Item.Tag.size() != fixture::kContainerTagSize) {
      return Fail(Error, "container tag \"" + Item.Tag + "\" is not 16 characters");
    }
    End += fixture::AlignUp(fixture::kContainerHeaderSize + Item.Data->size(), fixture::kContainerAlignment);
  }
  // File offsets equal RVAs in the last section, so End is also the RVA
  // the image must reach.
  const uint64_t ImageEnd = fixture::AlignUp(End, Parsed.SectionAlignment);
  // This check also bounds the uint32_t casts below, since SectionSize and End are never larger
  // than ImageEnd.
  if (ImageEnd > UINT32_MAX) {
    return Fail(Error,
                "the image would grow to " + Hex(ImageEnd) + " bytes, past the 4 GiB a PE32 image can span");
  }

  for (const Payload& Item : Payloads) {
    fixture::AppendContainer(Image, Item.Tag, *Item.Data);
  }

  const pe::Section& Last = Parsed.Sections.back();
  // The last section now spans from its raw data to End, so VirtualSize equals SizeOfRawData, as
  // CheckGrowable demanded.
  const uint32_t SectionSize = static_cast<uint32_t>(End - Last.PointerToRawData);
  fixture::Put32(Image, Last.HeaderOffset + OFFSET_OF(EFI_IMAGE_SECTION_HEADER, VirtualSize), SectionSize);
  fixture::Put32(Image, Last.HeaderOffset + OFFSET_OF(EFI_IMAGE_SECTION_HEADER, SizeOfRawData), SectionSize);
  const uint32_t Optional = Parsed.OptionalHeaderOffset;
  fixture::Put32(Image, Optional + OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, SizeOfImage),
                 std::max(Parsed.SizeOfImage, static_cast<uint32_t>(ImageEnd)));
  // Nothing checks the checksum of an EFI image; a stale one would be wrong.
  fixture::Put32(Image, Optional + OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, CheckSum), 0);
  return true;
}

}  // namespace parcelor
