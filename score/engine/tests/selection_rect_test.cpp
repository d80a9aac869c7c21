#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"

namespace {

class SelectionRect : public EditingFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    StartEngine();
  }
  void Staff(int system, int staff) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false)); }
  void Fresh() {
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    StartEngine();
  }
  bool Selected(int offset) { return Rec(offset)[record::kFlags] & record::kSelected; }
  // A chord column with one stem per voice given, each stem a quarter with one note; the stems.
  std::vector<int> Column(int x, std::initializer_list<int> voices) {
    const int column = Append(kKindVrte, 24, {x, -10, x + 12, 26});
    Rec(column)[16] = static_cast<uint8_t>(voices.size());
    std::vector<int> stems;
    for (int v : voices) {
      const int s = Append(kKindStem, 36, {x, -30, x + 11, 25});
      Rec(s)[stem::kDuration] = 4;
      Rec(s)[stem::kFlags] = 0x18;
      Rec(s)[stem::kVoice] = static_cast<uint8_t>(v);
      Rec(Append(kKindNote, 18))[note::kStep] = 130;
      stems.push_back(s);
    }
    return stems;
  }
};

TEST_F(SelectionRect, HitTestGivesSpanningMarksTheLowestRank) {
  const struct {
    int firstKind, firstLength, secondKind, secondLength;
    int expected;  // 0 the first record, 1 the second
  } cases[] = {
      {kKindSlur, 42, kKindStem, 36, 1},  // a stem beats a slur
      {kKindStem, 36, kKindSlur, 42, 0},
      {kKindGuch, 72, kKindTieb, 42, 0},  // a guitar chord beats a tie
      {kKindTieb, 42, kKindGuch, 72, 1},
      {kKindDyns, 18, kKindTemp, 18, 1},  // two plain symbols: the later one
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Fresh());
    const POINT o = engine->GetStaffOrigin(0);
    const int a = Append(c.firstKind, c.firstLength, {100, 0, 200, 40});
    const int b = Append(c.secondKind, c.secondLength, {150, 0, 250, 40});
    POINT p{o.x + 160, o.y + 10};
    EXPECT_EQ(engine->HitTestRecord(0, &p), c.expected ? b : a) << c.firstKind << " " << c.secondKind;
    EXPECT_EQ(p.x, 160);
    EXPECT_EQ(p.y, 10);
    // Right and bottom edges are outside.
    POINT edge{o.x + 250, o.y + 10};
    EXPECT_EQ(engine->HitTestRecord(0, &edge), -1);
  }
  ASSERT_NO_FATAL_FAILURE(Fresh());
  // A continuation record is never hit.
  Append(kKindTupCont, 14, {100, 0, 200, 40});
  POINT p{engine->GetStaffOrigin(0).x + 150, engine->GetStaffOrigin(0).y + 10};
  EXPECT_EQ(engine->HitTestRecord(0, &p), -1);
}

TEST_F(SelectionRect, VoiceSweepSelectsThatVoiceAndItsColumn) {
  const std::vector<int> stems = Column(100, {0, 1});
  const int column = stems[0] - 24;
  const POINT o = engine->GetStaffOrigin(0);
  RECT band{o.x + 90, o.y - 40, o.x + 130, o.y + 40};
  EXPECT_EQ(engine->SelectObjectsInRect(0, &band, false, 1), 3);  // two stems met, one of them marked
  EXPECT_TRUE(Selected(column));
  EXPECT_FALSE(Selected(stems[0]));
  EXPECT_TRUE(Selected(stems[1]));
  EXPECT_EQ(CursorStream(header, 0)[stream::kFlags] & 0x80, 0x80);
  EXPECT_EQ(band.left, o.x + 100);
  EXPECT_EQ(band.top, o.y - 30);
}

TEST_F(SelectionRect, OneSweepSelectsWithinOneSystemAndClearingGivesTheArea) {
  Column(100, {0});
  ASSERT_NO_FATAL_FAILURE(Staff(1, 0));
  const int second = Column(100, {0})[0];
  const POINT first = engine->GetStaffOrigin(0);
  ASSERT_NO_FATAL_FAILURE(Staff(0, 0));
  const POINT o = engine->GetStaffOrigin(0);
  // Narrow band down both systems: objects of the first system only.
  RECT band{o.x + 95, o.y - 40, o.x + 105, first.y + 60};
  EXPECT_EQ(engine->SelectObjectsInRect(0, &band, false, 4), 2);
  ASSERT_NO_FATAL_FAILURE(Staff(1, 0));
  EXPECT_FALSE(Selected(second));
  ASSERT_NO_FATAL_FAILURE(Staff(0, 0));
  RECT cleared{};
  EXPECT_EQ(engine->ClearSelection(0, &cleared), 2);
  EXPECT_EQ(cleared.left, band.left);
  EXPECT_EQ(cleared.bottom, band.bottom);
  EXPECT_EQ(engine->selectionCount, 0);
  EXPECT_EQ(CursorRow(header, 0)->systemBlock[0] & 0x40, 0);

  // Systems selected as wholes: cleared with their rectangles and no record counted.
  RECT wide{100, 250, 1900, 1500};
  EXPECT_TRUE(engine->RectCoversSystems(0, wide));
  EXPECT_EQ(engine->SelectSystemsInRect(0, &wide), 1);
  EXPECT_EQ(engine->selectionCount, 2);
  EXPECT_EQ(engine->ClearSelection(0, &cleared), 1);
  EXPECT_EQ(cleared.top, 300);
  EXPECT_EQ(cleared.bottom, 400 + 300 + 300);
  EXPECT_FALSE(engine->RectCoversSystems(0, RECT{o.x + 95, o.y - 40, o.x + 105, o.y + 20}));
}

TEST_F(SelectionRect, SelectInRectReportsAnUnchangedSelectionAsNothingToRepaint) {
  Column(100, {0});
  const POINT o = engine->GetStaffOrigin(0);
  const RECT band{o.x + 95, o.y - 40, o.x + 105, o.y + 20};
  RECT r = band;
  EXPECT_EQ(engine->SelectInRect(0, &r, true, 4), 1);
  EXPECT_EQ(r.left, o.x + 100 - 100);
  EXPECT_EQ(r.right, o.x + 111 + 100);  // the stem; a column adds no area of its own
  r = band;
  EXPECT_EQ(engine->SelectInRect(0, &r, true, 4), 1);
  EXPECT_TRUE(IsRectEmpty(r));
  // Over empty space after a selection: the old area is repainted.
  r = RECT{o.x + 1000, o.y, o.x + 1010, o.y + 10};
  EXPECT_EQ(engine->SelectInRect(0, &r, true, 4), 0);
  EXPECT_FALSE(IsRectEmpty(r));
}

TEST_F(SelectionRect, ChordColumnsUnderARectangle) {
  const int a = Column(100, {0})[0] - 24;
  Append(kKindGrcn, 24, {150, -10, 160, 26});
  const int c = Column(300, {0})[0] - 24;
  const int columns = engine->FindChordColumnsInRect(0, ShortRect{90, 0, 320, 10});
  EXPECT_EQ(columns & 0xFFFF, a);
  EXPECT_EQ((columns >> 16) & 0xFFFF, c);
  EXPECT_EQ(static_cast<uint32_t>(engine->FindChordColumnsInRect(0, ShortRect{600, 0, 700, 10})), 0xFFFFFFFFu);
}

// Records which offsets had their playback rendered again.
class SelectionRenderLog : public NullPlaybackBridge {
 public:
  void RenderRecordPlayback(ScoreHeader*, int, int offset) override { offsets.push_back(offset); }
  std::vector<int> offsets;
};

TEST_F(SelectionRect, StemVoiceAtAPointSwapsWithTheColumnsOtherStemAndTiesFollow) {
  SelectionRenderLog log;
  ScopedStoreService bridge(SetStorePartner, store, &log);
  const std::vector<int> stems = Column(100, {0, 1});
  const int column = stems[0] - 24;
  const int tie = Append(kKindTieb, 42, {105, 20, 300, 30});
  Put16(Rec(tie), record::kId, 7);
  const int tieEnd = Append(kKindTieEnd, 42, {280, 20, 300, 30});
  Put16(Rec(tieEnd), record::kId, 7);
  const POINT o = engine->GetStaffOrigin(0);
  EXPECT_FALSE(engine->SetStemVoiceAtPoint(o.x + 600, o.y, 2));
  EXPECT_FALSE(engine->SetStemVoiceAtPoint(o.x + 105, o.y, 5));
  EXPECT_TRUE(log.offsets.empty());
  // Both stems hold the point: the later one is found; it keeps voice 1 and gets the marker.
  ASSERT_TRUE(engine->SetStemVoiceAtPoint(o.x + 105, o.y, 2));
  EXPECT_EQ(Rec(stems[1])[stem::kVoice], 1 | 0x40);
  EXPECT_EQ(log.offsets, std::vector<int>{column});
  // Through the span value tool: the tie's voice, and its stem moved to that voice.
  ASSERT_EQ(engine->SetSpanValueAt(o.x + 200, o.y + 25, 2), 1);
  EXPECT_EQ(Get16(Rec(tie), tie::kVoice), 2);
  EXPECT_EQ(Get16(Rec(tieEnd), tie::kVoice), 2);
  EXPECT_EQ(Rec(stems[1])[stem::kVoice], 2 | 0x40);
  EXPECT_EQ(Rec(stems[0])[stem::kVoice], 0);
  // Moving it to voice 0: the column's stem of voice 0 takes its old voice, unmarked.
  ASSERT_TRUE(engine->SetStemVoiceAtPoint(o.x + 105, o.y, 1));
  EXPECT_EQ(Rec(stems[1])[stem::kVoice], 0x40);
  EXPECT_EQ(Rec(stems[0])[stem::kVoice], 2);
  EXPECT_EQ(Get16(Rec(tie), tie::kVoice), 0);
  // A start without its end is refused.
  const int lone = Append(kKindSlur, 42, {400, 0, 500, 10});
  EXPECT_EQ(engine->SetSpanPairValue(lone, kKindSlur, 3), 0);
}

}  // namespace
