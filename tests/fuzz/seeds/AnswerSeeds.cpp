// Seeds of the harnesses over image tables and BIOS answers: BVDT images
// from the fixture builder, EC part answers and the ROM-describing answers
// laid out as the BIOS writes them.
#include <cstring>

#include "driver/companion/EcUpdate.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/rom/RomMaps.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "tools/fixture/Bvdt.h"

namespace fuzzseeds {

namespace {
void Add8(fixture::Bytes& Out, uint8_t V) { Out.push_back(V); }
// Writes the value little-endian, low byte first: 0x1234 becomes 34 12.
void Add16(fixture::Bytes& Out, uint16_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}
// Builds on Add16, so 0xFF000000 goes out as 00 00 00 FF.
void Add32(fixture::Bytes& Out, uint32_t V) {
  Add16(Out, static_cast<uint16_t>(V));
  Add16(Out, static_cast<uint16_t>(V >> 16));
}
// Pads with zero bytes up to Width and cuts anything longer, so a text that fills the field has no
// terminator. "Zephrun Flash" in 31 bytes gives 13 characters and 18 zeros.
void AddText(fixture::Bytes& Out, const char* Text, size_t Width) {
  for (size_t i = 0; i < Width; i++) {
    Out.push_back(i < std::strlen(Text) ? static_cast<uint8_t>(Text[i]) : 0);
  }
}
// A piece of the rommaps input: its u16 length, then its bytes.
void AddPiece(fixture::Bytes& Out, const fixture::Bytes& Piece) {
  // Little-endian u16 length prefix, the form the rommaps harness reads back with its Piece calls.
  Add16(Out, static_cast<uint16_t>(Piece.size()));
  Out.insert(Out.end(), Piece.begin(), Piece.end());
}

// The bvdt harness's input: flags, the platform's 11h model name, the image.
fixture::Bytes BvdtInput(uint8_t Flags, const std::string& PlatformModel, const fixture::Bytes& Image) {
  // The model name goes out as UTF-16 with its terminator, and the length counts bytes. For
  // "BoardD" that is 2 × (6 + 1) = 14, then six u16 characters, then a zero u16, and after that
  // the image.
  fixture::Bytes out;
  Add8(out, Flags);
  Add16(out, static_cast<uint16_t>(2 * (PlatformModel.size() + 1)));
  for (char c : PlatformModel) {
    Add16(out, static_cast<uint8_t>(c));
  }
  Add16(out, 0);
  out.insert(out.end(), Image.begin(), Image.end());
  return out;
}

fixture::Bytes Bvdt(const fixture::Bvdt& Table, const std::string& PlatformModel = "", uint8_t Flags = 0) {
  return BvdtInput(Flags, PlatformModel, fixture::BvdtImage(Table, 0x800, 0x100));
}

// The count is written apart from the list of parts, so the two can disagree. "bad-count" uses
// that to claim 11 parts while giving only one.
fixture::Bytes EcAnswer(uint8_t Index, uint32_t ImageLength, const char* Signature,
                        const std::vector<uint32_t>& Parts, uint32_t Count) {
  fixture::Bytes out;
  Add8(out, Index);
  Add32(out, ImageLength);
  AddText(out, Signature, 8);
  Add32(out, Count);
  for (uint32_t part : Parts) {
    Add32(out, part);
  }
  return out;
}

struct MapAnswers {
  fixture::Bytes Whole, Protection, Private, Information, BlockMap, External;
};

// A 16 MiB part of 4 KiB blocks with the maps a notebook BIOS gives.
MapAnswers TypicalAnswers() {
  // Each whole-map entry takes 13 bytes: a type byte, then start, size and attributes as u32
  // values. The list ends with a WHOLE_MAP_END entry.
  const uint32_t base = 0xFF000000;
  MapAnswers a;
  const struct { uint8_t Type; uint32_t Start, Size, Attributes; } whole[] = {
      {0x01, base, 0x10000, 0}, {0x0A, base + 0x10000, 0x10000, 1}, {0x03, base + 0x20000, 0x0, 0},
      {0x05, base + 0x100000, 0xF00000, 2}, {WHOLE_MAP_END, 0, 1, 0}};
  for (const auto& e : whole) {
    Add8(a.Whole, e.Type);
    Add32(a.Whole, e.Start);
    Add32(a.Whole, e.Size);
    Add32(a.Whole, e.Attributes);
  }
  // Each protection entry takes 9 bytes: a type byte, then start and size. The list ends with
  // PROTECTION_MAP_END.
  const struct { uint8_t Type; uint32_t Start, Size; } protection[] = {
      {0x01, base + 0x10000, 0x10000}, {0x04, base + 0xFF0000, 0x10000}, {PROTECTION_MAP_END, 0, 0}};
  for (const auto& e : protection) {
    Add8(a.Protection, e.Type);
    Add32(a.Protection, e.Start);
    Add32(a.Protection, e.Size);
  }
  // The private map is start and size pairs with no type byte. It ends with a pair whose start is
  // PRIVATE_MAP_END.
  Add32(a.Private, base + 0x30000);
  Add32(a.Private, 0x2000);
  Add32(a.Private, PRIVATE_MAP_END);
  Add32(a.Private, 0);
  Add8(a.Information, 8);  // 16 MiB
  AddText(a.Information, "Zephrun Flash", 31);
  AddText(a.Information, "SPI 128 Mbit", 32);
  Add32(a.Information, 0x1840EF);
  Add32(a.Information, 0);
  // Pairs of u16 values ending in 0xFFFF. The run of 0x1000 blocks of 4 KiB covers the 16 MiB
  // part.
  Add16(a.BlockMap, 0x10);  // 4 KiB
  Add16(a.BlockMap, 0x1000);
  Add16(a.BlockMap, 0xFFFF);
  Add16(a.BlockMap, 0);
  // There are four region entries of 10 bytes each plus an end byte. The buffer must reach 40 + 1
  // bytes past EXTERNAL_NEW_MAP_OFFSET to hold the second copy.
  fixture::Bytes external(EXTERNAL_NEW_MAP_OFFSET + 4 * 10 + 1, 0);
  const struct { uint8_t Type; uint32_t Offset, Size; uint8_t Access; } regions[] = {
      {EXTERNAL_REGION_DESCRIPTOR, 0, 0x1000, 1}, {EXTERNAL_REGION_ME, 0x1000, 0x3FF000, 0},
      {EXTERNAL_REGION_GBE, 0x400000, 0x2000, 3}, {EXTERNAL_REGION_BIOS, 0x800000, 0x800000, 3}};
  // The same regions are written at offset 0 and again at EXTERNAL_NEW_MAP_OFFSET. Each copy is
  // closed by EXTERNAL_MAP_END at its start + 40.
  for (size_t at : {size_t(0), size_t(EXTERNAL_NEW_MAP_OFFSET)}) {
    size_t p = at;
    for (const auto& r : regions) {
      fixture::Bytes entry;
      Add8(entry, r.Type);
      Add32(entry, r.Offset);
      Add32(entry, r.Size);
      Add8(entry, r.Access);
      std::copy(entry.begin(), entry.end(), external.begin() + p);
      p += entry.size();
    }
    external[p] = EXTERNAL_MAP_END;
  }
  a.External = external;
  return a;
}

// Follows the order the harness reads: flags, six pieces, selection byte, then address and length
// pairs. A length of 4 is shifted left by 12, so each lookup marks 0x4000 bytes from its address
// as reserved. The harness reads at most eight such pairs.
fixture::Bytes RomMapInput(const MapAnswers& A, const std::vector<uint32_t>& Addresses, uint8_t Selection,
                           bool ShowTables = false) {
  fixture::Bytes out;
  Add8(out, ShowTables ? 1 : 0);
  AddPiece(out, A.Whole);
  AddPiece(out, A.Protection);
  AddPiece(out, A.Private);
  AddPiece(out, A.Information);
  AddPiece(out, A.BlockMap);
  AddPiece(out, A.External);
  Add8(out, Selection);
  for (uint32_t address : Addresses) {
    Add32(out, address);
    Add16(out, 4);
  }
  return out;
}
}  // namespace

Seeds BvdtSeeds() {
  Seeds seeds;
  fixture::Bvdt full;
  full.ModelName = "Zephrun QEMU Board";
  full.Version = "1.02.00";
  full.BuildDate = fixture::BvdtDate{2026, 5, 17};
  full.BuildTime = fixture::BvdtTime{13, 45, 9};
  full.Models = "BoardA,BoardB,,BoardD";
  full.Versions = "1.00,1.01,,1.03";
  full.ReleaseDate = fixture::BvdtDate{2026, 6, 1};
  full.RomMap = std::vector<fixture::BvdtRomMapEntry>{
      {0x01, 0xFFF00000, 0x10000, 0}, {0x08, 0xFFF80000, 0x10000, 1}, {0xFE, 0xFFFF0000, 0x10000, 2}};
  seeds["full"] = Bvdt(full);
  seeds["full-platform-listed"] = Bvdt(full, "BoardD");
  seeds["full-platform-check-list"] = Bvdt(full, "BoardB", 1);
  fixture::Bvdt plain;
  plain.ModelName = "Board";
  plain.Version = "0.90.01";
  seeds["plain"] = Bvdt(plain);
  fixture::Bvdt wide;
  wide.ModelName = std::string(200, 'M');
  wide.Version = std::string(24, 'V');
  seeds["wide-fields"] = Bvdt(wide);
  seeds["rom-map-unended"] = BvdtInput(0, "", fixture::BvdtRomMap({{0x01, 0xFFF00000, 0x10000, 0}}, false));
  return seeds;
}

Seeds EcPartSeeds() {
  Seeds seeds;
  seeds["single-part"] = EcAnswer(3, 0x40000, "", {}, 0);
  seeds["parts"] = EcAnswer(EC_SIZE_INDEX_NONE, 0x30000, "$ECINFO_", {0x10000, 0x20000, 0x8000}, 3);
  // The first two part sizes of 0xFFFFFFFF add up past 32 bits.
  seeds["ten-parts"] = EcAnswer(EC_SIZE_INDEX_NONE, 0x200000,
                                "$ECINFO_", {0xFFFFFFFF, 0xFFFFFFFF, 1, 2, 3, 4, 5, 6, 7, 8}, 10);
  seeds["bad-count"] = EcAnswer(EC_SIZE_INDEX_NONE, 0x10000, "$ECINFO_", {0x10000}, 11);
  return seeds;
}

Seeds RomMapSeeds() {
  Seeds seeds;
  const MapAnswers typical = TypicalAnswers();
  seeds["typical"] = RomMapInput(typical, {0xFF010000, 0xFF031000, 0xFF400000, 0xFFFFFFFF}, 0x01);
  seeds["typical-tables"] = RomMapInput(typical, {0xFF010000}, 0x02, true);
  MapAnswers specified = typical;
  // Information holds the size byte at 0, then 31 + 32 text bytes, then two u32 values at 64 and
  // 68. Bytes 68 to 70 set the second u32 to 0x00C00000, which is 12 MiB.
  specified.Information[0] = SIZE_INDEX_SPECIFIED;
  specified.Information[68] = 0x00;
  specified.Information[69] = 0x00;
  specified.Information[70] = 0xC0;  // 12 MiB
  seeds["size-specified"] = RomMapInput(specified, {0xFF400000}, 0x1F);
  MapAnswers overfull = typical;
  // Keeps the 0x1000 blocks of 4 KiB and adds a second run of one block before the 0xFFFF end,
  // 4097 blocks in all.
  overfull.BlockMap = {0x10, 0x00, 0x00, 0x10, 0x10, 0x00, 0x01, 0x00, 0xFF, 0xFF};
  seeds["block-table-overfull"] = RomMapInput(overfull, {}, 0);
  return seeds;
}

}  // namespace fuzzseeds
