/*
 * Draws a text record while it is being edited in place and checks the recorded calls. The engine
 * treats the record as edited when both its offset and its packed staff address match the open
 * edit; the words, caret and selection then come from the editor service, otherwise the words come
 * from the draw services. The fakes give different words for the two sources, so the drawn text
 * shows which one was used.
 */
#include <gtest/gtest.h>

#include "platform/ui/recording_draw_context.h"
#include "platform/testing/scoped_service.h"
#include "score/engine/draw_options.h"
#include "score/engine/edited_text.h"
#include "score/engine/symbol_font_selector.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

struct FakeEditor : TextEditorView {
  bool CurrentText(std::string* out) override {
    *out = text;
    return true;
  }
  int Caret() const override { return caret; }
  int SelectionStart() const override { return start; }
  // Kept so that a test can compare the rectangle handed to the editor with the box that was
  // drawn.
  void SetTextRect(const RECT& r) override { rect = r; }
  std::string text = "Allegro";
  int caret = -1, start = -1;
  RECT rect{};
};

struct RecordTexts : ScoreDrawServices {
  std::string RecordText(CScoreEngine&, int, int) override { return "Andante"; }
};

}  // namespace

// A text record at (100, -60) of staff 0 (origin (200, 300)) under in-place edit.
class EditedText : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    text = Append(kKindText, RecordKindTable[kKindText].length, {100, -60, 400, -20});
  }
  // Opens the in-place edit on the text record as the score's text editor does.
  void Edit(CScoreEngine& engine, uint32_t staffAddress) {
    engine.textEditor.textOffset = text;
    engine.textEditor.staffAddress = staffAddress;
    engine.textEditor.lyric = false;
  }
  // With a pointer for the edited text the call is the reporting pass: the record's offset is
  // stored there and nothing is drawn. Without one the edited text itself is drawn.
  std::vector<DrawCall> Draw(CScoreEngine& engine, int* edited = nullptr) {
    CStaffContext ctx;
    EXPECT_TRUE(ctx.Setup(header, 0, nullptr));
    dc.ClearCalls();
    dc.SetTextColor(0);
    engine.DrawText(0, &dc, text, ctx, edited);
    return dc.Calls();
  }
  static std::vector<DrawCall> Of(const std::vector<DrawCall>& calls, const char* op, COLORREF fill) {
    std::vector<DrawCall> out;
    // The fill colour is compared for FillRect only; for other operations the argument is ignored.
    for (const auto& c : calls)
      if (c.op == op && (c.op != std::string("FillRect") || c.fill == fill)) out.push_back(c);
    return out;
  }

  FakeEditor editor;
  RecordTexts texts;
  // The services are installed by members declared after the fakes, so they are taken out again
  // before the fakes are destroyed.
  ScopedService<TextEditorView> editorInstalled_{SetTextEditorView, &editor};
  ScopedService<ScoreDrawServices> textsInstalled_{SetScoreDrawServices, &texts};
  RecordingDrawContext dc{2000, 600};
  int text = -1;
};

TEST_F(EditedText, SelectionIsDrawnInvertedOnDarkGrey) {
  CScoreEngine engine(store, header);
  Edit(engine, PackStaffAddress(0, 0, 0, 0));
  editor.caret = 5;
  editor.start = 2;
  const auto calls = Draw(engine);
  const auto box = Of(calls, "FillRect", 0xD0D0D0);
  ASSERT_EQ(box.size(), 1u);
  // The staff origin (200, 300) plus the record's (100, -60) gives (300, 240).
  EXPECT_EQ(box[0].rect.left, 300);
  EXPECT_EQ(box[0].rect.top, 240);
  EXPECT_EQ(editor.rect.left, 100) << "the editor's rectangle is staff-relative";
  EXPECT_EQ(editor.rect.top, -60);
  EXPECT_EQ(editor.rect.right - editor.rect.left, box[0].rect.right - box[0].rect.left);

  const auto texts = Of(calls, "TextOut", 0);
  // The whole text is drawn first and the selected part again on top. Start 2 and caret 5 select
  // the characters 2 to 4, "leg", the caret's position being exclusive.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Allegro ") << "the editor's text, not the record's";
  EXPECT_EQ(texts[1].text, "leg");
  EXPECT_EQ(texts[1].color, 0xFFFFFFu) << "inverted";
  // This is the box colour inverted, 0xFF - 0xD0 = 0x2F in each channel, as the white letters are
  // black inverted.
  const auto selection = Of(calls, "FillRect", 0x2F2F2F);
  ASSERT_EQ(selection.size(), 1u);
  EXPECT_EQ(selection[0].rect.left, texts[1].points[0].x);
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
  DcFont font;  // the text's style font, as the drawer selects it
  // The widths below are measured on this context, so the text's own font has to be selected in it
  // first.
  ASSERT_GE(DrawServices().SelectTextStyleFont(engine, 0, 0, &dc, &font, nullptr), 0);
  // Guards the next two checks, which would prove little if text measured zero wide.
  EXPECT_GT(dc.GetTextExtent("Al").cx, 0);
  EXPECT_EQ(selection[0].rect.left, 300 + dc.GetTextExtent("Al").cx);
  EXPECT_EQ(selection[0].rect.right, 300 + dc.GetTextExtent("Alleg").cx);
}

TEST_F(EditedText, OtherTextsAndTheReportingPassDrawPlainly) {
  CScoreEngine engine(store, header);
  Edit(engine, PackStaffAddress(0, 0, 0, 0));
  int edited = -1;
  EXPECT_TRUE(Draw(engine, &edited).empty()) << "the row painter draws the edited text last";
  EXPECT_EQ(edited, text);

  editor.caret = editor.start = 3;  // a caret without a selection
  auto calls = Draw(engine);
  EXPECT_EQ(Of(calls, "TextOut", 0).size(), 1u);
  EXPECT_TRUE(Of(calls, "FillRect", 0x2F2F2F).empty());

  Edit(engine, PackStaffAddress(0, 0, 0, 1));  // the same offset on another staff
  calls = Draw(engine);
  EXPECT_TRUE(Of(calls, "FillRect", 0xD0D0D0).empty());
  auto texts = Of(calls, "TextOut", 0);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Andante ");

  DrawOptions().controllerMode = 0x12;  // velocity panes draw texts in the fixed colour
  engine.DrawState().SetFixedColor(0x123456);
  texts = Of(Draw(engine), "TextOut", 0);
  // The options are shared, so they are reset before the assertion, which may leave the test
  // early.
  DrawOptions() = ScoreDrawOptions();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].color, 0x123456u);
}
