/*
 * Checks the line a beam runs along, computed from a beam record or reached through one of its
 * stems. The fixture builds a one-staff page, and BeamedStem appends a column, a stem and a beam
 * record in that order, leaving the stem's offset in a shared member. The tests then ask the
 * engine with a staff context made on the spot, and compare the rectangle and the returned code,
 * where -1 stands for no line.
 */
#include <gtest/gtest.h>

#include "score/engine/beam_line.h"
#include "score/engine/staff_beam_lines.h"
#include "score/engine/tests/engine_fixture.h"

class StaffBeamLines : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));  // staff height 40: beams 5 thick, 3 apart; grace 3 and 2
  }
  // A column of the kind with a beamed stem (direction bits `flags`) and its beam record; returns
  // the beam record's offset.
  int BeamedStem(int kind, int x, uint8_t flags, const char* beamTag, int id) {
    Rec(Append(kind, 24, {x, -30, x + 12, 26}))[16] = 1;
    stem = Append(kKindStem, 36, {x, -30, x + 11, 25});
    Rec(stem)[16] = 5;
    Rec(stem)[18] = static_cast<uint8_t>(flags | stem::kBeamed);
    if (std::string(beamTag) == "beam") {
      const int at = Append(kKindBeam, 24, {x, -30, x + 100, -20});
      Put16(Rec(at), 16, id);
      Rec(at)[beam::kCounts] = 1;
      return at;
    }
    // A tag other than "beam" gives the short continuation record. The id written here, at byte 8
    // rather than 16, is what ties it to its beam.
    const int at = Append(kKindBeamCont, 12);
    Put16(Rec(at), 8, id);
    return at;
  }
  // Non-fatal EXPECT_TRUE, because ASSERT_TRUE needs a function that returns void.
  CStaffContext Context(const CScaleRatio* zoom) {
    CStaffContext ctx;
    EXPECT_TRUE(ctx.Setup(header, 0, zoom));
    return ctx;
  }
  int stem = -1;
};

TEST_F(StaffBeamLines, LineOfABeamRecordFromItsStaff) {
  const int beamAt = BeamedStem(kKindVrte, 100, 0, "beam", 7);
  const int graceAt = BeamedStem(kKindGrcn, 300, stem::kRightOfHeads, "beam", 8);
  CScoreEngine engine(store, header);
  const CScaleRatio half{1, 2};
  const struct {
    const char* name;
    int offset, units;
    const CScaleRatio* zoom;
    int direction;
    RECT line;
  } cases[] = {
      // Stem down: the top moves down by the beams, (5 + 3) x 1 - 3.
      {"normal, page units", beamAt, 0, nullptr, 0, {100, -25, 200, -20}},
      {"normal, scaled", beamAt, 1, &half, 0, {50, -13, 100, -10}},  // MulDiv rounds away from 0
      {"page units ignore the zoom", beamAt, 0, &half, 0, {100, -25, 200, -20}},
      // Grace, stem up: the bottom moves up by (3 + 2) x 1 - 2.
      {"grace", graceAt, 0, nullptr, stem::kRightOfHeads, {300, -30, 400, -23}},
  };
  for (const auto& c : cases) {
    RECT line{};
    EXPECT_EQ(GetBeamLine(engine, 0, c.offset, Context(c.zoom), &line, c.units, false), c.direction) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
  }
  EXPECT_EQ(Get16(Rec(beamAt), beam::kLeftY), 0) << "nothing stored without the flag";
  RECT line{};
  // The last argument writes the two ends into the record: -30 + 5 = -25 on the left and -20 on
  // the right.
  GetBeamLine(engine, 0, beamAt, Context(nullptr), &line, 0, true);
  EXPECT_EQ(Get16(Rec(beamAt), beam::kLeftY), -25);
  EXPECT_EQ(Get16(Rec(beamAt), beam::kRightY), -20);
  // Stored ends stand however the extent changes.
  Put16(Rec(beamAt), record::kExtent + 2, -90);
  GetBeamLine(engine, 0, beamAt, Context(nullptr), &line, 0, false);
  EXPECT_EQ(line, (RECT{100, -25, 200, -20}));
}

TEST_F(StaffBeamLines, OtherRecordsAndBeamsWithoutAStemHaveNoLine) {
  // Appended before BeamedStem so that no stem record precedes it; placed later, it would follow a
  // stem and test something else.
  const int lone = Append(kKindBeam, 24, {10, -30, 60, -20});
  const int beamAt = BeamedStem(kKindVrte, 100, 0, "beam", 7);
  CScoreEngine engine(store, header);
  RECT line{1, 2, 3, 4};
  EXPECT_EQ(GetBeamLine(engine, 0, lone, Context(nullptr), &line, 0, false), -1) << "no stem before it";
  EXPECT_EQ(GetBeamLine(engine, 0, stem, Context(nullptr), &line, 0, false), -1) << "a stem is no beam";
  EXPECT_EQ(GetBeamLine(engine, 0, beamAt + 4000, Context(nullptr), &line, 0, false), -1) << "past the end";
  EXPECT_EQ(line, (RECT{1, 2, 3, 4})) << "untouched on failure";
}

TEST_F(StaffBeamLines, StemsAnswerWithTheLineAndGroupValueOfTheirBeam) {
  const int beamAt = BeamedStem(kKindVrte, 100, 0, "beam", 7);
  // Low nibble 1 keeps a single beam, so the line still starts at -25; high nibble 5 is the value
  // the stems answer with.
  Rec(beamAt)[beam::kCounts] = 0x51;
  // Each BeamedStem call overwrites the member, so its offset is copied before the next one.
  const int first = stem;
  BeamedStem(kKindVrte, 180, 0, "bea~", 7);
  const int second = stem;
  BeamedStem(kKindVrte, 260, 0, "bea~", 9);  // its beam start is gone
  const int orphan = stem;
  Rec(Append(kKindVrte, 24, {300, -30, 312, 26}))[16] = 1;
  const int plain = Append(kKindStem, 36, {300, -30, 311, 25});
  CScoreEngine engine(store, header);
  const struct {
    const char* name;
    int stem, result;
  } cases[] = {{"first stem", first, 5}, {"continuation", second, 5}, {"start gone", orphan, -1},
               {"not beamed", plain, -1}, {"not a stem", beamAt, -1}};
  for (const auto& c : cases) {
    RECT line{};
    EXPECT_EQ(GetStemBeamLine(engine, 0, c.stem, Context(nullptr), &line), c.result) << c.name;
    if (c.result >= 0) {
      EXPECT_EQ(line, (RECT{100, -25, 200, -20})) << c.name;
    }
  }
}
