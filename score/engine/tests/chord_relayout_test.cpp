/*
 * Lays out small hand-built columns with RelayoutChord and RelayoutStaffChords and checks what
 * they write back into the records. Records are appended in reading order: a column, then each
 * stem followed by its notes, with arpeggio, tuplet or slur records placed among them where a test
 * needs them. The stored extents are rough starting values, and most expectations are worked out
 * from the staff context and glyph sizes. RelayoutChord returns the column's offset on success and
 * -1 on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/engine_services.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"

namespace {

// side is written as the note's whole flags byte; the tests pair 0x40 with stems up and 0x80 with
// stems down. An accidental of 0 is the default for notes without one.
struct RelayoutNote {
  int step, side;
  uint8_t accidental = 0;
};

// Counts the playback renders of single records.
class RenderCountingBridge : public NullPlaybackBridge {
 public:
  void RenderRecordPlayback(ScoreHeader*, int, int) override { ++renders; }
  int renders = 0;
};

}  // namespace

class ChordRelayout : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
  }
  // The stem count is stored as given, not derived from what follows, so a caller must add exactly
  // that many stems next. AddColumn(0) makes the column that relayout refuses.
  int AddColumn(int stems) {
    const int at = Append(kKindVrte, column::kSize, {100, 0, 101, 40});
    Rec(at)[column::kStemCount] = static_cast<uint8_t>(stems);
    return at;
  }
  // The notes follow their stem directly, so note i sits at the stem's offset plus stem::kSize
  // plus i times note::kSize; the accidental test finds its notes that way. The note count shares
  // the flags byte with the direction and is taken from the list, so the two can't disagree.
  int AddStem(int code, uint8_t direction, int dots, int voice, const std::vector<RelayoutNote>& notes) {
    const int at = Append(kKindStem, stem::kSize, {100, 0, 101, 40});
    uint8_t* s = Rec(at);
    s[stem::kDuration] = static_cast<uint8_t>(code);
    s[stem::kDots] = static_cast<uint8_t>(dots);
    s[stem::kFlags] = static_cast<uint8_t>(direction | notes.size() << stem::kNoteCountShift);
    s[stem::kVoice] = static_cast<uint8_t>(voice);
    for (const RelayoutNote& n : notes) {
      uint8_t* note = Rec(Append(kKindNote, note::kSize));
      note[note::kStep] = static_cast<uint8_t>(n.step);
      note[note::kFlags] = static_cast<uint8_t>(n.side);
      note[note::kAccidental] = n.accidental;
    }
    return at;
  }
  // Returns a copy, so a rectangle read here doesn't change when a later relayout rewrites the
  // record.
  ShortRect Extent(int offset) { return *record::Extent(Rec(offset)); }

  std::unique_ptr<CScoreEngine> engine;
  // The initializer matters for its side effect: constructing the fixture points storeChordEditing
  // at the engine's chord editing before SetUp builds the page.
  ChordEditService* const editing = storeChordEditing = &EngineChordEditing();
};

TEST_F(ChordRelayout, TwoVoicesAreArrangedOutsideModeFive) {
  const int column = AddColumn(2);
  const int up = AddStem(4, stem::kUp, 0, 1, {{132, 0x40}});
  const int down = AddStem(4, stem::kDown, 0, 2, {{132, 0x80}});
  // Both stems are stored at left 100 with a note on the same step. Mode 5 leaves them on the same
  // left edge, while mode 1 below places the down stem at or beyond the up stem's right edge.
  ASSERT_EQ(engine->RelayoutChord(column, 5, 0, 0), column);
  EXPECT_EQ(Extent(down).left, Extent(up).left);
  ASSERT_EQ(engine->RelayoutChord(column, 1, 0, 0), column);
  EXPECT_GE(Extent(down).left, Extent(up).right);
  // The column holds both stems.
  EXPECT_LE(Extent(column).left, Extent(up).left);
  EXPECT_GE(Extent(column).right, Extent(down).right);
}

TEST_F(ChordRelayout, DotsGetRoomRightOfTheHeads) {
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(*engine, 0, nullptr));
  const int h = ctx.height[CStaffContext::kScore];
  const int t = ctx.lineThickness[CStaffContext::kScore];
  const int column = AddColumn(1);
  const int s = AddStem(3, stem::kUp, 0, 1, {{132, 0x40}});
  // The same column is laid out twice, so the second pass also shows that the room for dots is
  // computed anew and not added to the first result.
  for (int dots : {1, 2}) {
    Rec(s)[stem::kDots] = static_cast<uint8_t>(dots);
    ASSERT_EQ(engine->RelayoutChord(column, 1, 0, 0), column);
    // The stem's right edge is its heads' right plus the stem line.
    const int heads = Extent(s).right - t;
    // The gap before the dots is 10 percent of the staff height and each dot takes 16 percent,
    // each rounded on its own. At a height of 40 that is 4 and 6, so one dot ends 10 right of the
    // heads and two dots end 16 right.
    EXPECT_EQ(Extent(column).right, heads + (10 * h + 50) / 100 + dots * ((16 * h + 50) / 100)) << dots;
  }
}

// Three ways to fail: an offset that is no record, a record that is not a column, and a column
// with no stems.
TEST_F(ChordRelayout, FailuresReturnMinusOne) {
  const int clef = Append(kKindClef, clef::kSize, {10, 0, 20, 40});
  const int empty = AddColumn(0);
  EXPECT_EQ(engine->RelayoutChord(-1, 1, 0, 0), -1);
  EXPECT_EQ(engine->RelayoutChord(clef, 1, 0, 0), -1);
  EXPECT_EQ(engine->RelayoutChord(empty, 1, 0, 0), -1);
  // The column without stems had its rectangle reset for a union.
  EXPECT_EQ(Extent(empty).left, 0x7FFF);
}

TEST_F(ChordRelayout, StaffRelayoutCountsTheChosenColumns) {
  const int first = AddColumn(1);
  AddStem(4, stem::kUp, 0, 1, {{132, 0x40}});
  AddColumn(1);
  AddStem(4, stem::kUp, 0, 1, {{134, 0x40}});
  Rec(first)[record::kFlags] |= record::kSelected;
  // With true both columns are laid out; with false just the selected one is.
  EXPECT_EQ(engine->RelayoutStaffChords(true, 1, 0), 2);
  EXPECT_EQ(engine->RelayoutStaffChords(false, 1, 0), 1);
}

TEST_F(ChordRelayout, StaffRelayoutReshapesEverySlur) {
  // Each of the 60 slurs has a column of its own, 25 apart. The slur record stands before that
  // column and its end record after the column's note, so both ends of the curve belong to one
  // column.
  constexpr int kSlurs = 60;
  std::vector<int> slurs, ends, columns;
  for (int i = 0; i < kSlurs; ++i) {
    const int x = 20 + 25 * i;
    const int slur = Append(kKindSlur, slur::kSize, {x, -40, x + 10, -30});
    // Ids start at 1, and the end record gets the same number, which is what ties it to its slur.
    Put16(Rec(slur), slur::kId, static_cast<uint16_t>(i + 1));
    // A slur drawn above: its middle points higher than its ends.
    const int points[8] = {x, -30, x + 3, -40, x + 6, -40, x + 10, -30};
    // The four curve points are stored as 16-bit x, y pairs. From kCurve, +2 is the first y, +6
    // the second point's y and +12 the last x, the places read again below.
    for (int k = 0; k < 8; ++k) Put16(Rec(slur), slur::kCurve + 2 * k, points[k]);
    slurs.push_back(slur);
    const int column = Append(kKindVrte, column::kSize, {x, 0, x + 1, 40});
    Rec(column)[column::kStemCount] = 1;
    columns.push_back(column);
    const int s = Append(kKindStem, stem::kSize, {x, 0, x + 1, 40});
    Rec(s)[stem::kDuration] = 4;
    Rec(s)[stem::kFlags] = static_cast<uint8_t>(stem::kUp | 1 << stem::kNoteCountShift);
    uint8_t* note = Rec(Append(kKindNote, note::kSize));
    note[note::kStep] = 132;
    note[note::kFlags] = 0x40;
    ends.push_back(Append(kKindSlurEnd, RecordKindTable[kKindSlurEnd].length));
    Put16(Rec(ends.back()), slur::kId, static_cast<uint16_t>(i + 1));
  }
  EXPECT_EQ(engine->RelayoutStaffChords(true, 1, 0), kSlurs);
  for (int i = 0; i < kSlurs; ++i) {
    const ShortRect column = Extent(columns[i]);
    const uint8_t* slur = Rec(slurs[i]);
    EXPECT_EQ(Get16(slur, slur::kCurve), column.left) << i;
    EXPECT_EQ(Get16(slur, slur::kCurve + 2), column.top) << i;  // still above
    EXPECT_EQ(Get16(slur, slur::kCurve + 12), column.right) << i;
    EXPECT_LT(Get16(slur, slur::kCurve + 6), column.top) << i;
    // The end record carries the same extent and curve, and its x offset reaches the column's right.
    const uint8_t* end = Rec(ends[i]);
    // The comparison runs from the extent through the 16 bytes of the curve, so slur and end
    // records must have the same layout over that whole range.
    EXPECT_EQ(std::memcmp(end + record::kExtent, slur + record::kExtent, slur::kCurve + 16 - record::kExtent), 0) << i;
    const ShortRect e = Extent(ends[i]);
    // The offset is measured from the end record's own left edge to the column's right or the
    // record's right, whichever is further.
    EXPECT_EQ(Get16(end, record::kXOffset), std::max(column.right - e.left, e.right - e.left)) << i;
  }
}

TEST_F(ChordRelayout, AdjacentAccidentalsStandInColumns) {
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(*engine, 0, nullptr));
  const int h = ctx.height[CStaffContext::kScore], t = ctx.lineThickness[CStaffContext::kScore];
  const int sixth = ctx.lineSpacing[CStaffContext::kScore] / 6;
  struct Case {
    RelayoutNote lower, upper;
    bool stacked;  // the upper one moves left of the lower one
  };
  // Steps 132 and 133 are neighbours, so their accidentals would collide and the upper one must
  // move, whichever of the two is the flat. Steps 128 and 136 are eight apart and both accidentals
  // keep their places next to the heads.
  const Case cases[] = {
      {{132, 0x80, note::kSharp}, {133, 0x80, note::kFlat}, true},
      {{132, 0x80, note::kFlat}, {133, 0x80, note::kSharp}, true},
      {{128, 0x80, note::kSharp}, {136, 0x80, note::kFlat}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper.step);
    SCOPED_TRACE(c.lower.accidental);
    // Each case needs an empty store. The engine is made again afterwards because it works on the
    // store and header it was given.
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    const int column = AddColumn(1);
    const int s = AddStem(4, stem::kDown, 0, 1, {c.lower, c.upper});
    ASSERT_EQ(engine->RelayoutChord(column, 1, 0, 0), column);
    const uint8_t* stem = Rec(s);
    const SIZE head = GetScaledGlyphSize(kGlyphHeadBlack, h);
    const int stemX = Extent(s).left + Get16(stem, record::kXOffset);
    // Each accidental's left edge, as its distance from the stem says, and where it stands alone.
    int left[2], alone[2], width[2];
    RECT heads[2];
    for (int i = 0; i < 2; ++i) {
      const uint8_t* note = Rec(s + stem::kSize + i * note::kSize);
      const int symbol = AccidentalSymbol(note[note::kAccidental], false);
      ASSERT_GE(symbol, 0);
      // Only the left edge is filled in beforehand; CalcNoteHeadRect works out the head's
      // rectangle from it.
      heads[i] = RECT{StemGetX(stem, head.cx, nullptr), 0, 0, 0};
      CalcNoteHeadRect(note, kGlyphHeadBlack, &heads[i], ctx);
      // The width includes a sixth of the line spacing as a gap. An accidental standing alone
      // therefore ends that gap plus one line thickness left of its head.
      width[i] = GetScaledGlyphSize(symbol, h).cx + sixth;
      alone[i] = heads[i].left - t - width[i];
      left[i] = stemX - Get16(note, note::kAccidentalDistance);
    }
    EXPECT_EQ(left[0], alone[0]);
    // A stacked accidental is placed by its own width from the left edge of the lower one, not
    // from its own head.
    EXPECT_EQ(left[1], c.stacked ? alone[0] - width[1] : alone[1]);
    // The column takes in the accidentals; a flat stands a quarter of its height above the centre.
    EXPECT_EQ(Extent(column).left, std::min(left[0], left[1]));
    const int upper = AccidentalSymbol(c.upper.accidental, false);
    const int symbolHeight = GetScaledGlyphSize(upper, h).cy;
    // For example, a head from 15 to 25 and a symbol 24 high give a centred top of 8; a flat is
    // then raised by 6 to 2.
    const int top = (heads[1].top + heads[1].bottom - symbolHeight) / 2 - (upper == kGlyphFlat ? symbolHeight / 4 : 0);
    EXPECT_EQ(Extent(column).top, std::min<int>(top, heads[1].top));
  }
}

TEST_F(ChordRelayout, ArpeggioOverASingleNoteIsRemovedAndAKeptOneLaidOutAgain) {
  struct Case {
    const char* name;
    int firstStaff, lastStaff;
    uint8_t options;
    std::vector<std::vector<RelayoutNote>> stems;
    std::vector<bool> members;
    bool kept;
    bool relaid = false;  // a kept arpeggio takes the extent of its stems again
  };
  // An arpeggio stays if its member stems hold at least two notes here, if it spans two staves, or
  // if kKeepLayout is set. Notes of stems outside it don't count: in the second case the other
  // stem's two notes don't save it, and in the third it has no member at all.
  const Case cases[] = {
      {"one stem, one note", 0, 0, 0, {{{132, 0x40}}}, {true}, false},
      {"its only stem of two holds one note", 0, 0, 0, {{{140, 0x40}}, {{126, 0x80}, {128, 0x80}}}, {true, false}, false},
      {"over no stem of a column with notes", 0, 0, 0, {{{132, 0x40}, {136, 0x40}}}, {false}, false},
      {"two notes", 0, 0, 0, {{{132, 0x40}, {136, 0x40}}}, {true}, true, true},
      {"left alone by relayout", 0, 0, arpeggio::kKeepLayout, {{{132, 0x40}}}, {true}, true},
      {"across two staves", 0, 1, 0, {{{132, 0x40}}}, {true}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    RenderCountingBridge bridge;
    // Declared after the bridge so that it is taken out before the bridge is destroyed, and after
    // Restart so that it is tied to this case's store.
    ScopedStoreService installed(SetStorePartner, store, &bridge);
    const int column = AddColumn(static_cast<int>(c.stems.size()));
    // The arpeggio goes between the column and its first stem, so removing it moves every stem of
    // the case.
    const int arp = Append(kKindArpg, arpeggio::kSize, {80, 0, 96, 40});
    Rec(arp)[arpeggio::kFirstStaff] = static_cast<uint8_t>(c.firstStaff);
    Rec(arp)[arpeggio::kLastStaff] = static_cast<uint8_t>(c.lastStaff);
    Rec(arp)[arpeggio::kOptions] = c.options;
    std::vector<int> stems;
    for (size_t i = 0; i < c.stems.size(); ++i) {
      stems.push_back(AddStem(4, i == 0 ? stem::kUp : stem::kDown, 0, static_cast<int>(i + 1), c.stems[i]));
      if (c.members[i]) Rec(stems.back())[stem::kArpeggio] |= stem::kInArpeggio;
    }
    ASSERT_EQ(engine->RelayoutChord(column, 1, 0, 0), column);
    // After a removal the first stem has moved up to this offset, so the kind found here tells
    // whether the arpeggio is gone.
    EXPECT_EQ(RecordGetKind(Rec(arp)) == kKindArpg, c.kept);
    // Removing the arpeggio changes what is heard and must render playback exactly once; a kept
    // one must not render.
    EXPECT_EQ(bridge.renders, c.kept ? 0 : 1);
    if (c.kept) {
      const ShortRect r = *record::Extent(Rec(arp));
      const bool unchanged = r.left == 80 && r.top == 0 && r.right == 96 && r.bottom == 40;
      EXPECT_EQ(unchanged, !c.relaid) << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom;
    }
    // A removed arpeggio leaves no stem marked; a kept one keeps its stems.
    const int shift = c.kept ? 0 : arpeggio::kSize;
    for (size_t i = 0; i < stems.size(); ++i) {
      const uint8_t* stem = Rec(stems[i] - shift);
      ASSERT_EQ(RecordGetKind(stem), kKindStem);
      EXPECT_EQ((stem[stem::kArpeggio] & stem::kInArpeggio) != 0, c.kept && c.members[i]) << i;
    }
  }
}

TEST_F(ChordRelayout, TupletOfARelaidStemIsPlacedAgain) {
  // Three columns under one tuplet; the middle one carries a continuation.
  std::vector<int> columns, stems;
  int head = -1;
  for (int i = 0; i < 3; ++i) {
    columns.push_back(AddColumn(1));
    stems.push_back(Append(kKindStem, stem::kSize, {300 + 50 * i, 0, 301 + 50 * i, 40}));
    Rec(stems.back())[stem::kDuration] = 5;
    Rec(stems.back())[stem::kFlags] = static_cast<uint8_t>(stem::kUp | 1 << stem::kNoteCountShift);
    if (i == 0) {
      // The first stem carries the tuplet head; the later ones carry continuations with the same
      // id 9 and their index, 1 or 2. These records stand between a stem and its note.
      head = Append(kKindTupl, tuplet::kSize);
      Put16(Rec(head), tuplet::kId, 9);
      Rec(head)[tuplet::kStemCount] = 3;
    } else {
      const int c = Append(kKindTupCont, tuplet_cont::kSize);
      Put16(Rec(c), tuplet_cont::kId, 9);
      Rec(c)[tuplet_cont::kStemCount] = 3;
      Rec(c)[tuplet_cont::kIndex] = static_cast<uint8_t>(i);
    }
    uint8_t* note = Rec(Append(kKindNote, note::kSize));
    note[note::kStep] = 132;
    note[note::kFlags] = 0x40;
  }
  // Mode 5 leaves the tuplet head's empty rectangle as it was. The mode 1 call after it relays
  // just the middle column, yet must place the bracket whose head sits in the first.
  ASSERT_EQ(engine->RelayoutChord(columns[1], 5, 0, 0), columns[1]);
  EXPECT_EQ(Extent(head).left, 0);  // stems and notes only
  EXPECT_EQ(Extent(head).right, 0);
  ASSERT_EQ(engine->RelayoutChord(columns[1], 1, 0, 0), columns[1]);
  // The bracket spans the group from its first stem to past its last, above the stems.
  EXPECT_LE(Extent(head).left, Extent(stems[0]).right);
  EXPECT_GT(Extent(head).right, Extent(stems[2]).left);
  EXPECT_LT(Extent(head).top, Extent(head).bottom);
  // Staff coordinates start at the top line and grow downwards, so a bottom of at most 0 means the
  // bracket lies above the staff.
  EXPECT_LE(Extent(head).bottom, 0);
}
