/*
 * Exercises the engine's tie and slur work on a staff's record stream: pairing notes, inserting
 * and removing tie halves, shaping slurs, and changing or selecting what a click hits. A tie is a
 * start and an end record joined by an identifier, plus flags in the two notes. Inserting a record
 * moves those behind it, so the tests look notes up again by kind where an offset has gone stale.
 * The helpers work on the staff under cursor row 0, so a test that crosses systems or pages seeks
 * there before it reads or writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "score/engine/note_address.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/record_fields.h"
#include "score/model/tie_links.h"

namespace {

class TieEditing : public EditingFixture {
 protected:
  // The base set-up is called by name so that the page can be built here with two systems; the
  // engine is started once that page exists.
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
    StartEngine();
  }
  // A quarter of a voice, stem up, with one note on a step; the note's offset.
  int Note(int x, int step, int voice = 0) { return AppendChord(x, 4, step, 0x18, voice); }
  int Barline(int x, int measure) {
    const int b = Append(kKindBarl, 32, {x, 0, x + 4, 40});
    Put16(Rec(b), barline::kMeasure, measure);
    return b;
  }
  // A fresh page of two systems with its engine.
  void Fresh() {
    // The engine is dropped before Restart and started again once the new page stands. Offsets
    // taken from the earlier page are void afterwards.
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
    StartEngine();
  }
  CNoteAddress At(int noteOffset) { return CNoteAddress(engine.get(), 0, noteOffset); }
  // Offsets of the records of a kind in row 0's staff.
  std::vector<int> Find(int kind) {
    std::vector<int> out;
    // Returning true keeps the walk going, so the offsets come out in stream order.
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (RecordGetKind(rec) == kind) out.push_back(at);
      return true;
    });
    return out;
  }
  // The ASSERT leaves just this helper when the seek fails, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to avoid going on in the wrong staff.
  void EnterSystem(int system) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false)); }

};

TEST_F(TieEditing, SideFlagsAndAnExistingTie) {
  // The first note's flags sit in the high four bits and the second's in the low four, so 0xC0 and
  // 0x0C are the same pattern. With hint 1, step 130 gives 0xC0 and step 134 gives 0x80; hint -1
  // exchanges the two, which makes 0x40 the bit that changes with the side.
  const struct {
    int step, hint;
    uint8_t first, second;
  } cases[] = {{130, 1, 0xC0, 0x0C}, {134, 1, 0x80, 0x08}, {130, -1, 0x80, 0x08}, {134, -1, 0xC0, 0x0C}};
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Fresh());
    const int a = Note(100, c.step);
    Note(200, c.step);
    int out[3];
    ASSERT_EQ(engine->TieNotes(At(a), nullptr, c.hint, out, true), 1) << c.step << " " << c.hint;
    // The tie start was inserted between the notes, so the second note has moved and both are
    // looked up again.
    const std::vector<int> notes = Find(kKindNote);
    EXPECT_EQ(Rec(notes[0])[note::kTie], c.first);
    EXPECT_EQ(Rec(notes[1])[note::kTie], c.second);
    EXPECT_EQ(out[0], Find(kKindTieb).at(0));
    EXPECT_EQ(out[1], Find(kKindTieEnd).at(0));
    // Tied already: nothing more is inserted.
    const std::vector<uint8_t> before = StaffBytes();
    // The result is 1 as for a new tie, so it does not tell whether anything was inserted; the
    // byte comparison does.
    EXPECT_EQ(engine->TieNotes(At(a), nullptr, c.hint, out, true), 1);
    EXPECT_EQ(StaffBytes(), before);
  }
}

TEST_F(TieEditing, PartnerSearchStopsAtTheNextMeasureAndAtAnotherStep) {
  // The barlines at 150 and 200 both stand between the notes at 100 and 250, which puts the
  // partner out of reach. In the last part a single barline lies between the notes and the partner
  // is found.
  Barline(50, 1);
  const int a = Note(100, 130);
  Barline(150, 2);
  Barline(200, 3);
  Note(250, 130);  // two measures on
  CNoteAddress found;
  int counters[4] = {};
  EXPECT_EQ(engine->FindTiePartnerNote(At(a), &found, counters, false), 0);

  ASSERT_NO_FATAL_FAILURE(Fresh());
  const int b = Note(100, 130);
  Note(150, 132);  // the same voice on another step ends the search
  Note(200, 130);
  EXPECT_EQ(engine->FindTiePartnerNote(At(b), &found, counters, false), 0);

  ASSERT_NO_FATAL_FAILURE(Fresh());
  const int c = Note(100, 130);
  Barline(150, 2);
  const int d = Note(200, 130);
  ASSERT_EQ(engine->FindTiePartnerNote(At(c), &found, counters, false), 1);
  EXPECT_EQ(found.noteOffset, d);
}

TEST_F(TieEditing, TiesGetDistinctIdentifiersAndUntieTakesTheRightOne) {
  // Heads whose page x + y are equal.
  const int a = Note(100, 130);
  Note(150, 130);
  const int c = Note(200, 134);
  Note(250, 134);
  int out[3];
  ASSERT_EQ(engine->TieNotes(At(a), nullptr, 1, out, true), 1);
  // The identifier has to be read now, because the next TieNotes call overwrites out.
  const int firstId = GetU16(Rec(out[0]), tie::kId);
  // The first tie was inserted ahead of this note, so c is stale; the note is the third in stream
  // order.
  const int cNote = Find(kKindNote)[2];
  ASSERT_EQ(engine->TieNotes(At(cNote), nullptr, 1, out, true), 1);
  const int secondId = GetU16(Rec(out[0]), tie::kId);
  EXPECT_NE(firstId, secondId);
  EXPECT_EQ(GetU16(Rec(out[1]), tie::kId), secondId);
  // cNote still holds, because the second tie went in behind that note.
  ASSERT_EQ(engine->UntieNote(cNote), 1);
  const std::vector<int> starts = Find(kKindTieb);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(GetU16(Rec(starts[0]), tie::kId), firstId);
  EXPECT_EQ(Rec(Find(kKindNote)[2])[note::kTie], 0);
  EXPECT_EQ(Rec(Find(kKindNote)[3])[note::kTie], 0);
  EXPECT_EQ(Rec(Find(kKindNote)[0])[note::kTie], 0xC0);
  (void)c;
}

TEST_F(TieEditing, AcrossASystemBreakTheSecondPieceStartsAfterTheTimeSignature) {
  const int a = Note(1500, 134);
  ASSERT_NO_FATAL_FAILURE(EnterSystem(1));
  Append(kKindClef, 18, {10, 0, 40, 40});
  Append(kKindKysg, 24, {45, 0, 70, 40});
  Append(kKindTmsg, 20, {75, 0, 95, 40});
  Note(150, 134);
  // The first note belongs to system 0, and its offset means something else while the cursor is on
  // system 1.
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  int out[3];
  // The right button does not turn the side over across systems.
  ASSERT_EQ(engine->TieNotes(At(a), nullptr, -1, out, true), 1);
  // 0xA0 is 0x80 with 0x20 for a tie across systems. Within one system, step 134 with hint -1
  // gives 0xC0; here the bit 0x40 stays clear.
  EXPECT_EQ(Rec(Find(kKindNote)[0])[note::kTie], 0xA0);
  EXPECT_EQ(Rec(out[0])[tie::kFlags] & tie::kAcrossSystems, tie::kAcrossSystems);
  // Read while the cursor is still on system 0, since out[0] is an offset in that staff.
  const int identifier = GetU16(Rec(out[0]), tie::kId);
  EXPECT_EQ(out[2], 0);
  ASSERT_NO_FATAL_FAILURE(EnterSystem(1));
  const std::vector<int> ends = Find(kKindTieEnd);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(GetU16(Rec(ends[0]), tie::kId), identifier);
  EXPECT_EQ(Rec(Find(kKindNote)[0])[note::kTie], 0x0A);
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(*engine, 0, nullptr));
  const int lineSpacing = ctx.lineSpacing[CStaffContext::kScore];
  // The curve starts a line spacing after the time signature (its first point is inset by the
  // shape's own margin, at most three quarters of a line spacing).
  const int p0 = Get16(Rec(ends[0]), curve::kP0X);
  // The time signature ends at 95. With a line spacing of 10, say, the curve would begin at 105
  // and the inset could add at most 7.5, which stays below 115.
  EXPECT_GE(p0, 95 + lineSpacing);
  EXPECT_LT(p0, 95 + 2 * lineSpacing);
}

TEST_F(TieEditing, RelinkRemovesBothHalvesAcrossSystemsAndPages) {
  engine.reset();
  Restart();
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 2, 1, 1));
  StartEngine();
  const struct {
    int page0, system0, page1, system1;
  } places[] = {{0, 0, 1, 0}};
  for (const auto& p : places) {
    // The end half is built first and the start half last, which leaves the cursor on the start's
    // page for the relink call.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, p.page1, p.system1, 0, 0, false));
    const int end = Note(100, 130);
    // The tie goes directly behind the 18-byte note, so the note's own offset holds both before
    // and after the tie is removed. 0x0F makes an end half and 0xF0 a start half.
    ASSERT_EQ(StaffAddTieAfterNote(header, 0, end, 0x0F), end + 18);
    Put16(Rec(end + 18), tie::kId, 77);
    Rec(end)[note::kTie] = 0x09;
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, p.page0, p.system0, 0, 0, false));
    const int start = Note(1500, 130);
    ASSERT_EQ(StaffAddTieAfterNote(header, 0, start, 0xF0), start + 18);
    Put16(Rec(start + 18), tie::kId, 77);
    Rec(start)[note::kTie] = 0x90;
    EXPECT_EQ(ScoreRelinkNoteTies(header, 77), 1);
    // The partner lies on the other page, yet the cursor must end up where the caller had it.
    EXPECT_EQ(CursorGetPageIndex(header, 0), p.page0);
    EXPECT_TRUE(Find(kKindTieb).empty());
    EXPECT_EQ(Rec(start)[note::kTie], 0);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, p.page1, p.system1, 0, 0, false));
    EXPECT_TRUE(Find(kKindTieEnd).empty());
    EXPECT_EQ(Rec(end)[note::kTie], 0);
  }
  // And from the end half back to the previous system of the same page.
  ASSERT_NO_FATAL_FAILURE(Fresh());
  const int start = Note(1500, 130);
  ASSERT_GE(StaffAddTieAfterNote(header, 0, start, 0xF0), 0);
  Put16(Rec(start + 18), tie::kId, 5);
  ASSERT_NO_FATAL_FAILURE(EnterSystem(1));
  const int end = Note(100, 130);
  ASSERT_GE(StaffAddTieAfterNote(header, 0, end, 0x0F), 0);
  Put16(Rec(end + 18), tie::kId, 5);
  // This time the cursor stands on the end half in system 1, so the start has to be found
  // backwards.
  EXPECT_EQ(ScoreRelinkNoteTies(header, 5), 1);
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 1);
  EXPECT_TRUE(Find(kKindTieEnd).empty());
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  EXPECT_TRUE(Find(kKindTieb).empty());
}

TEST_F(TieEditing, SlursAreStoredLeftToRight) {
  Note(100, 130);
  const int slur = Append(kKindSlur, 42, {100, 30, 300, 60});
  Note(200, 132);
  Note(300, 130);
  const int end = Append(kKindSlurEnd, 42, {100, 30, 300, 60});
  const RECT ends{400, 50, 150, 55};  // drawn from right to left
  ASSERT_EQ(engine->ShapeSlur(slur, end, &ends, 1, nullptr), slur);
  // Left 400 and right 150 are exchanged on storing: P0 gets 150 and P3 gets 400.
  EXPECT_EQ(Get16(Rec(slur), curve::kP0X), 150);
  EXPECT_EQ(Get16(Rec(slur), curve::kP3X), 400);
  EXPECT_EQ(std::memcmp(Rec(end), "slu-", 4), 0);
  EXPECT_EQ(std::memcmp(Rec(end) + 8, Rec(slur) + 8, 34), 0);  // all but the x offset
  const ShortRect* box = record::Extent(Rec(slur));
  EXPECT_EQ(box->left, 150);
  EXPECT_EQ(box->right, 400);
  // From the columns under it, below: the ends stand a line spacing under the columns.
  ASSERT_EQ(engine->ShapeSlur(slur, end, nullptr, 1, nullptr), slur);
  EXPECT_LT(Get16(Rec(slur), curve::kP0X), Get16(Rec(slur), curve::kP3X));
  EXPECT_GT(Get16(Rec(slur), curve::kP0Y), 26);
  // A tie pair is refused.
  EXPECT_EQ(engine->ShapeSlur(end, slur, &ends, 1, nullptr), -1);
}

TEST_F(TieEditing, SpanValueVoiceFourStoresNone) {
  Note(100, 130);
  const int hairpin = Append(kKindDyna, 22, {100, 50, 300, 60});
  // The two halves of the hairpin are joined by the identifier 9, through which a click on the
  // span reaches both.
  Put16(Rec(hairpin), record::kId, 9);
  Note(300, 130);
  const int end = Append(kKindDynaEnd, 22, {280, 50, 300, 60});
  Put16(Rec(end), record::kId, 9);
  const POINT origin = engine->GetStaffOrigin(0);
  // The point is (150, 55) in the staff, inside the hairpin's 100 to 300 by 50 to 60; adding the
  // origin gives the page coordinates the call takes.
  ASSERT_EQ(engine->SetSpanValueAt(origin.x + 150, origin.y + 55, 2), 1);
  EXPECT_EQ(Get16(Rec(hairpin), 20), 2);
  EXPECT_EQ(Get16(Rec(end), 20), 2);
  ASSERT_EQ(engine->SetSpanValueAt(origin.x + 150, origin.y + 55, 4), 1);
  EXPECT_EQ(Get16(Rec(hairpin), 20), -1);
  EXPECT_EQ(Get16(Rec(end), 20), -1);
  // Staff x 1000 lies far beyond the hairpin's right edge at 300, so no span is hit and the result
  // is 0.
  EXPECT_EQ(engine->SetSpanValueAt(origin.x + 1000, origin.y + 55, 1), 0);
}

}  // namespace

namespace {

TEST_F(TieEditing, SelectingWhatATieOrSlurJoins) {
  const int a = Note(100, 130);
  Note(200, 130);
  Note(300, 132);
  int out[3];
  ASSERT_EQ(engine->TieNotes(At(a), nullptr, 1, out, true), 1);
  RECT area{};
  // The 3 is not the number of selected chords, which selectionCount gives as 2 below.
  EXPECT_EQ(engine->SelectSpannedChords(0, out[1], &area), 3);  // clicked on the end: both notes
  const std::vector<int> notes = Find(kKindNote);
  EXPECT_EQ(Rec(notes[0])[record::kFlags] & record::kSelected, record::kSelected);
  EXPECT_EQ(Rec(notes[1])[record::kFlags] & record::kSelected, record::kSelected);
  EXPECT_EQ(Rec(notes[2])[record::kFlags] & record::kSelected, 0);
  const POINT origin = engine->GetStaffOrigin(0);
  EXPECT_EQ(area.left, origin.x + 100);
  // The second note stands at 200 and its chord adds 12, while the third note at 300 stays outside
  // the area.
  EXPECT_EQ(area.right, origin.x + 212);
  EXPECT_EQ(engine->selectionCount, 2);
}

TEST_F(TieEditing, ClickingAStemTogglesIt) {
  Note(100, 130);
  const int stemOffset = Find(kKindStem)[0];
  const POINT origin = engine->GetStaffOrigin(0);
  RECT r{};
  EXPECT_EQ(engine->ClickSelectStem(origin.x + 105, origin.y, &r), 1);
  EXPECT_EQ(Rec(stemOffset)[record::kFlags] & record::kSelected, record::kSelected);
  EXPECT_EQ(r.left, origin.x + 100);
  EXPECT_EQ(CScoreEngine::clickedSystem, 0);
  // A second click on the same point clears the flag again. The rectangle is optional, so null is
  // passed here.
  EXPECT_EQ(engine->ClickSelectStem(origin.x + 105, origin.y, nullptr), 1);
  EXPECT_EQ(Rec(stemOffset)[record::kFlags] & record::kSelected, 0);
  EXPECT_EQ(engine->ClickSelectStem(origin.x + 900, origin.y, nullptr), -1);
}

}  // namespace
