#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "settings/settings_records.h"
#include "playback/measure_table.h"
#include "playback/note_pitch.h"
#include "playback/stem_length.h"
#include "score/model/playback_tables.h"

namespace {

constexpr int32_t kU = render::kUnitsPerTick;

TEST(RenderUnitsTest, WrittenValuesInRenderUnits) {
  struct Case {
    uint8_t value, dots;
    bool rest;
    int numerator, log2Den;
    uint32_t units;
    bool whole;
  };
  const std::vector<Case> cases = {
      {4, 0, false, 4, 2, 96 * kU, false},                  // quarter
      {4, 1, false, 4, 2, 96 * kU + 48 * kU, false},        // dotted quarter
      {3, 2, false, 4, 2, (192 + 96 + 48) * kU, false},     // double-dotted half
      {2, 0, true, 3, 2, 288 * kU, true},                   // whole rest in 3/4 fills it
      {2, 0, true, 5, 2, 384 * kU, false},                  // ... but not 5/4
      {1, 0, true, 2, 2, 384 * kU, true},                   // breve rest in 2/4: two measures
      {1, 0, true, 3, 2, 768 * kU, false},                  // breve rest that does not fit twice
      {0x83, 0, true, 3, 2, 3 * 288 * kU, false},           // rest of three measures
      {2, 0, false, 3, 2, 384 * kU, false},                 // a whole note is never a measure
      {9, 0, false, 4, 2, 3 * kU, false},                   // 128th
  };
  for (const Case& c : cases) {
    bool whole = true;
    EXPECT_EQ(WrittenLength(c.value, c.dots, c.rest, c.numerator, c.log2Den, &whole), c.units)
        << int(c.value) << " dots " << int(c.dots);
    EXPECT_EQ(whole, c.whole) << int(c.value);
  }
}

TEST(RenderUnitsTest, TupletsDivideWithoutDrift) {
  const uint32_t eighth = 48 * kU;
  EXPECT_EQ(ApplyTuplet(eighth, 3, 2), 6720u);
  EXPECT_EQ(render::ToTicks(ApplyTuplet(eighth, 3, 2)), 32);
  // Five sixteenths of a quintuplet and seven of a septuplet fill their beats exactly.
  for (auto [n, d, base] : {std::tuple{5, 4, 24}, std::tuple{7, 4, 24}, std::tuple{7, 8, 12}}) {
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) sum += static_cast<int32_t>(ApplyTuplet(static_cast<uint32_t>(base) * kU, n, d));
    EXPECT_EQ(sum, d * base * kU) << n << ":" << d;
    EXPECT_EQ(render::ToTicks(sum), d * base);
  }
  EXPECT_EQ(ApplyTuplet(eighth, 0, 2), eighth);
  EXPECT_EQ(render::ToTicks(104), 0);
  EXPECT_EQ(render::ToTicks(105), 1);
}

TEST(RenderUnitsTest, MeasureTicksOfSignatures) {
  EXPECT_EQ(MeasureTicks(4, 2), 384);
  EXPECT_EQ(MeasureTicks(3, 2), 288);
  EXPECT_EQ(MeasureTicks(6, 3), 288);
  EXPECT_EQ(MeasureTicks(5, 2), 480);
  EXPECT_EQ(MeasureTicks(4, 40), 0);
}

TEST(NotePitchTest, BottomLineOfEachClef) {
  // Position 128 is the bottom line of the staff.
  const int expected[10] = {0, 64, 43, 57, 53, 50, 76, 52, 55, 31};
  for (int clef = 1; clef <= 9; ++clef) {
    AccidentalMemory m{};
    EXPECT_EQ(ComputeNotePitch(128, clef, 0, 0, m), expected[clef]) << "clef " << clef;
  }
  AccidentalMemory m{};
  EXPECT_EQ(ComputeNotePitch(130, 1, 0, 0, m), 67);  // G on the treble second line
  EXPECT_EQ(ComputeNotePitch(121, 1, 0, 0, m), 52);  // an octave below position 128
}

TEST(NotePitchTest, KeySignaturesAlterTheirPitchClasses) {
  // F (treble first space, position 129) and B (third line, position 132).
  struct Case {
    int key, f, b;
  };
  for (const Case& c : {Case{0, 65, 71}, Case{1, 66, 71}, Case{5, 66, 71}, Case{7, 66, 72}, Case{-1, 65, 70},
                        Case{-6, 65, 70}, Case{-7, 64, 70}}) {
    AccidentalMemory m{};
    EXPECT_EQ(ComputeNotePitch(129, 1, 0, c.key, m), c.f) << c.key;
    EXPECT_EQ(ComputeNotePitch(132, 1, 0, c.key, m), c.b) << c.key;
  }
  EXPECT_EQ(KeyAlteration(7, 4), 1);   // E sharp in C sharp major
  EXPECT_EQ(KeyAlteration(-2, 4), -1); // E flat in B flat major
  EXPECT_EQ(KeyAlteration(-1, 4), 0);
}

TEST(NotePitchTest, AccidentalsLastTheMeasure) {
  AccidentalMemory m{};
  const int f = 129;  // F in treble
  EXPECT_EQ(ComputeNotePitch(f, 1, 0x80, 0, m), 66);  // sharp
  EXPECT_EQ(ComputeNotePitch(f, 1, 0, 0, m), 66);     // still sharp
  EXPECT_EQ(ComputeNotePitch(f + 7, 1, 0, 0, m), 77); // another octave is not
  EXPECT_EQ(ComputeNotePitch(f, 1, 0x30, 0, m), 63);  // double flat
  EXPECT_EQ(ComputeNotePitch(f, 1, 0xC0, 0, m), 67);  // double sharp
  // In G major a natural brings F back to F natural, not to the key's F sharp.
  AccidentalMemory g{};
  EXPECT_EQ(ComputeNotePitch(f, 1, 0, 1, g), 66);
  EXPECT_EQ(ComputeNotePitch(f, 1, 0x08, 1, g), 65);
  EXPECT_EQ(ComputeNotePitch(f, 1, 0, 1, g), 65);
  EXPECT_EQ(ComputeNotePitch(f, 1, 0x20, 1, g), 64);
  // The next measure starts with an empty memory.
  AccidentalMemory next{};
  EXPECT_EQ(ComputeNotePitch(f, 1, 0, 1, next), 66);
}

TEST(NotePitchTest, ExtremePositionsAreNotWrapped) {
  AccidentalMemory m{};
  EXPECT_GT(ComputeNotePitch(255, 6, 0, 0, m), 127);
  EXPECT_LT(ComputeNotePitch(0, 9, 0, 0, m), 0);
  EXPECT_GT(ComputeNotePitch(255, 6, 0x80, 0, m), 127);
}

TEST(NotePitchTest, PercussionPositionsUseTheDrumSet) {
  const DrumSetSettings saved = theDrumSetSettings;
  for (int i = 0; i < 25; ++i) theDrumSetSettings.bytes[i] = static_cast<uint8_t>(35 + i);
  AccidentalMemory m{};
  EXPECT_EQ(ComputeNotePitch(120, kPercussionClef, 0, 0, m), 35);
  EXPECT_EQ(ComputeNotePitch(132, kPercussionClef, 0x80, 3, m), 47);
  EXPECT_EQ(ComputeNotePitch(144, kPercussionClef, 0, 0, m), 59);
  EXPECT_EQ(ComputeNotePitch(119, kPercussionClef, 0, 0, m), 0);
  EXPECT_EQ(ComputeNotePitch(145, kPercussionClef, 0, 0, m), 0);
  theDrumSetSettings = saved;
}

}  // namespace

namespace {

TEST(PlaybackTablesTest, TablesLiveInTheSettingsRecord) {
  const ScoreDocumentSettings saved = theScoreDocumentSettings;
  struct Case {
    int index, velocity, tempo;
  } cases[] = {{0, 0, 120}, {1, 0, 30}, {7, 85, 210}, {8, 95, 240}, {9, 105, 120}, {15, 80, 120}, {16, 85, 120}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetDynamicVelocity(c.index), c.velocity) << c.index;
    EXPECT_EQ(GetDefaultDynamicVelocity(c.index), c.velocity) << c.index;
    EXPECT_EQ(GetTempoMarkTempo(c.index), c.tempo) << c.index;
    EXPECT_EQ(GetDefaultTempoMarkTempo(c.index), c.tempo) << c.index;
  }
  EXPECT_EQ(GetSpanMarkDefaultValue(), 25);
  // Setting writes the record's bytes (57 on for velocities, 73 on for tempos); out of range nothing.
  SetDynamicVelocity(7, 90);
  SetDynamicVelocity(16, 1);
  SetTempoMarkTempo(4, 300);
  SetTempoMarkTempo(9, 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings);
  EXPECT_EQ(bytes[57 + 7], 90);
  EXPECT_EQ(bytes[73 + 6] | bytes[73 + 7] << 8, 300);
  EXPECT_EQ(GetDynamicVelocity(7), 90);
  EXPECT_EQ(GetDefaultDynamicVelocity(7), 85);
  EXPECT_EQ(GetTempoMarkTempo(4), 300);
  EXPECT_EQ(GetTempoMarkTempo(9), 120);
  theScoreDocumentSettings.articulationValues[kAccentValue] = 30;
  EXPECT_EQ(GetArticulationValue(kAccentValue), 30);
  EXPECT_EQ(GetArticulationValue(4), 0);
  theScoreDocumentSettings = saved;
}

}  // namespace
