/*
 * Checks beam geometry on records built in memory: thickness and gap from the staff height, the
 * line a beam is drawn along, and the fitting of stems to that line. ComputeBeamLine returns the
 * stem direction or -1 and leaves the line in the block's rect; with the store flag it also writes
 * both end heights into the beam record. Stored ends take precedence over the record's extent in a
 * later computation.
 */
#include <gtest/gtest.h>

#include <array>

#include "score/engine/beam_line.h"
#include "score/engine/tests/stream_builder.h"

namespace {

struct Fixture {
  // The stream must be declared before the offsets, since members are initialised in declaration
  // order. Pointers are fetched on demand because Add may move the bytes.
  StreamBuilder s{0, 0, 1000, 100};
  int beamOffset = s.Add("beam", 24, 100, 40, 300, 60);
  int stemOffset = s.Add("stem", 36, 100, 0, 102, 60);
  uint8_t* Beam() { return s.Record(beamOffset); }
  uint8_t* Stem() { return s.Record(stemOffset); }
};

}  // namespace

TEST(BeamLineBlock, SizesFollowTheStaffHeight) {
  const struct {
    int h;
    bool grace;
    int thickness, gap;
  } cases[] = {{100, false, 13, 8}, {100, true, 7, 4}, {40, false, 5, 3}, {40, true, 3, 2}, {0, false, 0, 0}};
  // The sizes agree with 13 % and 8 % of the height, or 7 % and 4 % for grace notes, rounded to
  // nearest: grace at height 40 gives 2.8 -> 3 and 1.6 -> 2.
  for (const auto& c : cases) {
    const BeamSize s = BeamSizeFor(c.h, c.grace);
    EXPECT_EQ(s.thickness, c.thickness) << c.h << (c.grace ? " grace" : "");
    EXPECT_EQ(s.gap, c.gap) << c.h << (c.grace ? " grace" : "");
  }
}

TEST(BeamLineBlock, ComputedLine) {
  // Extent 100..300 x 40..60; staff height 100: thickness 13, gap 8.
  const struct {
    const char* name;
    uint8_t stemFlags, counts;
    int top, bottom;
  } cases[] = {
      {"stem down, one beam", 0, 1, 53, 60},
      {"stem down, two beams", 0, 2, 74, 60},
      {"stem up, two beams", stem::kRightOfHeads, 2, 40, 26},
      {"slope reversed", 0, 0x21, 60, 53},
      {"stem up, flat", stem::kRightOfHeads, 0, 40, 68},
  };
  // One beam level takes 13 + 8 = 21 units. Stem down puts the left end at 40 - 8 + 21n, so two
  // beams give 74; stem up puts the right end at 60 + 8 - 21n, so two give 26 and none 68. Bit
  // 0x20 swaps the ends.
  for (const auto& c : cases) {
    // Every case needs a new fixture, because the ends stored by one case would be used by the
    // next.
    Fixture f;
    f.Stem()[stem::kFlags] = c.stemFlags;
    f.Beam()[beam::kLevelSlope] = c.counts;
    BeamLineBlock line{.beam = f.Beam(), .firstStem = f.Stem(), .staffHeight = 100, .store = true};
    EXPECT_EQ(ComputeBeamLine(&line), c.stemFlags & stem::kDirectionMask) << c.name;
    EXPECT_EQ(line.rect, (RECT{100, c.top, 300, c.bottom})) << c.name;
    EXPECT_EQ(Get16(f.Beam(), beam::kLeftY), c.top) << c.name;
    EXPECT_EQ(Get16(f.Beam(), beam::kRightY), c.bottom) << c.name;
  }
}

TEST(BeamLineBlock, AlmostFlatBeamIsDrawnHorizontal) {
  // The directions move opposite ends: stem down gives 32 and 40, stem up 40 and 48. At width
  // 9000, 8 x 1024 = 8192 falls short and both ends take the unmoved 40.
  for (uint8_t flags : {uint8_t(0), stem::kRightOfHeads}) {
    StreamBuilder s(0, 0, 5000, 100);
    const int beamAt = s.Add("beam", 24, 0, 40, 4096, 40);
    const int stemAt = s.Add("stem", 36, 0, 0, 2, 60);  // may move the stream's bytes
    uint8_t* beamRec = s.Record(beamAt);
    uint8_t* stemRec = s.Record(stemAt);
    stemRec[stem::kFlags] = flags;
    beamRec[beam::kLevelSlope] = 0;
    // With no beams counted the ends differ by the gap (8): 8 x 1024 >= 4096 keeps the slope...
    BeamLineBlock line{.beam = beamRec, .firstStem = stemRec, .staffHeight = 100};
    ComputeBeamLine(&line);
    EXPECT_NE(line.rect.top, line.rect.bottom);
    // ...but on a wider beam the same difference is below 1/1024 and the line goes flat.
    Put16(beamRec, record::kExtent + 4, 9000);
    ComputeBeamLine(&line);
    EXPECT_EQ(line.rect.top, line.rect.bottom) << int(flags);
    EXPECT_EQ(line.rect.top, 40) << "the end away from the beams stays; flags " << int(flags);
    EXPECT_EQ(Get16(beamRec, beam::kLeftY), 0) << "nothing stored without the flag";
  }
}

TEST(BeamLineBlock, StoredEndsStandAndScale) {
  Fixture f;
  Put16(f.Beam(), beam::kLeftY, -1);
  Put16(f.Beam(), beam::kRightY, 50);
  Put16(f.Beam(), record::kExtent + 6, 400);  // the notes move
  BeamLineBlock line{.beam = f.Beam(), .firstStem = f.Stem(), .grace = true, .staffHeight = 100,
                .scaleNum = 1, .scaleDen = 2, .scaled = true};
  // The stored ends win although the extent's bottom is now 400. At half scale 50 becomes 25,
  // while -1 stays -1 rather than becoming 0.
  ComputeBeamLine(&line);
  EXPECT_EQ(line.rect, (RECT{50, -1, 150, 25}));
  EXPECT_EQ(line.thickness, 4);  // 7 % of the scaled height 50
  EXPECT_EQ(line.gap, 2);
}

TEST(BeamLineBlock, RefusesOtherRecordsAndMissingStems) {
  Fixture f;
  BeamLineBlock noStem{.beam = f.Beam(), .staffHeight = 100};
  EXPECT_EQ(ComputeBeamLine(&noStem), -1);
  BeamLineBlock notBeam{.beam = f.Stem(), .firstStem = f.Stem(), .staffHeight = 100};
  EXPECT_EQ(ComputeBeamLine(&notBeam), -1);
}

TEST(BeamLineBlock, StemsMeetTheLine) {
  StreamBuilder s(0, 0, 1000, 100);
  const int column1 = s.Add("vrte", 24, 100, 0, 130, 80);
  const int stem1 = s.Add("stem", 36, 100, 0, 102, 80);
  const int column2 = s.Add("vrte", 24, 200, 10, 230, 90);
  const int stem2 = s.Add("stem", 36, 200, 10, 202, 90);
  // Stems up (right of heads): the beam-side end is the top.
  s.Record(stem1)[stem::kFlags] = stem::kRightOfHeads;
  s.Record(stem2)[stem::kFlags] = stem::kRightOfHeads;
  const BeamStem stems[] = {{s.Record(stem1), s.Record(column1)}, {s.Record(stem2), s.Record(column2)}};
  // Line from (100 + 2, -20) to (300, -40); head width 10.
  EXPECT_EQ(AlignStemsToBeam(stems, RECT{100, -20, 300, -40}, 10, 2), 2);
  EXPECT_EQ(Get16(s.Record(stem1), record::kExtent + 2), BeamLineYAt(110, 102, -20, 300, -40));
  EXPECT_EQ(Get16(s.Record(stem2), record::kExtent + 2), BeamLineYAt(210, 102, -20, 300, -40));
  // The column's top moves by as much as its stem's top did, which started at 10.
  EXPECT_EQ(Get16(s.Record(column2), record::kExtent + 2), 10 + BeamLineYAt(210, 102, -20, 300, -40) - 10);
  EXPECT_EQ(Get16(s.Record(column1), record::kExtent + 6), 80) << "the other end stays";

  EXPECT_EQ(BeamLineYAt(300, 100, 0, 300, 50), 50);
  // A line without width would divide by zero, so its start height is the answer.
  EXPECT_EQ(BeamLineYAt(100, 100, 0, 100, 50), 0);
  EXPECT_EQ(BeamLineYAt(200, 100, 0, 300, 50), 25);
}
