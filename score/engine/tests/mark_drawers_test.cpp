/*
 * Checks how marks around a staff are drawn, by writing their records byte by byte, drawing them
 * into a recording context and looking at its pixels or its list of calls. The fixture lays out
 * one staff with eight marks; a test either paints the whole row at 2:1 or runs a single drawer at
 * 1:1. Expected positions come from the same staff context that the drawing uses, so both must be
 * set up with the same ratio. Tempo marks are caught by a spy in place of the drawing service.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/recording_draw_context.h"
#include "platform/testing/scoped_service.h"
#include "score/engine/draw_options.h"
#include "score/engine/mark_drawers.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/symbol_font_selector.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

// One dark channel is enough, so coloured marks count as ink while pale anti-aliasing does not.
bool IsInk(QRgb p) { return qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200; }

// The rectangle is clipped to the image first, since a pixel outside it may not be read; right and
// bottom are exclusive.
int InkIn(const QImage& image, const RECT& r) {
  int n = 0;
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, image.height()); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, image.width()); ++x) n += IsInk(image.pixel(x, y));
  return n;
}

RECT Grow(const RECT& r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Records the tempo marks handed to the drawing service.
class TempoMarkSpy : public ScoreDrawServices {
 public:
  void DrawTempoMark(DrawContext*, const RECT& box, int beat, int tempo, COLORREF color, COLORREF) override {
    calls.push_back({box, beat, tempo, color});
  }
  struct Call {
    RECT box;
    int beat, tempo;
    COLORREF color;
  };
  std::vector<Call> calls;
};

}  // namespace

class MarkDrawers : public EngineFixture {
 protected:
  // The draw options are shared beyond this fixture, so they go back to their defaults before and
  // after each test. The marks stand apart from each other, which lets their ink be told apart; at
  // 2:1 the rightmost one ends at (200 + 960) * 2 = 2320, inside the 2400 pixels of the canvas.
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    DrawOptions() = ScoreDrawOptions{};
    // Staff of height 40 at (200, 300).
    ottava = LineMark(kKindAll8, kKindAll8End, {20, -40, 300, -25}, 0x1000);
    crescendo = LineMark(kKindCres, kKindCresEnd, {320, 55, 520, 70}, 1);
    ritardando = LineMark(kKindRitt, kKindRittEnd, {540, -40, 740, -25}, 16);
    accelerando = LineMark(kKindAcct, kKindAcctEnd, {760, -40, 960, -25}, 8);
    pedal = Glyph(kKindPedl, 1, 115, 20, 60);
    finger = Glyph(kKindFing, 3, 107, 100, -30);
    bowing = Glyph(kKindBowg, 0, 121, 160, -30);
    breath = Glyph(kKindBrth, 0, 123, 220, -30);
  }
  void TearDown() override {
    DrawOptions() = ScoreDrawOptions{};
    EngineFixture::TearDown();
  }

  // Appends the two records of a span, the end right after its start. Both carry the same fresh
  // identifier and the same value, the start counts 2 parts and the end holds the width. A start
  // whose identifier or part count does not fit its end is not drawn at all.
  int LineMark(int kind, int endKind, RECT r, int value) {
    const int start = Append(kind, 26, {r.left, r.top, r.right, r.bottom});
    Put16(Rec(start), 16, ++ids);
    Put16(Rec(start), 18, 2);
    Put16(Rec(start), 20, value);
    Put16(Rec(start), 24, -1);
    const int end = Append(endKind, 20);
    Put16(Rec(end), 8, r.right - r.left);
    Put16(Rec(end), 10, ids);
    Put16(Rec(end), 12, 1);
    Put16(Rec(end), 14, value);
    Put16(Rec(end), 18, -1);
    return start;
  }
  // The extent takes the symbol's size at a staff height of 40, so the record's rectangle is the
  // one its ink has to stay in.
  int Glyph(int kind, int subtype, int symbol, int x, int y) {
    const SIZE g = GetScaledGlyphSize(symbol, 40);
    const int at = Append(kind, 18, {x, y, x + g.cx, y + g.cy});
    Rec(at)[16] = static_cast<uint8_t>(subtype);
    return at;
  }
  // The row painted at 2:1 into `dc` by the painter.
  void PaintRow(DrawContext* dc) {
    CStaffContext ctx;
    // A failure here leaves only this helper, so callers wrap PaintRow in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(ctx.Setup(header, 0, &zoom));
    CScoreEngine engine(store, header);
    DrawServices().PaintRow(engine, 0, dc, ctx);
  }
  // Turns a record's stored extent into pixels; a null ratio means 1:1.
  RECT ViewRect(int offset, const CScaleRatio* ratio) {
    CStaffContext ctx;
    ctx.Setup(header, 0, ratio);
    RECT v;
    GetRecordViewRect(Rec(offset), &v, ctx);
    return v;
  }
  // One drawer called on its own at 1:1 with the music font selected.
  template <typename Fn>
  void DrawAlone(RecordingDrawContext* dc, int offset, Fn drawer) {
    CStaffContext ctx;
    ctx.Setup(header, 0, nullptr);
    CScoreEngine engine(store, header);
    // The selector has to live until the drawer is done, as the drawer writes with the font
    // selected here.
    SymbolFontSelector font(dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
    // The drawers return 1 even when they draw nothing, so the tests have to look at the recorded
    // calls.
    EXPECT_EQ(drawer(engine, 0, dc, offset, ctx), 1);
  }

  CScaleRatio zoom{2, 1};
  int ids = 40;
  int ottava = 0, crescendo = 0, ritardando = 0, accelerando = 0, pedal = 0, finger = 0, bowing = 0, breath = 0;
};

// Works by elimination: each mark must leave more than a speck in its own rectangle, and once all
// the rectangles are blanked the page must be bare.
TEST_F(MarkDrawers, EachMarkInksItsOwnRectangleOnly) {
  RecordingDrawContext dc(2400, 900);
  ASSERT_NO_FATAL_FAILURE(PaintRow(&dc));
  const struct {
    const char* name;
    int offset;
  } marks[] = {{"ottava", ottava}, {"crescendo", crescendo}, {"ritardando", ritardando},
               {"accelerando", accelerando}, {"pedal", pedal}, {"fingering", finger},
               {"bowing", bowing}, {"breath", breath}};
  // Blanking happens on a copy, so the widened border of one mark cannot take ink away from the
  // count of the next.
  QImage rest = dc.Image().copy();
  for (const auto& m : marks) {
    const RECT v = ViewRect(m.offset, &zoom);
    EXPECT_GT(InkIn(dc.Image(), v), 10) << m.name;
    // Blank what each mark may ink (a few pixels of anti-aliasing around its rectangle).
    const RECT g = Grow(v, 4);
    for (int y = std::max<int>(g.top, 0); y < g.bottom; ++y)
      for (int x = std::max<int>(g.left, 0); x < g.right; ++x) rest.setPixel(x, y, qRgb(255, 255, 255));
  }
  EXPECT_EQ(InkIn(rest, RECT{0, 0, rest.width(), rest.height()}), 0) << "ink outside the marks' rectangles";
  // An optional picture to look at by eye; no check depends on it.
  if (const char* path = getenv("ORVANTA_ENGINE_PNG")) dc.Image().copy(400, 450, 1700, 300).save(path);
}

// Two strokes are expected: a level one at half the mark's height, then the hook at its right end.
// Above the staff the edges 260 and 275 give a middle of 267 and the hook ends at the bottom edge;
// for a mark below, it ends at the top edge.
TEST_F(MarkDrawers, OttavaLineRunsFromTheSymbolToTheEndWithItsHookAwayFromTheStaff) {
  for (bool above : {true, false}) {
    // The extent is four 16-bit numbers, left, top, right and bottom, so + 2 is the top and + 6
    // the bottom.
    Put16(Rec(ottava), record::kExtent + 2, above ? -40 : 50);
    Put16(Rec(ottava), record::kExtent + 6, above ? -25 : 65);
    RecordingDrawContext dc(2000, 900);
    DrawAlone(&dc, ottava, DrawLineMark);
    const RECT r = ViewRect(ottava, nullptr);
    const auto lines = dc.CallsOf("LineTo");
    ASSERT_EQ(lines.size(), 2u) << above;
    CStaffContext ctx;
    ctx.Setup(header, 0, nullptr);
    // The line leaves room for the symbol and one line spacing after it.
    const int start = r.left + CGlyphMetrics(&ctx).GetWidth(1033, 1) + ctx.lineSpacing[1];
    const int mid = (r.top + r.bottom) / 2;
    EXPECT_EQ(lines[0].points.front().x, start);
    EXPECT_EQ(lines[0].points.front().y, mid);
    EXPECT_EQ(lines[0].points.back().x, r.right);
    EXPECT_EQ(lines[0].points.back().y, mid);
    EXPECT_EQ(lines[1].points.back().y, above ? r.bottom : r.top) << "hook of a mark " << (above ? "above" : "below");
  }
}

// The word does not depend on the option; only the two strokes do, and they take the hidden colour
// although the mark is not selected or marked in any way.
TEST_F(MarkDrawers, OtherLineMarksShowTheirLineOnlyOnScreenWithHiddenSymbols) {
  const struct {
    bool showHidden;
    size_t lines;
  } cases[] = {{false, 0}, {true, 2}};
  for (const auto& c : cases) {
    DrawOptions().showHidden = c.showHidden;
    RecordingDrawContext dc(2000, 900);
    DrawAlone(&dc, crescendo, DrawLineMark);
    const auto lines = dc.CallsOf("LineTo");
    ASSERT_EQ(lines.size(), c.lines) << "hidden symbols " << c.showHidden;
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].color, DrawOptions().hiddenColor) << "normal colour turns hidden";
    }
    EXPECT_EQ(dc.CallsOf("TextOut").size(), 1u) << "the word is drawn either way";
  }
}

// Each case spoils one field and puts it back, so the next starts from a sound span. The span has
// two records, so a count of 3 cannot be met, and 999 differs from the identifier 41 that its end
// holds.
TEST_F(MarkDrawers, BrokenSpansAndUnknownKindsDrawNothing) {
  const struct {
    const char* name;
    int byte, value;  // 16-bit field of the ottava start
  } cases[] = {
      {"three parts", 18, 3},
      {"other identifier", 16, 999},
      {"kind not in the table", 20, 0x4000},
  };
  for (const auto& c : cases) {
    const int saved = Get16(Rec(ottava), c.byte);
    Put16(Rec(ottava), c.byte, c.value);
    RecordingDrawContext dc(2000, 900);
    DrawAlone(&dc, ottava, DrawLineMark);
    EXPECT_TRUE(dc.CallsOf("TextOut").empty() && dc.CallsOf("LineTo").empty()) << c.name;
    Put16(Rec(ottava), c.byte, saved);
  }
  Rec(finger)[16] = 55;
  RecordingDrawContext dc(2000, 900);
  DrawAlone(&dc, finger, DrawMarkGlyph);
  EXPECT_TRUE(dc.Calls().empty()) << "fingering subtype outside the table";
}

// The record stays at subtype 3 throughout; the option alone decides between symbol 107 and symbol
// 131.
TEST_F(MarkDrawers, FingeringsTurnToRehearsalLettersWithTheOption) {
  for (bool letters : {false, true}) {
    DrawOptions().rehearsalLetters = letters;
    RecordingDrawContext dc(2000, 900);
    DrawAlone(&dc, finger, DrawMarkGlyph);
    const auto texts = dc.CallsOf("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, std::string(1, static_cast<char>(GlyphCharacter(letters ? 131 : 107)))) << letters;
  }
}

// The extent is 20 high, which is 40 pixels at 2:1, so the open end must spread over more than 30
// and the closed one under 8. Of the three kinds tried only 1 opens to the right; 0 is drawn like
// 2.
TEST_F(MarkDrawers, HairpinOpensTowardsItsKind) {
  const int hairpin = Append(kKindDyna, 22, {600, 50, 700, 70});
  const struct {
    int kind;
    bool opensRight;
  } cases[] = {{1, true}, {2, false}, {0, false}};
  for (const auto& c : cases) {
    Rec(hairpin)[18] = static_cast<uint8_t>(c.kind);
    RecordingDrawContext dc(2000, 900);
    CStaffContext ctx;
    ctx.Setup(header, 0, &zoom);
    CScoreEngine(store, header).DrawHairpin(0, &dc, hairpin, ctx);
    const RECT v = ViewRect(hairpin, &zoom);
    // Ink spread of the columns just inside each end.
    auto spread = [&](int x) {
      // The limits start out swapped, so a column without ink gives -40 and fails the check for
      // the open end.
      int top = v.bottom, bottom = v.top;
      for (int y = v.top - 2; y < v.bottom + 2; ++y)
        if (IsInk(dc.Image().pixel(x, y))) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      return bottom - top;
    };
    // The right edge is exclusive, so v.right - 3 lies as far inside its end as v.left + 2 does on
    // the other side.
    const int left = spread(v.left + 2), right = spread(v.right - 3);
    EXPECT_GT(c.opensRight ? right : left, 30) << "kind " << c.kind;
    EXPECT_LT(c.opensRight ? left : right, 8) << "kind " << c.kind;
  }
}

// The spy has to be installed before the row is painted. Beat and tempo are the 16-bit fields at
// 16 and 18 of the record, and the selected flag must reach the service as the selection colour.
TEST_F(MarkDrawers, TempoMarkGoesToTheServiceInItsScaledExtent) {
  TempoMarkSpy spy;
  ScopedService installed(SetScoreDrawServices, &spy);
  const int mark = Append(kKindTemk, 20, {100, -40, 180, -10});
  Put16(Rec(mark), 16, 4);
  Put16(Rec(mark), 18, 96);
  Rec(mark)[record::kFlags] = record::kSelected;
  RecordingDrawContext dc(2400, 900);
  ASSERT_NO_FATAL_FAILURE(PaintRow(&dc));
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_EQ(spy.calls[0].beat, 4);
  EXPECT_EQ(spy.calls[0].tempo, 96);
  EXPECT_EQ(spy.calls[0].color, kSelectionColor);
  const RECT v = ViewRect(mark, &zoom);
  EXPECT_EQ(spy.calls[0].box.left, v.left);
  EXPECT_EQ(spy.calls[0].box.top, v.top);
  EXPECT_EQ(spy.calls[0].box.right, v.right);
  EXPECT_EQ(spy.calls[0].box.bottom, v.bottom);
}

// The score's tempo is kept in quarters a minute; its mark shows the beats a minute of its own beat.
TEST_F(MarkDrawers, ScoreTempoShowsTheBeatsOfItsBeat) {
  // Beat 0x104 lasts one and a half quarters, so 108 / 1.5 = 72. Beat 3 lasts two quarters, 60 / 2
  // = 30, and beat 5 half of one, 120 * 2 = 240.
  const struct {
    int quarters, beat, shown;
  } cases[] = {{96, 4, 96}, {108, 0x104, 72}, {60, 3, 30}, {120, 5, 240}};
  for (const auto& c : cases) {
    TempoMarkSpy spy;
    ScopedService installed(SetScoreDrawServices, &spy);
    header->tempo = static_cast<int16_t>(c.quarters);
    header->tempoBeat = static_cast<int16_t>(c.beat);
    RecordingDrawContext dc(2400, 900);
    CScoreEngine engine(store, header);
    engine.DrawScoreTempo(0, &dc, nullptr, 0, 0);
    ASSERT_EQ(spy.calls.size(), 1u) << c.quarters << " at beat " << c.beat;
    EXPECT_EQ(spy.calls[0].beat, c.beat);
    EXPECT_EQ(spy.calls[0].tempo, c.shown) << c.quarters << " quarters at beat " << c.beat;
  }
}
