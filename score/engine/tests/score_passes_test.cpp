// The score passes on tiny staves built through the model: the walk over the score, then each pass
// with a table of its cases.
#include "score/engine/score_passes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/engine_services.h"
#include "score/engine/note_address.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/chord_edit_services.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/record_fields.h"
#include "shell/progress_dialog.h"

namespace {

// Records every staff it visits; stops after `stopAfter` visits (0: never); the progress dialog is
// cancelled at the second staff when asked.
class VisitingPass : public CScorePass {
 public:
  using CScorePass::CScorePass;
  // The walk moves row_ before calling this, so the indices are read from the cursor. Returning 1
  // continues the walk and 0 ends it.
  int Run() override {
    ScoreHeader* h = Header();
    visits.push_back({CursorGetPartIndex(h, row_), CursorGetPageIndex(h, row_), CursorGetSystemIndex(h, row_),
                      CursorGetStaffIndex(h, row_)});
    // The dialog is rejected from inside the walk, and the pointer is tested because the other
    // walks here run without a dialog.
    if (cancelAtSecond && visits.size() == 2 && theProgressDlg) theProgressDlg->reject();
    return stopAfter && static_cast<int>(visits.size()) >= stopAfter ? 0 : 1;
  }
  std::vector<std::array<int, 4>> visits;
  int stopAfter = 0;
  bool cancelAtSecond = false;
};

}  // namespace

class ScorePasses : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
  }
  void TearDown() override {
    // The engine was built on the fixture's store and header, so it is destroyed before the base
    // class tears them down.
    engine.reset();
    EngineFixture::TearDown();
  }
  // A chord column of one stem (extent left-right, top-bottom) and its notes; the stem's offset.
  int AddChord(int left, int right, int top, int bottom, int code, uint8_t direction, int voice,
               const std::vector<int>& steps) {
    // The column covers at least the staff's height of 0 to 40 and reaches one past the stem on
    // the right. A stem at 100 to 111 and -30 to 25 gives a column of 100, -30, 112, 40.
    const int column = Append(kKindVrte, column::kSize, {left, std::min(top, 0), right + 1, std::max(bottom, 40)});
    Rec(column)[column::kStemCount] = 1;
    // The stem follows its column directly, so callers find the column at the returned offset
    // minus column::kSize.
    return AddStem(left, right, top, bottom, code, direction, voice, steps);
  }
  // Adds a stem and its notes but no column. A caller that wants two stems in one column appends
  // the column itself and sets its stem count.
  int AddStem(int left, int right, int top, int bottom, int code, uint8_t direction, int voice,
              const std::vector<int>& steps) {
    const int at = Append(kKindStem, stem::kSize, {left, top, right, bottom});
    uint8_t* s = Rec(at);
    s[stem::kDuration] = static_cast<uint8_t>(code);
    // One byte holds both the direction bits and the number of notes, the latter shifted up. An
    // empty step list therefore makes a stem with a note count of 0, which the tests use as a
    // rest.
    s[stem::kFlags] = static_cast<uint8_t>(direction | steps.size() << stem::kNoteCountShift);
    s[stem::kVoice] = static_cast<uint8_t>(voice);
    for (int step : steps) Rec(Append(kKindNote, note::kSize))[note::kStep] = static_cast<uint8_t>(step);
    return at;
  }
  // Start and end records share one layout and are matched by id. The eight points are x and y
  // pairs, stored as consecutive 16-bit values from kP0X.
  int AddCurve(int kind, int id, std::initializer_list<int> extent, std::array<int, 8> points) {
    const int at = Append(kind, slur::kSize, extent);
    Put16(Rec(at), slur::kId, id);
    for (size_t i = 0; i < 8; ++i) Put16(Rec(at), curve::kP0X + 2 * i, points[i]);
    return at;
  }
  // Tags of row 0's staff in order, the opening record left out.
  std::vector<std::string> Tags() {
    std::vector<std::string> tags;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      // The tag is four bytes with no terminator, so the length is passed explicitly.
      if (at > 0) tags.emplace_back(reinterpret_cast<const char*>(rec), 4);
      return true;
    });
    return tags;
  }
  int CountTag(const char* tag) {
    int n = 0;
    for (const std::string& t : Tags()) n += t == tag;
    return n;
  }
  bool SelectedAt(int offset) { return (Rec(offset)[record::kFlags] & record::kSelected) != 0; }

  std::unique_ptr<CScoreEngine> engine;
  // Building the fixture also installs the engine's chord editing service in storeChordEditing, so
  // it is in place before SetUp runs.
  ChordEditService* const editing = storeChordEditing = &EngineChordEditing();
};

TEST_F(ScorePasses, WalkVisitsEveryStaffInScoreOrderAndKeepsTheRow) {
  Restart();
  // Two parts of two pages of two systems of two staves make 16 visits. The staff changes fastest,
  // then the system, the page and the part: visit 5 is 4 + 1, so page 1 and staff 1 of part 0.
  ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 2, 2));
  engine = std::make_unique<CScoreEngine>(store, header);
  // Row 0 starts away from the first staff, so the checks after the walk can tell a restored
  // position from one that was never set.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 1, 0, 1, 1, 0, false));
  VisitingPass all(engine.get(), 0);
  EXPECT_EQ(all.RunOverScore(), 1);
  ASSERT_EQ(all.visits.size(), 16u);
  EXPECT_EQ(all.visits[0], (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(all.visits[5], (std::array<int, 4>{0, 1, 0, 1}));
  EXPECT_EQ(all.visits[15], (std::array<int, 4>{1, 1, 1, 1}));
  EXPECT_EQ(CursorGetPartIndex(header, 0), 1);
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);

  VisitingPass stopping(engine.get(), 0);
  stopping.stopAfter = 3;
  // A visit that returns 0 ends the walk at once, and RunOverScore passes that 0 on.
  EXPECT_EQ(stopping.RunOverScore(), 0);
  EXPECT_EQ(stopping.visits.size(), 3u);

  // Cancelled at the second staff, the walk still ends.
  ASSERT_TRUE(OpenProgress(258, true));
  VisitingPass cancelled(engine.get(), 0);
  cancelled.cancelAtSecond = true;
  // Cancelling the dialog does not cut the walk short: the result is 1 and all 16 staves are
  // visited.
  EXPECT_EQ(cancelled.RunOverScore(), 1);
  EXPECT_EQ(cancelled.visits.size(), 16u);
  CloseProgress();
  EXPECT_EQ(theProgressDlg, nullptr);

  Restart();
  CScoreEngine empty(store, header);
  VisitingPass none(&empty, 0);
  EXPECT_EQ(none.RunOverScore(), 1) << "a score without parts";
  EXPECT_TRUE(none.visits.empty());
}

TEST_F(ScorePasses, ChordExtentLaysOutEmptyChordsAndMovesTheStaffEnd) {
  const int laidOut = AddChord(100, 111, -30, 25, 4, stem::kUp, 0, {130});
  const int column = laidOut - int{column::kSize};
  // An empty column extent is what asks the pass for a new layout. The second chord keeps its
  // extents and must come out unchanged.
  record::Extent(Rec(column))->Assign(0, 0, 0, 0);
  const int kept = AddChord(300, 311, -30, 25, 4, stem::kUp, 0, {130});
  const std::vector<int> keptExtent = ExtentOf(Rec(kept));
  uint8_t* stream = CursorStream(header, 0);
  const int send = StreamSendOffset(stream);
  // The staff's end record is put at 500, well short of where it belongs, so the pass has to move
  // it to 1600 + 40 = 1640.
  record::Extent(StreamRecordAt(stream, send))->Assign(500, 0, 510, 40);
  CChordExtentPass pass(engine.get(), 0);
  EXPECT_EQ(pass.RunOverScore(), 1);
  EXPECT_FALSE(ShortRectIsEmpty(record::Extent(Rec(column)))) << "laid out again";
  EXPECT_EQ(ExtentOf(Rec(kept)), keptExtent) << "a chord with its extents stays";
  EXPECT_EQ(ExtentOf(Rec(StreamSendOffset(CursorStream(header, 0)))), (std::vector<int>{1640, 0, 1641, 40}))
      << "the staff width (1600) plus its height";
}

TEST_F(ScorePasses, SignCollisionDeletesChordsInsideSigns) {
  // Each case lists its signs, its one-note chords and how many chords survive. At the start of
  // the staff, a stem above the sign goes even if it misses the rectangle: -35 to -20 lies over a
  // clef whose top is -10. Further on, a stem at -60 to -41 above a key change stays.
  const struct {
    const char* name;
    std::vector<std::array<int, 5>> signs;  // kind, left, top, right, bottom
    std::vector<std::array<int, 4>> stems;  // left, top, right, bottom
    int stemsLeft;
  } cases[] = {
      {"a stem through the upper loop of a clef at the start", {{kKindClef, 5, -10, 35, 50}},
       {{20, -35, 22, -20}, {300, -30, 311, 25}}, 1},
      {"a stem before a sign at the start, above the staff", {{kKindClef, 30, 0, 60, 40}}, {{0, -38, 2, -30}}, 0},
      {"a stem clear of a sign further on", {{kKindKysg, 400, 0, 430, 40}}, {{400, -60, 411, -41}, {440, 0, 451, 40}}, 2},
      // Recognised sign extents reach into the notes after them: a line spacing (10) is spared.
      {"a chord reaching into a key change", {{kKindKysg, 400, 0, 480, 40}}, {{470, -30, 481, 25}}, 1},
      {"a chord inside a key change", {{kKindKysg, 400, 0, 480, 40}}, {{469, -30, 480, 25}}, 0},
      {"a 17th sign is not collected",
       [] {
         // The signs stand 80 apart, the 16th at 1300 and the 17th at 1380. The stem at 1305 goes
         // with the 16th sign, while the one at 1385 survives because the 17th is not collected.
         std::vector<std::array<int, 5>> s;
         for (int i = 0; i < 17; ++i) s.push_back({kKindTmsg, 100 + 80 * i, 0, 120 + 80 * i, 40});
         return s;
       }(),
       {{100 + 80 * 15 + 5, 0, 100 + 80 * 15 + 8, 40}, {100 + 80 * 16 + 5, 0, 100 + 80 * 16 + 8, 40}}, 1},
      {"33 collisions delete 32", {{kKindKysg, 100, 0, 1500, 40}},
       [] {
         // The stems run from 110 to 1390 in steps of 40, all within the key change of 100 to
         // 1500. One pass removes 32 of them, so one is left although it collides too.
         std::vector<std::array<int, 4>> s;
         for (int i = 0; i < 33; ++i) s.push_back({110 + 40 * i, -20, 121 + 40 * i, 20});
         return s;
       }(),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    // The signs are appended before all the chords, so stream order need not follow position: in
    // the second case the stem at 0 comes after the clef at 30.
    for (const auto& s : c.signs) {
      const int length = s[0] == kKindClef ? clef::kSize : s[0] == kKindKysg ? key_sig::kSize : time_sig::kSize;
      Append(s[0], length, {s[1], s[2], s[3], s[4]});
    }
    // A sign further on gives up 10 at its right edge. For a key change of 400 to 480 the limit is
    // 470, so a chord starting at 470 stays and one starting at 469 is deleted.
    for (const auto& s : c.stems) AddChord(s[0], s[2], s[1], s[3], 4, stem::kUp, 0, {132});
    CSignCollisionPass pass(engine.get(), 0);
    EXPECT_EQ(pass.RunOverScore(), 1);
    EXPECT_EQ(CountTag("stem"), c.stemsLeft);
    EXPECT_EQ(CountTag("vrte"), c.stemsLeft) << "the columns go with their stems";
    EXPECT_EQ(CountTag("not~"), c.stemsLeft);
  }
}

TEST_F(ScorePasses, TiePairingDropsEndsWithoutStarts) {
  Restart();
  ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
  engine = std::make_unique<CScoreEngine>(store, header);
  // System 0: a tie into the next system, a tie of identifier 0 ending without a start, and nine
  // ends of ties whose starts are nowhere.
  auto tie = [&](int kind, int id) { Put16(Rec(Append(kind, tie::kSize)), tie::kId, id); };
  AddChord(100, 111, -30, 25, 4, stem::kUp, 0, {132});
  tie(kKindTieb, 500);
  tie(kKindTieEnd, 0);
  // Identifiers 601 to 609 have no start in the score. One pass drops the first eight, and 609 is
  // still there afterwards.
  for (int id = 1; id <= 9; ++id) {
    AddChord(120 + 20 * id, 131 + 20 * id, -30, 25, 4, stem::kUp, 0, {132});
    tie(kKindTieEnd, 600 + id);
  }
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  AddChord(100, 111, -30, 25, 4, stem::kUp, 0, {132});
  // This end has its start on the system before, so a search limited to its own staff would
  // wrongly count it as unpaired.
  tie(kKindTieEnd, 500);
  CTiePairingPass pass(engine.get(), 0);
  EXPECT_EQ(pass.RunOverScore(), 1);
  // Row 0 was left on the second system, and the walk puts it back there, so this count is for
  // that system.
  EXPECT_EQ(CountTag("tie-"), 1) << "the end of the tie from the system before stays";
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // The start stays in place even though its end lies in the next system.
  EXPECT_EQ(CountTag("tieb"), 1);
  std::vector<int> ends;
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "tie-")) ends.push_back(GetU16(rec, tie::kId));
    return true;
  });
  EXPECT_EQ(ends, (std::vector<int>{0, 609})) << "identifier 0 counts as paired; the ninth end after eight re-links stays";
}

TEST_F(ScorePasses, SlurThroughABeamIsLiftedWithItsEnd) {
  for (const bool bendsDown : {false, true}) {
    SCOPED_TRACE(bendsDown ? "bends down" : "bends up");
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    Append(kKindBeam, beam::kSize, {100, 20, 200, 26});
    // Taken as Bezier points, ends at 30 and inner points at 22 put the middle of the curve at (30
    // + 66 + 66 + 30) / 8 = 24, inside the beam's 20 to 26. Inner points at 38 put it at 36, clear
    // of the beam.
    const int inner = bendsDown ? 38 : 22;
    const int start = AddCurve(kKindSlur, 9, {90, 10, 210, 30}, {100, 30, 130, inner, 170, inner, 200, 30});
    const int end = AddCurve(kKindSlurEnd, 9, {90, 10, 210, 30}, {100, 30, 130, inner, 170, inner, 200, 30});
    CSlurBeamPass pass(engine.get(), 0);
    EXPECT_EQ(pass.RunOverScore(), 1);
    // When the curve is lifted, its ends go from 30 to 20, the beam's top edge.
    const int lift = bendsDown ? 0 : -10;  // the lowest point inside the beam comes to its top
    for (int at : {start, end}) {
      // Both records carry a copy of the curve, so the extent and the points must move by the same
      // amount in each.
      EXPECT_EQ(ExtentOf(Rec(at)), (std::vector<int>{90, 10 + lift, 210, 30 + lift}));
      EXPECT_EQ(Get16(Rec(at), curve::kP0Y), 30 + lift);
      EXPECT_EQ(Get16(Rec(at), curve::kP1Y), inner + lift);
      EXPECT_EQ(Get16(Rec(at), curve::kP3Y), 30 + lift);
    }
  }
}

TEST_F(ScorePasses, SharedHeadTakesTheAccidentalOnTheFirstStem) {
  // One column holds both stems, and step 130 occurs on each of them; that is the shared head.
  const int column = Append(kKindVrte, column::kSize, {100, -30, 130, 60});
  Rec(column)[column::kStemCount] = 2;
  const int up = AddStem(100, 111, -30, 25, 4, stem::kUp, 0, {130, 134});
  const int down = AddStem(100, 111, 15, 60, 4, stem::kDown, 1, {130});
  // The first note of a stem begins right after the stem record, and the next one follows
  // note::kSize later.
  uint8_t* first = Rec(up + stem::kSize);
  uint8_t* second = Rec(down + stem::kSize);
  // The low bits differ, 0x02 and 0x01, to show that only the sharp changes place and each note
  // keeps its remaining bits.
  first[note::kAccidental] = 0x02;
  second[note::kAccidental] = note::kSharp | 0x01;
  Put16(second, note::kAccidentalDistance, 20);
  uint8_t* other = Rec(up + stem::kSize + note::kSize);
  CSharedHeadAccidentalPass pass(engine.get(), 0);
  EXPECT_EQ(pass.RunOverScore(), 1);
  EXPECT_EQ(first[note::kAccidental], note::kSharp | 0x02);
  EXPECT_EQ(Get16(first, note::kAccidentalDistance), 20);
  EXPECT_EQ(second[note::kAccidental], 0x01);
  // The distance moves along with the sharp: 20 arrives on the first stem's note and 0 is left
  // behind.
  EXPECT_EQ(Get16(second, note::kAccidentalDistance), 0);
  EXPECT_EQ(other[note::kAccidental], 0) << "a head of another step";
}

TEST_F(ScorePasses, JoinVoicesMarksClosePairs) {
  // Mode 1 compares the stems' vertical extents and directions, mode 0 the gap between them
  // against the limit of 6. The second stem's left is always 0 in the table because it is worked
  // out from rightGap. For the overlap cases, a first bottom of 20 and a second top of -3 make 23
  // rows, one too many, while -2 makes 22 and still joins.
  const struct {
    const char* name;
    int mode, width;
    std::array<int, 6> first, second;  // left, top, bottom, code, direction, voice
    int rightGap;                       // second left - first right
    bool joined;
    int rest = 0;                       // 1: the first stem is a rest, 2: the second
  } cases[] = {
      {"opposite directions, apart", 1, 0, {100, -30, 0, 4, stem::kUp, 0}, {0, 10, 50, 4, stem::kDown, 0}, 5, true},
      {"same direction, both with notes", 1, 0, {100, -30, 0, 4, stem::kUp, 0}, {0, 10, 50, 4, stem::kUp, 1}, 5, false},
      {"same direction, a whole note", 1, 0, {100, -30, 0, 2, stem::kUp, 0}, {0, 10, 50, 4, stem::kUp, 0}, 5, true},
      {"overlapping by 23", 1, 0, {100, -30, 20, 4, stem::kUp, 0}, {0, -3, 50, 4, stem::kDown, 0}, 5, false},
      {"overlapping by 22", 1, 0, {100, -30, 20, 4, stem::kUp, 0}, {0, -2, 50, 4, stem::kDown, 0}, 5, true},
      {"different voices", 0, 0, {100, -30, 25, 4, stem::kUp, 0}, {0, -30, 25, 4, stem::kUp, 1}, 6, true},
      {"one voice", 0, 0, {100, -30, 25, 4, stem::kUp, 0}, {0, -30, 25, 4, stem::kDown, 0}, 1, false},
      {"too far", 0, 0, {100, -30, 25, 4, stem::kUp, 0}, {0, -30, 25, 4, stem::kUp, 1}, 7, false},
      // Centres 18 apart less a head of 12: 6.
      {"heads closer than the stems", 0, 12, {100, -30, 25, 4, stem::kUp, 0}, {0, -30, 25, 4, stem::kUp, 1}, 7, true},
      {"heads too far", 0, 12, {100, -30, 25, 4, stem::kUp, 0}, {0, -30, 25, 4, stem::kUp, 1}, 8, false},
      // A whole note's head counts a third of a head less: 20 - 12 - 4 = 4 against a gap of 9.
      {"whole note with heads", 0, 12, {100, -30, 25, 2, stem::kUp, 0}, {0, -30, 25, 4, stem::kUp, 1}, 9, true},
      // A rest beside a stem that spans most of its height is a step of the same voice.
      {"rest before, 20 of its 30 rows overlapped", 1, 0, {100, 0, 30, 6, stem::kUp, 0}, {0, -30, 20, 6, stem::kDown, 0}, 5, false, 1},
      {"rest before, 15 of its 30 rows overlapped", 1, 0, {100, 5, 35, 6, stem::kUp, 0}, {0, -30, 20, 6, stem::kDown, 0}, 5, true, 1},
      {"rest after, 20 of its 30 rows overlapped", 1, 0, {100, -30, 20, 6, stem::kDown, 0}, {0, 0, 30, 6, stem::kUp, 0}, 5, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    const auto& a = c.first;
    // The stem picked by `rest` gets no notes; the other gets a single note of step 132.
    const auto steps = [&](int which) { return c.rest == which ? std::vector<int>{} : std::vector<int>{132}; };
    const int firstStem = AddChord(a[0], a[0] + 11, a[1], a[2], a[3], static_cast<uint8_t>(a[4]), a[5], steps(1));
    // Stems are 11 wide, so a first left of 100 and a gap of 5 put the second stem at 116.
    const int left = a[0] + 11 + c.rightGap;
    const auto& b = c.second;
    const int secondStem = AddChord(left, left + 11, b[1], b[2], b[3], static_cast<uint8_t>(b[4]), b[5], steps(2));
    CJoinVoicesPass pass(engine.get(), 0);
    EXPECT_EQ(pass.SetDistance(6, c.mode), 0);
    EXPECT_EQ(pass.SetNoteheadWidth(c.width), 0);
    EXPECT_EQ(pass.RunOverScore(), 1);
    // A join selects both stems and both of their columns. A pair that is not joined must leave
    // all four unselected.
    for (int at : {firstStem - int{column::kSize}, firstStem, secondStem - int{column::kSize}, secondStem})
      EXPECT_EQ(SelectedAt(at), c.joined) << at;
    const BlockCursor* row = CursorRow(header, 0);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    // A join is also marked on what contains the pair: 0x80 in the staff's stream, and 0x40 in the
    // system block and the page block. Without a join all three bits stay clear.
    EXPECT_EQ((CursorStream(header, 0)[stream::kFlags] & 0x80) != 0, c.joined);
    EXPECT_EQ((row->systemBlock[system_block::kFlags] & 0x40) != 0, c.joined);
    EXPECT_EQ((row->pageBlock[page_block::kFlags] & 0x40) != 0, c.joined);
  }
}

TEST_F(ScorePasses, GuitarChordsTakeTheSpellingOfTheirKey) {
  auto shape = [](uint8_t root) {
    GuitarChordShape s{};
    // A library shape leaves out the first 16 bytes of a guitar chord record, so the record's
    // field offsets are lowered by 16.
    s[guitar_chord::kRoot - 16] = root;
    s[guitar_chord::kDiagramSize - 16] = 0x64;
    return s;
  };
  CGuitarChordLibrary library;
  // The two shapes differ only in their root, so both fit the chords below. Their order matters:
  // with no key to decide, the first one added wins.
  library.Add(shape(2 | guitar_chord::kFlat));   // D flat
  library.Add(shape(1 | guitar_chord::kSharp));  // C sharp
  auto chordAfterKey = [&](int type) {
    // Type 0 adds no key signature, so that chord stands before any key in the staff.
    if (type) Rec(Append(kKindKysg, key_sig::kSize, {50, 0, 70, 40}))[key_sig::kType] = static_cast<uint8_t>(type);
    const int at = Append(kKindGuch, guitar_chord::kSize, {100, -40, 140, -20});
    Rec(at)[guitar_chord::kDiagramSize] = 0x64;
    return at;
  };
  const int plain = chordAfterKey(0);
  EXPECT_EQ(MatchScoreGuitarChords(*engine, library), 1);
  EXPECT_EQ(Rec(plain)[guitar_chord::kRoot], 2 | guitar_chord::kFlat) << "the first match";
  const int sharp = chordAfterKey(key_sig::kSharps);
  const int flat = chordAfterKey(key_sig::kFlats);
  // This run covers all three chords. Each of the two new ones follows its own key signature, and
  // the nearest key before a chord decides its spelling: C sharp after sharps, D flat after flats.
  EXPECT_EQ(MatchScoreGuitarChords(*engine, library), 1);
  EXPECT_EQ(Rec(sharp)[guitar_chord::kRoot], 1 | guitar_chord::kSharp);
  EXPECT_EQ(Rec(flat)[guitar_chord::kRoot], 2 | guitar_chord::kFlat);
  CGuitarChordLibrary empty;
  EXPECT_EQ(MatchScoreGuitarChords(*engine, empty), 0) << "the default library is empty without its service";
}

TEST_F(ScorePasses, SlursAtAPageBreakBecomeTiesOrGo) {
  Restart();
  // One staff on each of two pages makes the last chord of page 0 and the first chord of page 1
  // neighbours across the break.
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 2, 1, 1));
  engine = std::make_unique<CScoreEngine>(store, header);
  for (int page : {0, 1}) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, page, 0, 0, 0, false));
    // Staff and system get the same origin of 200, 300, which is subtracted below to turn page
    // positions into staff positions.
    CursorGetStaffRect(header, 0)->Assign(200, 300, 1800, 340);
    CursorGetSystemRect(header, 0)->Assign(200, 300, 1800, 340);
  }
  // Page 1: a stub from the page before on its first chord, and a slur over its next two chords.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 1, 0, 0, 0, false));
  AddCurve(kKindSlur, 5, {60, -20, 110, 0}, {60, 0, 70, -10, 90, -10, 100, 0});
  // These steps, 130 and 132, are the same as those of page 0's last chord, so both heads have a
  // partner to tie to.
  AddChord(90, 120, -30, 45, 4, stem::kUp, 0, {130, 132});
  AddCurve(kKindSlurEnd, 5, {60, -20, 110, 0}, {60, 0, 70, -10, 90, -10, 100, 0});
  AddCurve(kKindSlur, 6, {280, -20, 520, 0}, {290, 0, 350, -20, 470, -20, 510, 0});
  AddChord(290, 320, -30, 45, 4, stem::kUp, 0, {134});
  AddChord(490, 520, -30, 45, 4, stem::kUp, 0, {136});
  AddCurve(kKindSlurEnd, 6, {280, -20, 520, 0}, {290, 0, 350, -20, 470, -20, 510, 0});
  // Page 0: a slur from its last chord into the next page.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  AddChord(90, 120, -30, 45, 4, stem::kUp, 0, {128});
  // The points are left at zero for now because they depend on where the last chord's head turns
  // out to be.
  const int slur = AddCurve(kKindSlur, 7, {280, -20, 400, 0}, {0, 0, 0, 0, 0, 0, 0, 0});
  const int lastChord = AddChord(290, 320, -30, 45, 4, stem::kUp, 0, {130, 132});
  AddCurve(kKindSlurEnd, 7, {280, -20, 400, 0}, {0, 0, 0, 0, 0, 0, 0, 0});
  // The slur starts 10 right of a point on the upper head of the last chord.
  const int upper = lastChord + int{stem::kSize} + int{note::kSize};
  const CNoteAddress head(engine.get(), 0, upper);
  ASSERT_EQ(head.position, 132);
  int hx = -1;
  // Walks right along the head's height, from 30 left of its x to 30 right, and stops at the first
  // point that resolves to the upper note.
  for (int px = head.x - 30; px < head.x + 30 && hx < 0; ++px) {
    CNoteAddress found;
    if (found.FromPoint(engine.get(), 0, px, head.y) && found.noteOffset == upper) hx = px;
  }
  ASSERT_GE(hx, 0);
  // Takes off the staff's origin of 200, 300 and adds 10, so the curve starts just inside the
  // head's left edge.
  const int x = hx - 200 + 10, y = head.y - 300;
  const std::array<int, 8> points{x, y, x + 20, y - 15, x + 60, y - 15, x + 80, y};
  // Only the start record receives the curve; the end record keeps its zeros.
  for (size_t i = 0; i < 8; ++i) Put16(Rec(slur), curve::kP0X + 2 * i, points[i]);

  CPageBreakSlurPass pass(engine.get(), 0);
  EXPECT_EQ(pass.RunOverScore(), 1);
  // Each tie start directly follows its own note. The page's first chord stays untied, and both
  // records of slur 7 are gone.
  EXPECT_EQ(Tags(), (std::vector<std::string>{"vrte", "stem", "not~", "vrte", "stem", "not~", "tieb", "not~", "tieb",
                                               "send"}))
      << "the slur went; both heads of the last chord are tied";
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 1, 0, 0, 0, false));
  // Each tie end likewise follows its note on the first chord. Both records of slur 5 are gone,
  // while slur 6 still encloses its two chords.
  EXPECT_EQ(Tags(), (std::vector<std::string>{"vrte", "stem", "not~", "tie-", "not~", "tie-", "slur", "vrte", "stem",
                                               "not~", "vrte", "stem", "not~", "slu-", "send"}))
      << "the stub went, the slur over two chords stays, the ties end on the first chord";
}
