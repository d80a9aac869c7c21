/*
 * Checks how clefs, key signatures and time signatures enter the staves of a system, where they
 * are refused, how they carry into later systems, and which playback renders a clef change asks
 * for. The tests build a small score with Clef, Chord and Bar, call the function under test and
 * read the records back with Signs as plain byte values. Row 0 of the header is the working
 * cursor, while Signs walks with row 1, so a check leaves row 0 where it was. Signs are judged by
 * what already stands before them, so the set-up calls must run from left to right.
 */
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/barlines.h"
#include "score/model/record_search.h"
#include "score/model/sign_playback.h"
#include "score/model/sign_propagation.h"
#include "score/model/signs.h"
#include "score/model/system_signs.h"
#include "column_fixture.h"
#include "score_fixture.h"

namespace {

// Two staves a system; staff 1 lies 100 below staff 0 (height 40, gap 60).
class SystemSignsTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Build(1));
  }
  // Starts from a fresh store each time, so a test or a loop over cases may call it again and
  // finds no signs from the round before. It leaves row 0 on staff 0 of system 0, which the insert
  // helpers expect.
  void Build(int systems) {
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, systems, 2));
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    Put16(CursorGetPageFormat(header, 0), page_format::kLeftMargin, 10);
    // Each staff has a definition of its own.
    for (int st = 0; st < 2; ++st) staff_table::Entry(CursorGetActiveStaffTable(header, 0), st)[11] = static_cast<uint8_t>(st);
  }
  // Moves row 0 to staff 0 of a system. Clef, Chord and Bar work on the system row 0 stands in, so
  // this call chooses where they write.
  void OnSystem(int system) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false)); }
  static int Top(int staff) { return staff * 100; }

  // In every staff of row 0's system; row 0 ends on staff 0.
  void Clef(int x, int value) {
    // A clef goes into one staff per call, so each staff is entered in turn. The y is the middle
    // of the staff: 20 for staff 0 and 100 + 20 = 120 for staff 1.
    for (int st = 0; st < 2; ++st) {
      ASSERT_TRUE(CursorEnterStaff(header, 0, st));
      ASSERT_GE(StaffInsertClef(header, ShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(Top(st) + 20)}, value), 0);
    }
    CursorEnterStaff(header, 0, 0);
  }
  void Chord(int x) {
    for (int st = 0; st < 2; ++st) {
      ASSERT_TRUE(CursorEnterStaff(header, 0, st));
      ASSERT_TRUE(InsertColumnWithStem(header, x));
    }
    CursorEnterStaff(header, 0, 0);
  }
  // One call from staff 0 serves the whole system, unlike Clef and Chord, which loop over the
  // staves.
  void Bar(int x) {
    CursorEnterStaff(header, 0, 0);
    ASSERT_GE(SystemInsertBarline(header, ShortPoint{static_cast<int16_t>(x), 20}, kBarSingle), 0);
  }

  enum Music { kNothing, kGMeasure, kMeasure, kClefBehindBar, kClefBeforeBar };
  // Music after the opening clef: a chord at 200 and a barline at 400, with an opening G key or a
  // clef change behind or before the barline.
  void Play(Music m) {
    // The order of the steps below follows x: key at 40, chord at 200, clef at 380, barline at
    // 400, clef at 420. The two clef cases differ just in the side of the barline, which decides
    // whether a key may follow.
    if (m == kNothing) return;
    if (m == kGMeasure) {
      ASSERT_GE(SystemSetKeySignature(header, ShortPoint{40, 20}, 16, 1), 0);
    }
    ASSERT_NO_FATAL_FAILURE(Chord(200));
    if (m == kClefBeforeBar) {
      ASSERT_NO_FATAL_FAILURE(Clef(380, kClefBass));
    }
    ASSERT_NO_FATAL_FAILURE(Bar(400));
    if (m == kClefBehindBar) {
      ASSERT_NO_FATAL_FAILURE(Clef(420, kClefBass));
    }
  }

  // (kind tag, byte values) of the signs of one staff.
  std::vector<std::vector<int>> Signs(int system, int staff, int kind) {
    std::vector<std::vector<int>> out;
    EXPECT_TRUE(CursorSeekStaff(header, 1, 0, 0, system, staff, 0, false));
    for (uint8_t* r = CursorRewindStaff(header, 1); r; r = CursorNextItem(header, 1)) {
      if (RecordGetKind(r) != kind) continue;
      // The order is type, count, cancellations, which is not the order of the bytes in the
      // record: the cancellations come first there, at 19.
      if (kind == kKindKysg) out.push_back({r[20], r[21], r[19]});
      if (kind == kKindTmsg) out.push_back({r[18], r[19]});
      // The top bit is masked off, so the result compares directly with the kClef values whether
      // or not that bit is set.
      if (kind == kKindClef) out.push_back({r[16] & 0x7F});
    }
    return out;
  }
};

TEST_F(SystemSignsTest, KeySignaturesAcrossASystem) {
  using Keys = std::vector<std::vector<int>>;
  // A key is taken after the opening clef or straight after a barline. At x 440 the clef at 420
  // lies between the barline at 400 and the key, so it is refused; with the clef at 380 the
  // barline comes last and x 420 is accepted. Repeating the key in force is refused, and so is a
  // count of 0 with nothing to cancel. Going from one sharp to none writes a sign with count 0 and
  // one cancellation.
  const struct {
    const char* name;
    Music music;
    int x, type, count;
    bool accepted;
    Keys keys;  // (type, count, cancellations) in both staves afterwards
  } cases[] = {
      {"G at the opening", kNothing, 40, 16, 1, true, {{16, 1, 0}}},
      {"G again after a barline", kGMeasure, 410, 16, 1, false, {{16, 1, 0}}},
      {"C after G keeps one natural", kGMeasure, 410, 16, 0, true, {{16, 1, 0}, {16, 0, 1}}},
      {"D after G cancels nothing", kGMeasure, 410, 16, 2, true, {{16, 1, 0}, {16, 2, 0}}},
      {"in the middle of a measure", kMeasure, 250, 16, 1, false, {}},
      {"after a clef change behind its barline", kClefBehindBar, 440, 16, 1, false, {}},
      {"after a barline that follows a clef change", kClefBeforeBar, 420, 16, 1, true, {{16, 1, 0}}},
      {"no key where none is in force", kNothing, 40, 16, 0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp has already built a score, but each case needs one without the signs of the case
    // before, since those would change which key is in force.
    ASSERT_NO_FATAL_FAILURE(Build(1));
    ASSERT_NO_FATAL_FAILURE(Clef(20, kClefTreble));
    ASSERT_NO_FATAL_FAILURE(Play(c.music));
    const int result = SystemSetKeySignature(header, ShortPoint{static_cast<int16_t>(c.x), 20}, c.type, c.count);
    // A refusal is a negative result, and the lists compared below also prove that a refused call
    // left no sign in either staff.
    EXPECT_EQ(result >= 0, c.accepted) << result;
    EXPECT_EQ(Signs(0, 0, kKindKysg), c.keys);
    EXPECT_EQ(Signs(0, 1, kKindKysg), c.keys);
    EXPECT_EQ(CursorGetStaffIndex(header, 0), 0) << "row 0 stays on its staff";
  }
}

TEST_F(SystemSignsTest, KeysGoByStaffDefinition) {
  ASSERT_NO_FATAL_FAILURE(Clef(20, kClefTreble));
  // Staff 1 now names definition 5 instead of 1. The arrays are indexed by this byte and not by
  // the staff's position: read by position, staff 1 would find type 0 and count 0 at index 1, and
  // the key expected below would be missing.
  staff_table::Entry(CursorGetActiveStaffTable(header, 0), 1)[11] = 5;
  int widths[36], shifts[36] = {}, types[36] = {}, counts[36] = {};
  for (int& w : widths) w = 12;
  types[0] = 16, counts[0] = 2;  // staff 0: D
  types[5] = 1, counts[5] = 1;   // staff 1: F
  ASSERT_GE(SystemInsertKeySignature(header, ShortPoint{40, 20}, widths, shifts, types, counts), 0);
  EXPECT_EQ(Signs(0, 0, kKindKysg), (std::vector<std::vector<int>>{{16, 2, 0}}));
  EXPECT_EQ(Signs(0, 1, kKindKysg), (std::vector<std::vector<int>>{{1, 1, 0}}));
}

TEST_F(SystemSignsTest, PlacingAKeyReplacesOrInserts) {
  ASSERT_NO_FATAL_FAILURE(Clef(20, kClefTreble));
  ASSERT_NO_FATAL_FAILURE(Chord(200));
  ASSERT_NO_FATAL_FAILURE(Bar(400));
  // The result is the offset of the new record, counted from the start of the records, 44 bytes
  // into the stream. The point lies behind the barline at 400 and touches no key, so a key is
  // inserted.
  const int at = StaffPlaceKeySignature(header, ShortPoint{410, 20}, 16, 3);
  ASSERT_GE(at, 0);
  EXPECT_EQ(Signs(0, 0, kKindKysg), (std::vector<std::vector<int>>{{16, 3, 0}}));
  EXPECT_TRUE(Signs(0, 1, kKindKysg).empty()) << "one staff only";
  const uint8_t* key = S() + 44 + at;
  // The point is taken from the record's own extent, one unit inside its left edge, so the next
  // calls hit the key and replace it. It is copied by value here because the record changes
  // afterwards.
  const ShortPoint on{static_cast<int16_t>(record::Extent(key)->left + 1), 20};
  EXPECT_EQ(StaffPlaceKeySignature(header, on, 1, 2), at);
  EXPECT_EQ(Signs(0, 0, kKindKysg), (std::vector<std::vector<int>>{{1, 2, 0}}));
  EXPECT_EQ(StaffPlaceKeySignature(header, on, 16, 0), at) << "removed: no count and nothing to cancel";
  EXPECT_TRUE(Signs(0, 0, kKindKysg).empty());
  EXPECT_EQ(StaffPlaceKeySignature(header, ShortPoint{250, 20}, 16, 1), -1) << "inside the measure";
}

TEST_F(SystemSignsTest, TimeSignaturesAcrossASystem) {
  ASSERT_NO_FATAL_FAILURE(Clef(20, kClefTreble));
  const int at = SystemInsertTimeSignature(header, ShortPoint{40, 20}, 3, 8, 0);
  ASSERT_EQ(at, 36) << "right after the clef";
  // The beat is checked right after the first insertion, so that the later one at 420 can be shown
  // to leave it alone.
  EXPECT_EQ(header->tempoBeat, 5) << "the first time of the score sets the beat";
  for (int st = 0; st < 2; ++st) EXPECT_EQ(Signs(0, st, kKindTmsg), (std::vector<std::vector<int>>{{3, 8}})) << st;
  const uint8_t* time = S() + 44 + at;
  // The sign lands at 24 + 5 = 29 although x 40 was asked for: the point chooses the place among
  // the records, and the clef before it sets the final x.
  EXPECT_EQ(record::Extent(time)->left, 24 + 40 / 8) << "behind the clef's right edge";
  EXPECT_EQ(SystemInsertTimeSignature(header, ShortPoint{60, 20}, 2, 4, 0), -1) << "a time signature stands before";

  ASSERT_NO_FATAL_FAILURE(Chord(200));
  ASSERT_NO_FATAL_FAILURE(Bar(400));
  EXPECT_EQ(SystemInsertTimeSignature(header, ShortPoint{250, 20}, 2, 4, 0), -1) << "inside the measure";
  const int beat = header->tempoBeat;
  // The flags argument is 2 here and 0 in the other calls, so the flag test further down can tell
  // that the value reached the record.
  ASSERT_GE(SystemInsertTimeSignature(header, ShortPoint{420, 20}, 2, 4, 2), 0);
  EXPECT_EQ(header->tempoBeat, beat) << "only the opening time sets the beat";
  for (int st = 0; st < 2; ++st)
    EXPECT_EQ(Signs(0, st, kKindTmsg), (std::vector<std::vector<int>>{{3, 8}, {2, 4}})) << st;

  // Placing one at a time signature replaces it in every staff.
  ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 0, 1, 0, false));
  // The loop runs to the end of the staff without stopping at a match, so this ends as the offset
  // of the last time signature, the 2/4 behind the barline, and not the opening 3/8.
  int second = -1;
  for (uint8_t* r = CursorRewindStaff(header, 0); r; r = CursorNextItem(header, 0))
    if (RecordGetKind(r) == kKindTmsg) second = CursorGetRecordOffset(header, 0);
  const ShortRect* e = record::Extent(S() + 44 + second);
  EXPECT_TRUE(S()[44 + second + record::kFlags] & 2) << "the flags given are kept";
  // The middle of the sign's extent is sure to hit it, whatever width it was given.
  const ShortPoint on{static_cast<int16_t>((e->left + e->right) / 2), 20};
  ASSERT_GE(StaffPlaceTimeSignature(header, on, 6, 8, 0), 0);
  for (int st = 0; st < 2; ++st)
    EXPECT_EQ(Signs(0, st, kKindTmsg), (std::vector<std::vector<int>>{{3, 8}, {6, 8}})) << st;
  EXPECT_EQ(StaffPlaceTimeSignature(header, ShortPoint{300, 20}, 6, 8, 0), -1) << "no time signature there";
}

TEST_F(SystemSignsTest, TimeSignaturesCarryToTheNextSystem) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  // Both systems get a clef and a chord but no meter, so a time signature found in system 1 later
  // can only come from the propagation.
  for (int system = 0; system < 2; ++system) {
    ASSERT_NO_FATAL_FAILURE(OnSystem(system));
    ASSERT_NO_FATAL_FAILURE(Clef(20, kClefTreble));
    ASSERT_NO_FATAL_FAILURE(Chord(200));
  }
  ASSERT_NO_FATAL_FAILURE(OnSystem(0));
  ASSERT_GE(SystemInsertTimeSignature(header, ShortPoint{40, 20}, 3, 4, 0), 0);
  // The barline at 1700 closes the measure. Without it the 6/8 at 1750 would stand inside a
  // measure and be refused.
  ASSERT_NO_FATAL_FAILURE(Bar(1700));
  ASSERT_GE(SystemInsertTimeSignature(header, ShortPoint{1750, 20}, 6, 8, 0), 0);
  // System 0 holds 3/4 and then 6/8, so the meter in force at its end is 6/8. That is the one
  // system 1 must open with, and not the opening 3/4.
  ASSERT_EQ(PartPropagateTimeSignatures(header, 0), 1);
  for (int st = 0; st < 2; ++st) {
    EXPECT_EQ(Signs(0, st, kKindTmsg), (std::vector<std::vector<int>>{{3, 4}, {6, 8}})) << st;
    EXPECT_EQ(Signs(1, st, kKindTmsg), (std::vector<std::vector<int>>{{6, 8}})) << "the change at the end carries";
  }
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 0) << "row 0 returns";
}

TEST_F(SystemSignsTest, ASystemsOwnOpeningTimeStaysWithTheTopmostStaffLine) {
  // A later system that opens with a meter of its own (a second piece, a change at a line break):
  // with flag 0 it stays in every staff; with flag 1 it goes with the other opening signatures.
  for (const int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    ASSERT_NO_FATAL_FAILURE(Build(3));
    for (int system = 0; system < 3; ++system) {
      ASSERT_NO_FATAL_FAILURE(OnSystem(system));
      ASSERT_NO_FATAL_FAILURE(Clef(20, kClefTreble));
      ASSERT_NO_FATAL_FAILURE(Chord(200));
    }
    ASSERT_NO_FATAL_FAILURE(OnSystem(0));
    ASSERT_GE(SystemInsertTimeSignature(header, ShortPoint{40, 20}, 3, 4, 0), 0);
    ASSERT_NO_FATAL_FAILURE(OnSystem(1));
    ASSERT_GE(SystemInsertTimeSignature(header, ShortPoint{40, 20}, 2, 4, 0), 0);
    ASSERT_NO_FATAL_FAILURE(OnSystem(0));
    ASSERT_EQ(PartPropagateTimeSignatures(header, flag), 1);
    // System 1 keeps its 2/4 with flag 0 and ends without a time signature with flag 1. System 0
    // keeps its 3/4 either way.
    const std::vector<std::vector<int>> own = flag ? std::vector<std::vector<int>>{}
                                                   : std::vector<std::vector<int>>{{2, 4}};
    for (int st = 0; st < 2; ++st) {
      EXPECT_EQ(Signs(0, st, kKindTmsg), (std::vector<std::vector<int>>{{3, 4}})) << st;
      EXPECT_EQ(Signs(1, st, kKindTmsg), own) << st;
      EXPECT_TRUE(Signs(2, st, kKindTmsg).empty()) << st << ": the meter in force goes on unwritten";
    }
  }
}

TEST_F(SystemSignsTest, KeysAndClefsCarryThroughThePart) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  ASSERT_NO_FATAL_FAILURE(OnSystem(0));
  ASSERT_NO_FATAL_FAILURE(Clef(20, kClefBass));
  ASSERT_NO_FATAL_FAILURE(Chord(200));
  // The key of type 1 with count 2 is set in system 0 alone, so its arrival in system 1 shows the
  // carrying.
  ASSERT_GE(SystemSetKeySignature(header, ShortPoint{30, 20}, 1, 2), 0);
  ASSERT_NO_FATAL_FAILURE(OnSystem(1));
  ASSERT_NO_FATAL_FAILURE(Clef(20, kClefTreble));
  ASSERT_NO_FATAL_FAILURE(Chord(200));
  ASSERT_NO_FATAL_FAILURE(OnSystem(0));
  ASSERT_EQ(PartPropagateKeySignatures(header, 0), 1);
  for (int st = 0; st < 2; ++st) EXPECT_EQ(Signs(1, st, kKindKysg), (std::vector<std::vector<int>>{{1, 2, 0}})) << st;

  // A key change in staff 0 alone is made in every staff and carries on.
  ASSERT_NO_FATAL_FAILURE(OnSystem(0));
  ASSERT_NO_FATAL_FAILURE(Bar(400));
  ASSERT_GE(StaffPlaceKeySignature(header, ShortPoint{410, 20}, 16, 2), 0);
  // Before propagation the two staves disagree: staff 0 has two keys and staff 1 still has one.
  ASSERT_EQ(Signs(0, 1, kKindKysg).size(), 1u);
  ASSERT_EQ(PartPropagateKeySignatures(header, 0), 1);
  for (int st = 0; st < 2; ++st) {
    // The second key cancels 2 because its type differs from that of the first, so both earlier
    // accidentals need a natural. Compare the step from G to D above, of one type with a rising
    // count, which cancels nothing.
    EXPECT_EQ(Signs(0, st, kKindKysg), (std::vector<std::vector<int>>{{1, 2, 0}, {16, 2, 2}})) << st;
    EXPECT_EQ(Signs(1, st, kKindKysg), (std::vector<std::vector<int>>{{1, 2, 0}})) << "an opening key stays";
  }

  // A clef change in the first system: carried with the flag, removed without it.
  ASSERT_NO_FATAL_FAILURE(OnSystem(0));
  // The bass clef at 20 gives way to treble at 300, so treble is in force at the end of system 0.
  ASSERT_NO_FATAL_FAILURE(Clef(300, kClefTreble));
  ASSERT_NO_FATAL_FAILURE(OnSystem(0));
  ASSERT_EQ(PartPropagateClefs(header, 1), 1);
  EXPECT_EQ(Signs(1, 0, kKindClef), (std::vector<std::vector<int>>{{kClefTreble}}));
  ASSERT_NO_FATAL_FAILURE(OnSystem(0));
  // Without the flag the clef at 300 goes, which leaves bass in force. System 1 opened with treble
  // until now and must turn to bass, so this also shows that an opening clef is rewritten.
  ASSERT_EQ(PartPropagateClefs(header, 0), 1);
  EXPECT_EQ(Signs(0, 0, kKindClef), (std::vector<std::vector<int>>{{kClefBass}})) << "the change is removed";
  EXPECT_EQ(Signs(1, 1, kKindClef), (std::vector<std::vector<int>>{{kClefBass}}));
}

// Records the playback renders that a clef change asks for.
class RenderLog : public NullPlaybackBridge {
 public:
  int EnsureStaffTrack(ScoreStore*, ScoreHeader*, int, int) override { return 1; }
  void RenderStaffPlayback(ScoreHeader* header, int row) override {
    log += "staff " + std::to_string(CursorGetSystemIndex(header, row)) + "/" +
           std::to_string(CursorGetStaffIndex(header, row)) + ";";
  }
  void RenderRecordRangePlayback(ScoreHeader*, int, int offset, int endOffset, int endSystem, int, int) override {
    log += "range " + std::to_string(offset) + " to " + std::to_string(endOffset) + " in " +
           std::to_string(endSystem) + ";";
  }
  std::string log;
};

TEST_F(SystemSignsTest, ClefChangesRenderUpToTheNextClefAndTheStavesSharingNotes) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  for (int system = 0; system < 2; ++system) {
    ASSERT_NO_FATAL_FAILURE(OnSystem(system));
    ASSERT_NO_FATAL_FAILURE(Clef(20, kClefTreble));
  }
  ASSERT_NO_FATAL_FAILURE(OnSystem(0));
  Put16(S(), stream::kCrossBelow, 1);  // staff 0 shares notes with staff 1
  RenderLog renders;
  // The log is installed after the opening clefs, so their renders are not in it. It is declared
  // before the object that is given its address and is therefore destroyed after it.
  ScopedStoreService installed(SetStorePartner, store, &renders);
  const int change = StaffInsertClef(header, ShortPoint{300, 20}, kClefBass);
  // The range ends at offset 18 of system 1, where that system's opening clef stands, because from
  // there on the change has no effect. Staff 1 is rendered as a whole since it shares notes with
  // the changed staff.
  EXPECT_EQ(renders.log, "range " + std::to_string(change) + " to 18 in 1;staff 0/1;");

  ASSERT_NO_FATAL_FAILURE(OnSystem(1));
  renders.log.clear();
  // No clef follows in the last system, so the end offset is -1. The sharing mark was set in the
  // stream of system 0 alone, so no second staff is rendered here.
  const int last = StaffInsertClef(header, ShortPoint{300, 20}, kClefBass);
  EXPECT_EQ(renders.log, "range " + std::to_string(last) + " to -1 in 1;") << "to the part's end; no shared notes";
  renders.log.clear();
  const ShortRect* e = record::Extent(S() + 44 + last);
  // Removing the clef alters the same stretch of music as inserting it did, so the same range is
  // expected again.
  EXPECT_EQ(StaffRemoveSignAtPoint(header, ShortPoint{static_cast<int16_t>(e->left + 1), 20}), last);
  EXPECT_EQ(renders.log, "range " + std::to_string(last) + " to -1 in 1;");
}

}  // namespace
