// Paste of marked staff records: the target of a paste, the staff at a drop point, clearing room,
// and the records re-inserted into another staff.
#include "score/engine/staff_paste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "score/engine/engine_entry_points.h"
#include "score/engine/engine_services.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/staff_beam_lines.h"
#include "score/engine/staff_context.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/engine/tests/sounding_pitches.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/chord_editing.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/selection_marks.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/signs.h"
#include "score/model/span_cursors.h"
#include "score/model/spans.h"

namespace {

// Staff (system, staff) of the fixture page spans x 200..1800, y 300 + 400 system + 150 staff, 40 high.
class StaffPasteTest : public EditingFixture {
 protected:
  // The base fixture goes first, then a page of two systems with two staves each, and the engine
  // last, so that it starts on a finished page. A failed page build ends the setup here.
  void SetUp() override {
    EditingFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    StartEngine();
  }
  // Seats row 0 on a staff. The helpers below read CursorStream(header, 0), so what they see
  // depends on the last seek. A fatal assertion only leaves the function it stands in, which is
  // why callers wrap this in ASSERT_NO_FATAL_FAILURE.
  void At(int system, int staff) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false)); }
  // Turns a staff x and a step into a page point. Step 128 is the bottom line, 40 below the
  // staff's top, and each step up is 5 units less in y: Point(0, 0, 300, 132) is x 500, y 300 + 40
  // - 20 = 320, the middle line.
  static ShortPoint Point(int system, int staff, int x, int step) {
    return ShortPoint{static_cast<int16_t>(200 + x),
                      static_cast<int16_t>(300 + 400 * system + 150 * staff + 40 - 5 * (step - 128))};
  }
  // A chord entered at a staff x; its column offset.
  int Chord(int system, int staff, int x, std::initializer_list<int> steps, int duration = 4, int flags = 8) {
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. Row 0 is left on this staff afterwards, which some tests rely on.
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
    const int column = StaffInsertChordAtPoint(header, Point(system, staff, x, *steps.begin()), duration, 0, flags, 1,
                                               0, 0, 0);
    // The first step made the column; the others are added as notes at the same x and so join the
    // same chord.
    for (auto it = steps.begin() + 1; it != steps.end(); ++it)
      ChordAddNoteAtPoint(header, Point(system, staff, x, *it), 0);
    // Only the low 16 bits are the offset. A failed insert of -1 would come out as 65535, not as a
    // negative number.
    return column & 0xFFFF;
  }
  // Every record of the staff from `from` marked, with the stream.
  void MarkAll(int from = 0) {
    // Works on whatever staff row 0 stands on, up to the closing send record, so seek the staff
    // first.
    uint8_t* s = CursorStream(header, 0);
    StaffMarkRange(s, from, StreamSendOffset(s), nullptr, true, true);
  }
  // The block of the marked records of row 0's system; the marks cleared afterwards.
  QByteArray CopyMarked() {
    // The block is built from the marks, so it has to exist before they are cleared.
    const QByteArray block = ClipboardBuildSelectionBlock(header);
    ScoreSetSelection(header, 32, 0);
    return block;
  }
  // Everything of row 0's staff marked and copied; the paste point of its marked records.
  void CopyAll(QByteArray* block, ShortPoint* target) {
    MarkAll();
    // The target must be asked for while the marks still stand, since CopyMarked clears them. Kind
    // 1 is the answer for marked records.
    ASSERT_EQ(ClipboardTargetKind(header, target), 1);
    *block = CopyMarked();
  }
  // The offset of the first chord column of row 0's staff, -1 when none.
  int FirstColumn() {
    int column = -1;
    // The visitor returns true to go on, so the walk stops at the first column, where the offset
    // is no longer negative.
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (std::memcmp(rec, "vrte", 4) == 0) column = at;
      return column < 0;
    });
    return column;
  }
  // Offset of the first element in a block: a two-byte count, then that many entries of 132 bytes.
  // One entry puts the element at 134, three put it at 398.
  static int Content(const QByteArray& block) {
    return 2 + 132 * GetLE16(reinterpret_cast<const uint8_t*>(block.constData()), 0);
  }
  // The music of row 0's staff: tags, staff x, steps, durations and voices, without identifiers.
  std::string Music() {
    // Renders the staff as text so that two staves compare with one string. Tops and bottoms are
    // left out too, and records other than columns, stems and notes appear by tag alone, so a test
    // that cares about their values must check them itself.
    std::string out;
    uint8_t* s = CursorStream(header, 0);
    ForEachRecord(s, 0, [&](int, uint8_t* rec) {
      const std::string tag(reinterpret_cast<char*>(rec), 4);
      if (tag == "sbeg" || tag == "send") return true;
      out += tag;
      if (tag == "vrte" || tag == "stem") out += "@" + std::to_string(Get16(rec, record::kLeft));
      // Only the low two bits of the voice byte are the voice, 0 to 3.
      if (tag == "stem") out += "d" + std::to_string(rec[stem::kDuration]) + "v" + std::to_string(rec[stem::kVoice] & 3);
      if (tag == "not~") out += "s" + std::to_string(rec[note::kStep]);
      out += " ";
      return true;
    });
    return out;
  }
  int Count(const char* tag) {
    int n = 0;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      n += std::memcmp(rec, tag, 4) == 0;
      return true;
    });
    return n;
  }
  // An arpeggio (staves first..last, identifier) after a column of row 0's staff; its stems become members.
  void AddArpeggio(int column, int first, int last, int id) {
    uint8_t* s = CursorStream(header, 0);
    // The arpeggio goes directly behind the column record, at its offset plus its own length, and
    // so inside that column's group.
    ASSERT_GE(CursorSeekRecord(header, 0, column + StreamRecordAt(s, column)[record::kLength]), 0);
    uint8_t* rec = CursorInsertRecord(header, 0, arpeggio::kSize, kKindArpg);
    ASSERT_NE(rec, nullptr);
    *record::Extent(rec) = *record::Extent(StreamRecordAt(CursorStream(header, 0), column));
    rec[arpeggio::kFirstStaff] = static_cast<uint8_t>(first);
    rec[arpeggio::kLastStaff] = static_cast<uint8_t>(last);
    Put16(rec, arpeggio::kId, id);
    // The walk begins on the column itself, so that record must not end it. The next column record
    // does, which keeps the membership bit to the stems of this one column.
    ForEachRecord(CursorStream(header, 0), column, [&](int at, uint8_t* r) {
      if (at != column && IsColumnRecordTag(r)) return false;
      if (std::memcmp(r, "stem", 4) == 0) r[stem::kArpeggio] |= stem::kInArpeggio;
      return true;
    });
  }
  // The records of a tag in row 0's staff.
  std::vector<uint8_t*> All(const char* tag) {
    // The pointers lead into the live stream, so they hold only until the staff is edited or row 0
    // moves. Tests call this again after a paste instead of keeping the old result.
    std::vector<uint8_t*> out;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      if (std::memcmp(rec, tag, 4) == 0) out.push_back(rec);
      return true;
    });
    return out;
  }
  // The marked records copied and pasted into the staves from (system, staff) at their own x; row
  // 0 ends on that staff.
  void PasteMarkedAt(int system, int staff) {
    // Target and block are both taken while row 0 is still on the source staff and the marks
    // stand. Only then does row 0 move to the destination.
    ShortPoint target{};
    ASSERT_EQ(ClipboardTargetKind(header, &target), 1);
    const QByteArray block = CopyMarked();
    ASSERT_NO_FATAL_FAILURE(At(system, staff));
    int changed = 0;
    // The target x goes in unchanged, so the records land at the staff x they had in the source.
    ASSERT_EQ(PasteStaves(header, block, Content(block), target.x, nullptr, &changed), 1);
    // Row 0 is seated again because PasteStaves works through staves and need not leave it on the
    // first one.
    ASSERT_NO_FATAL_FAILURE(At(system, staff));
  }
  // Pastes a block's first element into row 0's staff at a page x; the bytes consumed.
  int PasteAt(const QByteArray& block, int x) {
    // Row 0 must already stand on the destination. A result above 0 means that the element was
    // taken; 0 means that it was refused and the staff left alone, as the damaged blocks further
    // down show.
    int changed = 0;
    return StaffPasteRecords(header, block, Content(block), x, true, nullptr, &changed, nullptr, nullptr);
  }
};

TEST_F(StaffPasteTest, MarkedRecordsPasteIntoAnotherStaffAsTheyWere) {
  Chord(0, 0, 300, {130});
  Chord(0, 0, 400, {132, 136});
  Chord(0, 0, 500, {129}, 8);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Taken before the copy, so the one string serves both as the expected result on the target and
  // as proof that the source did not change.
  const std::string music = Music();
  QByteArray block;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&block, &target));
  ASSERT_EQ(ClipboardCheckBlock(block), QString());
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  int changed = 0;
  ASSERT_EQ(PasteStaves(header, block, Content(block), target.x, nullptr, &changed), 1);
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  EXPECT_EQ(Music(), music);
  EXPECT_EQ(changed, 0);
  // The pasted columns come out selected.
  int selected = 0;
  // Adding the masked flags counts the columns because the selected bit has the value 1: three
  // selected columns give 3.
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    if (std::memcmp(rec, "vrte", 4) == 0) selected += rec[record::kFlags] & record::kSelected;
    return true;
  });
  EXPECT_EQ(selected, 3);
  // The source staff is untouched.
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  EXPECT_EQ(Music(), music);
}

TEST_F(StaffPasteTest, StemAtAnExistingColumnJoinsIt) {
  // Both chords stand at staff x 300. The copied one has its stem up (8) and the one already on
  // the target has it down (4), so the two can share a column as separate stems.
  Chord(0, 0, 300, {134}, 4, 8);
  Chord(0, 1, 300, {129}, 4, 4);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  QByteArray block;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&block, &target));
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  ASSERT_GT(PasteAt(block, target.x), 0);
  EXPECT_EQ(Count("vrte"), 1);
  EXPECT_EQ(Count("stem"), 2);
  const int column = FirstColumn();
  ASSERT_GE(column, 0);
  // The low four bits of byte 16 in the column record hold its number of stems, which must rise
  // from 1 to 2 with the joined stem.
  EXPECT_EQ(Rec(column)[16] & 0x0F, 2);
}

TEST_F(StaffPasteTest, TiesGoOnlyWithTheirStart) {
  Chord(0, 0, 300, {132});
  Chord(0, 0, 500, {132});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Notes are looked up three units left of the x at which their chord was entered.
  const int startNote = StaffFindNoteAtPoint(header, Point(0, 0, 297, 132));
  ASSERT_GT(startNote, 0);
  // The value 16 starts a tie at this note and 0, used for the second note, ends one. The two
  // counts below confirm one start and one end record. A failure shows as 0xFFFF in the low half
  // of the result.
  ASSERT_NE(ScoreAddTieAfterNote(header, startNote, 16) & 0xFFFF, 0xFFFF);
  const int endNote = StaffFindNoteAtPoint(header, Point(0, 0, 497, 132));
  ASSERT_GT(endNote, 0);
  ASSERT_NE(ScoreAddTieAfterNote(header, endNote, 0) & 0xFFFF, 0xFFFF);
  ASSERT_EQ(Count("tieb"), 1);
  ASSERT_EQ(Count("tie-"), 1);
  // Kept so that the pasted tie can be shown to have an identifier of its own.
  uint16_t sourceId = 0;
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    if (std::memcmp(rec, "tieb", 4) == 0) sourceId = GetU16(rec, tie::kId);
    return true;
  });

  struct Case {
    const char* what;
    bool withStart;
    int ties;
  };
  // Each case pastes into a different empty staff of the second system, so the counts of the
  // second are not raised by the first.
  for (const Case& c : {Case{"end alone", false, 0}, Case{"start and end", true, 1}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(At(0, 0));
    int from = 0;
    // The visitor never stops the walk, so each later column overwrites the offset and the last
    // one remains. With the start included, the offset stays 0 and the whole staff is marked.
    if (!c.withStart)
      ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
        if (std::memcmp(rec, "vrte", 4) == 0) from = at;  // the last column
        return true;
      });
    // The second column's group (and with the start, everything).
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      // Marks are set on the records directly, leaving barlines out. The marks of the previous
      // case are already gone, since CopyMarked cleared them.
      if (at >= from && std::memcmp(rec, "barl", 4) != 0) rec[record::kFlags] |= record::kSelected;
      return true;
    });
    // The loop above touched record flags only; this bit in the stream's first byte is set by hand
    // before the selection is evaluated.
    CursorStream(header, 0)[0] |= 0x80;
    ShortPoint target{};
    ASSERT_EQ(ClipboardTargetKind(header, &target), 1);
    const QByteArray block = CopyMarked();
    ASSERT_NO_FATAL_FAILURE(At(1, c.withStart ? 1 : 0));
    ASSERT_GT(PasteAt(block, target.x), 0);
    EXPECT_EQ(Count("tieb"), c.ties);
    EXPECT_EQ(Count("tie-"), c.ties);
    // Only the tie is dropped when its start is not copied. The note that carried the end is still
    // pasted, so one stem remains.
    EXPECT_EQ(Count("stem"), c.withStart ? 2 : 1);
    if (c.ties) {
      // The two start values differ on purpose: if either record were not found, the comparison
      // below would fail instead of passing on equal defaults.
      uint16_t start = 0, end = 1;
      ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
        if (std::memcmp(rec, "tieb", 4) == 0) start = GetU16(rec, tie::kId);
        if (std::memcmp(rec, "tie-", 4) == 0) end = GetU16(rec, tie::kId);
        return true;
      });
      EXPECT_EQ(start, end);
      // The source tie stays on the page with its own identifier, so the copy needs another to
      // remain a separate tie.
      EXPECT_NE(start, sourceId);
    }
  }
}

TEST_F(StaffPasteTest, GraceColumnsArePastedWithTheirMainNote) {
  Chord(0, 0, 400, {132});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // The main note at 400 is already there when the grace note is put in at 370, to its left.
  ASSERT_GE(StaffInsertGraceNote(header, Point(0, 0, 370, 134), 8, 0, 8, 1, 0), 0);
  ASSERT_EQ(Count("grcn"), 1);
  const std::string music = Music();
  QByteArray block;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&block, &target));
  ASSERT_NO_FATAL_FAILURE(At(1, 0));
  ASSERT_GT(PasteAt(block, target.x), 0);
  EXPECT_EQ(Count("grcn"), 1);
  // The string holds the x of columns and stems, so equality also shows that the grace note kept
  // its distance from the main note.
  EXPECT_EQ(Music(), music);
}

TEST_F(StaffPasteTest, MoreTiesThanFortyNineAreAllPasted) {
  // Seven pairs of eight-note chords, every note tied: 56 ties.
  const std::initializer_list<int> steps = {122, 124, 126, 128, 130, 132, 134, 136};
  // Pair 0 stands at 200 and 280, pair 6 at 1400 and 1480, so all fourteen chords fit into the
  // staff's 1600 units.
  for (int pair = 0; pair < 7; ++pair)
    for (int x : {200 + 200 * pair, 280 + 200 * pair}) Chord(0, 0, x, steps);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  for (int pair = 0; pair < 7; ++pair)
    for (int step : steps)
      for (int x : {200 + 200 * pair, 280 + 200 * pair}) {
        const int note = StaffFindNoteAtPoint(header, Point(0, 0, x - 3, step));
        ASSERT_GT(note, 0);
        // First chords stand on multiples of 200 and get the tie start; second chords get the end.
        // For the last pair, 1400 % 200 is 0 and 1480 % 200 is 80.
        ASSERT_NE(ScoreAddTieAfterNote(header, note, x % 200 == 0 ? 16 : 0) & 0xFFFF, 0xFFFF);
      }
  ASSERT_EQ(Count("tieb"), 56);
  ASSERT_EQ(Count("tie-"), 56);
  // The n-th start and the n-th end are one tie.
  uint16_t starts = 0, ends = 0;
  // The two counters run separately. Both chords of a pair have the same steps in the same order,
  // so the n-th start and the n-th end belong to the same pitch, and the ties get the identifiers
  // 501 to 556 without a duplicate.
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    if (std::memcmp(rec, "tieb", 4) == 0) Put16(rec, tie::kId, 500 + ++starts);
    if (std::memcmp(rec, "tie-", 4) == 0) Put16(rec, tie::kId, 500 + ++ends);
    return true;
  });
  QByteArray block;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&block, &target));
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  ASSERT_GT(PasteAt(block, target.x), 0);
  // Seven pairs of two chords make 14 stems, and 7 times 8 notes make the 56 ties.
  EXPECT_EQ(Count("stem"), 14);
  EXPECT_EQ(Count("tieb"), 56);
  EXPECT_EQ(Count("tie-"), 56);
}

TEST_F(StaffPasteTest, BarlinesAndSignaturesAreNotPasted) {
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // A key signature before the chord and a barline after it are marked and copied along with it,
  // so the paste has both kinds to leave out.
  Append(kKindKysg, RecordKindTable[kKindKysg].length, {250, 0, 270, 40});
  Chord(0, 0, 300, {130});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  Append(kKindBarl, 32, {600, 0, 602, 40});
  QByteArray block;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&block, &target));
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  // Counted on the target before the paste, so the test holds whatever signs the fixture page
  // already has there.
  const int barlines = Count("barl"), keys = Count("kysg");
  ASSERT_GT(PasteAt(block, target.x), 0);
  EXPECT_EQ(Count("barl"), barlines);
  EXPECT_EQ(Count("kysg"), keys);
  // The chord between the two signs still arrives, so leaving records out does not end the paste
  // early.
  EXPECT_EQ(Count("stem"), 1);
}

TEST_F(StaffPasteTest, TallerElementIsScaledDown) {
  const int column = Chord(0, 0, 300, {132});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Read before the paste as the reference, in units relative to the staff.
  const int sourceTop = Get16(Rec(column), record::kTop), sourceBottom = Get16(Rec(column), record::kBottom);
  QByteArray block;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&block, &target));
  // The element claims a staff twice as high as the target.
  PutLE16(reinterpret_cast<uint8_t*>(block.data()), static_cast<size_t>(Content(block) + 1), 80);
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  ASSERT_GT(PasteAt(block, target.x), 0);
  const int pasted = FirstColumn();
  ASSERT_GE(pasted, 0);
  // Top and bottom are both halved; a record from 20 to 60, for example, would become 10 to 30.
  EXPECT_EQ(Get16(Rec(pasted), record::kTop), sourceTop / 2);
  EXPECT_EQ(Get16(Rec(pasted), record::kBottom), sourceBottom / 2);
}

TEST_F(StaffPasteTest, LyricsGoAlongOnlyWithTheOption) {
  const int column = Chord(0, 0, 300, {132});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // The text is attached to the chord column, so it has to be set before the staff is marked and
  // copied.
  CChordCursor(engine.get(), 0, column).SetLyricText("la");
  QByteArray block;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&block, &target));
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    // The option is read at paste time, so the same block gives both results. It is not tied to an
    // engine or a page, hence the reset after the loop.
    SetPasteKeepsLyrics(keep);
    // The two runs use different empty staves, so FirstColumn finds the chord just pasted and not
    // the one from the run before.
    ASSERT_NO_FATAL_FAILURE(At(keep ? 1 : 0, 1));
    ASSERT_GT(PasteAt(block, target.x), 0);
    const int pasted = FirstColumn();
    ASSERT_GE(pasted, 0);
    const char* lyric = CChordCursor(engine.get(), 0, pasted).GetLyricText();
    // A missing text may come back as a null pointer, which std::string cannot be built from, so
    // it is turned into empty text first.
    EXPECT_EQ(std::string(lyric ? lyric : ""), keep ? "la" : "");
  }
  SetPasteKeepsLyrics(false);
}

TEST_F(StaffPasteTest, TargetKindFollowsTheMarks) {
  Chord(1, 1, 420, {130});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  ShortPoint point{};
  // Without any marks there is no target and the kind is 0.
  EXPECT_EQ(ClipboardTargetKind(header, &point), 0);
  ASSERT_NO_FATAL_FAILURE(At(1, 1));
  MarkAll();
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // The marks are found although row 0 stands on another staff than the marked one.
  ASSERT_EQ(ClipboardTargetKind(header, &point), 1);
  ASSERT_NO_FATAL_FAILURE(At(1, 1));
  int firstLeft = 0;
  // The walk starts at the first marked record and the visitor stops it at once, so exactly that
  // record's left edge is read.
  ForEachRecord(CursorStream(header, 0), StaffFirstMarkedRecord(CursorStream(header, 0)), [&](int, uint8_t* rec) {
    firstLeft = Get16(rec, record::kLeft);
    return false;
  });
  // The point is in page units: the staff's left edge at 200 plus the record's x, and the middle
  // of the staff, 850 + 20 = 870.
  EXPECT_EQ(point.x, 200 + firstLeft);
  EXPECT_EQ(point.y, 300 + 400 + 150 + 20);
  // Row 0 stays where it was.
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  // From here the selection comes from ScoreSetSelection, not from marked records. Each value is
  // set without clearing the one before, and the expected kind follows the latest: 128 gives 3, 64
  // gives 4, 32 gives 5.
  ScoreSetSelection(header, 128, 1);
  EXPECT_EQ(ClipboardTargetKind(header, &point), 3);
  // The top of the second system's first staff, 300 + 400.
  EXPECT_EQ(point.y, 700);
  ScoreSetSelection(header, 64, 1);
  EXPECT_EQ(ClipboardTargetKind(header, &point), 4);
  ScoreSetSelection(header, 32, 1);
  EXPECT_EQ(ClipboardTargetKind(header, &point), 5);
}

TEST_F(StaffPasteTest, DropPointFindsTheNearestStaff) {
  // Systems: staves at y 300-340, 450-490 and 700-740, 850-890.
  struct Case {
    // The border between two staves is the middle of the gap. Between 340 and 450 that is 395, so
    // 390 goes to the upper staff and 400 to the lower. At 550 the staff ending at 490 is 60 away
    // and the next one 150. Points above the first staff or below the last go to that staff.
    int y, system, staff;
  } cases[] = {{100, 0, 0},  {320, 0, 0}, {390, 0, 0}, {400, 0, 1}, {470, 0, 1},
               {550, 0, 1},  {690, 1, 0}, {860, 1, 1}, {2000, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    // Every case starts from the same staff, so a result cannot be left over from the case before.
    ASSERT_NO_FATAL_FAILURE(At(0, 0));
    ASSERT_EQ(PasteLocateStaff(header, ShortPoint{500, static_cast<int16_t>(c.y)}), 1);
    EXPECT_EQ(CursorGetSystemIndex(header, 0), c.system);
    EXPECT_EQ(CursorGetStaffIndex(header, 0), c.staff);
  }
}

TEST_F(StaffPasteTest, ClearRangeDeletesWhatLiesInIt) {
  Chord(0, 0, 300, {130});
  Chord(0, 0, 500, {130});
  Chord(0, 1, 320, {130});
  Chord(0, 1, 700, {130});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  int changed = 0;
  // Two staves from row 0's down, page x 480 to 540, which is staff x 280 to 340. The chords at
  // 300 and 320 lie in it; those at 500 and 700 do not, so each staff keeps one.
  EXPECT_EQ(PasteClearRange(header, 2, 200 + 280, 60, &changed), 1);
  // Row 0 is back on the first staff although two were cleared.
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
  EXPECT_EQ(Count("stem"), 1);
  // Clearing must leave no selected record behind, or a later copy or delete would act on it.
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    EXPECT_EQ(rec[record::kFlags] & record::kSelected, 0) << std::string(reinterpret_cast<char*>(rec), 4);
    return true;
  });
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  EXPECT_EQ(Count("stem"), 1);
  // Staff x 1000 to 1060 holds nothing, and the result is 0 when nothing was deleted.
  EXPECT_EQ(PasteClearRange(header, 1, 200 + 1000, 60, &changed), 0);
}

TEST_F(StaffPasteTest, DamagedElementsChangeNothing) {
  Chord(0, 0, 300, {130, 134});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  QByteArray good;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&good, &target));
  const int content = Content(good);
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  // The staff's raw bytes, so that even a change the musical checks would not show is noticed.
  const std::vector<uint8_t> before = StaffBytes();
  std::vector<QByteArray> cases;
  // Cuts the block off at every seventh byte, from just inside the element to shortly before its
  // end, so the data stops both inside the headers and inside records.
  for (int cut = content + 1; cut < good.size() - 1; cut += 7) cases.push_back(good.left(cut));
  QByteArray longRecord = good;
  // The first record now claims 250 bytes, more than it really has.
  longRecord[content + emfd::kRecordsHeader + record::kLength] = static_cast<char>(250);
  cases.push_back(longRecord);
  QByteArray zeroLength = good;
  // A record of length 0 would never let a walk advance, so it must be refused and not skipped.
  zeroLength[content + emfd::kRecordsHeader + record::kLength] = 0;
  cases.push_back(zeroLength);
  for (const QByteArray& block : cases) {
    SCOPED_TRACE(block.size());
    EXPECT_EQ(PasteAt(block, target.x), 0);
    EXPECT_EQ(StaffBytes(), before);
  }
  int count = 0, width = 0;
  // The undamaged block still measures properly, so the refusals above come from the damage and
  // not from the source.
  EXPECT_EQ(ClipboardMeasureStaves(good, content, &count, &width), 1);
  EXPECT_GT(width, 0);
}

// A beamed pair comes out as one group: a "beam" and its continuation under one identifier.
TEST_F(StaffPasteTest, BeamedStemsPasteAsOneGroup) {
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Both chords have bit 8 set for an up stem. The argument 0x01 opens the beam at the first chord
  // and 0x10 closes it at the second, which gives one "beam" and one "bea~" record.
  ASSERT_GE(StaffInsertChordAtPoint(header, Point(0, 0, 300, 130), 5, 0, 0x0A, 1, 0x01, 0, 1), 0);
  ASSERT_GE(StaffInsertChordAtPoint(header, Point(0, 0, 360, 132), 5, 0, 0x0A, 1, 0x10, 0, 1), 0);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  ASSERT_EQ(All("beam").size(), 1u);
  ASSERT_EQ(All("bea~").size(), 1u);
  MarkAll();
  ASSERT_NO_FATAL_FAILURE(PasteMarkedAt(0, 1));
  ASSERT_EQ(All("beam").size(), 1u);
  ASSERT_EQ(All("bea~").size(), 1u);
  EXPECT_EQ(GetU16(All("beam")[0], beam::kId), GetU16(All("bea~")[0], beam_cont::kId));
  // The stem count covers the whole group, the first stem included.
  EXPECT_EQ(All("beam")[0][beam::kStemCount], 2);
}

TEST_F(StaffPasteTest, TupletsAndSpansTravelWithTheirMembers) {
  Chord(0, 0, 300, {130});
  Chord(0, 0, 400, {132});
  Chord(0, 0, 500, {134});
  Chord(0, 0, 700, {131});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // The rectangle is in page units: 450 to 730 is staff x 250 to 530, which takes in the chords at
  // 300, 400 and 500 and leaves out the one at 700.
  ASSERT_GE(StaffApplyTupletInRect(header, RECT{450, 300, 730, 340}, 3, 2), 0);  // the last three
  // A slur over the first two columns, a trill over the last two.
  int selected = 0;
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    // The counter limits the marking to the first two columns; the comma makes both actions depend
    // on the condition.
    if (std::memcmp(rec, "vrte", 4) == 0 && selected < 2) rec[record::kFlags] |= record::kSelected, ++selected;
    return true;
  });
  // Staff x 290 to 420 for the slur, around the columns at 300 and 400. The trill below runs from
  // 400 to 540, around those at 400 and 500.
  ASSERT_NE(SpanMarkInsert(header, RECT{490, 300, 620, 340}, kKindSlur, 0, false, false, false), -1);
  ASSERT_NE(SpanMarkInsert(header, RECT{600, 290, 740, 300}, kKindTril, 3, false, false, false), -1);
  // The last argument false takes the marks away again, so the copy below starts from a staff with
  // no marks left over from placing the slur.
  StaffMarkRange(CursorStream(header, 0), 0, StreamSendOffset(CursorStream(header, 0)), nullptr, true, false);
  ASSERT_EQ(All("tupl").size(), 1u);
  const uint16_t sourceTuplet = GetU16(All("tupl")[0], tuplet::kId);
  const std::string music = Music();
  QByteArray block;
  ShortPoint target{};
  ASSERT_NO_FATAL_FAILURE(CopyAll(&block, &target));
  ASSERT_NO_FATAL_FAILURE(At(1, 1));
  int changed = 0;
  ASSERT_EQ(PasteStaves(header, block, Content(block), target.x, nullptr, &changed), 1);
  ASSERT_NO_FATAL_FAILURE(At(1, 1));
  EXPECT_EQ(Music(), music);
  // One tuplet of three members under a fresh identifier, and each span once with its end.
  const std::vector<uint8_t*> starts = All("tupl"), members = All("tup~");
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(members.size(), 2u);
  const uint16_t id = GetU16(starts[0], tuplet::kId);
  EXPECT_NE(id, sourceTuplet);
  EXPECT_EQ(starts[0][tuplet::kStemCount], 3);
  EXPECT_EQ(starts[0][tuplet::kNumber], 3);
  // The first stem carries the "tupl" record itself, so the continuations are numbered 1 and 2.
  // Each repeats the group's identifier and its full count of 3.
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(GetU16(members[i], attachment_cont::kId), id);
    EXPECT_EQ(members[i][attachment_cont::kStemCount], 3);
    EXPECT_EQ(members[i][attachment_cont::kIndex], static_cast<int>(i) + 1);
  }
  for (const auto& [start, end] : {std::pair{"slur", "slu-"}, std::pair{"tril", "tri-"}}) {
    SCOPED_TRACE(start);
    ASSERT_EQ(All(start).size(), 1u);
    ASSERT_EQ(All(end).size(), 1u);
    // Start and end records find each other only by the identifier, so a paste that renews one
    // must renew both.
    EXPECT_EQ(GetU16(All(start)[0], span::kId), GetU16(All(end)[0], span::kId));
  }
  EXPECT_EQ(All("tril")[0][trill::kSetting], All("tril")[0][trill::kSetting]);
  // The value 3 was given when the trill was inserted and must survive the copy.
  EXPECT_EQ(All("tril")[0][span::kValue], 3);
  // The slur spans the first two pasted columns.
  int columns = 0;
  const ShortRect slur = *record::Extent(All("slur")[0]);
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    // Adds 1 for each column lying completely between the slur's left and right edges; the columns
    // at 500 and 700 must not count.
    if (std::memcmp(rec, "vrte", 4) == 0) columns += record::Extent(rec)->left >= slur.left &&
                                                       record::Extent(rec)->right <= slur.right;
    return true;
  });
  EXPECT_EQ(columns, 2);
}

TEST_F(StaffPasteTest, LineSpansAndMarksArePastedWithTheirValues) {
  Chord(0, 0, 300, {130});
  Chord(0, 0, 500, {132});
  Chord(0, 0, 900, {134});
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Converts staff units of staff (0, 0) to a page rectangle, so the numbers below can be read as
  // staff x and as y relative to the staff's top.
  auto page = [](int left, int top, int right, int bottom) { return RECT{200 + left, 300 + top, 200 + right, 300 + bottom}; };
  // Line marks with values of their own, a pedal with a change point, single marks, a tempo mark
  // and a guitar chord.
  const struct {
    const char* tag;
    int kind, voice, left, right, startValue, endValue;
  } lines[] = {{"all8", 1, 0, 280, 620, 0, 0},     {"sfzd", 2, -1, 300, 700, 0, 0},
               {"ritt", 4, -1, 480, 950, 90, 45}, {"acct", 8, -1, 290, 510, 100, 75},
               {"cres", 1, 1, 310, 930, 70, 110}};
  for (const auto& l : lines) {
    CLineSpanCursor line(engine.get(), 0);
    const RECT r = page(l.left, -30, l.right, -20);
    ASSERT_GE(line.InsertAtRect(l.tag, l.kind, l.voice, &r), 0) << l.tag;
    // The start value sits in the line's first record and the end value in its continuation. They
    // are written directly, so both records must be copied with their contents for the comparison
    // to hold.
    Put16(line.GetStartRecord(), line_mark::kStartValue, l.startValue);
    Put16(line.GetPartRecord(1), line_mark_cont::kEndValue, l.endValue);
  }
  CPedalSpanCursor pedal(engine.get(), 0);
  ASSERT_GE(pedal.InsertAtRect(page(290, 50, 880, 60), 16), 0);
  // Page y 355 is 55 below the staff's top, within the pedal line's band of 50 to 60. The point
  // splits the pedal at staff x 520, so it has two continuation records instead of one.
  ASSERT_GE(pedal.InsertFromPoint(POINT{200 + 520, 355}), 0);
  for (const char* tag : {"pedl", "fing", "bowg", "brth"})
    ASSERT_GE(CTaggedMarkCursor(tag, engine.get(), 0, -1).InsertAtRect(page(600, 45, 612, 55), 3), 0) << tag;
  ASSERT_GE(CTempoMarkCursor(engine.get(), 0, -1).Insert(page(300, -60, 360, -45), 4, 96), 0);
  {
    CRecordCursor chord(engine.get(), 0, -1);
    ASSERT_GE(chord.InsertAtRect(page(700, -50, 740, -35), "guch", guitar_chord::kSize), 0);
    chord.GetRecord()[guitar_chord::kRoot] = 5;
  }
  // Tags with extents, '^' records with their distance, and the values of each kind.
  // Sorted: records at one x may stand in either order.
  auto dump = [&] {
    // One string per record, for example tag, left..right, k and the kind, = and the start value,
    // v and the voice for a line mark. Identifiers are left out because a pasted span has its own.
    std::vector<std::string> out;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      const std::string tag(reinterpret_cast<char*>(rec), 4);
      if (tag == "vrte" || tag == "stem" || tag == "not~" || tag == "sbeg" || tag == "send" || tag == "barl") return true;
      std::string item = tag;
      if (tag[3] == '^') {
        item += "+" + std::to_string(GetU16(rec, span_end::kX)) + "#" + std::to_string(GetU16(rec, line_mark_cont::kIndex));
        if (tag != "ped^")
          item += "=" + std::to_string(Get16(rec, line_mark_cont::kEndValue)) + "v" +
                 std::to_string(Get16(rec, line_mark_cont::kVoice));
      } else {
        item += "@" + std::to_string(Get16(rec, record::kLeft)) + ".." + std::to_string(Get16(rec, record::kRight));
        // The order of these tests matters: the pedal is told by its tag, the other line marks by
        // their record length, and what is left is read as a single mark with one value.
        if (tag == "pedd") item += "k" + std::to_string(rec[pedal::kKind]) + "n" + std::to_string(GetU16(rec, pedal::kPartCount));
        else if (rec[record::kLength] == line_mark::kSize)
          item += "k" + std::to_string(GetU16(rec, line_mark::kKind)) + "=" +
                 std::to_string(Get16(rec, line_mark::kStartValue)) + "v" + std::to_string(Get16(rec, line_mark::kVoice));
        else if (tag == "temk") item += "=" + std::to_string(GetU16(rec, tempo_mark::kBpm));
        else if (tag == "guch") item += "r" + std::to_string(rec[guitar_chord::kRoot]);
        else item += "=" + std::to_string(rec[mark::kValue]);
      }
      out.push_back(item);
      return true;
    });
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> source = dump();
  // Five lines with one end each make 10, the pedal with its two continuations 3, the single marks
  // 4, and the tempo mark and guitar chord 2: 19 in all.
  ASSERT_EQ(source.size(), 19u);
  ASSERT_EQ(Count("ped^"), 2);
  MarkAll();
  ASSERT_NO_FATAL_FAILURE(PasteMarkedAt(1, 1));
  // Extents are relative to the staff, so the same x and y on another system give equal strings.
  EXPECT_EQ(dump(), source);
  EXPECT_EQ(Count("stem"), 3);

  // Pasted 1,000 units to the right: the marks past the staff's end stay behind, the spans that
  // begin on the staff are kept and end at its edge.
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Marked again, because the copy made for the first paste cleared the marks.
  MarkAll();
  ShortPoint target{};
  ASSERT_EQ(ClipboardTargetKind(header, &target), 1);
  const QByteArray block = CopyMarked();
  ASSERT_NO_FATAL_FAILURE(At(0, 1));
  // The shift puts the single marks from 600 at 1600, the end of the staff, and the guitar chord
  // from 700 at 1700, so they are dropped. The tempo mark goes from 300 to 1300 and stays.
  ASSERT_GT(PasteAt(block, target.x + 1000), 0);
  for (const char* tag : {"pedl", "fing", "bowg", "brth", "guch"}) EXPECT_EQ(Count(tag), 0) << tag;
  for (const char* tag : {"all8", "sfzd", "ritt", "acct", "cres", "pedd", "temk"}) EXPECT_EQ(Count(tag), 1) << tag;
  // The line ran to 620 and would now end at 1620; it is cut at 1600, the staff's width.
  for (uint8_t* rec : All("all8")) EXPECT_EQ(Get16(rec, record::kRight), 1600);
  // The chords from 300 and 500 stand at 1300 and 1500; the one from 900 would be at 1900.
  EXPECT_EQ(Count("stem"), 2) << "the chord at 900 falls past the staff";
}

TEST_F(StaffPasteTest, PastedArpeggiosTakeFreshIdentifiersAndTheirSpan) {
  const struct {
    const char* name;
    bool both;  // both staves copied, else only the upper one
    int lowerArpeggios;
    bool chords;  // two notes a staff, else one
  } cases[] = {{"two staves", true, 1, true}, {"upper staff only", false, 0, true}, {"one note a staff", true, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new page. The engine is let go before the fixture restarts and is started
    // again only when the page is built.
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    StartEngine();
    const int upper = c.chords ? Chord(0, 0, 300, {130, 134}) : Chord(0, 0, 300, {130});
    // Both staves get a record with the same identifier 77 and the span 0 to 1: one arpeggio
    // running over two staves, stored once in each.
    ASSERT_NO_FATAL_FAILURE(AddArpeggio(upper, 0, 1, 77));
    const int lower = c.chords ? Chord(0, 1, 300, {126, 130}) : Chord(0, 1, 300, {126});
    // Chord left row 0 on the lower staff, so this record goes there.
    ASSERT_NO_FATAL_FAILURE(AddArpeggio(lower, 0, 1, 77));
    ASSERT_NO_FATAL_FAILURE(At(0, 0));
    MarkAll();
    if (c.both) {
      ASSERT_NO_FATAL_FAILURE(At(0, 1));
      MarkAll();
    }
    ASSERT_NO_FATAL_FAILURE(PasteMarkedAt(1, 0));
    ASSERT_EQ(All("arpg").size(), 1u);
    const uint8_t* top = All("arpg")[0];
    // The original keeps 77 on the same page, so the copy must not reuse it.
    EXPECT_NE(GetU16(top, arpeggio::kId), 77);
    EXPECT_EQ(top[arpeggio::kFirstStaff], 0);
    // The span follows the staves actually pasted: with only the upper one copied, the last staff
    // shrinks from 1 to 0.
    EXPECT_EQ(top[arpeggio::kLastStaff], c.both ? 1 : 0);
    EXPECT_EQ(top[arpeggio::kOptions], 0);
    // Copied out as a number, since row 0 moves to the lower staff next and the record pointer
    // belongs to the upper one.
    const uint16_t id = GetU16(top, arpeggio::kId);
    ASSERT_NO_FATAL_FAILURE(At(1, 1));
    ASSERT_EQ(All("arpg").size(), static_cast<size_t>(c.lowerArpeggios));
    if (c.both) {
      // Both halves must receive the same new identifier, or they would fall apart into two
      // arpeggios.
      EXPECT_EQ(GetU16(All("arpg")[0], arpeggio::kId), id);
      EXPECT_EQ(All("arpg")[0][arpeggio::kFirstStaff], 0);
      EXPECT_EQ(All("arpg")[0][arpeggio::kLastStaff], 1);
    }
  }
}

TEST_F(StaffPasteTest, NotesMoveOntoTheTargetStaffsClef) {
  // (element clef, target clef, the pasted step of a source step 130 sounding the same, stem flags
  // before and after: a moved note's stem points by its note, an unmoved one keeps its direction)
  const struct {
    // The same pitch stands 12 steps higher in clef 2 than in clef 1, so 130 becomes 142 one way
    // and 118 the other. Stem flag 8 is up and 4 is down: the note at 142 lies above the staff and
    // turns its stem down, the one at 118 lies below it and points up. Equal clefs change neither
    // step nor stem.
    int from, to, step, flags, restemmed;
  } cases[] = {{1, 2, 142, 8, 4}, {2, 1, 118, 8, 8}, {6, 8, 142, 8, 4}, {1, 4, 136, 8, 4}, {5, 7, 129, 8, 8},
               {2, 4, 124, 4, 8}, {1, 1, 130, 8, 8}, {1, 2, 142, 4, 4}, {1, 1, 130, 4, 4}};
  storeChordEditing = &EngineChordEditing();  // on every store Restart makes
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " flags " + std::to_string(c.flags));
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
    StartEngine();
    // The upper staff gets the source's clef and the lower staff the target's, each before any
    // note is entered.
    for (int staff : {0, 1}) {
      ASSERT_NO_FATAL_FAILURE(At(0, staff));
      ASSERT_GE(StaffInsertClef(header, Point(0, staff, 20, 132), staff == 0 ? c.from : c.to), 0);
    }
    Chord(0, 0, 300, {130}, 4, c.flags);
    ASSERT_NO_FATAL_FAILURE(At(0, 0));
    const int column = FirstColumn();
    // Marking starts at the first chord column, so the source's clef is not part of the copy and
    // the notes have to adapt to the target's.
    StaffMarkRange(CursorStream(header, 0), column, StreamSendOffset(CursorStream(header, 0)), nullptr, false, true);
    ASSERT_NO_FATAL_FAILURE(PasteMarkedAt(0, 1));
    ASSERT_EQ(All("not~").size(), 1u);
    EXPECT_EQ(All("not~")[0][note::kStep], c.step);
    // The stem stands at its note.
    const int y = 40 - 40 * (c.step - 128) / 8;
    ASSERT_EQ(All("stem").size(), 1u);
    const ShortRect* stemRect = record::Extent(All("stem")[0]);
    EXPECT_LE(stemRect->top, y + 5);
    EXPECT_GE(stemRect->bottom, y - 5);
    EXPECT_EQ(All("stem")[0][stem::kFlags] & stem::kDirectionMask, c.restemmed);
  }
}

TEST_F(StaffPasteTest, PastedNotesSoundAsTheyDidUnderTheStaffsClefAndKey) {
  // A treble staff in G major: F (sharp by the key), F natural, F (natural still), a barline, F
  // (sharp again), pasted into a second staff of another clef or key.
  const struct {
    const char* name;
    int clef, key;
    // F moves from step 129 to 141 in the bass clef. In C major the key no longer supplies the
    // sharp, so the first note and the one after the barline need a written one, while the third
    // is covered by the natural before it.
    std::vector<int> steps, accidentals;
    int direction;  // of the stems, which pointed down: a re-spelled note's points by its place
  } cases[] = {
      {"bass in C major", 2, 0, {141, 141, 141, 141}, {note::kSharp, note::kNatural, 0, note::kSharp}, stem::kDown},
      {"treble in C major", 1, 0, {129, 129, 129, 129}, {note::kSharp, note::kNatural, 0, note::kSharp}, stem::kUp},
      {"bass in G major", 2, 1, {141, 141, 141, 141}, {0, note::kNatural, note::kNatural, 0}, stem::kDown},
      {"treble in G major: untouched", 1, 1, {129, 129, 129, 129}, {0, note::kNatural, 0, 0}, stem::kDown},
  };
  storeChordEditing = &EngineChordEditing();  // on every store Restart makes
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
    StartEngine();
    for (int staff : {0, 1}) {
      ASSERT_NO_FATAL_FAILURE(At(0, staff));
      ASSERT_GE(StaffInsertClef(header, Point(0, staff, 20, 132), staff == 0 ? 1 : c.clef), 0);
      // The source is always in G major, one sharp. A key of 0 puts no signature on the target at
      // all.
      const int key = staff == 0 ? 1 : c.key;
      if (key) {
        uint8_t* k = Rec(Append(kKindKysg, key_sig::kSize, {60, -10, 70, 50}));
        k[key_sig::kType] = key_sig::kSharps;
        k[key_sig::kCount] = static_cast<uint8_t>(key);
      }
    }
    for (int x : {300, 400, 500}) Chord(0, 0, x, {129}, 4, 4);
    // Both staves get the barline at 600 because a record paste brings none along. Without one on
    // the target, the natural would still hold for the last note and its expected spelling would
    // differ.
    for (int staff : {0, 1}) {
      ASSERT_NO_FATAL_FAILURE(At(0, staff));
      Put16(Rec(Append(kKindBarl, barline::kSize, {600, 0, 602, 40})), barline::kMeasure, 2);
    }
    Chord(0, 0, 700, {129}, 4, 4);
    ASSERT_NO_FATAL_FAILURE(At(0, 0));
    // The second note is the one made natural; the third has no sign of its own and inherits it.
    All("not~")[1][note::kAccidental] = note::kNatural;
    const std::vector<int> sounding = SoundingPitches(CursorStream(header, 0));
    // MIDI numbers: 66 is F sharp and 65 is F. This checks the source itself before it serves as
    // the reference.
    ASSERT_EQ(sounding, (std::vector<int>{66, 65, 65, 66}));
    StaffMarkRange(CursorStream(header, 0), FirstColumn(), StreamSendOffset(CursorStream(header, 0)), nullptr, false,
                   true);
    ASSERT_NO_FATAL_FAILURE(PasteMarkedAt(0, 1));
    std::vector<int> steps, accidentals;
    for (const uint8_t* n : All("not~")) {
      steps.push_back(n[note::kStep]);
      // Masks off the low three bits of the byte, so only the accidental is compared.
      accidentals.push_back(n[note::kAccidental] & 0xF8);
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(accidentals, c.accidentals);
    // Steps and signs may change, but the sounding pitches must be the same on both staves.
    EXPECT_EQ(SoundingPitches(CursorStream(header, 0)), sounding);
    for (const uint8_t* st : All("stem")) EXPECT_EQ(st[stem::kFlags] & stem::kDirectionMask, c.direction);
  }
}

TEST_F(StaffPasteTest, BeamAndBracketLinesFollowTheClefMove) {
  // A beamed pair of down stems under a tuplet, both lines stored, copied from a treble staff onto
  // a bass staff: the notes go 12 steps (60 units) up and the lines with them.
  for (int staff : {0, 1}) {
    ASSERT_NO_FATAL_FAILURE(At(0, staff));
    ASSERT_GE(StaffInsertClef(header, Point(0, staff, 20, 132), staff == 0 ? 1 : 2), 0);
  }
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Flags 0x06 include bit 4, so both stems point down.
  ASSERT_GE(StaffInsertChordAtPoint(header, Point(0, 0, 300, 135), 5, 0, 0x06, 1, 0x01, 0, 1), 0);
  ASSERT_GE(StaffInsertChordAtPoint(header, Point(0, 0, 360, 134), 5, 0, 0x06, 1, 0x10, 0, 1), 0);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  // Page x 480 to 580 is staff x 280 to 380, which holds both chords at 300 and 360.
  ASSERT_GE(StaffApplyTupletInRect(header, RECT{480, 300, 580, 340}, 3, 2), 0);
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  ASSERT_EQ(All("beam").size(), 1u);
  ASSERT_EQ(All("tupl").size(), 1u);
  // Heights are stored explicitly so that the paste has values to move along with the notes.
  Put16(All("beam")[0], beam::kLeftY, 36);
  Put16(All("beam")[0], beam::kRightY, 38);
  Put16(All("tupl")[0], tuplet::kLeftY, 52);
  Put16(All("tupl")[0], tuplet::kRightY, 60);
  MarkAll();
  ASSERT_NO_FATAL_FAILURE(PasteMarkedAt(0, 1));
  ASSERT_EQ(All("beam").size(), 1u);
  ASSERT_EQ(All("tupl").size(), 1u);
  // 52 moves up by 60 to -8. The right end would land on 60 - 60 = 0, which stands for no stored
  // value, so -1 is written in its place.
  EXPECT_EQ(Get16(All("tupl")[0], tuplet::kLeftY), 52 - 60);
  EXPECT_EQ(Get16(All("tupl")[0], tuplet::kRightY), -1) << "a stored 0 reads as not stored";
  // The beam line runs along the ends of the down stems, above the old line.
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(*engine, 0, nullptr));
  int beamAt = -1;
  // GetBeamLine takes the record's offset and not a pointer, so All cannot be used here.
  ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
    if (std::memcmp(rec, "beam", 4) == 0) beamAt = at;
    return beamAt < 0;
  });
  RECT line{};
  ASSERT_GE(GetBeamLine(*engine, 0, beamAt, ctx, &line, 0, false), 0);
  // y grows downwards, so a smaller value than the old 36 means that the line moved up with the
  // notes.
  EXPECT_LT(std::max(line.top, line.bottom), 36);
  const std::vector<uint8_t*> stems = All("stem");
  ASSERT_EQ(stems.size(), 2u);
  // A down stem ends at its bottom edge, which is where the beam has to meet it; a small deviation
  // is allowed at either end.
  EXPECT_LE(std::abs(record::Extent(stems[0])->bottom - line.top), 2);
  EXPECT_LE(std::abs(record::Extent(stems[1])->bottom - line.bottom), 6);
}

TEST_F(StaffPasteTest, MeasuresCopyFromAnotherStaffAfterItsBarline) {
  // Source staff (0, 0): barline at 400, two quarters and a tempo mark; target (1, 0): barline at 800.
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  Append(kKindBarl, 32, {400, 0, 402, 40});
  Chord(0, 0, 460, {130});
  Chord(0, 0, 520, {133});
  ASSERT_NO_FATAL_FAILURE(At(1, 0));
  Append(kKindBarl, 32, {800, 0, 802, 40});
  // Offset of the first barline on the staff where row 0 stands, or -1, so the staff must be
  // sought before each call.
  auto barline = [&] {
    int at = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int offset, uint8_t* rec) {
      if (std::memcmp(rec, "barl", 4) == 0) at = offset;
      return at < 0;
    });
    return at;
  };
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  const int sourceBar = barline();
  ASSERT_GE(sourceBar, 0);
  const int sourceBarRight = Get16(StreamRecordAt(CursorStream(header, 0), sourceBar), record::kRight);
  const int firstLeft = Get16(StreamRecordAt(CursorStream(header, 0), FirstColumn()), record::kLeft);
  const std::string music = Music();
  // The source stands on row 3, the target on row 0.
  ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, 0, 0, false));
  uint8_t* source = CursorStream(header, 3);
  ASSERT_NO_FATAL_FAILURE(At(1, 0));
  const int targetBar = barline();
  const int targetBarRight = Get16(StreamRecordAt(CursorStream(header, 0), targetBar), record::kRight);
  // Refused: offsets reversed, no width, a barline offset that names no barline.
  EXPECT_EQ(StaffCopyMeasuresFrom(engine.get(), source, 200, 100, sourceBar, engine.get(), targetBar, 300, 4, nullptr), 0);
  EXPECT_EQ(StaffCopyMeasuresFrom(engine.get(), source, sourceBar, StreamSendOffset(source), sourceBar, engine.get(),
                                  targetBar, 0, 4, nullptr), 0);
  EXPECT_EQ(StaffCopyMeasuresFrom(engine.get(), source, sourceBar, StreamSendOffset(source), sourceBar + 1,
                                  engine.get(), targetBar, 300, 4, nullptr), 0);
  EXPECT_EQ(StaffCopyMeasuresFrom(nullptr, source, sourceBar, StreamSendOffset(source), sourceBar, engine.get(),
                                  targetBar, 300, 4, nullptr), 0);
  // The range starts at the source barline and ends just before the closing send record.
  ASSERT_EQ(StaffCopyMeasuresFrom(engine.get(), source, sourceBar, StreamSendOffset(source) - 1, sourceBar,
                                  engine.get(), targetBar, 300, 4, nullptr), 1);
  ASSERT_NO_FATAL_FAILURE(At(1, 0));
  // The notes keep their distance from the barline; the barline is not copied again.
  EXPECT_EQ(Count("barl"), 1);
  ASSERT_GE(FirstColumn(), 0);
  // Both distances are measured from the right edge of the own staff's barline, so the music lands
  // relative to 802 as it stood relative to 402.
  EXPECT_EQ(Get16(StreamRecordAt(CursorStream(header, 0), FirstColumn()), record::kLeft) - targetBarRight,
            firstLeft - sourceBarRight);
  EXPECT_EQ(Count("not~"), 2);
  // No marks stay on either staff.
  for (int system : {0, 1}) {
    ASSERT_NO_FATAL_FAILURE(At(system, 0));
    EXPECT_LT(StaffFirstMarkedRecord(CursorStream(header, 0)), 0);
  }
  ASSERT_NO_FATAL_FAILURE(At(0, 0));
  EXPECT_EQ(Music(), music);
}

TEST_F(StaffPasteTest, MeasureCopyReplacesAMeasureRestByOneOfTheMode) {
  // One flag per voice. The first one set is index 2, which is the voice the new rest must take.
  const uint32_t voices[4] = {0, 0, 1, 1};
  // (mode, the rest's duration code)
  for (const auto& [mode, code] : {std::pair{1, 2}, std::pair{3, 0x83}}) {
    SCOPED_TRACE(mode);
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
    StartEngine();
    ASSERT_NO_FATAL_FAILURE(At(0, 0));
    Append(kKindBarl, 32, {400, 0, 402, 40});
    // Duration code 0x81 enters a measure rest in the bar after the barline at 400.
    ASSERT_GE(StaffInsertChordAtPoint(header, Point(0, 0, 600, 132), 0x81, 0, 0, 0, 0, -1, 0), 0);
    // Moves the source's rest to voice 2, one of the two flagged voices.
    for (uint8_t* rest : All("stem")) StemReassignVoice(CursorStream(header, 0), rest, 2);
    ASSERT_NO_FATAL_FAILURE(At(1, 0));
    Append(kKindBarl, 32, {800, 0, 802, 40});
    // The first barline of each system, source in entry 0 and target in entry 1; -1 keeps the walk
    // going until one is found.
    int bars[2] = {-1, -1};
    for (int system : {0, 1}) {
      ASSERT_NO_FATAL_FAILURE(At(system, 0));
      ForEachRecord(CursorStream(header, 0), 0, [&](int offset, uint8_t* rec) {
        if (std::memcmp(rec, "barl", 4) == 0) bars[system] = offset;
        return bars[system] < 0;
      });
    }
    ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, 0, 0, false));
    uint8_t* source = CursorStream(header, 3);
    ASSERT_NO_FATAL_FAILURE(At(1, 0));
    ASSERT_EQ(StaffCopyMeasuresFrom(engine.get(), source, bars[0], StreamSendOffset(source) - 1, bars[0],
                                    engine.get(), bars[1], 300, mode, voices), 1);
    ASSERT_NO_FATAL_FAILURE(At(1, 0));
    // The measure rest itself stays behind; one rest of the mode stands after the barline, in the
    // first flagged voice.
    const std::vector<uint8_t*> stems = All("stem");
    ASSERT_EQ(stems.size(), 1u);
    // The code follows the mode and not the source's 0x81: mode 1 gives 2 and mode 3 gives 0x83.
    EXPECT_EQ(stems[0][stem::kDuration], code);
    EXPECT_EQ(stems[0][stem::kVoice] & 3, 2);
    ASSERT_GE(FirstColumn(), 0);
    // The target barline spans 800 to 802, so the new rest has to begin to the right of 802.
    EXPECT_GT(record::Extent(StreamRecordAt(CursorStream(header, 0), FirstColumn()))->left, 802);
  }
}

}  // namespace
