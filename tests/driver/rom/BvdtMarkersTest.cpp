// The one-pass search for the markers of a BVDT: the first occurrence of
// each marker asked for, wherever the others are, and nothing read past
// the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/rom/BvdtMarkers.h"

namespace {

constexpr UINT32 kAll = BVDT_MARKER_BIT(BvdtMarkerTable) | BVDT_MARKER_BIT(BvdtMarkerModels) |
                        BVDT_MARKER_BIT(BvdtMarkerVersions) | BVDT_MARKER_BIT(BvdtMarkerReleaseDate) |
                        BVDT_MARKER_BIT(BvdtMarkerRomMap);
constexpr UINTN kUnset = 0xEEEE;

struct MarkersCase {
  const char* Name;
  std::string Image;
  UINT32 Wanted;
  // Content offset per marker (just past it); kUnset when not found.
  UINTN Table, Models, Versions, ReleaseDate, RomMap;
};

class BvdtMarkersTest : public testing::TestWithParam<MarkersCase> {};

TEST_P(BvdtMarkersTest, FindsTheFirstOfEachWantedMarker) {
  const MarkersCase& c = GetParam();
  // Exactly the image's bytes, so a read past them is caught.
  const std::vector<UINT8> image(c.Image.begin(), c.Image.end());
  UINTN at[BvdtMarkerCount] = {kUnset, kUnset, kUnset, kUnset, kUnset};
  const UINTN expected[BvdtMarkerCount] = {c.Table, c.Models, c.Versions, c.ReleaseDate, c.RomMap};
  UINT32 expectedBits = 0;
  for (UINT32 m = 0; m < BvdtMarkerCount; m++) {
    expectedBits |= expected[m] != kUnset ? BVDT_MARKER_BIT(m) : 0;
  }

  EXPECT_EQ(FindBvdtMarkers(image.data(), image.size(), c.Wanted, at), expectedBits);

  for (UINT32 m = 0; m < BvdtMarkerCount; m++) {
    EXPECT_EQ(at[m], expected[m]) << "marker " << m;
    UINTN single = kUnset;
    const BOOLEAN alone = FindBvdtMarker((BVDT_MARKER)m, image.data(), image.size(), &single);
    if ((c.Wanted & BVDT_MARKER_BIT(m)) != 0) {
      // Asked alone, a marker is found at the same place.
      EXPECT_EQ(alone, expected[m] != kUnset) << "marker " << m;
      EXPECT_EQ(single, expected[m]) << "marker " << m;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, BvdtMarkersTest,
    testing::Values(
        MarkersCase{"AllInReverseOrder", "$TELUX..$RDATE.$VEREX.$PRODEX.$BVDT", kAll, 35, 29, 21, 14, 6},
        MarkersCase{"FirstOccurrenceCounts", "x$BVDTyy$BVDTzz$TELUX$TELUX",
                    BVDT_MARKER_BIT(BvdtMarkerTable) | BVDT_MARKER_BIT(BvdtMarkerRomMap), 6, kUnset, kUnset, kUnset,
                    21},
        MarkersCase{"OnlyTheWantedAreWritten", "$BVDT$PRODEX$VEREX", BVDT_MARKER_BIT(BvdtMarkerVersions), kUnset,
                    kUnset, 18, kUnset, kUnset},
        MarkersCase{"AtTheStart", "$BVDT", kAll, 5, kUnset, kUnset, kUnset, kUnset},
        MarkersCase{"PartialMatchesOverlap", "$$BVD$BVDT$VERE$VEREX", kAll, 10, kUnset, 21, kUnset, kUnset},
        MarkersCase{"CutByTheEnd", "......$BVDT.$TELU", kAll, 11, kUnset, kUnset, kUnset, kUnset},
        MarkersCase{"ManyDollarsNoMarker", std::string(100, '$'), kAll, kUnset, kUnset, kUnset, kUnset, kUnset},
        MarkersCase{"Empty", "", kAll, kUnset, kUnset, kUnset, kUnset, kUnset},
        MarkersCase{"NothingWanted", "$BVDT", 0, kUnset, kUnset, kUnset, kUnset, kUnset}),
    [](const testing::TestParamInfo<MarkersCase>& Info) { return Info.param.Name; });

TEST(BvdtMarkersTest, NoImageFindsNothing) {
  UINTN at[BvdtMarkerCount] = {kUnset, kUnset, kUnset, kUnset, kUnset};
  EXPECT_EQ(FindBvdtMarkers(nullptr, 16, kAll, at), 0u);
  EXPECT_EQ(at[BvdtMarkerTable], kUnset);
}

}  // namespace
