// Clefs, key signatures, time signatures and rests of the sign lists written into a score staff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "score/model/model_services.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/signs.h"
#include "score/model/staff_stream.h"

namespace {

// Records where the engine was asked to place signs.
class loPlacingLayout : public QuietLayoutService {
 public:
  // Both overrides append to one vector and keep only the record offset and x, so an empty vector
  // means that the sign kept its own rectangle.
  void PlaceClef(ScoreHeader*, int, int offset, int x) override { placed.push_back({offset, x}); }
  void PlaceKeySignature(ScoreHeader*, int, int offset, int x) override { placed.push_back({offset, x}); }
  std::vector<std::pair<int, int>> placed;
};

// A sign above every rest and a dot wherever it looks.
class loRestFinds : public LocalizerStages {
 public:
  int FindSignAboveBelow(const RecognitionPage*, const RECT& rest, int, int, int, int, const TrBufTable*,
                         RECT* sign) override {
    *sign = RECT{rest.left, rest.top - 30, rest.right, rest.top - 20};
    // The rectangle above the rest is filled in whatever the result is; signBits alone tells the
    // caller whether a sign was found and on which side.
    return signBits;
  }
  // Succeeds for the first `dots` searches and then returns 0. The count goes up before the test,
  // so failed searches are included: one dot gives two searches.
  int FindStemFlag(const RecognitionPage*, const RECT& window, const TrBufTable*, int, int, RECT* found) override {
    ++searches;
    if (searches > dots) return 0;
    *found = RECT{window.left + 2, window.bottom - 6, window.left + 6, window.bottom - 2};
    return window.left + 8;
  }
  int signBits = 0;
  int dots = 0;
  int searches = 0;
};

class ListOutput : public LocalizerScore {
 protected:
  // One part whose page holds one system of `staves` staves 64 high, from the page's left edge;
  // row 0 on the first. With `clefs` every staff opens with a G clef.
  void Build(int staves, bool clefs = true) {
    SetUpKindsAndFormat(64);
    // With no left margin the staff starts at the page's left edge.
    Put16(header->pageFormat, page_format::kLeftMargin, 0);
    ASSERT_NO_FATAL_FAILURE(AddPart(staves, 1, 1));
    // Runs from the last staff to the first, so that the cursor and `staff` are both left on staff
    // 0, which the tests then use.
    for (int s = staves - 1; s >= 0; --s) {
      ASSERT_EQ(SeekPageStaff(header, 0, s), 1);
      staff = *CursorGetStaffRect(header, 0);
      if (clefs) {
        ASSERT_GE(StaffInsertClef(header, ShortPoint{I16(staff.left + 30), I16(staff.top + 32)}, 1), 0);
      }
    }
    ASSERT_EQ(staff.bottom - staff.top, 64);
    // Drops whatever the opening clefs recorded, so that only the output under test shows.
    layout.placed.clear();
  }
  uint8_t* Rec(int offset) { return StreamRecordAt(S(), offset); }
  // Records of a kind in row 0's staff.
  int Count(int kind) {
    // Walks the staff the cursor is on, so a test has to seek before counting on another staff.
    int n = 0, at = 0;
    for (uint8_t* rec = Rec(0); rec; rec = StreamStepRecord(S(), &at))
      if (RecordGetKind(rec) == kind) ++n;
    return n;
  }
  // Turns staff-relative edges into page coordinates; valid only after Build has set `staff`.
  RECT OnStaff(int left, int top, int right, int bottom) const {
    return RECT{staff.left + left, staff.top + top, staff.left + right, staff.top + bottom};
  }

  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
  ShortRect staff{};
  loPlacingLayout layout;
  // The field exists for its initializer, which stores the layout's address while the fixture is
  // constructed, before any test body calls Build.
  ScoreLayoutService* const layoutSet_ = storeLayout = &layout;  // on every store Restart makes
};

TEST_F(ListOutput, ClefsKeepTheirRectangleUpToTheOpeningPlace) {
  ASSERT_NO_FATAL_FAILURE(Build(1, false));
  CClefList& clefs = localizer.clefList;
  // The rectangle is 80 high around the staff's middle, row 32. Only its x changes: 40 - 17 = 23
  // and 60 - 17 = 43.
  clefs.AddSignItem(0, OnStaff(40, -8, 60, 72), 1);  // h 64: c = 32 - 8 = 24
  const int offset = clefs.OutputItem(0, header, 0);
  ASSERT_GE(offset, 0);
  const ShortRect* r = record::Extent(Rec(offset));
  EXPECT_EQ(r->left, 23) << "moved left by 17";
  EXPECT_EQ(r->right, 43);
  EXPECT_EQ(r->top, -8);
  EXPECT_EQ(r->bottom, 72);
  EXPECT_TRUE(layout.placed.empty());

  // The second item goes to index 1. The engine is expected to get x 300, measured from the
  // staff's left edge, instead of a kept rectangle.
  clefs.AddSignItem(0, OnStaff(300, 0, 320, 64), 0x82);  // placed by the engine
  const int placed = clefs.OutputItem(1, header, 0);
  ASSERT_GE(placed, 0);
  ASSERT_EQ(layout.placed.size(), 1u);
  EXPECT_EQ(layout.placed[0], (std::pair<int, int>{placed, 300}));
}

TEST_F(ListOutput, KeySignaturesTakeTheirTypeAndCount) {
  const struct {
    int flats, count, type;
  } cases[] = {{0, 3, 16}, {1, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flats);
    Restart();
    layout.placed.clear();
    ASSERT_NO_FATAL_FAILURE(Build(1));
    CKeySignatureList& keys = localizer.keySignatureList;
    // Restart makes a new score, but the localizer's list belongs to the fixture and would still
    // hold the previous case's key at index 0.
    keys.Clear();
    ShortRect parts[3];
    for (int k = 0; k < 3; ++k) parts[k].Assign(staff.left + 200 + 12 * k, staff.top, staff.left + 210 + 12 * k, staff.top + 30);
    // Three rectangles are passed in both cases, though the second key has two flats: the stored
    // count comes from the argument. The expected x, 200, is the first rectangle's left edge.
    keys.AddKeySignatureItem(0, c.flats, c.count, parts);
    const int offset = keys.OutputItem(0, header, 0);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(Rec(offset)[key_sig::kType], c.type);
    EXPECT_EQ(Rec(offset)[key_sig::kCount], c.count);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // placed.
    ASSERT_FALSE(layout.placed.empty());
    EXPECT_EQ(layout.placed.back(), (std::pair<int, int>{offset, 200}));
  }
}

// A change to C by naturals alone stands right of the key it cancels; written right to left it
// would come first, find nothing to cancel and be dropped by the staff.
TEST_F(ListOutput, AKeyOfNaturalsAloneIsWrittenAfterTheKeyItCancels) {
  const struct {
    int flats, count;
  } starts[] = {{0, 3}, {1, 2}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.flats);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build(1));
    CKeySignatureList& keys = localizer.keySignatureList;
    keys.Clear();
    ShortRect parts[3];
    for (int k = 0; k < 3; ++k) parts[k].Assign(staff.left + 60 + 12 * k, staff.top, staff.left + 70 + 12 * k, staff.top + 30);
    keys.AddKeySignatureItem(0, start.flats, start.count, parts);
    // Moves the parts from x 60 to x 210, right of the first key; a count of 0 then makes this an
    // item of naturals alone.
    for (int k = 0; k < 3; ++k) parts[k].Move(150, 0);
    keys.AddKeySignatureItem(0, 0, 0, parts);
    EXPECT_EQ(keys.OutputAll(header, 0), 2);
    // The pointers lead into the staff's stream, so they are gathered after OutputAll has done its
    // inserting.
    std::vector<const uint8_t*> written;
    int at = 0;
    for (uint8_t* rec = Rec(0); rec; rec = StreamStepRecord(S(), &at))
      if (RecordGetKind(rec) == kKindKysg) written.push_back(rec);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0][key_sig::kCount], start.count);
    EXPECT_EQ(written[1][key_sig::kCount], 0);
    EXPECT_EQ(written[1][key_sig::kPreviousType], start.flats ? key_sig::kFlats : key_sig::kSharps);
    EXPECT_EQ(written[1][key_sig::kNaturals], start.count) << "every accidental of the old key cancelled";
  }
}

TEST_F(ListOutput, AGroupedTimeSignatureGoesIntoEveryStaffOfTheSystem) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  CTimeSignatureList& times = localizer.timeSignatureList;
  // Only staff 0 has a part, yet the loop below expects one sign on both staves.
  times.AddTimeSignaturePart(1, 0, OnStaff(400, 0, 420, 64), 3, 4);
  EXPECT_GE(times.OutputItem(0, header, 0), 0);
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(SeekPageStaff(header, 0, s), 1);
    EXPECT_EQ(Count(kKindTmsg), 1) << s;
  }
}

TEST_F(ListOutput, EachStaffTakesItsPartOfAGroupedTimeSignature) {
  // Parts 40 apart: each staff gets its one sign, lined up across the system.
  ASSERT_NO_FATAL_FAILURE(Build(2));
  CTimeSignatureList& times = localizer.timeSignatureList;
  times.AddTimeSignaturePart(1, 0, OnStaff(400, 0, 420, 64), 3, 4);
  times.AddTimeSignaturePart(1, 1, OnStaff(440, 100, 460, 164), 3, 4);
  // Both parts must have joined a single item, since only item 0 is output. The conditional turns
  // a null item into a count of 0, which fails the check without being dereferenced.
  ASSERT_EQ(times.GetItem(0) ? static_cast<const TimeSignatureItem&>(*times.GetItem(0)).count : 0, 2);
  ASSERT_GE(times.OutputItem(0, header, 0), 0);
  std::vector<int> xs;
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(SeekPageStaff(header, 0, s), 1);
    EXPECT_EQ(Count(kKindTmsg), 1) << s;
    int at = 0;
    for (uint8_t* rec = Rec(0); rec; rec = StreamStepRecord(S(), &at))
      if (RecordGetKind(rec) == kKindTmsg) xs.push_back(record::Extent(rec)->left);
  }
  // One left edge per staff. The parts were 40 apart, at 400 and 440, and must come out equal.
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_EQ(xs[0], xs[1]);
}

TEST_F(ListOutput, RestsSnapToLinesAndKeepTheirSignsAndDots) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  // The page staff lies where the score staff does: no vertical correction.
  StaffRecord record;
  record.spacing = 16;
  record.leftX = staff.left;
  record.rightX = staff.right;
  record.sampleCount = 2;
  // Each sample holds an x followed by the rows of the five lines, here 0, 16, 32, 48 and 64 below
  // the staff's top, at both ends of the staff.
  for (int k = 0; k < 2; ++k) {
    record.sample(k)[0] = k ? staff.right : staff.left;
    for (int j = 0; j < 5; ++j) record.sample(k)[1 + j] = staff.top + 16 * j;
  }
  PageGeometryValues geometry;
  geometry.width = 2000;
  geometry.height = 3000;
  // This value comes back as the fermata playback of the rests that have a sign.
  session.options.articulationValues[2] = 50;
  ASSERT_EQ(LocSetUpStaveParams(localizer, 0, record, geometry, 16, 18), 1);
  loRestFinds finds;
  session.SetStages(&finds);

  // In the first case top 19 snaps to the line at 16 and the left edge moves from 500 to 484; the
  // others keep their place. Sign bits 4 and 8 are stored as 2 and 3, and five available dots are
  // cut to three.
  const struct {
    const char* name;
    int kind, top, bottom;
    int signBits, dots;
    int wantTop, wantLeft;  // staff-relative; the rest is 20 wide from x 500
    int fermataBits, dotsStored;
  } cases[] = {
      {"half rest 3 below the second line", 2, 19, 27, 0, 0, 16, 484, 0, 0},
      {"whole rest far above the staff", 2, -40, -32, 0, 0, -40, 500, 0, 0},
      {"sign above, three dots", 4, 10, 40, 4, 5, 10, 500, 2, 3},
      {"sign below", 4, 10, 40, 8, 1, 10, 500, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The staff is not rebuilt between cases, so each rest goes 100 further right. The subtraction
    // gives the case's index only because c is a reference into the array.
    const int shift = 100 * static_cast<int>(&c - cases);  // a column of its own
    finds.signBits = c.signBits;
    finds.dots = c.dots;
    finds.searches = 0;
    CRestList& rests = localizer.restList;
    rests.Clear();
    rests.AddSignItem(0, OnStaff(500 + shift, c.top, 520 + shift, c.bottom), c.kind);
    ASSERT_EQ(SeekPageStaff(header, 0, 0), 1);
    const int column = rests.OutputItem(0, header, 0);
    ASSERT_GE(column, 0);
    // OutputItem returns the column's offset and leaves the cursor on the stem record, so the stem
    // has to be read before the next seek.
    const uint8_t* stem = Rec(CursorGetRecordOffset(header, 0));
    ASSERT_EQ(RecordGetKind(stem), kKindStem);
    const ShortRect* r = record::Extent(stem);
    EXPECT_EQ(r->top, c.wantTop);
    EXPECT_EQ(r->left - shift, c.wantLeft);
    EXPECT_EQ(stem[stem::kDots], c.dotsStored);
    // Searching ends at the first miss or after the third dot: 0 dots take one search, 1 takes two
    // and 5 take three.
    EXPECT_EQ(finds.searches, c.dots > 3 ? 3 : c.dots + 1) << "no fourth search";
    EXPECT_EQ(stem[stem::kFermataBowing] & 3, c.fermataBits);
    EXPECT_EQ(stem[stem::kFermataPlayback], c.signBits ? 50 : 0);
    const ShortRect* col = record::Extent(Rec(column));
    EXPECT_LE(col->left, r->left);
    // For the sign above, the column must reach up to 10 - 30 = -20; otherwise it only has to
    // reach the rest's own top.
    EXPECT_LE(col->top, c.signBits == 4 ? c.top - 30 : r->top) << "the column holds the sign";
  }
}

}  // namespace
