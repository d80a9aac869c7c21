/*
 * Tests the engine calls that hide or show score records and those that set the accidental of a
 * trill or ornament. Each test appends raw records to a one-staff page, calls the engine with a
 * record offset or a point, and reads the changed bytes back. SetObjectHidden returns -1 for a
 * group even when it has changed it, so there the hidden bits, not the result, prove the effect.
 */
#include <gtest/gtest.h>

#include "score/engine/tests/palette_fakes.h"
#include "score/model/record_fields.h"

namespace {

class AttributeOpsTest : public PaletteFixture {
 protected:
  void SetUp() override {
    PaletteFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
  }
  bool Hidden(int offset) { return Rec(offset)[record::kFlags] & record::kHidden; }
  // Three beamed chords; the stems' offsets.
  std::vector<int> BeamedChords() {
    std::vector<int> stems;
    for (int i = 0; i < 3; ++i) {
      // A chord is a 24-byte column, a 36-byte stem and a note, in that order, so the stem starts
      // 36 bytes before the note.
      const int note = AppendChord(400 + 60 * i, 5, 132, 0x18 | stem::kBeamed);
      stems.push_back(note - 36);
      // The first chord gets the beam record with the stem count, the later ones a continuation
      // with their index; the shared id 9 ties them together.
      const int b = Append(i == 0 ? kKindBeam : kKindBeamCont, i == 0 ? 24 : 12);
      if (i == 0) {
        Put16(Rec(b), beam::kId, 9);
        Rec(b)[beam::kStemCount] = 3;
      } else {
        Put16(Rec(b), beam_cont::kId, 9);
        Rec(b)[beam_cont::kIndex] = static_cast<uint8_t>(i);
      }
    }
    return stems;
  }
};

TEST_F(AttributeOpsTest, SingleRecordReturnsItsPreviousBit) {
  const int clef = Append(kKindClef, 18, {0, 0, 10, 40});
  struct Step {
    int action, previous;
    bool after;
  };
  // Action 1 hides, 0 shows and 2 toggles. The steps share one clef, so each starts from the state
  // the step before it left.
  for (const Step& s : {Step{1, 0, true}, Step{1, 1, true}, Step{2, 1, false}, Step{2, 0, true}, Step{0, 1, false}}) {
    EXPECT_EQ(engine->SetObjectHidden(0, clef, s.action), s.previous);
    EXPECT_EQ(Hidden(clef), s.after);
  }
  EXPECT_EQ(engine->SetObjectHidden(0, -1, 1), -1);
}

TEST_F(AttributeOpsTest, TwoRecordMarksChangeAsAWhole) {
  const int note = AppendChord(400, 4, 132, 0x18);
  const int tie = Append(kKindTieb, 42, {405, 0, 460, 20});
  Put16(Rec(tie), record::kId, 7);
  // This tie stands between the two halves with another id, which shows that the halves are
  // matched by id and not by position.
  const int other = Append(kKindTieb, 42, {405, 0, 460, 20});
  Put16(Rec(other), record::kId, 8);
  const int end = Append(kKindTieEnd, 42, {405, 0, 460, 20});
  Put16(Rec(end), record::kId, 7);
  EXPECT_EQ(engine->SetObjectHidden(0, end, 1), -1);
  EXPECT_TRUE(Hidden(tie));
  EXPECT_TRUE(Hidden(end));
  EXPECT_FALSE(Hidden(other)) << "another tie keeps its bit";
  EXPECT_EQ(engine->SetObjectHidden(0, tie, 2), -1);
  EXPECT_FALSE(Hidden(tie));
  EXPECT_FALSE(Hidden(end));
  EXPECT_FALSE(Hidden(note));
}

TEST_F(AttributeOpsTest, ChordColumnGroupChangesAsAWhole) {
  const int note = AppendChord(400, 4, 132, 0x18);
  const int column = note - 36 - 24;
  const int next = AppendChord(500, 4, 132, 0x18);
  EXPECT_EQ(engine->SetObjectHidden(0, column, 1), -1);
  for (int at : {column, note - 36, note}) EXPECT_TRUE(Hidden(at)) << at;
  EXPECT_FALSE(Hidden(next)) << "the next column is another group";
}

TEST_F(AttributeOpsTest, BeamedStemTogglesItsBeamGroupByItsOwnBit) {
  const std::vector<int> stems = BeamedChords();
  // One stem starts hidden: if each record toggled by itself, this one would be shown, but the
  // whole group takes one new state.
  Rec(stems[0])[record::kFlags] |= record::kHidden;
  // The middle stem's note is shown, so the toggle hides the whole group.
  EXPECT_EQ(engine->SetObjectHidden(0, stems[1] + 36, 2), -1);
  for (int s : stems) {
    EXPECT_TRUE(Hidden(s)) << s;
    EXPECT_TRUE(Hidden(s + 36)) << "its note";
  }
  EXPECT_EQ(engine->SetObjectHidden(0, stems[2], 2), -1);
  for (int s : stems) EXPECT_FALSE(Hidden(s)) << s;
}

TEST_F(AttributeOpsTest, TrillAccidentalByBitsAndMode) {
  const int trill = Append(kKindTril, 22, {100, -30, 160, -10});
  Put16(Rec(trill), trill::kId, 5);
  const int stray = Append(kKindTrilEnd, 22, {100, -30, 160, -10});
  Put16(Rec(stray), trill::kId, 6);
  const int end = Append(kKindTrilEnd, 22, {100, -30, 160, -10});
  Put16(Rec(end), trill::kId, 5);
  struct Case {
    int mode, bits, value;
  };
  // Only the low three bits are replaced: 0x0F keeps 0x08, so the value 2 gives 0x0A. Mode 0x40
  // stores 1 for the same bits 0x80 that give 2 in mode 0x10.
  for (const Case& c : {Case{0x10, 0x80, 2}, Case{0x20, 0x20, 4}, Case{0x10, 0x08, 6}, Case{0x10, 0x40, 1},
                        Case{0x40, 0x80, 1}}) {
    Rec(trill)[trill::kKind] = 0x0F;
    Rec(end)[trill::kKind] = 0;
    // Both offsets come back in one int, the continuation in the high word.
    EXPECT_EQ(engine->SetTrillAccidental(c.mode, c.bits, 330, 280), (end << 16) | trill);
    EXPECT_EQ(Rec(trill)[trill::kKind], 0x08 | c.value);
    EXPECT_EQ(Rec(end)[trill::kKind], Rec(trill)[trill::kKind]) << "the continuation takes a copy";
    EXPECT_EQ(Rec(stray)[trill::kKind], 0);
  }
  EXPECT_EQ(engine->SetTrillAccidental(0x10, 0x80, 900, 280), -1) << "no trill there";
}

TEST_F(AttributeOpsTest, TrillWithoutContinuationChangesNothing) {
  const int trill = Append(kKindTril, 22, {100, -30, 160, -10});
  Put16(Rec(trill), trill::kId, 5);
  // Comparing the whole staff also catches a write made to the trill before its missing
  // continuation is noticed.
  const std::vector<uint8_t> before = StaffBytes();
  EXPECT_EQ(engine->SetTrillAccidental(0x10, 0x80, 330, 280), -1);
  EXPECT_EQ(StaffBytes(), before);
}

TEST_F(AttributeOpsTest, OrnamentAccidentalOnTheNearestStem) {
  const int column = Append(kKindVrte, 24, {400, -40, 412, 70});
  Rec(column)[16] = 3;
  auto stemAt = [&](int top, int bottom, int flags) {
    const int s = Append(kKindStem, 36, {400, top, 411, bottom});
    Rec(s)[stem::kFlags] = static_cast<uint8_t>(flags);
    // The high nibble of the flags is the note count, so 0x18 gets a note record and 0x08, the
    // rest, gets none.
    if (flags > 15) Append(kKindNote, 18);
    return s;
  };
  const int upper = stemAt(-30, 6, 0x18);   // middle -12
  const int rest = stemAt(28, 34, 0x08);    // middle 31: a rest is never taken
  const int lower = stemAt(20, 60, 0x18);   // middle 40
  struct Case {
    int mode, bits, y;
    uint8_t turn, mordent, inverted;
    int stem;
    uint8_t turnAfter, mordentAfter, invertedAfter;
  };
  // The turn is tried first, then the mordent, then the inverted mordent, and only the first one
  // in use changes. Bits 0x08 are stored as 8 here, where a trill stores 6. Clearing removes bits
  // 1 to 3, 0xCE to 0xC0, and keeps the high bits that mark the ornament.
  const Case cases[] = {
      {0x10, 0x20, 330, 0, 0xC0, 0x40, lower, 0, 0xC4, 0x40},     // 24 is empty: 22 takes it
      {0x10, 0x80, 330, 0x80, 0xC0, 0, lower, 0x82, 0xC0, 0},     // 24 first
      {0x10, 0x08, 330, 0, 0, 0x40, lower, 0, 0, 0x48},           // then 23
      {0x40, 0x08, 330, 0, 0xCE, 0, lower, 0, 0xC0, 0},           // Delete by Group clears
      {0x10, 0x80, 331, 0, 0, 0, lower, 0, 0, 0},                 // no ornament: unchanged
      {0x10, 0x80, 290, 0, 0x40, 0, upper, 0, 0x42, 0},           // nearest by the middle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    for (int s : {upper, rest, lower}) {
      Rec(s)[stem::kTurn] = s == c.stem ? c.turn : 0;
      Rec(s)[stem::kMordent] = s == c.stem ? c.mordent : 0;
      Rec(s)[stem::kInvertedMordent] = s == c.stem ? c.inverted : 0;
    }
    // The nearest stem's offset is returned even when it has no ornament to change.
    EXPECT_EQ(engine->SetOrnamentAccidental(c.mode, c.bits, 605, c.y), c.stem);
    EXPECT_EQ(Rec(c.stem)[stem::kTurn], c.turnAfter);
    EXPECT_EQ(Rec(c.stem)[stem::kMordent], c.mordentAfter);
    EXPECT_EQ(Rec(c.stem)[stem::kInvertedMordent], c.invertedAfter);
  }
  EXPECT_EQ(engine->SetOrnamentAccidental(0x10, 0x80, 900, 330), -1) << "no chord there";
}

}  // namespace
