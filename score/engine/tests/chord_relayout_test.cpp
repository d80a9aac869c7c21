#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/engine_services.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/chord_edit_services.h"
#include "score/model/record_fields.h"

namespace {

struct RelayoutNote {
  int step, side;
};

}  // namespace

class ChordRelayout : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
  }
  int AddColumn(int stems) {
    const int at = Append(kKindVrte, column::kSize, {100, 0, 101, 40});
    Rec(at)[column::kStemCount] = static_cast<uint8_t>(stems);
    return at;
  }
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
    }
    return at;
  }
  ShortRect Extent(int offset) { return *record::Extent(Rec(offset)); }

  std::unique_ptr<CScoreEngine> engine;
  ScopedService<ChordEditService> editing{SetChordEditService, &EngineChordEditing()};
};

TEST_F(ChordRelayout, TwoVoicesAreArrangedOutsideModeFive) {
  const int column = AddColumn(2);
  const int up = AddStem(4, stem::kUp, 0, 1, {{132, 0x40}});
  const int down = AddStem(4, stem::kDown, 0, 2, {{132, 0x80}});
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
  for (int dots : {1, 2}) {
    Rec(s)[stem::kDots] = static_cast<uint8_t>(dots);
    ASSERT_EQ(engine->RelayoutChord(column, 1, 0, 0), column);
    // The stem's right edge is its heads' right plus the stem line.
    const int heads = Extent(s).right - t;
    EXPECT_EQ(Extent(column).right, heads + (10 * h + 50) / 100 + dots * ((16 * h + 50) / 100)) << dots;
  }
}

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
  EXPECT_EQ(engine->RelayoutStaffChords(true, 1, 0), 2);
  EXPECT_EQ(engine->RelayoutStaffChords(false, 1, 0), 1);
}

TEST_F(ChordRelayout, StaffRelayoutReshapesEverySlur) {
  constexpr int kSlurs = 60;
  std::vector<int> slurs, columns;
  for (int i = 0; i < kSlurs; ++i) {
    const int x = 20 + 25 * i;
    const int slur = Append(kKindSlur, slur::kSize, {x, -40, x + 10, -30});
    Put16(Rec(slur), slur::kId, static_cast<uint16_t>(i + 1));
    // A slur drawn above: its middle points higher than its ends.
    const int points[8] = {x, -30, x + 3, -40, x + 6, -40, x + 10, -30};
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
    Put16(Rec(Append(kKindSlurEnd, RecordKindTable[kKindSlurEnd].length)), slur::kId, static_cast<uint16_t>(i + 1));
  }
  EXPECT_EQ(engine->RelayoutStaffChords(true, 1, 0), kSlurs);
  for (int i = 0; i < kSlurs; ++i) {
    const ShortRect column = Extent(columns[i]);
    const uint8_t* slur = Rec(slurs[i]);
    EXPECT_EQ(Get16(slur, slur::kCurve), column.left) << i;
    EXPECT_EQ(Get16(slur, slur::kCurve + 2), column.top) << i;  // still above
    EXPECT_EQ(Get16(slur, slur::kCurve + 12), column.right) << i;
    EXPECT_LT(Get16(slur, slur::kCurve + 6), column.top) << i;
  }
}
