/*
 * Builds stems with glissando marks on a two-system page and checks the lines drawn from them.
 * Chord appends the records, Lines draws from one stem through DrawGlissando, and the tests
 * compare the LineTo end points with staff origin plus stem extent. One test also samples pixels,
 * one goes through DrawRecord on a whole chord, and the last calls GetGlissandoAnchor on bare
 * buffers.
 */
#include <gtest/gtest.h>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/glissando_lines.h"
#include "score/engine/symbol_font_selector.h"
#include "score/engine/tests/engine_fixture.h"

// Single-note chords of voice 0 on staff 0 of two systems (staff origins (200, 300) and (200, 700)).
class GlissandoLines : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
  }
  // A chord with one up stem over (left, 0)-(left + 12, 40) and a note; returns the stem.
  int Chord(int left, int step, uint8_t mark) {
    // Chord, stem and note are appended in that order, so the stem lies 24 bytes behind the offset
    // kept here. The next call overwrites the member, so a test that needs an earlier chord has to
    // save it first.
    chord = Append(kKindVrte, 24, {left - 10, -20, left + 20, 60});
    Rec(chord)[16] = 1;
    const int stem = Append(kKindStem, 36, {left, -20, left + 12, 40 - step});
    Rec(stem)[16] = 4;
    Rec(stem)[18] = 0x18;
    Rec(stem)[28] = mark;
    uint8_t* n = Rec(Append(kKindNote, 18));
    n[9] = static_cast<uint8_t>(126 + step);
    n[10] = 0x40;
    return stem;
  }
  std::vector<DrawCall> Lines(int stem, RecordingDrawContext& dc) {
    CStaffContext ctx;
    EXPECT_TRUE(ctx.Setup(header, 0, nullptr));
    CScoreEngine engine(store, header);
    dc.SetTextColor(0x000000);
    DrawGlissando(engine, 0, &dc, stem, ctx, 0, 0);
    // Returns all lines recorded on dc so far, so a context used twice lists the older line first.
    return dc.CallsOf("LineTo");
  }
  static bool Inked(const QImage& image, int x, int y) {
    // Searches two pixels up and down, because the callers interpolate the height in whole
    // numbers.
    for (int dy = -2; dy <= 2; ++dy)
      if (qGray(image.pixel(x, y + dy)) < 128) return true;
    return false;
  }
  int chord = -1;
};

TEST_F(GlissandoLines, LineRunsBetweenTheTwoNotesOfOneSystem) {
  const int first = Chord(100, 0, 128);
  const int second = Chord(400, 8, 192);
  for (int stem : {first, second}) {
    RecordingDrawContext dc(2000, 1200);
    const auto lines = Lines(stem, dc);
    ASSERT_EQ(lines.size(), 1u) << "stem " << stem;
    // Up stems: anchors at the bottom of the extents, the first's right edge and the second's left.
    const POINT a{200 + 112, 300 + 40}, b{200 + 400, 300 + 32};
    const POINT from = lines[0].points[0], to = lines[0].points[1];
    const bool forward = stem == first;
    EXPECT_EQ(from.x, forward ? a.x : b.x);
    EXPECT_EQ(from.y, forward ? a.y : b.y);
    EXPECT_EQ(to.x, forward ? b.x : a.x);
    EXPECT_EQ(to.y, forward ? b.y : a.y);
    const QImage& image = dc.Image();
    // With a = (312, 340) and b = (600, 332) the samples sit at (332, 340), (456, 336) and (580,
    // 333).
    for (int x : {a.x + 20, (a.x + b.x) / 2, b.x - 20})
      EXPECT_TRUE(Inked(image, x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x))) << "ink at x " << x;
    EXPECT_FALSE(Inked(image, (a.x + b.x) / 2, a.y - 20)) << "nothing above the line";
    EXPECT_FALSE(Inked(image, a.x - 20, a.y)) << "nothing before the first note";
  }
}

TEST_F(GlissandoLines, LineAcrossSystemsEndsAtTheStaffEdge) {
  const int last = Chord(1500, 0, 128);
  // Staff table and stream have separate indents, and both shorten the line: 2000 - 100 - 30 - 20
  // = 1850.
  Put16(CursorGetActiveStaffTable(header, 0), staff_table::kRightIndent, 30);
  Put16(CursorStream(header, 0), stream::kRightIndent, 20);
  // From here on Chord and the indents go to the second system, whose left end becomes 15 + 40 +
  // 100 = 155.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  const int next = Chord(100, 4, 192);
  Put16(CursorGetActiveStaffTable(header, 0), staff_table::kLeftIndent, 40);
  Put16(CursorStream(header, 0), stream::kLeftIndent, 15);

  RecordingDrawContext dc(2000, 1200);
  auto lines = Lines(next, dc);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points[0].x, 200 + 100) << "from the second note";
  EXPECT_EQ(lines[0].points[1].x, 15 + 40 + 100) << "to where the staff lines begin";

  // Lines sets up its staff context from the header, so the cursor must be back on the first
  // system before that system's stem is drawn.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  lines = Lines(last, dc);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].points[0].x, 200 + 1512);
  EXPECT_EQ(lines[1].points[1].x, 2000 - 100 - 30 - 20) << "to where the staff lines end";
}

TEST_F(GlissandoLines, ChordDrawerDrawsTheLineOnlyForLinkedStems) {
  Chord(100, 0, 128);
  const int firstChord = chord;
  Chord(400, 8, 192);
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
  CScoreEngine engine(store, header);
  RecordingDrawContext dc(2000, 1200);
  SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
  engine.DrawRecord(0, &dc, firstChord, ctx);
  ASSERT_EQ(dc.CallsOf("LineTo").size(), 1u);
  EXPECT_EQ(dc.CallsOf("LineTo")[0].points[1].x, 200 + 400);

  dc.ClearCalls();
  // Clears the mark byte of both stems. The chord is then drawn without a single LineTo, so the
  // one counted above was the glissando.
  Rec(firstChord + 24)[28] = 0;
  Rec(chord + 24)[28] = 0;
  engine.DrawRecord(0, &dc, firstChord, ctx);
  EXPECT_TRUE(dc.CallsOf("LineTo").empty());
}

TEST(GlissandoAnchor, SideByMarkAndHeightByDirection) {
  uint8_t stem[36] = {'s', 't', 'e', 'm', 36};
  Put16(stem, record::kExtent, 10);
  Put16(stem, record::kExtent + 2, 20);
  Put16(stem, record::kExtent + 4, 30);
  Put16(stem, record::kExtent + 6, 60);
  // The mark decides x and the flags decide y, independently: 0x04 takes the top, 0x08 the bottom,
  // neither the middle, (20 + 60) / 2 = 40. A mark of 0 turns only x into -1.
  const struct {
    uint8_t mark, flags;
    int x, y;
  } cases[] = {
      {128, 0x14, 30, 20},  // forward, stem down: right edge, top
      {192, 0x18, 10, 60},  // backward, stem up: left edge, bottom
      {128, 0x10, 30, 40},  // no direction: the middle
      {0, 0x18, -1, 60},    // no glissando
  };
  for (const auto& c : cases) {
    stem[28] = c.mark;
    stem[18] = c.flags;
    const POINT p = GetGlissandoAnchor(stem);
    EXPECT_EQ(p.x, c.x) << "mark " << int(c.mark) << " flags " << int(c.flags);
    EXPECT_EQ(p.y, c.y) << "mark " << int(c.mark) << " flags " << int(c.flags);
  }
  const uint8_t note[18] = {'n', 'o', 't', '~', 18};
  EXPECT_EQ(GetGlissandoAnchor(note).y, -1) << "not a stem";
}
