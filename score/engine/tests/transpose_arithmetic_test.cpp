// The transposition arithmetic: intervals between keys, clefs and pitches, the step shift of slurs
// and rests, the spelling of notes by both strategies, chord letters, curve flips, and the tables'
// bounds under damaged keys, clefs and steps.
#include "score/engine/transpose_arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "score/model/record_fields.h"

namespace {

// Directions of a key change: up, down, the shorter way, or none. Equal keys show the difference:
// up gives 12 semitones, down -12, closest and none 0.
constexpr int kUp = 1, kDown = -1, kClosest = 2, kNone = 0;
// The mode decides what ComputeInterval works from: two clefs, two keys, or a count of semitones.
constexpr int kClefMode = 0, kKeyMode = 1, kPitchMode = 2;

// Target and source contexts of one run, as the score walk makes them.
struct Pair {
  // k is the target and j the source. Both carry the old and the new key, but k reads notes in the
  // new key and target clef, j in the old key and source clef.
  TransposeContext k, j;
  Pair(int mode, int oldKey, int newKey, int sourceClef = 1, int targetClef = 1) {
    for (TransposeContext* c : {&k, &j}) c->mode = mode, c->oldKey = oldKey, c->newKey = newKey;
    j.clef = sourceClef, k.clef = targetClef;
    j.key = oldKey, k.key = newKey;
  }
  // Starts a measure by setting both contexts to their key signatures. It has to follow
  // ComputeInterval, which may wrap newKey into range.
  void Reset() {
    j.ResetAlterations(j.oldKey);
    k.ResetAlterations(k.newKey);
  }
};

}  // namespace

TEST(TransposeArithmetic, IntervalsBetweenKeysClefsAndPitches) {
  const struct {
    const char* name;
    // The meaning of a depends on the mode: semitones in pitch mode, octaves in clef mode. Bass to
    // treble alone would be 20 and -12, the reverse of treble to bass; a = 1 adds 12 semitones and
    // 7 steps, giving 32 and -5.
    int mode, oldKey, newKey, direction, a, sourceClef, targetClef;
    int semis, steps;
  } cases[] = {
      {"C to G up", kKeyMode, 0, 1, kUp, 0, 1, 1, 7, 4},
      {"C to G down", kKeyMode, 0, 1, kDown, 0, 1, 1, -5, -3},
      {"C to G closest", kKeyMode, 0, 1, kClosest, 0, 1, 1, -5, -3},
      {"C to F closest", kKeyMode, 0, -1, kClosest, 0, 1, 1, 5, 3},
      {"C to F sharp closest", kKeyMode, 0, 6, kClosest, 0, 1, 1, 6, 3},
      {"C to G flat closest", kKeyMode, 0, -6, kClosest, 0, 1, 1, -6, -3},
      {"C to C sharp up", kKeyMode, 0, 7, kUp, 0, 1, 1, 13, 7},
      {"C to D up", kKeyMode, 0, 2, kUp, 0, 1, 1, 2, 1},
      {"same key up", kKeyMode, 2, 2, kUp, 0, 1, 1, 12, 7},
      {"same key down", kKeyMode, 2, 2, kDown, 0, 1, 1, -12, -7},
      {"same key closest", kKeyMode, 2, 2, kClosest, 0, 1, 1, 0, 0},
      {"same key, notes not moved", kKeyMode, 2, 2, kNone, 0, 1, 1, 0, 0},
      {"a new key above 7 comes down twelve fifths", kKeyMode, 0, 9, kUp, 0, 1, 1, 3, 2},
      {"pitch +3", kPitchMode, 0, 0, kClosest, 3, 1, 1, 3, 2},
      {"pitch -3", kPitchMode, 0, 0, kClosest, -3, 1, 1, -3, -2},
      {"pitch +12", kPitchMode, 0, 0, kNone, 12, 1, 1, 12, 7},
      {"treble to bass", kClefMode, 0, 0, kNone, 0, 1, 2, -20, 12},
      {"bass to treble an octave up", kClefMode, 0, 0, kNone, 1, 2, 1, 32, -5},
      {"alto to tenor", kClefMode, 0, 0, kNone, 0, 4, 5, -3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p(c.mode, c.oldKey, c.newKey, c.sourceClef, c.targetClef);
    // C to G up is 7 semitones and 4 steps; down takes off an octave of 12 and 7, giving -5 and
    // -3, which is also the closest since 5 is less than 7. Six semitones are equally far both
    // ways, and there the result follows the sign of the new key.
    EXPECT_EQ(ComputeInterval(p.k, p.j, c.direction, c.a), c.semis);
    EXPECT_EQ(p.k.semitoneShift, c.semis);
    EXPECT_EQ(p.k.stepShift, c.steps);
  }
  // Steps of every pitch-mode shift: a fifth table's entry, or one above the entry a semitone lower.
  const int steps[13] = {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7};
  // kUp is passed throughout, yet the sign of a decides: a = -3 gives -steps[3] = -2.
  for (int a = -12; a <= 12; ++a) {
    Pair p(kPitchMode, 0, 0);
    ComputeInterval(p.k, p.j, kUp, a);
    EXPECT_EQ(p.k.stepShift, a < 0 ? -steps[-a] : steps[a]) << a;
  }
}

TEST(TransposeArithmetic, KeysWrapByTwelveFifths) {
  const struct {
    // Both functions take twelves off large keys, but NormalizeKey leaves the negative ones here
    // alone, even -20, while WrapKey brings them into -7 to 7. They also part at 19: WrapKey stops
    // at 19 - 12 = 7 and NormalizeKey goes on to 19 - 24 = -5.
    int key, normalized, wrapped;
  } cases[] = {{8, -4, -4}, {9, -3, -3}, {14, 2, 2}, {19, -5, 7}, {20, -4, -4}, {7, 7, 7},
               {-7, -7, -7}, {-8, -8, 4}, {-9, -9, 3}, {0, 0, 0}, {-20, -20, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeKey(c.key), c.normalized) << c.key;
    EXPECT_EQ(WrapKey(c.key), c.wrapped) << c.key;
  }
}

TEST(TransposeArithmetic, StepShiftOfSlursAndRests) {
  // One semitone within the same key is a full step here, unlike in the pitch-mode table above. In
  // the last two rows the keys lie far apart: when the new key is seven or more fifths higher the
  // result is one step lower than usual, so 6 semitones from -1 to 6 give 2 instead of 3. When it
  // is that much lower, the result is one step higher, so 6 to -1 gives 4.
  const struct {
    int semis, oldKey, newKey, steps;
  } cases[] = {
      {0, 0, 0, 0},   {1, 0, 0, 1},    {2, 0, 2, 1},     {6, 0, 6, 3},    {7, 0, 1, 4},    {12, 2, 2, 7},
      {-1, 0, 0, -1}, {-6, 0, -6, -3}, {-7, 0, -1, -4},  {-12, 2, 2, -7},
      // Keys seven or more fifths apart.
      {1, -5, 7, 0},  {1, 5, -7, 2},   {-1, -7, 5, -2},  {-1, 7, -5, 0},
      {6, -1, 6, 2},  {-6, -1, 6, -4}, {-6, 6, -1, -2},  {6, 6, -1, 4},
  };
  for (const auto& c : cases) {
    TransposeContext k;
    // The function reads the shift and both keys from the context, so they are set by hand and no
    // ComputeInterval is needed.
    k.semitoneShift = c.semis, k.oldKey = c.oldKey, k.newKey = c.newKey;
    EXPECT_EQ(StepShiftForKeyChange(k), c.steps) << c.semis << " " << c.oldKey << " -> " << c.newKey;
  }
}

TEST(TransposeArithmetic, NotesAreSpelledByKeyStateAndStrategy) {
  const struct {
    const char* name;
    int mode, oldKey, newKey, direction, a, sourceClef, targetClef, strategy;
    // A word holds the position in its low byte and the written accidental in its high byte: 0x80
    // sharp, 0x20 flat, 0x08 natural. Since << binds tighter than |, 129 | 0x80 << 8 is 129 with a
    // sharp.
    std::vector<int> source, target;  // position words of one measure in order
  } cases[] = {
      {"treble to bass keeps the pitch", kClefMode, 0, 0, kNone, 0, 1, 2, 1, {128, 126, 129 | 0x80 << 8},
       {140, 138, 141 | 0x80 << 8}},
      {"C to D up", kKeyMode, 0, 2, kUp, 0, 1, 1, 1, {126, 128, 129, 129 | 0x80 << 8}, {127, 129, 130, 130 | 0x80 << 8}},
      {"a natural holds through the measure", kKeyMode, 1, 3, kUp, 0, 1, 1, 0,
       {129 | 0x08 << 8, 129, 129 | 0x80 << 8}, {130 | 0x08 << 8, 130, 130 | 0x80 << 8}},
      {"without it the key's sharp", kKeyMode, 1, 3, kUp, 0, 1, 1, 0, {129, 129}, {130, 130}},
      {"strategy 0 keeps the line in a flat key", kPitchMode, -1, -1, kNone, 1, 1, 1, 0, {126}, {126 | 0x80 << 8}},
      {"strategy 1: C sharp becomes D flat in a flat key", kPitchMode, -1, -1, kNone, 1, 1, 1, 1, {126},
       {127 | 0x20 << 8}},
      {"strategy 1: D flat becomes C sharp in a sharp key", kPitchMode, 1, 1, kNone, -1, 1, 1, 1, {127},
       {126 | 0x80 << 8}},
      {"strategy 1: E sharp becomes F", kPitchMode, 0, 0, kNone, 1, 1, 1, 1, {128}, {129}},
      {"strategy 0: E sharp stays", kPitchMode, 0, 0, kNone, 1, 1, 1, 0, {128}, {128 | 0x80 << 8}},
      {"strategy 1: C flat becomes B", kPitchMode, 0, 0, kNone, -1, 1, 1, 1, {126}, {125}},
      {"strategy 1: E sharp becomes F natural in G", kPitchMode, 1, 1, kNone, 1, 1, 1, 1, {128}, {129 | 0x08 << 8}},
      {"pitch +3: the flat written holds for the next C", kPitchMode, 0, 0, kNone, 3, 1, 1, 1, {126, 126, 128},
       {128 | 0x20 << 8, 128, 130}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p(c.mode, c.oldKey, c.newKey, c.sourceClef, c.targetClef);
    ComputeInterval(p.k, p.j, c.direction, c.a);
    p.Reset();
    std::vector<int> written;
    // Order matters, because a written accidental changes the state for the notes after it. For
    // pitch +3 the first C (126) becomes 128 with a flat, the second C becomes a bare 128 as that
    // flat still holds, and the E (128) becomes 130.
    for (int word : c.source) written.push_back(SpellNote(p.k, word, p.j, c.strategy));
    EXPECT_EQ(written, c.target);
  }
}

TEST(TransposeArithmetic, SpelledPitchesReadBackEveryKeyAndClef) {
  for (int key = -7; key <= 7; ++key)
    for (int clef = 1; clef <= 9; ++clef)
      for (int pitch = -24; pitch < 36; ++pitch) {
        // A fresh context for each pitch keeps accidentals spelled for one pitch from changing the
        // next.
        TransposeContext c;
        c.InitContext(clef, key);
        // Pitch 0 is the C at position 126 in the treble clef. Spelling and reading back use the
        // same context, so an accidental left out because the key supplies it is still counted.
        const int word = c.SpellPitch(pitch);
        ASSERT_EQ(c.NotePitch(word), pitch) << "key " << key << " clef " << clef << " pitch " << pitch;
        ASSERT_EQ(c.overflow, 0);
      }
  // A key out of range is clamped and reported.
  TransposeContext c;
  // Unlike ResetAlterations, which wraps, this path clamps: 9 becomes 7 and not 9 - 12 = -3. With
  // seven sharps the C is sharp already, so the word is a bare 126.
  c.InitContext(1, 9);
  EXPECT_EQ(c.SpellPitch(1), 126) << "C sharp, the key's own";
  EXPECT_EQ(c.key, 7);
  EXPECT_EQ(c.overflow, 1);
}

TEST(TransposeArithmetic, TablesReadDamagedKeysClefsAndStepsSafely) {
  // Every step index of the measure takes the key's alteration, the top ten included.
  TransposeContext c;
  c.ResetAlterations(7);
  // Seven sharps alter all seven letters, so a single expected value covers the whole array.
  for (int s = 0; s < transpose::kStateSize; ++s) ASSERT_EQ(c.state[s], 1) << s;
  c.ResetAlterations(-2);
  // Steps count seven to the octave from C: 76 = 10 * 7 + 6 is a B and 79 = 11 * 7 + 2 an E, while
  // 77 is a C, which two flats leave alone.
  EXPECT_EQ(c.state[76], -1) << "B flat at step 76";
  EXPECT_EQ(c.state[79], -1) << "E flat at step 79";
  EXPECT_EQ(c.state[77], 0);
  // Keys beyond 7 are wrapped, clef codes above 11 read as treble.
  TransposeContext wrapped, three;
  // 15 - 12 = 3, so both contexts must end up with the same three sharps.
  wrapped.ResetAlterations(15);
  three.ResetAlterations(3);
  EXPECT_EQ(std::vector<int8_t>(wrapped.state, wrapped.state + 80), std::vector<int8_t>(three.state, three.state + 80));
  TransposeContext damaged, treble;
  damaged.clef = 200;
  // Position 126 is step 35, five octaves of seven steps, hence the pitch 5 * 12 = 60.
  EXPECT_EQ(damaged.StatePitch(126), 60);
  EXPECT_EQ(damaged.StatePitch(126), treble.StatePitch(126));
  // A step outside 0-79 reads the key's alteration and is never written.
  TransposeContext g;
  g.ResetAlterations(1);
  // The step is the position less 91 in this clef, so 3 becomes -88. That is three above -91, a
  // multiple of seven, which makes it an F.
  const int low = 3;  // position 3: far below the state
  ASSERT_LT(g.StepIndex(low), 0);
  // This call has to be without effect, since step -88 lies in front of the array.
  g.SetAlteration(g.StepIndex(low), -2);
  EXPECT_EQ(g.Alteration(g.StepIndex(low)), 1) << "an F: the key's sharp";
  // Step 87 is 12 * 7 + 3, an F beyond the 80 entries of the state. Its pitch is twelve octaves
  // plus 5, and the key's sharp adds 1.
  const int high = 91 + 87;
  EXPECT_EQ(g.StatePitch(high), 12 * 12 + 5 + 1) << "F sharp of the thirteenth octave";
  TransposeContext k, j;
  // Twelve fifths come round to 0. ComputeInterval corrects the new key in both contexts, so that
  // source and target keep agreeing on it.
  k.newKey = 12, k.oldKey = 0, j.newKey = 12, k.mode = j.mode = kKeyMode;
  ComputeInterval(k, j, kUp, 0);
  EXPECT_EQ(k.newKey, 0);
  EXPECT_EQ(j.newKey, 0);
}

TEST(TransposeArithmetic, ChordLettersFollowTheKeysAccidentals) {
  // Letters run from 1 for C to 7 for B, with the accidental as an added flag. C raised by one is
  // C sharp in keys 0 and 2 but D flat in key -1, and A sharp is respelled as B flat in key -3
  // even with a shift of 0. Values outside 1 to 7, here 0 and 9, come back unchanged.
  const struct {
    int letter, shift, key, result;
  } cases[] = {
      {1, 1, 0, 1 | transpose::kChordSharp},  {1, 1, 2, 1 | transpose::kChordSharp},
      {1, 1, -1, 2 | transpose::kChordFlat},  {7 | transpose::kChordFlat, 2, 0, 1},
      {5, -7, 0, 1},                          {6 | transpose::kChordSharp, 0, -3, 7 | transpose::kChordFlat},
      {0, 5, 0, 0},                           {9, 5, 0, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TransposeChordLetter(c.letter, c.shift, c.key), c.result) << c.letter << " + " << c.shift << " key " << c.key;
}

TEST(TransposeArithmetic, CurvesMoveAndFlipToTheWantedSide) {
  auto curve = [](const char* tag, std::vector<int> ys, int top, int bottom) {
    // Fields not set below stay zero, the x values among them; these checks look at the y values
    // and the box.
    std::vector<uint8_t> rec(slur::kSize, 0);
    std::memcpy(rec.data(), tag, 4);
    const size_t at[4] = {curve::kP0Y, curve::kP1Y, curve::kP2Y, curve::kP3Y};
    for (int i = 0; i < 4; ++i) Put16(rec.data(), at[i], ys[static_cast<size_t>(i)]);
    Put16(rec.data(), record::kTop, top);
    Put16(rec.data(), record::kBottom, bottom);
    return rec;
  };
  auto ys = [](const std::vector<uint8_t>& r) {
    return std::vector<int>{Get16(r.data(), curve::kP0Y), Get16(r.data(), curve::kP1Y), Get16(r.data(), curve::kP2Y),
                            Get16(r.data(), curve::kP3Y), Get16(r.data(), record::kTop), Get16(r.data(), record::kBottom)};
  };
  // A tie below its notes (ends at 30, bending down to 36) moved up 5 and kept below.
  auto below = curve("tieb", {30, 36, 36, 30}, 30, 36);
  // After the move the curve still lies below the axis at 20, so it is shifted without being
  // mirrored.
  EXPECT_EQ(ShiftCurve(below.data(), -5, CurveSide::kBelow, 20), 1);
  EXPECT_EQ(ys(below), (std::vector<int>{25, 31, 31, 25, 25, 31}));
  // Asked above about the axis 20: mirrored there.
  EXPECT_EQ(ShiftCurve(below.data(), 0, CurveSide::kAbove, 20), 1);
  // Mirroring about 20 turns y into 40 - y: 25 becomes 15 and 31 becomes 9. The box is put in
  // order again, so the top is 9 and the bottom 15.
  EXPECT_EQ(ys(below), (std::vector<int>{15, 9, 9, 15, 9, 15}));
  // And back below.
  EXPECT_EQ(ShiftCurve(below.data(), 0, CurveSide::kBelow, 20), 1);
  EXPECT_EQ(ys(below), (std::vector<int>{25, 31, 31, 25, 25, 31}));
  auto slur = curve("slu-", {10, 4, 4, 10}, 4, 10);
  // No side is asked for, so the curve just moves by 3, its box included, and the axis plays no
  // part.
  EXPECT_EQ(ShiftCurve(slur.data(), 3, CurveSide::kNone, 0), 1);
  EXPECT_EQ(ys(slur), (std::vector<int>{13, 7, 7, 13, 7, 13}));
  auto other = curve("beam", {1, 2, 3, 4}, 0, 0);
  // The record's tag decides: a beam is not a curve, so the result is 0 and its values stay as
  // they were, although a shift of 3 was asked for.
  EXPECT_EQ(ShiftCurve(other.data(), 3, CurveSide::kNone, 0), 0);
  EXPECT_EQ(ys(other), (std::vector<int>{1, 2, 3, 4, 0, 0}));
}
