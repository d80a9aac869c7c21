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
