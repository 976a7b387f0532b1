// Seeds of the image harnesses: carrying images with containers, and
// driver files whose BIOS image holds firmware volumes.
#include <stdexcept>

#include "driver/core/PayloadFormat.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "tests/sim/uefi/support/MiniPe.h"
#include "tools/fixture/BiosImage.h"
#include "tools/fixture/Container.h"
#include "tools/fixture/FirmwareVolume.h"
#include "tools/fixture/KnownGuids.h"
#include "tools/fixture/VariableStore.h"

namespace fuzzseeds {

// The tag's PAYLOAD_TAG_LENGTH bytes are copied by range, so any NUL bytes in it are kept and
// TagOffset can search for the exact bytes.
std::string TagText(int PayloadTag) {
  UINT8 tag[PAYLOAD_TAG_LENGTH];
  AssemblePayloadTag(static_cast<PAYLOAD_TAG>(PayloadTag), tag);
  return std::string(tag, tag + PAYLOAD_TAG_LENGTH);
}

// Starts from a PE with subsystem 11 and a 0x40-byte section, appends the containers in the order
// given, then rewrites the sizes so the containers lie inside the image.
fixture::Bytes CarryingImage(const std::vector<Carried>& Containers) {
  minipe::Shape shape;
  shape.Subsystem = 11;
  shape.SectionBytes = 0x40;
  fixture::Bytes file = minipe::Build(shape);
  for (const Carried& c : Containers) {
    fixture::AppendContainer(file, c.Tag, c.Data);
  }
  // Everything past the headers counts as section: with the 0x40 section bytes and 0x60 bytes of
  // containers, the section size becomes 0xA0.
  const uint32_t section = static_cast<uint32_t>(file.size()) - minipe::kHeadersSize;
  // Offsets 8 and 16 of a PE section table entry hold VirtualSize and SizeOfRawData; both get the
  // same grown size.
  minipe::Put32(file, minipe::kSectionTableOffset + 8, section);
  minipe::Put32(file, minipe::kSectionTableOffset + 16, section);
  minipe::Put32(file, minipe::kSizeOfImageOffset, static_cast<uint32_t>(file.size()));
  return file;
}

namespace {
fixture::Bytes Text(const std::string& S) { return fixture::Bytes(S.begin(), S.end()); }

// Returns the first match of the tag bytes anywhere in the file and throws when there is none, so
// a seed that needs a missing tag stops the writer.
size_t TagOffset(const fixture::Bytes& File, const std::string& Tag) {
  const std::string text(File.begin(), File.end());
  const size_t at = text.find(Tag);
  if (at == std::string::npos) {
    throw std::runtime_error("seed writer: tag not in file: " + Tag);
  }
  return at;
}

// A BIOS image of a few small volumes: the variable store, a volume of
// ordinary files, and (when Target) one holding the marked file.
fixture::Bytes SmallBios(bool Target, bool LargeFile) {
  // Small blocks keep the seeds small; the walk does not look at them.
  fixture::BiosImage bios(0xC00);
  // The three volumes fill the 0xC00 image in 0x400-byte slots at 0, 0x400 and 0x800.
  fixture::FirmwareVolume store = fixture::VariableStoreVolume(0x400);
  store.BlockSize = 0x100;
  bios.Place(0, store);
  fixture::FirmwareVolume plain;
  plain.BlockSize = 0x100;
  plain.Files.push_back(fixture::RawFile(fixture::GuidFromText("11111111-2222-3333-4444-555555555555"),
                                         fixture::Bytes(40, 0x11)));
  plain.Files.push_back(fixture::PadFile(64));
  bios.Place(0x400, plain);
  fixture::FirmwareVolume marked;
  marked.BlockSize = 0x100;
  fixture::FfsFile first = fixture::RawFile(fixture::GuidFromText("66666666-7777-8888-9999-AAAAAAAAAAAA"),
                                            fixture::Bytes(20, 0x22));
  // LargeFile changes only this first file; the target file after it is built the same way in
  // every seed.
  first.ForceLarge = LargeFile;
  marked.Files.push_back(first);
  // Without Target the marked volume holds only the first file, which gives the no-target seed.
  if (Target) {
    marked.Files.push_back(fixture::RawFile(fixture::kHiddenVolumeFileGuid, fixture::Bytes(32, 0x33)));
  }
  bios.Place(0x800, marked);
  return bios.Image();
}
}  // namespace

Seeds PayloadSeeds() {
  const fixture::Bytes bios(64, 0xFF);
  const fixture::Bytes ini = Text("[UI]\r\nElapse=0\r\n");
  Seeds seeds;
  seeds["bios-ini"] = CarryingImage({{TagText(PayloadTagBiosImage), bios}, {TagText(PayloadTagIniImage), ini}});
  seeds["all"] = CarryingImage({{TagText(PayloadTagBiosImage), bios},
                                {TagText(PayloadTagIniImage), ini},
                                {TagText(PayloadTagEcImage), fixture::Bytes(16, 0x5A)},
                                {TagText(PayloadTagMeImage), fixture::Bytes(16, 0x6B)},
                                {TagText(PayloadTagOemId), Text("OEM1")},
                                {TagText(PayloadTagPfatHeader), fixture::Bytes(8, 1)},
                                {TagText(PayloadTagPfatCertificate), fixture::Bytes(8, 2)}});
  // BIOS and INI containers with zero-length data still come first, with the ME data after them.
  seeds["me-only"] = CarryingImage({{TagText(PayloadTagBiosImage), {}},
                                    {TagText(PayloadTagIniImage), {}},
                                    {TagText(PayloadTagMeImage), fixture::Bytes(16, 0x6B)}});
  // The launcher's view: an engine carried in a launcher.
  const fixture::Bytes engine = CarryingImage({{TagText(PayloadTagBiosImage), bios}, {TagText(PayloadTagIniImage), ini}});
  // The container data is itself a whole carrying image, so inner tags appear inside the outer
  // container.
  seeds["launcher"] = CarryingImage({{TagText(PayloadTagDriverImage), engine}});
  // An INI container whose data length reaches past the image's end.
  fixture::Bytes overlong = CarryingImage({{TagText(PayloadTagBiosImage), bios}, {TagText(PayloadTagIniImage), ini}});
  // The length field lies PAYLOAD_DATA_LENGTH_OFFSET bytes after the tag's first match; 0x7FFFFFFF
  // is far beyond the file's size.
  fixture::Put32(overlong, TagOffset(overlong, TagText(PayloadTagIniImage)) + PAYLOAD_DATA_LENGTH_OFFSET, 0x7FFFFFFF);
  seeds["overlong"] = overlong;
  return seeds;
}

// Each seed carries a single BIOS container holding SmallBios, varying only whether the target is
// present and the first file's form.
Seeds FvWalkSeeds() {
  Seeds seeds;
  seeds["hidden"] = CarryingImage({{TagText(PayloadTagBiosImage), SmallBios(true, false)}});
  seeds["hidden-large-file"] = CarryingImage({{TagText(PayloadTagBiosImage), SmallBios(true, true)}});
  seeds["no-target"] = CarryingImage({{TagText(PayloadTagBiosImage), SmallBios(false, false)}});
  return seeds;
}

}  // namespace fuzzseeds
