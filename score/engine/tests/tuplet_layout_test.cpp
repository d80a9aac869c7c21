/*
 * Checks how overlapping tuplets are sorted into levels and how a bracket's two end heights follow
 * from its extent. The level tests build a stream of tuplet records, whose extents alone decide
 * which ones overlap, and watch the placing callback. The bracket tests pass one record to
 * ComputeTupletBracket and look at both the rectangle returned and the ends stored in the record,
 * which a later call uses again.
 */
#include <gtest/gtest.h>

#include "score/engine/tests/stream_builder.h"
#include "score/engine/tuplet_layout.h"

namespace {

constexpr int kTupletLength = 32;

// The placement byte also holds the above bit, so the level has to be masked out.
int Level(StreamBuilder& s, int offset) { return s.Record(offset)[tuplet::kPlacement] & tuplet::kLevelMask; }

}  // namespace

TEST(TupletLevels, EnclosingBracketStandsOutside) {
  StreamBuilder s(0, 0, 1000, 40);
  const int first = s.Add("tupl", kTupletLength, 10, -30, 100, -10);
  const int second = s.Add("tupl", kTupletLength, 110, -30, 200, -10);
  const int sextuplet = s.Add("tupl", kTupletLength, 10, -40, 200, -10);
  const int alone = s.Add("tupl", kTupletLength, 500, 50, 600, 70);  // below the staff, alone
  s.Record(sextuplet)[tuplet::kPlacement] = tuplet::kAbove;

  EXPECT_EQ(CountOverlappingTuplets(s.Data(), sextuplet), 2);
  EXPECT_EQ(CountOverlappingTuplets(s.Data(), first), 0) << "covered by the sextuplet, overlaps no edge";
  // -1 stands for a tuplet that meets no other, as opposed to 0 for one that meets another but
  // encloses none.
  EXPECT_EQ(CountOverlappingTuplets(s.Data(), alone), -1);

  std::vector<int> placed;
  EXPECT_EQ(RelevelAndPlaceTuplets(s.Data(), [&](int offset) { placed.push_back(offset); }), 3);
  // The level is not the raw count: the sextuplet counts 2 but goes to level 1, directly outside
  // the two on level 0.
  EXPECT_EQ(Level(s, first), 0);
  EXPECT_EQ(Level(s, second), 0);
  EXPECT_EQ(Level(s, sextuplet), 1);
  EXPECT_EQ(s.Record(sextuplet)[tuplet::kPlacement] & tuplet::kAbove, tuplet::kAbove) << "above bit kept";
  EXPECT_EQ(Level(s, alone), 0);
  EXPECT_EQ(placed, (std::vector<int>{first, second, sextuplet})) << "the lone tuplet is not placed again";
}

TEST(TupletLevels, ManyOverlappingTupletsStayInsideTheBuffer) {
  StreamBuilder s(0, 0, 4000, 40);
  std::vector<int> offsets;
  // 60 wide at a distance of 40, so neighbours share 20: 0..60, 40..100 and so on.
  for (int i = 0; i < 80; ++i) offsets.push_back(s.Add("tupl", kTupletLength, i * 40, -20, i * 40 + 60, -10));
  int32_t buffer[tuplet::kLevelBufferSize + 1];
  // A guard value just past the buffer; a write beyond the end would change it.
  buffer[tuplet::kLevelBufferSize] = 0x5A5A5A5A;
  // The result counts the 80 overlapping tuplets, while the callback below runs just as often as
  // the buffer has entries.
  EXPECT_EQ(ComputeTupletLevels(s.Data(), buffer), 80);
  EXPECT_EQ(buffer[tuplet::kLevelBufferSize], 0x5A5A5A5A);
  int placed = 0;
  RelevelAndPlaceTuplets(s.Data(), [&](int) { ++placed; });
  EXPECT_EQ(placed, tuplet::kLevelBufferSize);
}

TEST(TupletLevels, EntriesOrderByCount) {
  // The count is in the upper 16 bits. The lower halves are ordered the other way, 500 against 20,
  // so the result shows that the count decides.
  const int32_t low = (1 << 16) | 500, high = (3 << 16) | 20;
  EXPECT_LT(CompareTupletEntries(&low, &high), 0);
  EXPECT_GT(CompareTupletEntries(&high, &low), 0);
  EXPECT_EQ(CompareTupletEntries(&low, &low), 0);
}

TEST(TupletBracket, EndsFromTheExtent) {
  // Extent 100..300 x 20..80, line spacing 10, number glyph height 12.
  const struct {
    const char* name;
    uint8_t placement, flags;
    uint16_t options;
    int left, right;
    bool stored;
  } cases[] = {
      {"above", tuplet::kAbove, 0, 0, 30, 63, true},
      {"above reversed", tuplet::kAbove, tuplet::kSlopeReversed, 0, 63, 30, true},
      {"above offset", tuplet::kAbove, 0, tuplet::kOptionOffset, 20, 53, true},
      {"above flat", tuplet::kAbove, 0, tuplet::kOptionFlat, 63, 63, false},
      {"below", 0, 0, 0, 37, 70, true},
      {"below reversed offset", 0, tuplet::kSlopeReversed, tuplet::kOptionOffset, 80, 47, true},
      {"below flat", 0, 0, tuplet::kOptionFlat, 37, 37, false},
  };
  // Above, the left end is 20 + 10 = 30 and the right end 80 - 12 - 5 = 63; below, they are 20 +
  // 12 + 5 = 37 and 80 - 10 = 70. The offset option moves both by one spacing, up for above and
  // down for below. Flat uses the end nearer the notes' middle, 63 or 37, for both sides and
  // leaves the record's fields at 0.
  for (const auto& c : cases) {
    StreamBuilder s(0, 0, 1000, 40);
    uint8_t* rec = s.Record(s.Add("tupl", kTupletLength, 100, 20, 300, 80));
    rec[tuplet::kPlacement] = c.placement;
    rec[tuplet::kSlope] = c.flags;
    RECT r;
    EXPECT_EQ(ComputeTupletBracket(rec, &r, 10, 12, c.options), 0);
    EXPECT_EQ(r, (RECT{100, c.left, 300, c.right})) << c.name;
    EXPECT_EQ(Get16(rec, tuplet::kLeftY), c.stored ? c.left : 0) << c.name;
    EXPECT_EQ(Get16(rec, tuplet::kRightY), c.stored ? c.right : 0) << c.name;
  }
}

TEST(TupletBracket, StoredEndsStandAndZeroIsKeptAsMinusOne) {
  StreamBuilder s(0, 0, 1000, 40);
  uint8_t* rec = s.Record(s.Add("tupl", kTupletLength, 0, -15, 200, 15));
  rec[tuplet::kPlacement] = tuplet::kAbove;
  RECT r;
  ComputeTupletBracket(rec, &r, 10, 10, 0);  // right end: 15 - 10 - 5 = 0
  // The rectangle still gets the true 0. The record gets -1, because a stored 0 reads as an end
  // not yet computed.
  EXPECT_EQ(r.bottom, 0);
  EXPECT_EQ(Get16(rec, tuplet::kRightY), -1);
  // The extent's bottom goes from 15 to 90. Computed afresh, the right end would be 90 - 10 - 5 =
  // 75.
  Put16(rec, record::kExtent + 6, 90);  // the notes move; the stored ends stay
  ComputeTupletBracket(rec, &r, 10, 10, 0);
  EXPECT_EQ(r, (RECT{0, -5, 200, -1}));
}
