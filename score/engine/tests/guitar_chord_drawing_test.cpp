/*
 * Draws chord diagrams, chord names and metronome marks into a recording context and checks the
 * recorded calls instead of pixels. DrawnChord supplies a chord record that belongs to no score,
 * whose bytes and cursor settings the tests alter before drawing; GridLines reduces the recorded
 * lines to distinct positions so that strings and frets can be counted. The metronome tests need
 * no chord and compare the sequence of text outputs, first from plain numbers and then from a
 * tempo record.
 */
#include "score/engine/guitar_chord_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/recording_draw_context.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"

namespace {

// A detached chord: C#maj/Gb on six strings unless changed.
struct DrawnChord {
  CGuitarChordCursor cursor{3, 100};
  DrawnChord() {
    cursor.CreateDetached();
    uint8_t* rec = cursor.GetRecord();
    // The low bits number the note from C = 1, so 5 is G; 0x40 adds a sharp and 0x80 a flat. The
    // same coding serves the root here and the bass in the next byte.
    rec[16] = 1 | 0x40;
    rec[17] = 5 | 0x80;
    // Four bytes, so that the terminating zero is copied too.
    std::memcpy(rec + 18, "maj", 4);
    // Strings in the high half of the byte, frets in the low half: 0x65 is six by five.
    rec[38] = 0x65;
    rec[39] = 1;
  }
  uint8_t* Rec() { return cursor.GetRecord(); }
};

// The distinct x of the vertical lines and y of the horizontal lines drawn.
std::pair<std::set<int>, std::set<int>> GridLines(const RecordingDrawContext& dc) {
  // Sets merge lines that share a position, so a string drawn in several pieces counts once.
  // Slanted lines enter neither set.
  std::set<int> xs, ys;
  for (const DrawCall& line : dc.CallsOf("LineTo")) {
    if (line.points.size() < 2) continue;
    const POINT a = line.points[0], b = line.points[1];
    if (a.x == b.x) xs.insert(a.x);
    if (a.y == b.y) ys.insert(a.y);
  }
  return {xs, ys};
}

TEST(GuitarChordDrawing, DiagramsWithoutGeometryDrawTheEmptyDefault) {
  const struct {
    uint8_t size;
    int result;
    size_t strings, lines;
  } cases[] = {{0x65, 1, 6, 5}, {0x15, 0, 6, 5}, {0x61, 0, 6, 5}, {0x44, 1, 4, 4}};
  // A count out of range in either half, as in 0x15 or 0x61, makes the result 0, yet the six by
  // five grid is still drawn. 0x44 is accepted as it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.size));
    DrawnChord chord;
    chord.Rec()[38] = c.size;
    RecordingDrawContext dc(300, 300);
    EXPECT_EQ(DrawChordDiagram(chord.cursor, &dc, RECT{20, 20, 220, 220}, 0, 0), c.result);
    const auto [xs, ys] = GridLines(dc);
    EXPECT_EQ(xs.size(), c.strings);
    // A lower bound only, since the nut may add a height of its own.
    EXPECT_GE(ys.size(), c.lines) << "fret lines and the nut";
  }
}

TEST(GuitarChordDrawing, MarksBarresFrettedSquaresAndBaseFret) {
  DrawnChord chord;
  chord.cursor.SetStringMark(0, 0, 0x20);  // muted
  chord.cursor.SetStringMark(1, 2, 0x10);  // dot at fret row 2
  chord.cursor.SetStringFret(2, 1);        // fretted square
  chord.cursor.SetStringFret(3, 1);
  // Strings 2 and 3 are both fretted at 1, but the barre starts at string 3, and just one square
  // is expected beside it.
  chord.cursor.SetBarre(3, 5);             // barre to the last string
  chord.Rec()[39] = 3;
  RecordingDrawContext dc(400, 400);
  EXPECT_EQ(DrawChordDiagram(chord.cursor, &dc, RECT{20, 60, 260, 300}, 0x000080, 0x008000), 1);
  EXPECT_EQ(dc.CallsOf("Ellipse").size(), 1u);
  EXPECT_EQ(dc.CallsOf("PolyBezier").size(), 5u) << "a barre arc of five curves";
  ASSERT_EQ(dc.CallsOf("Rectangle").size(), 1u);
  EXPECT_EQ(dc.CallsOf("Rectangle")[0].fill, 0u) << "fretted squares are black";
  const auto texts = dc.CallsOf("TextOut");
  // The base fret label is the only text, so the muted string's mark must not be written with
  // TextOut. The label takes the first colour passed in.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "3fr.");
  EXPECT_EQ(texts[0].color, 0x000080u);
}

TEST(GuitarChordDrawing, NameColourAndDisplayFlags) {
  // A copy, because TheChordSymbolStyle() hands out a shared object that this test changes.
  ChordSymbolStyle saved = TheChordSymbolStyle();
  TheChordSymbolStyle().color = 0x0000C0;
  // Flag 1 shows the name, 2 the diagram, and 0x10 shortens "maj" to "M". A given colour of 0
  // falls back to the style's colour, any other one is used, and the style's black setting
  // overrides both.
  const struct {
    int flags;
    COLORREF given;
    bool black;
    const char* text;
    COLORREF color;
    bool diagram;
  } cases[] = {
      {1, 0x000000, false, "C#maj/Gb", 0x0000C0, false},
      {0x11, 0xFF00FF, false, "C#M/Gb", 0xFF00FF, false},
      {3, 0xC0C0C0, false, "C#maj/Gb", 0xC0C0C0, true},
      {3, 0x123456, true, "C#maj/Gb", 0x000000, true},
      {2, 0x000000, false, nullptr, 0, true},
      {0, 0x000000, false, nullptr, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    TheChordSymbolStyle().black = c.black;
    DrawnChord chord;
    chord.cursor.m_nDisplayFlags = static_cast<uint16_t>(c.flags);
    RecordingDrawContext dc(400, 400);
    DrawChordSymbol(chord.cursor, &dc, RECT{20, 20, 220, 300}, c.given);
    const auto names = dc.CallsOf("DrawText");
    ASSERT_EQ(names.size(), c.text ? 1u : 0u);
    if (c.text) {
      EXPECT_EQ(names[0].text, c.text);
      EXPECT_EQ(names[0].color, c.color);
    }
    EXPECT_EQ(!GridLines(dc).first.empty(), c.diagram);
  }
  TheChordSymbolStyle() = saved;
}

TEST(GuitarChordDrawing, ScaledRectKeepsLeftAndBottom) {
  DrawnChord chord;
  chord.cursor.SetScale(50);
  RECT r{100, 100, 300, 500};
  GetChordScaledRect(chord.cursor, &r);
  // Width 200 halves to 100, so right becomes 200; height 400 halves to 200, measured up from the
  // bottom, so top becomes 500 - 200 = 300.
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{100, 300, 200, 500}));
}

// The low byte of the beat word selects the note and the high byte counts the dots: 0x0205 is
// value 5, drawn as 0x3E plus 0x46, followed by two 0x42 dots. The tempo text comes last, with its
// two trailing blanks.
TEST(MetronomeMarkDrawing, NoteDotsAndTempoText) {
  const struct {
    int beatWord, tempo;
    std::vector<std::string> glyphs;
    const char* text;
  } cases[] = {
      {4, 120, {"\x3E"}, " = 120  "},
      {0x0104, 60, {"\x3E", "\x42"}, " = 60  "},
      {0x0205, 90, {"\x3E", "\x46", "\x42", "\x42"}, " = 90  "},
      {3, 66, {"\x40"}, " = 66  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingDrawContext dc(400, 200);
    EXPECT_NE(DrawMetronomeMark(&dc, RECT{20, 40, 200, 120}, c.beatWord, c.tempo, 0, TRANSPARENT), 0);
    std::vector<std::string> texts;
    for (const DrawCall& call : dc.CallsOf("TextOut")) texts.push_back(call.text);
    std::vector<std::string> expected = c.glyphs;
    expected.push_back(c.text);
    EXPECT_EQ(texts, expected);
  }
  RecordingDrawContext dc(100, 100);
  // Without a tempo or without a beat the result is 0 and nothing at all is drawn, not even the
  // note.
  EXPECT_EQ(DrawMetronomeMark(&dc, RECT{0, 0, 80, 40}, 4, 0, 0, TRANSPARENT), 0);
  EXPECT_EQ(DrawMetronomeMark(&dc, RECT{0, 0, 80, 40}, 0, 120, 0, TRANSPARENT), 0);
  EXPECT_TRUE(dc.Calls().empty());
}

TEST(MetronomeMarkDrawing, TheRecordsBeatAndTempo) {
  CTempoMarkCursor mark;
  ASSERT_TRUE(mark.CreateDetached());
  Put16(mark.GetRecord(), tempo_mark::kBeatDuration, 0x0104);
  Put16(mark.GetRecord(), tempo_mark::kBpm, 60);
  RecordingDrawContext dc(400, 200);
  EXPECT_NE(FormatTempoMarkText(mark, &dc, RECT{20, 40, 200, 120}, 0, TRANSPARENT), 0);
  std::vector<std::string> texts;
  for (const DrawCall& call : dc.CallsOf("TextOut")) texts.push_back(call.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"\x3E", "\x42", " = 60  "}));
  Put16(mark.GetRecord(), tempo_mark::kBpm, 0);
  // A fresh context, as the first one already holds the calls of the successful drawing.
  RecordingDrawContext none(100, 100);
  EXPECT_EQ(FormatTempoMarkText(mark, &none, RECT{0, 0, 80, 40}, 0, TRANSPARENT), 0);
  EXPECT_TRUE(none.Calls().empty());
}

}  // namespace
