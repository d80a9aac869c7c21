// The text style dialog of the right mouse button: for the selected texts or the text under edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/engine/object_properties.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/record_kind_cursors.h"

namespace {

// The dialog's part played by values: keeps what it was shown and answers with a chosen style and
// deleted styles (or Cancel), as the text style command runs it between the engine's request and
// its application.
class FakeTextStyleDialog {
 public:
  int Run(CScoreEngine& engine) {
    TextStyleRequest request;
    if (!engine.TextStyleRequestFor(&request)) return 0;
    ++calls;
    shown = request;
    if (!ok) return 0;
    request.style = style;
    request.deleted = deleted;
    request.styles.SetName(request.styles.GetSize() - 1, "Renamed");
    return engine.ApplyTextStyleRequest(request);
  }
  bool ok = true;
  int style = 0;
  std::vector<int> deleted;
  int calls = 0;
  TextStyleRequest shown;
};

class TextStyleEdit : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Fresh());
  }
  // A score of one staff with styles 5-8 and two texts of styles 7 and 8.
  void Fresh() {
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
    CTextStyleList& styles = engine->TextStyles();
    styles.SetSize(9);
    for (int i = 5; i < 9; ++i) styles.SetName(i, ("Style " + std::to_string(i)).c_str());
    for (int i = 0; i < 2; ++i) {
      CTextCursor cursor(engine.get(), 0, -1);
      texts[i] = cursor.Insert(RECT{400 + 300 * i, 260, 560 + 300 * i, 290}, "Allegro");
      ASSERT_GE(texts[i], 0);
      CTextCursor(engine.get(), 0, texts[i]).SetStyleIndex(i == 0 ? 7 : 8);
    }
  }
  int StyleOf(int i) { return CTextCursor(engine.get(), 0, Offset(i)).GetStyleIndex(false); }
  // The offset of the i-th text record of the staff.
  int Offset(int i) {
    int n = 0, at = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int offset, uint8_t* rec) {
      if (TagIs(rec, "text") && n++ == i) at = offset;
      return at < 0;
    });
    return at;
  }
  void Select(int i) { Rec(Offset(i))[record::kFlags] |= record::kSelected; }

  FakeTextStyleDialog dialog;
  int texts[2] = {-1, -1};
};

TEST_F(TextStyleEdit, NothingSelectedAndNoEditOpensNoDialog) {
  EXPECT_EQ(dialog.Run(*engine), 0);
  EXPECT_EQ(dialog.calls, 0);
}

TEST_F(TextStyleEdit, SelectedTextsTakeTheChosenStyleAfterTheDeletions) {
  // (chosen, deleted, ok, result, style of the selected text, of the other, styles left)
  const struct {
    int style;
    std::vector<int> deleted;
    bool ok;
    int result, selected, other, count;
    const char* last;  // the last style's name (the dialog renames style 8)
  } cases[] = {
      {6, {}, false, 0, 7, 8, 9, "Style 8"},        // Cancel
      {6, {}, true, 1, 6, 8, 9, "Renamed"},
      {7, {5, 2}, true, 1, 6, 7, 8, "Renamed"},     // a built-in style is never removed
      {6, {6}, true, 1, 0, 7, 8, "Renamed"},        // the chosen style went
      {7, {7, 7}, true, 1, 0, 0, 7, "Style 6"},     // in list order: the second 7 is the former style 8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style * 100 + static_cast<int>(c.deleted.size()));
    ASSERT_NO_FATAL_FAILURE(Fresh());
    Select(0);
    dialog.ok = c.ok;
    dialog.style = c.style;
    dialog.deleted = c.deleted;
    EXPECT_EQ(dialog.Run(*engine), c.result);
    EXPECT_EQ(dialog.shown.sample, "Aa Bb Cc Dd Ee");
    EXPECT_FALSE(dialog.shown.lyric);
    EXPECT_EQ(StyleOf(0), c.selected);
    EXPECT_EQ(StyleOf(1), c.other);
    EXPECT_EQ(engine->TextStyles().GetSize(), c.count);
    EXPECT_STREQ(engine->TextStyles().GetName(engine->TextStyles().GetSize() - 1), c.last);
  }
}

TEST_F(TextStyleEdit, TheTextUnderEditShowsItsOwnStyle) {
  engine->textEditor.textOffset = Offset(1);
  engine->textEditor.text = "\x01\x02Presto";
  dialog.style = 5;
  EXPECT_EQ(dialog.Run(*engine), 1);
  EXPECT_EQ(dialog.shown.sample, "Presto");
  EXPECT_EQ(dialog.shown.style, 8);
  EXPECT_EQ(StyleOf(1), 5);
  EXPECT_EQ(StyleOf(0), 7);
  // A lyric under edit: the dialog in lyric mode on the lyric style; its style edits stay.
  engine->textEditor.lyric = true;
  engine->textEditor.text = "Glo";
  dialog.style = 1;
  EXPECT_EQ(dialog.Run(*engine), 1);
  EXPECT_TRUE(dialog.shown.lyric);
  EXPECT_EQ(dialog.shown.style, 1);
  EXPECT_EQ(dialog.shown.sample, "Glo");
  EXPECT_EQ(StyleOf(1), 5);
  EXPECT_STREQ(engine->TextStyles().GetName(engine->TextStyles().GetSize() - 1), "Renamed");
  engine->textEditor.Close();
}

}  // namespace
