#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "score/engine/score_engine.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/engine/tie_shape.h"
#include "score/model/record_fields.h"

namespace {

// The eight curve values of a record: P0 to P3.
std::array<int, 8> CurveOf(const uint8_t* rec) {
  std::array<int, 8> v{};
  for (int i = 0; i < 8; ++i) v[i] = Get16(rec, curve::kP0X + 2 * static_cast<size_t>(i));
  return v;
}

void SetCurve(uint8_t* rec, const std::array<int, 8>& v) {
  for (int i = 0; i < 8; ++i) Put16(rec, curve::kP0X + 2 * static_cast<size_t>(i), v[i]);
}

}  // namespace

// A staff of height 80 at (200, 300): line spacing 20.
class TieShape : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, 80));
  }
};

TEST_F(TieShape, CurvePointsFromTheEnds) {
  CScoreEngine engine(store, header);
  struct Case {
    const char* what;
    int x1, y1, x2;
    bool below;
    std::array<int, 8> points;  // staff-relative
  };
  const Case cases[] = {
      // h = 40 / 4 = 10; y = 340 + 20 - 6, c = y + 5; ends inset by 7.
      {"short below", 400, 340, 440, true, {207, 54, 217, 59, 223, 59, 233, 54}},
      // h = min(50, 19) = 19; y = 340 - 20 + 11, c = y - 9; ends inset by 14.
      {"long above", 400, 340, 600, false, {214, 31, 233, 22, 367, 22, 386, 31}},
      // y 37 and c 42 lie in different spaces: c + 10, y + 6.
      {"pushed below", 400, 323, 440, true, {207, 43, 217, 52, 223, 52, 233, 43}},
      // y 3 and c -2 lie on both sides of the top line: c - 10, y - 6.
      {"pushed above", 400, 317, 440, false, {207, -3, 217, -12, 223, -12, 233, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int at = Append(kKindTieb, tie::kSize);
    ASSERT_EQ(ShapeTie(engine, at, -1, c.x1, c.y1, c.x2, 0, c.below), at);
    EXPECT_EQ(CurveOf(Rec(at)), c.points);
    const ShortRect r = *record::Extent(Rec(at));
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({c.points[0], std::min(c.points[1], c.points[3]), c.points[6],
                                std::max(c.points[1], c.points[3])}));
  }
}

TEST_F(TieShape, StartIsCopiedOverItsContinuation) {
  CScoreEngine engine(store, header);
  const int start = Append(kKindSlur, slur::kSize);
  Rec(start)[slur::kVoice] = 3;
  const int end = Append(kKindSlurEnd, slur::kSize);
  ASSERT_EQ(ShapeTie(engine, start, end, 400, 340, 440, 0, true), start);
  EXPECT_EQ(RecordGetKind(Rec(end)), kKindSlurEnd);
  EXPECT_EQ(Rec(end)[slur::kVoice], 3);
  EXPECT_EQ(CurveOf(Rec(end)), CurveOf(Rec(start)));
  EXPECT_EQ(CurveOf(Rec(start))[0], 207);

  // Only the end: shaped alone; nothing usable: -1; a record of another kind is left alone.
  const int lone = Append(kKindTieEnd, tie::kSize);
  EXPECT_EQ(ShapeTie(engine, 0, lone, 400, 340, 600, 0, false), lone);
  EXPECT_EQ(CurveOf(Rec(lone))[0], 214);
  EXPECT_EQ(ShapeTie(engine, -1, -1, 400, 340, 440, 0, true), -1);
  const int clef = Append(kKindClef, clef::kSize, {1, 2, 3, 4});
  EXPECT_EQ(ShapeTie(engine, clef, -1, 400, 340, 440, 0, true), -1);
  EXPECT_EQ(record::Extent(Rec(clef))->right, 3);
  // A continuation of another length is not overwritten.
  const int tie = Append(kKindTieb, tie::kSize);
  EXPECT_EQ(ShapeTie(engine, tie, clef, 400, 340, 440, 0, true), tie);
  EXPECT_EQ(RecordGetKind(Rec(clef)), kKindClef);
}

TEST_F(TieShape, CurveSide) {
  CScoreEngine engine(store, header);
  struct Case {
    const char* what;
    std::array<int, 8> points;
    int side;
  };
  const Case cases[] = {
      {"2 below, 6 above", {0, 0, 30, 2, 70, -6, 100, 0}, 0},
      {"4 below, 4 above: the second decides", {0, 0, 30, 4, 70, -4, 100, 0}, 0},
      {"4 above, 4 below", {0, 0, 30, -4, 70, 4, 100, 0}, 1},
      {"both below", {0, 0, 30, 5, 70, 9, 100, 0}, 1},
      {"both above", {0, 0, 30, -5, 70, -9, 100, 0}, 0},
      // Slope 25 / 10 = 2: the line passes (5, 10) and (8, 16).
      {"on a sloped line, the other below", {0, 0, 5, 10, 8, 20, 10, 25}, 1},
      {"vertical chord: the first lies farther", {50, 0, 50, -12, 50, 10, 50, 40}, 0},
  };
  for (const int kind : {kKindTieb, kKindTieEnd, kKindSlur, kKindSlurEnd})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const int at = Append(kind, tie::kSize);
      SetCurve(Rec(at), c.points);
      EXPECT_EQ(GetTieCurveSide(engine, 0, at), c.side) << kind;
    }
  EXPECT_EQ(GetTieCurveSide(engine, 0, Append(kKindTril, trill::kSize)), -1);
  EXPECT_EQ(GetTieCurveSide(engine, 0, -1), -1);
}
