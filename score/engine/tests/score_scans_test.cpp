/*
 * Checks engine scans that walk a staff's records across the two systems of a small page: stem
 * durations, velocities, measure ranges, signature changes and glissando links, plus the removal
 * of text styles. ScoreScans builds the page and starts the engine, and its helpers append raw
 * records and patch their bytes through Rec. Records are reached through one shared cursor, so a
 * test enters a system before it appends there or uses an offset from it. An offset belongs to the
 * system it was made in, which is why tests re-enter a system before patching its records.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score/engine/tests/engine_fixture.h"
#include "score/model/record_fields.h"

namespace {

class ScoreScans : public EditingFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A fatal failure inside a helper only leaves that helper; the wrapper makes SetUp return
    // before the engine starts on a half-built page.
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
    StartEngine();
  }
  // Moves the shared cursor to staff 0 of the system, and returns false when the seek fails.
  bool InSystem(int system) { return CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false); }
  // ASSERT_TRUE returns from this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // end the test as well.
  void EnterSystem(int system) { ASSERT_TRUE(InSystem(system)); }
  int Barline(int x, int measure) {
    const int b = Append(kKindBarl, 32, {x, 0, x + 2, 40});
    Put16(Rec(b), barline::kMeasure, measure);
    return b;
  }
  int TimeSignature(int x, int numerator, int denominator) {
    const int t = Append(kKindTmsg, 20, {x, 0, x + 10, 40});
    Rec(t)[time_sig::kNumerator] = static_cast<uint8_t>(numerator);
    Rec(t)[time_sig::kDenominator] = static_cast<uint8_t>(denominator);
    return t;
  }
  int KeySignature(int x, int type, int count) {
    const int k = Append(kKindKysg, 24, {x, 0, x + 10, 40});
    Rec(k)[key_sig::kType] = static_cast<uint8_t>(type);
    Rec(k)[key_sig::kCount] = static_cast<uint8_t>(count);
    return k;
  }
  // A column and a stem with a code, dots, notes, then the records after the stem.
  int Stem(int code, int dots, int notes, const std::vector<std::vector<int>>& tuplets) {
    Append(kKindVrte, 24, {100, -10, 112, 26});
    const int s = Append(kKindStem, 36, {100, -30, 111, 25});
    Rec(s)[stem::kDuration] = static_cast<uint8_t>(code);
    Rec(s)[stem::kDots] = static_cast<uint8_t>(dots);
    // The note count sits in the high four bits: one note gives 0x18, and a rest gives 0x08.
    Rec(s)[stem::kFlags] = static_cast<uint8_t>((notes << 4) | 0x08);
    for (const std::vector<int>& t : tuplets) {
      // The first value picks the record: nonzero starts a tuplet here, zero continues one begun
      // earlier. The two records keep their numbers at different offsets, so the same choice is
      // repeated below.
      const int at = t[0] ? Append(kKindTupl, 30, {100, -40, 130, -30}) : Append(kKindTupCont, 16);
      Rec(at)[t[0] ? tuplet::kNumber : tuplet_cont::kNumber] = static_cast<uint8_t>(t[1]);
      Rec(at)[t[0] ? tuplet::kNormal : tuplet_cont::kNormal] = static_cast<uint8_t>(t[2]);
    }
    for (int i = 0; i < notes; ++i) Append(kKindNote, 18);
    return s;
  }
  // Collects the notes of both systems in order, packing byte 13 above the velocity so that one
  // comparison covers both bytes. It moves the cursor and leaves it in system 0, where the next
  // engine call expects to start.
  std::vector<int> Velocities() {
    std::vector<int> v;
    for (int system : {0, 1}) {
      if (!InSystem(system)) {
        ADD_FAILURE() << "no system " << system;
        return {};
      }
      ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* r) {
        if (TagIs(r, "not~")) v.push_back(r[note::kByte13] << 8 | r[note::kVelocity]);
        return true;
      });
    }
    EXPECT_TRUE(InSystem(0));
    return v;
  }
};

TEST_F(ScoreScans, StemDurations) {
  struct Case {
    const char* name;
    int code, dots, notes;
    std::vector<std::vector<int>> tuplets;  // {start record, actual, normal}
    int measureNumerator, measureDenominator;
    StemDuration expected;
  };
  // Expected fractions are left unreduced. The dotted quarter is 1/4 * 3/2 * 2/3 = 6/24, and the
  // continued 5:4 eighth is 1/8 * 4/5 = 4/40. Code 2 without notes fills the measure, giving 3/4
  // here, but with a note it is a plain whole. Code 0x83 counts three measures of 3/4, so 9/4.
  const Case cases[] = {
      {"dotted quarter under 3:2", 4, 1, 1, {{1, 3, 2}}, 4, 4, {6, 24}},
      {"whole-measure rest in 3/4", 2, 0, 0, {}, 3, 4, {3, 4}},
      {"whole note with notes", 2, 0, 1, {}, 3, 4, {1, 1}},
      {"breve", 1, 0, 1, {}, 4, 4, {2, 1}},
      {"double-dotted half", 3, 2, 1, {}, 4, 4, {7, 8}},
      {"eighth in a continued 5:4", 5, 0, 1, {{0, 5, 4}}, 4, 4, {4, 40}},
      {"code 0 from a damaged file is a quarter", 0, 0, 1, {}, 4, 4, {1, 4}},
      {"code 15 is clamped", 15, 0, 1, {}, 4, 4, {1, 128}},
      {"measure rest of 3 measures", 0x83, 0, 0, {}, 3, 4, {9, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
    const int s = Stem(c.code, c.dots, c.notes, c.tuplets);
    EXPECT_EQ(engine->GetStemDuration(0, s, c.measureNumerator, c.measureDenominator), c.expected);
  }
}

TEST_F(ScoreScans, VelocityResetAndCompression) {
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  const int a = AppendChord(100, 4, 130, 0x18);
  ASSERT_NO_FATAL_FAILURE(EnterSystem(1));
  const int b = AppendChord(100, 4, 130, 0x18);
  for (int system : {0, 1}) {
    ASSERT_NO_FATAL_FAILURE(EnterSystem(system));
    // Rec works on the system just entered, so each note is patched only after its own system is
    // current.
    uint8_t* n = Rec(system ? b : a);
    n[note::kByte13] = n[note::kVelocity] = note::kDefaultVelocity;
  }
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  EXPECT_FALSE(engine->ResetVelocities()) << "every note already holds 85 / 85";
  Rec(a)[note::kVelocity] = 40;
  ASSERT_NO_FATAL_FAILURE(EnterSystem(1));
  Rec(b)[note::kVelocity] = 100;
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  // Both ends of the range 0 to 1 are refused along with values beyond it, and a refused call must
  // leave the notes as they were.
  for (double outside : {0.0, 1.0, -0.5, 1.5}) {
    EXPECT_FALSE(engine->CompressVelocities(outside)) << outside;
    EXPECT_EQ(Velocities(), (std::vector<int>{85 << 8 | 40, 85 << 8 | 100}));
  }
  // Half compression pulls 40 and 100 towards each other, to 55 and 86, while byte 13 stays at 85.
  EXPECT_TRUE(engine->CompressVelocities(0.5));
  EXPECT_EQ(Velocities(), (std::vector<int>{85 << 8 | 55, 85 << 8 | 86}));
  EXPECT_TRUE(engine->ResetVelocities());
  EXPECT_EQ(Velocities(), (std::vector<int>{85 << 8 | 85, 85 << 8 | 85}));
  EXPECT_FALSE(engine->CompressVelocities(0.5)) << "one velocity left: nothing to compress";
}

TEST_F(ScoreScans, SelectedMeasureRanges) {
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  Barline(300, 3);
  Barline(600, 4);
  ASSERT_NO_FATAL_FAILURE(EnterSystem(1));
  const int c = AppendChord(100, 4, 130, 0x18);
  // These barlines carry 5 to 8, and the ranges below show that the measures they close are 4 to
  // 7.
  for (int m = 5; m <= 8; ++m) Barline(200 + 200 * m, m);
  EXPECT_EQ(engine->GetSelectedMeasureRange(0), 0) << "nothing selected";
  // Bit 0x80 selects the whole system. The result packs the last measure in the high 16 bits and
  // the first in the low 16, so 7 << 16 | 4 means measures 4 to 7.
  CursorRow(header, 0)->systemBlock[0] |= 0x80;
  EXPECT_EQ(engine->GetSelectedMeasureRange(0), 7 << 16 | 4);
  CursorRow(header, 0)->systemBlock[0] &= 0x7F;
  // The note follows its 36-byte stem, which follows the 24-byte column, so stepping back over
  // both reaches the column.
  Rec(c - 24 - 36)[record::kFlags] |= record::kSelected;  // the column, in measure 4
  EXPECT_EQ(engine->GetSelectedMeasureRange(0), 4 << 16 | 4);
  EXPECT_EQ(engine->GetStaffMeasureRange(0), 1 << 16 | 1) << "the staff alone starts at 1";
}

TEST_F(ScoreScans, SignatureUnification) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::vector<int>>> systems;  // records: {0 barline}, {1 time}, {2 key type, count}
    bool expected;
  };
  const Case cases[] = {
      {"one opening time signature", {{{1}, {0}, {0}}, {{0}, {0}}}, false},
      {"3/4 after measure 2", {{{1}, {0}, {0}, {1}}, {{0}}}, true},
      {"time signature after the second barline of an unsigned start", {{{0}, {0}, {1}}, {{0}}}, true},
      {"the same key in every system", {{{2, 16, 2}, {0}}, {{2, 16, 2}, {0}}}, false},
      {"another key at a system start", {{{2, 16, 2}, {0}}, {{2, 1, 3}, {0}}}, true},
      {"a key change after the second barline", {{{2, 16, 2}, {0}, {0}, {2, 1, 3}}, {{2, 1, 3}, {0}}}, false},
      {"a system without the key", {{{2, 16, 2}, {0}}, {{0}}}, true},
  };
  // The key cases compare each system's opening key with the key in force where the previous
  // system ended. A change to {1, 3} late in system 0 therefore needs no unification when system 1
  // opens with {1, 3}, but a system that opens with no key does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int s = 0; s < 2; ++s) {
      ASSERT_NO_FATAL_FAILURE(EnterSystem(s));
      CursorRewindStaff(header, 0);
      uint8_t* stream = CursorStream(header, 0);
      // Empty the staff first: each case starts from bare staves.
      while (StreamSendOffset(stream) > stream[stream::kRecords + record::kLength]) {
        CursorSeekRecord(header, 0, stream[stream::kRecords + record::kLength]);
        StreamRemoveBytes(header, 0, StreamRecordAt(stream, stream[stream::kRecords + record::kLength])[record::kLength]);
        // The stream pointer is fetched again after each removal rather than carried across the
        // edit.
        stream = CursorStream(header, 0);
      }
      int x = 100;
      for (const std::vector<int>& r : c.systems[static_cast<size_t>(s)]) {
        x += 50;
        if (r[0] == 0) Barline(x, 0);
        if (r[0] == 1) TimeSignature(x, 3, 4);
        if (r[0] == 2) KeySignature(x, r[1], r[2]);
      }
    }
    ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
    EXPECT_EQ(engine->NeedsSignatureUnification(), c.expected);
  }
}

// A glissando from the last note of system 0 into the first note of system 1.
TEST_F(ScoreScans, GlissandoLinksAcrossSystems) {
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  const int fromStem = AppendChord(100, 4, 130, 0x18) - 36;
  ASSERT_NO_FATAL_FAILURE(EnterSystem(1));
  const int toStem = AppendChord(100, 4, 132, 0x18) - 36;
  // Reads both ends, entering each system in turn, and leaves the cursor in system 1. Tests go
  // back to system 0 before patching fromStem.
  const auto marks = [&] {
    if (!InSystem(0)) return std::make_pair(-1, -1);
    const int a = Rec(fromStem)[stem::kGlissando];
    if (!InSystem(1)) return std::make_pair(-1, -1);
    return std::make_pair(a, static_cast<int>(Rec(toStem)[stem::kGlissando]));
  };
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  Rec(fromStem)[stem::kGlissando] = stem::kMarkAbove;
  ASSERT_NO_FATAL_FAILURE(EnterSystem(1));
  Rec(toStem)[stem::kGlissando] = stem::kMarkBelow;
  const uint32_t system1 = engine->GetStaffAddress(0);
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  const uint32_t system0 = engine->GetStaffAddress(0);
  // Starting from 0 shows that the 0xFFFFFFFF meaning no link is written by the call.
  uint32_t previous = 0, next = 0;
  EXPECT_EQ(engine->CheckStaffLinks(0, system1, &previous, &next), 1);
  EXPECT_EQ(previous, system0) << "the glissando comes fromStem system 0";
  EXPECT_EQ(next, 0xFFFFFFFFu);
  EXPECT_EQ(engine->CheckStaffLinks(0, system0, &previous, &next), 1);
  EXPECT_EQ(previous, 0xFFFFFFFFu);
  EXPECT_EQ(next, system1);
  engine->CheckGlissandos(32);
  EXPECT_EQ(marks(), std::make_pair(int{stem::kMarkAbove}, int{stem::kMarkBelow})) << "both ends carry their mark";
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0));
  // Only one end is cleared by hand; the check has to find the orphaned mark in the other system.
  Rec(fromStem)[stem::kGlissando] = 0;
  engine->CheckGlissandos(32);
  EXPECT_EQ(marks(), std::make_pair(0, 0)) << "a mark whose partner lost its own is cleared";
}

TEST_F(ScoreScans, TextStyleRemovalRefusesBuiltInStyles) {
  CTextStyleList& styles = engine->TextStyles();
  styles.SetSize(7);
  styles.SetName(5, "Five");
  styles.SetName(6, "Six");
  // Covers an index below the list, the first and last built-in style, and the index just past the
  // seven entries.
  for (int refused : {-1, 0, 4, 7}) EXPECT_EQ(engine->RemoveTextStyle(refused), 0) << refused;
  EXPECT_EQ(styles.GetSize(), 7);
  // Index 5 is the first removable one, and the style after it moves down into its place.
  EXPECT_EQ(engine->RemoveTextStyle(5), 1);
  ASSERT_EQ(styles.GetSize(), 6);
  EXPECT_STREQ(styles.GetName(5), "Six");
}

}  // namespace
