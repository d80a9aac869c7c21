/*
 * Tests the geometry of a barline, then its drawing, then barline records on a page. The plain
 * tests take parameters from Staff(), let LayoutBarline turn them into rectangles, dots and texts,
 * and check the numbers; DrawBarlineShape then plays one such shape into a recording context. The
 * BarlineRecord tests go through CScoreEngine::DrawBarline instead, with the cursor placed on the
 * staff before the staff context is set up from it.
 */
#include <gtest/gtest.h>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/barline_drawing.h"
#include "score/engine/draw_options.h"
#include "score/engine/symbol_font_selector.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

// Staff 1000 wide, 40 high (spacing 10, line thickness 2), origin (50, 100).
BarlineParams Staff() {
  BarlineParams p;
  p.origin = {50, 100};
  p.staffWidth = 1000;
  p.staffHeight = 40;
  p.lineSpacing = 10;
  p.lineThickness = 2;
  p.lines = 5;
  p.x = 300;
  p.recordTop = 0;
  p.recordBottom = 40;
  p.dot = {4, 4};
  return p;
}

// Left edges of the filled line rectangles, relative to the staff origin.
std::vector<int> LineLefts(const BarlineShape& s) {
  std::vector<int> lefts;
  // The 50 must match the origin x set in Staff().
  for (const RECT& r : s.fills) lefts.push_back(r.left - 50);
  return lefts;
}

}  // namespace

TEST(Barline, PatternsByType) {
  // Pattern bits from 2 upwards are columns from the left, each 2 wide; bits 0 and 1 each add a
  // pair of dots. So 0x0E5 fills columns 0, 3, 4 and 5, at 300, 306, 308 and 310, and has two
  // dots. The column count runs to the highest set bit, gaps included: 0x024 has bits 2 and 5,
  // hence 4.
  const struct {
    int type, pattern, columns;
    std::vector<int> lefts;  // filled columns at x = 300, g = 2
    int dots;
  } cases[] = {
      {0x81, 0x004, 1, {300}, 0},
      {0x83, 0x024, 4, {300, 306}, 0},
      {0x84, 0x0E4, 6, {300, 306, 308, 310}, 0},
      {0x88, 0x09E, 6, {300, 302, 304, 310}, 2},
      {0x89, 0x0E5, 6, {300, 306, 308, 310}, 2},
      {0x8C, 0x4E7, 9, {300, 306, 308, 310, 316}, 4},
      {0x92, 0x124, 7, {300, 306, 312}, 0},
      {0x7F, 0x004, 1, {300}, 0},  // unknown: single
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BarlinePattern(c.type), c.pattern) << std::hex << c.type;
    EXPECT_EQ(BarlineColumnCount(c.pattern), c.columns) << std::hex << c.type;
    BarlineParams p = Staff();
    p.type = c.type;
    const BarlineShape s = LayoutBarline(p);
    EXPECT_EQ(LineLefts(s), c.lefts) << std::hex << c.type;
    EXPECT_EQ(s.dots.size(), size_t(c.dots)) << std::hex << c.type;
  }
}

TEST(Barline, RepeatDotsStandInTheMiddleSpaces) {
  BarlineParams p = Staff();
  p.type = 0x8C;  // dots both sides, 9 columns
  BarlineShape s = LayoutBarline(p);
  ASSERT_EQ(s.dots.size(), 4u);
  // y = (3 x 40 + 4) / 8 - 2 = 13: the second space; then one spacing lower.
  EXPECT_EQ(s.dots[0], (POINT{50 + 300 - 4 - 4, 113}));
  EXPECT_EQ(s.dots[1], (POINT{50 + 300 - 4 - 4, 123}));
  // The right pair starts after all 9 columns, 9 x 2 = 18, plus a gap of 4. The left pair keeps
  // the same gap and also subtracts its own width of 4.
  EXPECT_EQ(s.dots[2], (POINT{50 + 300 + 18 + 4, 113}));
  p.hiddenStaff = true;
  EXPECT_TRUE(LayoutBarline(p).dots.empty());
}

TEST(Barline, NearTheRightEndTheLastColumnMeetsTheEnd) {
  BarlineParams p = Staff();
  p.type = 0x84;
  p.x = 995;  // within one spacing of the end
  const BarlineShape s = LayoutBarline(p);
  // The whole pattern shifts left until its sixth column starts at 1000, so the first starts at
  // 1000 - 5 x 2 = 990. From 980 the end is 20 away, more than one spacing, and nothing moves.
  ASSERT_EQ(s.fills.size(), 4u);
  EXPECT_EQ(s.fills.back().left - 50, 1000);
  EXPECT_EQ(s.fills[1].left - 50, 996) << "the thick line begins two columns before the end";
  p.x = 980;
  EXPECT_EQ(LayoutBarline(p).fills[0].left - 50, 980);
}

TEST(Barline, VerticalReachAndJoins) {
  // A joined side reaches one spacing past the record: -30 - 10 = -40 and 90 + 10 = 100. An
  // unjoined side stops at the staff, at 0 or at 40 + 2 = 42 with the line thickness. The last
  // case is joined but would end inside the staff, 20 + 10 = 30, so it is extended to 42.
  const struct {
    const char* name;
    int joinBits, recordTop, recordBottom, top, bottom;
  } cases[] = {
      {"inner staff joins both ways", 0, -30, 90, -40, 100},
      {"no join up", barline_join::kNoJoinUp, -30, 90, 0, 100},
      {"no join down", barline_join::kNoJoinDown, -30, 90, -40, 42},
      {"short record reaches the bottom line", 0, 20, 20, 0, 42},
  };
  for (const auto& c : cases) {
    BarlineParams p = Staff();
    p.joinBits = c.joinBits;
    p.recordTop = c.recordTop;
    p.recordBottom = c.recordBottom;
    const RECT r = LayoutBarline(p).fills.at(0);
    EXPECT_EQ(r.top - 100, c.top) << c.name;
    EXPECT_EQ(r.bottom - 100, c.bottom) << c.name;
  }
  EXPECT_EQ(BarlineJoinBits(false, 7, 500, 40, false, false), 0);
  // This call and the next differ only in the third argument: 500 gives bit 1, 30 gives none.
  EXPECT_EQ(BarlineJoinBits(true, 0x0771, 500, 40, false, false), 1);
  EXPECT_EQ(BarlineJoinBits(true, 0x0771, 30, 40, false, false), 0) << "system start runs through";
  EXPECT_EQ(BarlineJoinBits(true, 0, 500, 40, true, true), 6);
}

TEST(Barline, EndingBracketAndNumbers) {
  BarlineParams p = Staff();
  p.firstStaff = true;
  p.joinBits = barline_join::kNoJoinUp;
  p.ending = 1;
  p.endingCount = 2;
  BarlineShape s = LayoutBarline(p);
  EXPECT_EQ(s.endingText, "1. 2.");
  EXPECT_EQ(s.endingAt, (POINT{50 + 300 + 4, 100 - 20 + 2}));
  // The first fill is the barline itself, so the bracket starts at index 1. It stands two spacings
  // above the staff, 100 - 20 = 80, and its hook stops 2 short of the top line.
  ASSERT_EQ(s.fills.size(), 3u);
  EXPECT_EQ(s.fills[1], (RECT{350, 80, 352, 98})) << "hook";
  EXPECT_EQ(s.fills[2], (RECT{350, 80, 370, 82})) << "top line";
  EXPECT_TRUE(s.measureText.empty());

  p.ending = 0x10;  // closing bracket only
  s = LayoutBarline(p);
  EXPECT_TRUE(s.endingText.empty());
  ASSERT_EQ(s.fills.size(), 3u);
  // The closing line runs left from the barline's right edge, 352 - 20 = 332.
  EXPECT_EQ(s.fills[2], (RECT{332, 80, 352, 82}));

  p.firstStaff = false;
  p.ending = 1;
  EXPECT_EQ(LayoutBarline(p).fills.size(), 1u) << "only the first staff shows endings";
}

TEST(Barline, MeasureNumbers) {
  // Numbering 2 shows the number at x 300, 1 shows it at x 30 but not at 300, and 0 not at all.
  // The offset is added first, and a sum of 0 gives no text: 12 + 5 prints 17, 3 - 3 nothing.
  const struct {
    int numbering, x, measure, offset;
    const char* text;
  } cases[] = {
      {2, 300, 12, 0, "12"}, {2, 300, 12, 5, "17"}, {1, 300, 12, 0, ""}, {1, 30, 12, 0, "12"},
      {0, 30, 12, 0, ""},    {2, 300, 3, -3, ""},   {2, 300, 0, 0, ""},
  };
  for (const auto& c : cases) {
    BarlineParams p = Staff();
    p.firstStaff = true;
    p.numbering = c.numbering;
    p.x = c.x;
    p.measure = c.measure;
    p.measureOffset = c.offset;
    const BarlineShape s = LayoutBarline(p);
    EXPECT_EQ(s.measureText, c.text) << c.numbering << " " << c.x << " " << c.measure << " " << c.offset;
    if (!s.measureText.empty()) {
      EXPECT_EQ(s.measureAt, (POINT{50 + c.x + 1, 100 - 10 - 20}));
    }
  }
}

TEST(Barline, DrawsInOneColour) {
  BarlineParams p = Staff();
  p.type = 0x89;
  p.firstStaff = true;
  p.measure = 4;
  RecordingDrawContext dc(1200, 300);
  // 0xFF00FF is the same with red and blue swapped, so one value can be compared with both a
  // COLORREF and an image pixel.
  DrawBarlineShape(&dc, LayoutBarline(p), 0xFF00FF, 10);
  const auto fills = dc.CallsOf("FillRect");
  ASSERT_EQ(fills.size(), 4u);
  for (const DrawCall& f : fills) EXPECT_EQ(f.fill, 0xFF00FFu);
  const auto texts = dc.CallsOf("TextOut");
  ASSERT_EQ(texts.size(), 3u) << "two dots and the measure number";
  EXPECT_EQ(texts.back().text, "4");
  EXPECT_EQ(texts.back().color, 0xFF00FFu);
  // Ink of the thick line lands where the layout put it.
  EXPECT_EQ(dc.Image().pixelColor(50 + 300 + 11, 120).rgb() & 0xFFFFFF, 0xFF00FFu);
}

class BarlineRecord : public EngineFixture {};

// A barline shows the selection of its system, not its own; only the first staff carries the
// measure number.
TEST_F(BarlineRecord, ColourAndNumberFollowTheSystemAndStaff) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
  const auto addBarline = [&] {
    const int b = Append(kKindBarl, 32, {300, 0, 304, 40});
    // The word at 20 is the measure number and the byte at 22 the type, a single line, so each
    // draw makes one fill.
    Put16(Rec(b), 20, 5);
    Rec(b)[22] = 0x81;
    return b;
  };
  const int first = addBarline();
  Rec(first)[record::kFlags] |= record::kSelected;
  // Append writes to the staff the cursor stands on, so it moves to staff 1 before the second
  // barline is added.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  const int second = addBarline();

  const struct {
    int staff, offset;
    bool systemSelected;
    COLORREF color;
    size_t texts;
  } cases[] = {
      {0, first, false, 0x000000, 1},
      {0, first, true, kSelectionColor, 1},
      {1, second, false, 0x000000, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, c.staff, 0, false));
    uint8_t* system = CursorRow(header, 0)->systemBlock;
    // The cases share one system block, so the bit has to be cleared as well as set.
    system[0] = c.systemSelected ? (system[0] | 0x80) : (system[0] & 0x7F);
    CStaffContext ctx;
    ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
    CScoreEngine engine(store, header);
    RecordingDrawContext dc(2000, 1000);
    EXPECT_EQ(engine.DrawBarline(0, &dc, c.offset, ctx), 1);
    const auto fills = dc.CallsOf("FillRect");
    ASSERT_EQ(fills.size(), 1u) << "staff " << c.staff;
    EXPECT_EQ(fills[0].fill, c.color) << "staff " << c.staff << " system selected " << c.systemSelected;
    EXPECT_EQ(dc.CallsOf("TextOut").size(), c.texts) << "staff " << c.staff;
  }
}

// A slur or tie that rises over the barline above the staff keeps the measure number above it (the
// number stood half a staff above the top line, and the slur ran through it); one that passes
// elsewhere, or below the staff, leaves it where it was.
TEST_F(BarlineRecord, TheMeasureNumberStandsAboveASlurOverIt) {
  const struct {
    const char* name;
    int kind;
    std::initializer_list<int> extent;
    bool raised;
  } cases[] = {
      {"no curve", 0, {}, false},
      {"slur over the barline", kKindSlur, {250, -40, 350, 2}, true},
      {"tie over the barline", kKindTieb, {280, -35, 330, -5}, true},
      {"slur before the barline", kKindSlur, {100, -40, 200, 2}, false},
      {"slur below the staff", kKindSlur, {250, 45, 350, 70}, false},
  };
  int plainTop = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    if (c.kind) Append(c.kind, 42, c.extent);
    const int b = Append(kKindBarl, 32, {300, 0, 304, 40});
    Put16(Rec(b), 20, 5);
    Rec(b)[22] = 0x81;
    CStaffContext ctx;
    ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
    CScoreEngine engine(store, header);
    RecordingDrawContext dc(2000, 1000);
    ASSERT_EQ(engine.DrawBarline(0, &dc, b, ctx), 1);
    const auto texts = dc.CallsOf("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    const int top = texts[0].points[0].y - ctx.viewOriginY;
    // The case without a curve must stay first in the table, because later cases compare with the
    // top stored here.
    if (!c.kind) plainTop = top;
    if (c.raised) {
      // The text height depends on the selected face, so the face is chosen before the number is
      // measured.
      SymbolFontSelector face(&dc, 2, ctx.lineSpacing[1], 0, TRANSPARENT);
      const int height = dc.GetTextExtent("5").cy;
      EXPECT_LE(top + height, *(c.extent.begin() + 1)) << "the number's bottom stands above the curve";
    } else {
      EXPECT_EQ(top, plainTop);
    }
  }
}
