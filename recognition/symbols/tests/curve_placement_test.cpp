// Recognised curves into the score: the staff step of a point, the line near a height, the notes at
// a curve's ends (tie, slur or nothing) and the entry of ties and slurs through a fake engine.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/page/staff_list.h"
#include "recognition/symbols/curve_placement.h"
#include "platform/testing/scoped_service.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/localizer_stages.h"
#include "recognition/symbols/tests/stem_test_records.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"
#include "score/model/tests/score_fixture.h"

namespace {

// Lines at rows 100 to 140 (h 40, half space 5): row 125 is step 131, the space under the middle line.
StaffList CpStaves() {
  // The later tests rely on this single stave: index 0 is the only valid one, and its height of 40
  // sets the size limits for curves.
  StaffList list;
  list.count = 1;
  list.staves[0] = TestStaffRecord(10, 5, 0, 2000, 100);
  list.staves[0].rightX = 2000;
  return list;
}

TEST(StaffSteps, StepOfAHeightAndTheLineNearIt) {
  const StaffList staves = CpStaves();
  const struct {
    int y, step;
  } steps[] = {{100, 136}, {140, 128}, {120, 132}, {125, 131}, {145, 127}, {150, 126}, {90, 138}};
  // A step is 5 rows and steps grow upwards from 128 on the bottom line, so row 125 gives 128 +
  // (140 - 125) / 5 = 131. Rows outside the staff go on the same way: 90 gives 138.
  for (const auto& c : steps) {
    int h = 0;
    EXPECT_EQ(StaffStepAt(500, c.y, staves, 0, &h), c.step) << c.y;
    EXPECT_EQ(h, 40);
  }
  EXPECT_EQ(StaffStepAt(500, 120, staves, 3), 128) << "no such stave";
  const int32_t lines[5] = {100, 110, 120, 130, 140};
  // The band is widened by 3 on both sides: 113 - 3 reaches the line at 110, index 1. For 125 and
  // 126 it spans 122 to 129 and misses both neighbours, so the answer is -1.
  EXPECT_EQ(StaffLineNear(lines, 113, 114, 3), 1);
  EXPECT_EQ(StaffLineNear(lines, 125, 126, 3), -1);
  EXPECT_EQ(StaffLineNear(lines, 126, 127, 3), 3) << "the band reaches y + 1";
  EXPECT_EQ(StaffLineNear(lines, 95, 96, 3), -1);
}

// A fake engine step: ties and slurs are noted, and answer as told.
class CpEngine : public LineOutputEngine {
 public:
  // The call is noted before answering, so a refused tie is still counted.
  bool TieCurveNotes(ScoreHeader*, int, int32_t first, int32_t second, int direction) override {
    ties.push_back({first, second, direction});
    return tieAnswer;
  }
  // Success is answered with the slur's own record offset and failure with -1. Each entry holds
  // the offset, the side and the x of both ends.
  int PlaceSlur(ScoreHeader*, int, int32_t slur, int side, POINT start, POINT end) override {
    slurs.push_back({slur, side, int(start.x), int(end.x)});
    return slurAnswer ? slur : -1;
  }
  std::vector<std::vector<int>> ties, slurs;
  bool tieAnswer = true, slurAnswer = true;
};

class CurvePlacementTest : public ScoreFixture {
 protected:
  // The base fixture has to be set up first, because BuildStaff writes into its header.
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaff());
  }
  // Kept apart from SetUp so that a test can restart the score and build the staff again for each
  // of its cases.
  void BuildStaff() {
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    header->rows[0].partBlock[part_block::kFlags] |= 0x08;  // recognised
    // Page positions become record positions by subtracting this corner. It is a copy, so it has
    // to be taken again whenever the staff is rebuilt.
    origin = *CursorGetStaffRect(header, 0);
  }
  // A stem at page x with notes of the given steps; the offsets of its notes.
  std::vector<int> AddStem(int x, std::initializer_list<int> notes, uint8_t fermata = 0) {
    const int rx = x - origin.left;
    // Column, stem and notes are appended in this order, and successive calls follow each other in
    // the stream whatever their x. The test with the end note stored first depends on that.
    const int column = Append(kKindVrte, column::kSize, {rx - 8, 0, rx + 2, 40});
    (void)column;
    const int s = Append(kKindStem, stem::kSize, {rx - 1, 0, rx + 1, 40});
    Rec(s)[stem::kFermataBowing] = fermata;
    // The stem's flags carry the number of notes that follow it, so the count must match the notes
    // appended below.
    Rec(s)[stem::kFlags] = static_cast<uint8_t>(notes.size() << stem::kNoteCountShift);
    std::vector<int> out;
    for (int step : notes) {
      const int n = Append(kKindNote, note::kSize);
      Rec(n)[note::kStep] = static_cast<uint8_t>(step);
      out.push_back(n);
    }
    return out;
  }
  void AddBarline(int x) { Append(kKindBarl, barline::kSize, {x - origin.left, 0, x - origin.left + 1, 40}); }
  // Both offsets are outputs, with -1 for an end that has no note. A negative result means that
  // nothing is to be entered.
  int Classify(const RECT& box, const RECT& ends, int32_t* first, int32_t* second) {
    return ClassifyCurveEnds(box, ends, header, staves, 0, first, second, 0, 4);
  }
  // Walks the whole stream from offset 0 until no record is left, so spans left behind anywhere in
  // it are counted.
  int Count(int kind) {
    int n = 0, at = 0;
    uint8_t* stream = CursorStream(header, 0);
    for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at)) n += RecordGetKind(rec) == kind;
    return n;
  }
  // Side 1 is an arch and 2 a cup; a nonzero slurs lets slurs be entered. The staff list is
  // borrowed from the fixture, and stages keeps its default unless a test sets it.
  CurvePlacement Curve(const RECT& box, const RECT& ends, int side, int slurs) {
    CurvePlacement c;
    c.extent = box;
    c.ends = ends;
    c.side = side;
    c.staffList = &staves;
    c.stave = 0;
    c.extended = slurs;
    c.unit = 4;
    return c;
  }
  StaffList staves = CpStaves();
  ShortRect origin{};
};

// A flat curve from x 110 to 190 at row 125 (step 131), no end near a line.
constexpr RECT kFlat{110, 120, 190, 127}, kFlatEnds{110, 125, 190, 125};

TEST_F(CurvePlacementTest, TwoNotesOfOneStepAreTied) {
  // The stems stand ten columns outside the curve's ends. The first one has two notes, and only
  // the one on step 131, the step of the ends at row 125, may be chosen.
  const auto a = AddStem(100, {131, 135});
  const auto b = AddStem(200, {131});
  int32_t first = 0, second = 0;
  EXPECT_EQ(Classify(kFlat, kFlatEnds, &first, &second), curve_result::kTie);
  EXPECT_EQ(first, a[0]);
  EXPECT_EQ(second, b[0]);
}

TEST_F(CurvePlacementTest, FlatCurveWithNothingAfterItIsATieRunningOn) {
  const auto a = AddStem(100, {131});
  int32_t first = 0, second = 0;
  EXPECT_EQ(Classify(kFlat, kFlatEnds, &first, &second), curve_result::kTie);
  EXPECT_EQ(first, a[0]);
  EXPECT_EQ(second, -1);
}

TEST_F(CurvePlacementTest, FlatCurveOverABarlineWithoutAnEndNoteIsASlur) {
  AddStem(100, {131});
  // The barline falls between the ends at 110 and 190. It alone turns the open tie of the test
  // above into a slur.
  AddBarline(150);
  int32_t first = 0, second = 0;
  EXPECT_EQ(Classify(kFlat, kFlatEnds, &first, &second), curve_result::kSlur);
}

TEST_F(CurvePlacementTest, TallCurveBetweenNotesOfOneStepIsASlur) {
  AddStem(100, {131});
  AddStem(200, {131});
  int32_t first = 0, second = 0;
  // The ends stay as they were and only the box grows, from 7 rows to 32, so its height alone
  // rules out a tie between two notes that would otherwise be tied.
  EXPECT_EQ(Classify(RECT{110, 95, 190, 127}, kFlatEnds, &first, &second), curve_result::kSlur);
}

TEST_F(CurvePlacementTest, EndNoteBeforeTheStartNoteEntersNothing) {
  // Order in the stream decides, not x: the note at 200 comes earlier there than the start note at
  // 100, and a pair running backwards is refused.
  AddStem(200, {131});  // stored before the start stem
  AddStem(100, {131});
  int32_t first = 0, second = 0;
  EXPECT_LT(Classify(kFlat, kFlatEnds, &first, &second), 0);
}

TEST_F(CurvePlacementTest, EndNoteWithAnAccidentalOrAnotherStepIsNoTieEnd) {
  AddStem(100, {131});
  const auto b = AddStem(200, {131, 133});
  // The sharp bars the note on step 131 and the other note is on step 133, so neither can end the
  // tie. The curve still counts as a tie, with no second note.
  Rec(b[0])[note::kAccidental] = note::kSharp;
  int32_t first = 0, second = 0;
  EXPECT_EQ(Classify(kFlat, kFlatEnds, &first, &second), curve_result::kTie) << "running on, with no end note";
  EXPECT_EQ(second, -1);
}

TEST_F(CurvePlacementTest, NoteAlreadyStartingATieIsNoStartAndTheFirstColumnsNoteEndsASlur) {
  const auto a = AddStem(100, {131});
  // Marking the tie's start on the note keeps it from being picked again as the start of another
  // one.
  Rec(a[0])[note::kTie] = note::kTieStarts;
  AddStem(200, {131});
  int32_t first = 0, second = 0;
  // The first column's end note: a slur, or nothing when that note already ends a tie.
  EXPECT_EQ(Classify(RECT{150, 120, 190, 127}, RECT{150, 125, 190, 125}, &first, &second), curve_result::kSlur);
  EXPECT_EQ(first, -1);
}

TEST_F(CurvePlacementTest, ATieTiesTheNotesWithTheCurvesDirection) {
  const auto a = AddStem(100, {131});
  const auto b = AddStem(200, {131});
  CpEngine engine;
  // The label starts as the wrong kind, so the check below proves that it was written.
  int label = line_kind::kSlur;
  EXPECT_EQ(ResolveCurve(engine, header, 0, Curve(kFlat, kFlatEnds, 1, 0), &label), 1);
  EXPECT_EQ(label, line_kind::kTie);
  ASSERT_EQ(engine.ties.size(), 1u);
  EXPECT_EQ(engine.ties[0], (std::vector<int>{a[0], b[0], -1}));
  // The fake engine leaves the notes unmarked, so the same pair can be tied a second time. Side 1
  // gives direction -1 and side 2 gives 1.
  EXPECT_EQ(ResolveCurve(engine, header, 0, Curve(kFlat, kFlatEnds, 2, 0), &label), 1);
  EXPECT_EQ(engine.ties[1][2], 1) << "a cup ties below";
  EXPECT_EQ(Count(kKindSlur), 0);
}

TEST_F(CurvePlacementTest, AFailedTieBecomesASlurOnlyWhenSlursAreAllowed) {
  AddStem(100, {131});
  AddStem(200, {131});
  CpEngine engine;
  engine.tieAnswer = false;
  int label = line_kind::kTie;
  // With slurs off, the label still changes to slur although nothing is entered and the result is
  // 0.
  EXPECT_EQ(ResolveCurve(engine, header, 0, Curve(kFlat, kFlatEnds, 1, 0), &label), 0);
  EXPECT_EQ(label, line_kind::kSlur);
  EXPECT_EQ(Count(kKindSlur), 0);
  label = line_kind::kTie;
  // With slurs on, the failed tie falls back to a slur, which adds two records: the slur and its
  // end.
  EXPECT_EQ(ResolveCurve(engine, header, 0, Curve(kFlat, kFlatEnds, 1, 1), &label), 1);
  EXPECT_EQ(label, line_kind::kSlur);
  EXPECT_EQ(Count(kKindSlur), 1);
  EXPECT_EQ(Count(kKindSlurEnd), 1);
}

TEST_F(CurvePlacementTest, ASlurSpanGetsTheCurvesBoxAndNoVoiceAndIsLaidOut) {
  AddStem(100, {131});
  AddStem(200, {129});
  CpEngine engine;
  int label = line_kind::kTie;
  // The box is 37 rows high and the notes lie on different steps, so no tie is tried and the
  // engine is asked only for a slur.
  const RECT tall{110, 90, 190, 127};
  ASSERT_EQ(ResolveCurve(engine, header, 0, Curve(tall, kFlatEnds, 1, 1), &label), 1);
  EXPECT_EQ(label, line_kind::kSlur);
  EXPECT_TRUE(engine.ties.empty());
  ASSERT_EQ(engine.slurs.size(), 1u);
  const uint8_t* slurRec = Rec(engine.slurs[0][0]);
  ASSERT_EQ(RecordGetKind(slurRec), kKindSlur);
  const ShortRect& e = *record::Extent(const_cast<uint8_t*>(slurRec));
  // The record holds positions relative to the staff's corner, so the page box is shifted by the
  // origin; the end points handed to the engine are shifted the same way.
  EXPECT_EQ(e.left, tall.left - origin.left);
  EXPECT_EQ(e.top, tall.top - origin.top);
  EXPECT_EQ(e.right, tall.right - origin.left);
  EXPECT_EQ(Get16(slurRec, slur::kVoice), -1);
  EXPECT_EQ(engine.slurs[0][1], -1) << "an arch lies above";
  EXPECT_EQ(engine.slurs[0][2], kFlatEnds.left - origin.left);
}

TEST_F(CurvePlacementTest, SlursThatAreNotEnteredLeaveNoSpan) {
  const struct {
    const char* what;
    RECT box;
    bool laidOut;
    uint8_t fermata;
  } cases[] = {
      {"narrower than a quarter of the staff", {110, 90, 118, 127}, true, 0},
      {"the engine cannot lay it out", {110, 90, 190, 127}, false, 0},
      {"the arc of a fermata over the column", {96, 80, 104, 95}, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new score for each case keeps records of one case out of the counts of the next.
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildStaff());
    AddStem(100, {131}, c.fermata);
    AddStem(200, {129});
    CpEngine engine;
    engine.slurAnswer = c.laidOut;
    int label = line_kind::kTie;
    // Both ends sit at the bottom corners of the box, as they do for an arch. The first box is 8
    // columns wide, under a quarter of the staff height of 40, which is 10.
    const RECT ends{c.box.left, c.box.bottom, c.box.right, c.box.bottom};
    // Both counts must be 0 even when the engine refuses after the span was made, so a refusal has
    // to take out the slur and its end together.
    EXPECT_EQ(ResolveCurve(engine, header, 0, Curve(c.box, ends, 1, 1), &label), 0);
    EXPECT_EQ(Count(kKindSlur), 0);
    EXPECT_EQ(Count(kKindSlurEnd), 0);
  }
}

// The stem checks' mark lists: list `list` holds one mark.
class CpMarkStages : public LocalizerStages {
 public:
  CpMarkStages(int list, RECT mark) : list_(list), mark_(mark) {}
  bool FindIntersectingMark(int list, RECT* r) override {
    // Boxes that merely touch count as meeting, since only a strict gap rejects. On a hit the
    // search box is overwritten with the mark's box; on a miss it is left as it was.
    if (list != list_ || mark_.right < r->left || r->right < mark_.left || mark_.bottom < r->top ||
        r->bottom < mark_.top)
      return false;
    *r = mark_;
    return true;
  }

 private:
  int list_;
  RECT mark_;
};

TEST_F(CurvePlacementTest, AMarkAsWideAsTheCurveStopsTheSlur) {
  AddStem(100, {131});
  AddStem(200, {129});
  const RECT tall{110, 90, 190, 127};
  const struct {
    int list;
    RECT mark;
    int entered;
  } cases[] = {{1, {112, 88, 186, 100}, 0}, {0, {100, 88, 195, 100}, 0}, {1, {140, 88, 150, 100}, 1}};
  // The curve is 80 columns wide. Marks 74 and 95 wide stop the slur, one from each list, while
  // one 10 wide does not. The entering case comes last, so no slur is in the score before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark.left);
    CpMarkStages marks(c.list, c.mark);
    CpEngine engine;
    int label = line_kind::kTie;
    CurvePlacement curve = Curve(tall, kFlatEnds, 1, 1);
    // Only the address is stored, so the marks must outlive the call to ResolveCurve.
    curve.stages = &marks;
    EXPECT_EQ(ResolveCurve(engine, header, 0, curve, &label), c.entered);
    EXPECT_EQ(engine.slurs.size(), size_t(c.entered));
  }
}

}  // namespace
