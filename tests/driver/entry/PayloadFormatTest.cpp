// The container walk over an image in memory: every PE field and container
// length is checked against the image before it is followed.
#include <gtest/gtest.h>

#include <cstring>

#include "base/UefiGlobals.h"
#include "driver/core/ModuleState.h"
#include "driver/core/PayloadFormat.h"
#include "driver/core/Payloads.h"
#include "tests/support/ProductImages.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/ImageGrow.h"
#include "tools/parcelor/Tags.h"
#include "uefi/IndustryStandard/PeImage.h"

namespace {

using fixture::Bytes;

UINT32 Read32(const Bytes& b, size_t at) {
  UINT32 v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
void Write32(Bytes& b, size_t at, UINT32 v) { std::memcpy(&b[at], &v, 4); }
void Write16(Bytes& b, size_t at, UINT16 v) { std::memcpy(&b[at], &v, 2); }

// Offsets of the fields the walk reads, in the real updengine.efi.
struct Layout {
  size_t PeOffset;
  size_t Sections;
  size_t OptionalSize;
  size_t LastSection;
};

Layout LayoutOf(const Bytes& image) {
  Layout l;
  l.PeOffset = Read32(image, 0x3C);
  l.Sections = l.PeOffset + 4 + OFFSET_OF(EFI_IMAGE_FILE_HEADER, NumberOfSections);
  l.OptionalSize = l.PeOffset + 4 + OFFSET_OF(EFI_IMAGE_FILE_HEADER, SizeOfOptionalHeader);
  UINT16 sections, optional;
  std::memcpy(&sections, &image[l.Sections], 2);
  std::memcpy(&optional, &image[l.OptionalSize], 2);
  l.LastSection = l.PeOffset + 4 + sizeof(EFI_IMAGE_FILE_HEADER) + optional +
                  (sections - 1) * sizeof(EFI_IMAGE_SECTION_HEADER);
  return l;
}

TEST(FindLastSectionStart, RefusesFieldsThatPointOutsideTheImage) {
  const Bytes image = testsupport::ReadProductImage("updengine.efi");
  const Layout l = LayoutOf(image);
  UINTN offset = 0;
  ASSERT_TRUE(FindLastSectionStart(image.data(), image.size(), &offset));
  EXPECT_EQ(offset, Read32(image, l.LastSection + OFFSET_OF(EFI_IMAGE_SECTION_HEADER, PointerToRawData)));

  struct Case {
    const char* Name;
    void (*Break)(Bytes&, const Layout&);
  };
  const Case cases[] = {
      {"PeHeaderPastTheEnd", [](Bytes& b, const Layout&) { Write32(b, 0x3C, (UINT32)b.size() - 8); }},
      {"PeOffsetNear4GiB", [](Bytes& b, const Layout&) { Write32(b, 0x3C, 0xFFFFFFF0); }},
      {"NoSections", [](Bytes& b, const Layout& l) { Write16(b, l.Sections, 0); }},
      {"SectionTablePastTheEnd", [](Bytes& b, const Layout& l) { Write16(b, l.Sections, 0xFFFF); }},
      {"RawDataPastTheEnd",
       [](Bytes& b, const Layout& l) {
         Write32(b, l.LastSection + OFFSET_OF(EFI_IMAGE_SECTION_HEADER, PointerToRawData), (UINT32)b.size());
       }},
  };
  for (const Case& c : cases) {
    Bytes broken = image;
    c.Break(broken, l);
    EXPECT_FALSE(FindLastSectionStart(broken.data(), broken.size(), &offset)) << c.Name;
  }
  // Shorter than the DOS header, or cut inside the section table.
  EXPECT_FALSE(FindLastSectionStart(image.data(), 0x3F, &offset));
  EXPECT_FALSE(FindLastSectionStart(image.data(), l.LastSection + 20, &offset));
}

TEST(LocatePayloads, AHeaderCutByTheEndOfTheImageIsNotTaken) {
  // The walk writes debug lines, which need firmware services.
  hostenv::Environment env;
  UefiLibInitialize(env.ShellImageHandle(), env.SystemTable());
  ResetModuleStates();  // as the entry point does: nothing kept from earlier loads
  const Bytes bios(64, 0xB1);
  const Bytes ini = {'[', 'U', 'I', ']'};
  Bytes engine = testsupport::ReadProductImage("updengine.efi");
  std::string error;
  ASSERT_TRUE(parcelor::AppendContainers(engine, {{parcelor::kBiosImageTag, &bios}, {parcelor::kIniImageTag, &ini}},
                                         &error));
  parcelor::ContainerScan scan = parcelor::ScanContainers(engine.data(), engine.size());
  const size_t iniHeader = parcelor::FindContainer(scan, parcelor::kIniImageTag)->Offset;

  EXPECT_TRUE(LocatePayloads(engine.data(), engine.size()));
  // The same bytes seen through a window that ends inside the INI header.
  Bytes cut(engine.begin(), engine.begin() + iniHeader + 20);
  ResetPayloadState();
  EXPECT_FALSE(LocatePayloads(cut.data(), cut.size()));
}

}  // namespace
