/*
 * Draws the lyrics of one staff into a recording context and checks the texts, colours, boxes and
 * positions that come out. LyricPassView builds a page, Column appends chord columns with their
 * verse lines, and DrawLyrics runs the engine's pass over row 0. FakeLyricView answers in place of
 * score following and the in-place editor: a test fills in its highlights or edited syllable
 * before drawing and reads the collected editor rectangles afterwards. The last test draws single
 * syllables without the pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/recording_draw_context.h"
#include "platform/testing/scoped_service.h"
#include "score/engine/draw_options.h"
#include "score/engine/lyric_view_service.h"
#include "score/engine/row_lyrics.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

// Score following and the in-place editor as the lyric pass sees them.
class FakeLyricView : public LyricViewService {
 public:
  // Hands back the line number just as the test listed it, even when the column has fewer lines;
  // -1 means no highlight.
  int HighlightedVerseLine(CScoreEngine&, int, int column) override {
    for (const auto& [c, line] : highlights)
      if (c == column) return line;
    return -1;
  }
  bool GetEditedSyllable(CScoreEngine&, EditedSyllable* out) override {
    // A negative column offset stands for no editing at all, and out is then left unwritten.
    if (edited.columnOffset < 0) return false;
    *out = edited;
    return true;
  }
  void SetEditorTextRect(DrawContext*, const RECT& page) override { editorRects.push_back(page); }

  std::vector<std::pair<int, int>> highlights;
  EditedSyllable edited;
  std::vector<RECT> editorRects;
};

}  // namespace

class LyricPassView : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    // The draw options are shared state, so they go back to their defaults before each test.
    DrawOptions() = ScoreDrawOptions{};
  }
  // A chord column at x with a lyric of verse lines (link code, text); returns its offset.
  int Column(int x, std::initializer_list<std::pair<int, const char*>> lines) {
    const int column = Append(kKindVrte, 24, {x, -10, x + 12, 26});
    Rec(column)[16] = 1;
    Rec(Append(kKindStem, 36, {x, -30, x + 11, 25}))[16] = 4;
    std::string text;
    // Each verse line becomes byte 4, its link code and the syllable: {13, "one"}, {13, "two"}
    // gives 5 + 5 = 10 bytes.
    for (const auto& [code, syllable] : lines) text += std::string{'\x04', static_cast<char>(code)} + syllable;
    uint8_t* stream = CursorStream(header, 0);
    const int used = GetU16(stream, stream::kTextLength);
    // The text, its closing zero and a four-byte head: ten bytes of text take 10 + 1 + 4 = 15.
    const int length = static_cast<int>(text.size()) + 1 + 4;
    // The id is the distance from the end of the block back to the head. Texts grow downwards from
    // there: with nothing used the head lies at end - 4 and a 15-byte entry starts at end - 15, so
    // the next id is 19.
    const int id = used + 4;
    uint8_t* head = stream + GetU16(stream, stream::kBlockSize) - id;
    Put16(head, 0, length);
    Put16(head, 2, 0);
    std::memcpy(head - (length - 4), text.c_str(), text.size() + 1);
    // Used length and free space have to move by the same amount, or the next text would land on
    // this one or the stream would misreport its room.
    Put16(stream, stream::kTextLength, used + length);
    Put16(stream, stream::kFree, GetU16(stream, stream::kFree) - length);
    Put16(Rec(column), 22, id);
    return column;
  }
  void DrawLyrics(RecordingDrawContext* dc) {
    CStaffContext ctx;
    ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
    CScoreEngine engine(store, header);
    EXPECT_EQ(engine.DrawLyrics(0, dc, ctx), 1);
  }
  // The colour each text was drawn in.
  static std::vector<std::pair<std::string, COLORREF>> Texts(const RecordingDrawContext& dc) {
    std::vector<std::pair<std::string, COLORREF>> out;
    for (const DrawCall& c : dc.CallsOf("TextOut")) out.push_back({c.text, c.color});
    return out;
  }

  FakeLyricView view;
  ScopedService<LyricViewService> viewInstalled_{SetLyricViewService, &view};
};

TEST_F(LyricPassView, ScoreFollowingMarksOneVerseLineOfAColumn) {
  const int a = Column(100, {{13, "one"}, {13, "two"}});
  const int b = Column(300, {{13, "uno"}, {13, "dos"}});
  Column(500, {{13, "un"}, {13, "deux"}});
  // For b, 2 % 2 = 0 picks "uno"; the third column has no entry and stays black.
  view.highlights = {{a, 1}, {b, 2}};  // taken modulo the column's verse lines
  RecordingDrawContext dc(2000, 900);
  ASSERT_NO_FATAL_FAILURE(DrawLyrics(&dc));
  const std::vector<std::pair<std::string, COLORREF>> expected = {
      {"one ", 0}, {"two ", kSelectionColor}, {"uno ", kSelectionColor}, {"dos ", 0}, {"un ", 0}, {"deux ", 0}};
  EXPECT_EQ(Texts(dc), expected);
}

TEST_F(LyricPassView, TheEditedSyllableLiesOnItsBoxWithTheSelectionInverted) {
  Column(100, {{13, "sing"}});
  const int edited = Column(300, {{13, "word"}, {13, ""}});
  view.edited = {edited, PackStaffAddress(0, 0, 0, 0), 0, 1, 3};
  RecordingDrawContext dc(2000, 900);
  ASSERT_NO_FATAL_FAILURE(DrawLyrics(&dc));
  const std::vector<std::pair<std::string, COLORREF>> expected = {
      {"sing ", 0}, {"w", 0}, {"or", 0xFFFFFF}, {"d ", 0}};
  EXPECT_EQ(Texts(dc), expected);
  const auto fills = dc.CallsOf("FillRect");
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].fill, 0xD0D0D0u);
  // The selection fill is the box colour inverted, 0xFF - 0xD0 = 0x2F in each channel, just as the
  // selected text turns from black to white.
  EXPECT_EQ(fills[1].fill, 0x2F2F2Fu);
  const RECT box = fills[0].rect;
  const auto texts = dc.CallsOf("TextOut");
  EXPECT_EQ(fills[1].rect.left, texts[2].points[0].x) << "selection box starts at the selected text";
  EXPECT_EQ(texts[1].points[0].x, box.left);
  // The box goes back to the editor in page units (1:1 here, so only the staff origin differs).
  ASSERT_EQ(view.editorRects.size(), 1u);
  EXPECT_EQ(view.editorRects[0].right - view.editorRects[0].left, box.right - box.left);
  EXPECT_EQ(view.editorRects[0].bottom - view.editorRects[0].top, box.bottom - box.top);
}

TEST_F(LyricPassView, EditingElsewhereChangesNothingHere) {
  const int column = Column(100, {{13, "word"}, {13, ""}});
  // "word" is always one text. The empty second line draws nothing until it is the edited one,
  // which then adds a box and a second, empty text. Equal selection ends, as in 2, 2, leave the
  // word in one piece.
  const struct {
    const char* name;
    EditedSyllable edited;
    size_t fills, texts;
  } cases[] = {
      {"another staff", {column, PackStaffAddress(0, 0, 0, 1), 0, 0, 0}, 0, 1},
      {"another column", {column + 4, PackStaffAddress(0, 0, 0, 0), 0, 0, 0}, 0, 1},
      {"an empty verse line gets its box", {column, PackStaffAddress(0, 0, 0, 0), 1, 0, 0}, 1, 2},
      {"a verse line the lyric lacks", {column, PackStaffAddress(0, 0, 0, 0), 5, 0, 0}, 0, 1},
      {"this syllable, no selection", {column, PackStaffAddress(0, 0, 0, 0), 0, 2, 2}, 1, 1},
  };
  for (const auto& c : cases) {
    view.edited = c.edited;
    view.editorRects.clear();
    RecordingDrawContext dc(2000, 900);
    ASSERT_NO_FATAL_FAILURE(DrawLyrics(&dc));
    EXPECT_EQ(dc.CallsOf("FillRect").size(), c.fills) << c.name;
    EXPECT_EQ(view.editorRects.size(), c.fills) << c.name;
    EXPECT_EQ(Texts(dc).size(), c.texts) << c.name;
  }
}

TEST_F(LyricPassView, VerseLinesAreCentredInTheGapAboveTheNextStaff) {
  // Drops the one-staff page from SetUp, since this test needs a staff below.
  Restart();
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));  // staves 300-340 and 450-490
  Column(100, {{13, "la"}, {13, "lo"}});
  DcFont font;  // outlives the context it is selected into
  RecordingDrawContext dc(2000, 900);
  CScoreEngine engine(store, header);
  ASSERT_GE(DrawServices().SelectTextStyleFont(engine, 0, 0, &dc, &font, nullptr), 0);
  const int h = dc.GetTextExtent(" ").cy;
  ASSERT_NO_FATAL_FAILURE(DrawLyrics(&dc));
  const auto texts = dc.CallsOf("TextOut");
  ASSERT_EQ(texts.size(), 2u);
  // The gap runs from 340 to 450, which is 110. Two lines of height h leave 110 - 2h, half of it
  // above the text: with h = 20 the lines would start at 375 and 395.
  EXPECT_EQ(texts[0].points[0].y, 340 + (110 - 2 * h) / 2);
  EXPECT_EQ(texts[1].points[0].y, 340 + (110 - 2 * h) / 2 + h);
}

TEST_F(LyricPassView, AnExtenderToTheStaffEndStopsFiveLineThicknessesShort) {
  Column(100, {{13, "ah"}});
  // Link code 11 asks for an extender line. No column follows, so the line runs on to the staff's
  // right end at 200 + 1600.
  Column(300, {{11, "men"}});
  RecordingDrawContext dc(2000, 900);
  ASSERT_NO_FATAL_FAILURE(DrawLyrics(&dc));
  const auto lines = dc.CallsOf("LineTo");
  ASSERT_EQ(lines.size(), 1u);
  CStaffContext ctx;
  ctx.Setup(header, 0, nullptr);
  EXPECT_EQ(lines[0].points.back().x, 200 + 1600 - 5 * ctx.lineThickness[1]);
}

TEST_F(LyricPassView, OneSyllableDrawnAlone) {
  const int first = Column(100, {{13, "sing"}, {15, "la"}});
  Column(300, {{13, "on"}});
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
  CScoreEngine engine(store, header);
  const struct {
    const char* name;
    int verse;
    bool highlight;
    bool selected;
    const char* text;
    COLORREF color;
  } cases[] = {
      {"plain", 0, false, false, "sing ", 0},
      {"extender gets its underscore", 1, false, false, "la _", 0},
      {"verse taken modulo the lines", 2, true, false, "sing ", kSelectionColor},
      {"a selected column stays selected", 0, false, true, "sing ", kSelectionColor},
  };
  for (const auto& c : cases) {
    // Overwrites the whole flag byte on every round, so a selection set for one case does not
    // reach the next.
    Rec(first)[record::kFlags] = c.selected ? record::kSelected : 0;
    RecordingDrawContext dc(2000, 900);
    // A colour that no case draws in, so the check below can tell a restored colour from a
    // leftover one.
    dc.SetTextColor(0x123456);
    EXPECT_EQ(DrawLyricSyllable(engine, 0, &dc, first, ctx, c.verse, c.highlight, 7, 0), 1) << c.name;
    const auto texts = dc.CallsOf("TextOut");
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0].text, c.text) << c.name;
    EXPECT_EQ(texts[0].color, c.color) << c.name;
    EXPECT_EQ(dc.GetTextColor(), 0x123456u) << "colour restored; " << c.name;
  }
  // Centred on the column even on the staff's first one, where the lyric pass starts 5 left.
  DcFont font;
  RecordingDrawContext dc(2000, 900);
  ASSERT_GE(DrawServices().SelectTextStyleFont(engine, 0, 0, &dc, &font, nullptr), 0);
  const int w = dc.GetTextExtent("sing ").cx;
  DrawLyricSyllable(engine, 0, &dc, first, ctx, 0, false, 0, 0);
  // The column spans 100 to 112 within a staff that starts at 200, hence 300 and 312 on the page.
  // A text 40 wide would start at 286.
  EXPECT_EQ(dc.CallsOf("TextOut")[0].points[0].x, (300 + 312 - w) / 2);
  // The chord column record is 24 bytes long, so the next offset is its stem, which is refused
  // with 0 and not drawn.
  EXPECT_EQ(DrawLyricSyllable(engine, 0, &dc, first + 24, ctx, 0, false, 0, 0), 0) << "a stem is no column";
}
