// Ties and slurs into the score: the placement's kind wins, a curve that wrote nothing is tried
// again, and the walk over a staff's records joins the notes of every tie; the page image the
// localizer lends out comes back to the job however the page ends.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/page_image.h"

namespace {

// Ties two notes when the curve's left end lies at x 30 or less; records every placement.
class toPlacingEngine : public LineOutputEngine {
 public:
  // Logs the call before deciding, so refused tries show up in `calls` too. A left end at 20 turns
  // `*kind` into a tie and one at 50 into a slur. One at 100 returns 0 and leaves `*kind` as the
  // caller set it.
  int PlaceTieOrSlur(ScoreHeader*, int, const CurvePlacement& c, int* kind) override {
    calls.push_back(std::to_string(c.ends.left) + " side " + std::to_string(c.side) + " extended " +
                    std::to_string(c.extended));
    if (c.ends.left > 60) return 0;  // no notes at its ends
    *kind = c.ends.left <= 30 ? line_kind::kTie : line_kind::kSlur;
    return 1;
  }
  // Returns the running total, so a second join pass for the same output would show as `joins ==
  // 2`.
  int JoinTiedNotes(ScoreHeader*, int, const CLineLocalizer&) override { return ++joins; }
  std::vector<std::string> calls;
  int joins = 0;
};

class TieOutputTest : public LocalizerScore {
 protected:
  // The base fixture and the one-stave system must exist before the localizer's stave 0 gets its
  // parameters. The engine is handed over by address, so the session refers to the fixture's own
  // object.
  void SetUp() override {
    LocalizerScore::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSystems({1}));
    StaffList list = OneTestStaff();
    session.SetLineOutput(&engine);
    localizer.GetStave(0)->params.Setup(list.staves[0], 200, 200, 10, 10);
  }
  // Appends a curve with both ends level at the box's bottom row. `left` goes into the ends only
  // and may differ from `box.left`, so a test can steer the engine without moving the box. The
  // returned reference survives later calls: the list holds pointers, and its growth does not move
  // the candidates.
  CLineCandidate& AddCurve(int left, int kind, int cup, RECT box) {
    auto c = std::make_unique<CLineCandidate>();
    c->kind = kind, c->cup = cup, c->box = box;
    c->ends[0] = left, c->ends[1] = box.bottom, c->ends[2] = box.right + 10, c->ends[3] = box.bottom;
    c->UpdateExtent();
    localizer.lineLocalizer.curves.push_back(std::move(c));
    return *localizer.lineLocalizer.curves.back();
  }
  // Member order matters: the engine is declared before the session that keeps its address and so
  // is destroyed after it, and `localizer` can only bind once `session` is constructed.
  toPlacingEngine engine;
  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
};

// The three left ends cover the engine's three answers: 20 ties, 50 slurs, 100 is refused. Each
// detected kind is chosen to differ from the placed one where a placement succeeds, so an
// unchanged kind would fail the test.
TEST_F(TieOutputTest, ThePlacementDecidesTheKindAndACurveThatWroteNothingIsTriedAgain) {
  CLineLocalizer& l = localizer.lineLocalizer;
  CLineCandidate& slurThatTies = AddCurve(20, line_kind::kSlur, 0, RECT{40, 10, 60, 14});
  CLineCandidate& tieThatSlurs = AddCurve(50, line_kind::kTie, 1, RECT{70, 60, 90, 64});
  CLineCandidate& nothing = AddCurve(100, line_kind::kSlur, 0, RECT{110, 30, 130, 34});
  // A single call has to place every curve, retry the refused one and run the join pass. The
  // expected calls therefore hold four entries for three curves, and only the repeat at 100 is
  // extended.
  l.Output(header, 0);
  EXPECT_EQ(slurThatTies.kind, line_kind::kTie) << "two notes tied: a tie, whatever was detected";
  EXPECT_EQ(tieThatSlurs.kind, line_kind::kSlur);
  EXPECT_EQ(nothing.kind, line_kind::kSlur);
  EXPECT_EQ(slurThatTies.scoreLink, 1);
  EXPECT_EQ(nothing.scoreLink, 0);
  // The second try searches further: no tie lies both above and below it.
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"20 side 1 extended 0", "50 side 2 extended 0",
                                                    "100 side 1 extended 0", "100 side 1 extended 1"}));
  EXPECT_EQ(engine.joins, 1) << "the join pass runs once, after every curve";
}

// A staff's records as the walk reads them; joins write the tie flags into both notes at once.
class toStaff : public TieWalkStaff {
 public:
  // Hands out a copy, so `Join` can replace `records` without disturbing a list the walk is still
  // holding.
  std::vector<TieWalkRecord> Read() override { return records; }
  // The attempt is logged before the failure check, so `joins` lists failed joins as well. A
  // failure returns before any record changes. Only a negative direction is logged as "up"; zero
  // would read "down".
  bool Join(int32_t first, int32_t second, int direction) override {
    joins.push_back(std::to_string(first) + "-" + std::to_string(second) + (direction < 0 ? " up" : " down"));
    if (failAt == first) return false;
    // A tie joined: its marks leave the staff and the two notes carry it.
    std::vector<TieWalkRecord> kept;
    // Each record is taken by value, flagged and then kept, so the old list stays intact until the
    // new one replaces it. The two flags use separate bits: a note that ends one tie and starts
    // the next would carry 0x11.
    for (TieWalkRecord r : records) {
      if (r.offset == first) r.tieFlags |= 0x10;
      if (r.offset == second) r.tieFlags |= 0x01;
      if (r.tag == TieWalkRecord::kTieStart && r.id == tieId) continue;
      if (r.tag == TieWalkRecord::kTieEnd && r.id == tieId) continue;
      kept.push_back(r);
    }
    // Marks are removed by this counter and not by the joined offsets, so ties in a test must be
    // numbered 1, 2, ... in the order they are joined.
    ++tieId;
    records = kept;
    return true;
  }
  // One answer for every note. Zero stands for a page that gives no side, which leaves the choice
  // to the walk.
  int DirectionAtNote(int32_t) override { return direction; }

  std::vector<TieWalkRecord> records;
  std::vector<std::string> joins;
  // No record has a negative offset, so -1 means that no join fails.
  int32_t failAt = -1;
  int direction = 1;
  int tieId = 1;
};

// The helpers fill the record by position, so they depend on its field order: tag, offset, note
// count, position, then the tie's id and width in the last two places.
TieWalkRecord toStem(int32_t o, int notes) { return {TieWalkRecord::kStem, o, notes}; }
TieWalkRecord toNote(int32_t o, int position) { return {TieWalkRecord::kNote, o, 0, position}; }
TieWalkRecord toTie(int tag, int32_t o, int id, int width = 40) { return {tag, o, 0, 0, 0, id, width}; }

TEST(TieJoinWalk, JoinsTheNotesOfEveryTieAndKeepsGoing) {
  using R = TieWalkRecord;
  struct Case {
    const char* what;
    std::vector<TieWalkRecord> records;
    int32_t failAt;
    int direction;
    std::vector<std::string> joins;
  } cases[] = {
      {"a tie between single notes",
       {toStem(10, 1), toNote(11, 130), toTie(R::kTieStart, 12, 1), toStem(20, 1), toNote(21, 130),
        toTie(R::kTieEnd, 22, 1)},
       -1, 1, {"11-21 down"}},
      {"the tie's end met before the second note",
       {toStem(10, 1), toNote(11, 130), toTie(R::kTieStart, 12, 1), toStem(20, 1), toTie(R::kTieEnd, 13, 1),
        toNote(21, 130)},
       -1, 1, {"11-21 down"}},
      {"another position is no second note",
       {toStem(10, 1), toNote(11, 130), toTie(R::kTieStart, 12, 1), toStem(20, 1), toNote(21, 132),
        toTie(R::kTieEnd, 22, 1)},
       -1, 1, {}},
      {"the page gives no side: the chord's top note is tied up",
       {toStem(10, 1), toNote(11, 130), toTie(R::kTieStart, 12, 1), toStem(20, 2), toNote(21, 130),
        toTie(R::kTieEnd, 22, 1)},
       -1, 0, {"11-21 up"}},
      {"a failed join leaves the walk going to the next tie",
       {toStem(10, 1), toNote(11, 130), toTie(R::kTieStart, 12, 1), toStem(20, 1), toNote(21, 130),
        toTie(R::kTieEnd, 22, 1), toStem(30, 1), toNote(31, 126), toTie(R::kTieStart, 32, 2), toStem(40, 1),
        toNote(41, 126), toTie(R::kTieEnd, 42, 2)},
       11, 1, {"11-21 down", "31-41 down"}},
  };
  for (const Case& c : cases) {
    toStaff staff;
    staff.records = c.records;
    staff.failAt = c.failAt;
    staff.direction = c.direction;
    // In this case the second join, 31-41, succeeds. Starting from 1, it would strip the marks of
    // the tie that failed; 99 matches no id, so none are removed.
    if (c.failAt >= 0) staff.tieId = 99;  // a failed join writes nothing: the marks stay
    const int joined = WalkTiedNotes(staff);
    EXPECT_EQ(staff.joins, c.joins) << c.what;
    // The walk counts successful joins while `staff.joins` holds attempts. In the failing case two
    // attempts give a count of 1.
    EXPECT_EQ(joined, int(c.joins.size()) - (c.failAt >= 0 ? 1 : 0)) << c.what;
    if (c.failAt >= 0)
      for (const TieWalkRecord& r : staff.records)
        if (r.offset == 11 || r.offset == 21) {
          EXPECT_EQ(r.tieFlags, 0) << c.what << ": no half-written note";
        }
  }
}

TEST(TieJoinWalk, UnderAnOpenSlurOnlyATieNarrowerThanEightTenthsJoins) {
  using R = TieWalkRecord;
  // The limit is strict: with a slur of 100, a tie of 80 is exactly eight tenths and stays
  // unjoined, while 79 is joined. The slur opens before the first note and closes after the tie's
  // end, so it is open throughout.
  for (const auto& [tieWidth, joins] : std::vector<std::pair<int, size_t>>{{80, 0}, {79, 1}}) {
    toStaff staff;
    staff.records = {{R::kSlurStart, 5, 0, 0, 0, 0, 100},
                     toStem(10, 1),
                     toNote(11, 130),
                     toTie(R::kTieStart, 12, 1, tieWidth),
                     toStem(20, 1),
                     toNote(21, 130),
                     toTie(R::kTieEnd, 22, 1, tieWidth),
                     {R::kSlurEnd, 30}};
    WalkTiedNotes(staff);
    EXPECT_EQ(staff.joins.size(), joins) << "tie " << tieWidth << " under a slur of 100";
  }
}

// Fails inside the line search, after the localizer lent the job its untouched copy.
class toThrowingStages : public LocalizerStages {
 public:
  void LocateLines(PageJobRecord* job, RecognitionPage&, const TrBufTable*) override {
    // Notes which pixels the job points at during the search, before the exception unwinds through
    // the localizer.
    seen = job->image.rows;
    throw std::runtime_error("line search failed");
  }
  const uint8_t* seen = nullptr;
};

TEST(SavedPageImage, TheJobKeepsItsOwnImageHoweverThePageEnds) {
  struct Case {
    const char* what;
    int ending;  // 0 no heads, 1 failure inside the line search, 2 swapped once and reset
  } cases[] = {{"no head found", 0}, {"failure inside the line search", 1}, {"unbalanced exchange", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPageImage image(96, 70);
    // Five bare stave lines at rows 20 to 60 and nothing else, so the head search has nothing to
    // find.
    for (int x = 16; x < 96; ++x)
      for (int line = 0; line < 5; ++line) image.SetInk(x, 20 + 10 * line);
    RecognitionPage page;
    page.SetValues(image.width(), image.height(), 300);
    ASSERT_TRUE(BuildRunBlocks(page, image.bits()));
    // The list has to be allocated before the next line assigns through its pointer.
    ASSERT_TRUE(AllocateStaffList(page));
    *page.staffList = OneTestStaff();
    PageJobRecord job;
    job.image = image.Page();
    RecognitionContext session;
    CPageLocalizer& loc = session.Localizer();
    loc.GetStave(0);
    toThrowingStages stages;
    session.SetStages(&stages);
    EXPECT_EQ(loc.MarkAndFindHeads(&job, page), 0) << "no head: the early return";
    const uint8_t* copy = loc.savedImage.copy();
    ASSERT_NE(copy, nullptr);
    if (c.ending == 1) {
      EXPECT_THROW(loc.FindLineSymbols(&job, page, nullptr), std::runtime_error);
      EXPECT_EQ(stages.seen, copy) << "the search ran on the untouched copy";
    }
    // One exchange without its counterpart leaves the job pointing at the copy, so `Reset` has to
    // put the job's own image back as well as release the copy.
    if (c.ending == 2) loc.SwapSavedImage();
    // After the failure the job must already have its own image here, before `Reset` runs: the
    // exchange is undone while the exception passes through.
    EXPECT_EQ(job.image.rows, c.ending == 2 ? copy : image.bits());
    loc.Reset();  // under AddressSanitizer: neither a double free nor the job's image freed
    EXPECT_EQ(job.image.rows, image.bits()) << "the job's own image is back in the job";
    EXPECT_EQ(loc.savedImage, nullptr);
    image.SetInk(0, 0);  // the job's image is still alive
  }
}

}  // namespace
