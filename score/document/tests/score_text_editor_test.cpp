/*
 * Drives the score text editor with key codes and characters and checks the line text, column,
 * caret, selection and undo counts it reports. The editing cases each start from the same lyric in
 * a fresh editor, so the expected columns can be read against one known text. Held modifier keys
 * come from a global that a scoped object puts in place as the modifier source. Stored lines begin
 * with two lead bytes, which puts the first character at column 2. Clicks are measured on an
 * off-screen image, and the clipboard test runs on a clipboard in memory.
 */
#include "score/document/score_text_editor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "platform/clipboard.h"
#include "platform/testing/scoped_service.h"
#include "platform/text.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"
#include "score/engine/engine_state.h"

namespace {

Qt::KeyboardModifiers g_held = Qt::NoModifier;
Qt::KeyboardModifiers HeldForEditorTest() { return g_held; }

struct HeldKeys {
  // The initializer swaps the source and keeps the old one; the body then sets what it reports.
  // The destructor resets g_held to none, not to an earlier value, so two of these must not
  // overlap.
  explicit HeldKeys(Qt::KeyboardModifiers held) : previous_(SetModifierSource(HeldForEditorTest)) { g_held = held; }
  ~HeldKeys() {
    g_held = Qt::NoModifier;
    SetModifierSource(previous_);
  }
  ModifierSource previous_;
};

// A lyric of two verse lines; editing verse line 1 ("lu") with the caret at its end.
CScoreTextEditor EditingLu() {
  CScoreTextEditor editor;
  // The line is chosen before the edit begins; the caret then starts at column 4, two lead bytes
  // plus "lu".
  editor.SetLine(1);
  const char lyric[] = "\x04\x0Ehal\x04\x0Dlu";
  editor.BeginLyricEdit(0x01000000, 40, lyric);
  return editor;
}

void Keys(CScoreTextEditor& e, std::initializer_list<int> keys, Qt::KeyboardModifiers held = Qt::NoModifier) {
  HeldKeys h(held);
  for (int k : keys) e.OnKeyDown(k);
}

void Type(CScoreTextEditor& e, const char* text) {
  // The cast keeps characters above 127 from arriving as negative numbers where char is signed.
  for (const char* p = text; *p; ++p) e.OnChar(static_cast<uint8_t>(*p));
}

TEST(ScoreTextEditor, EditingCases) {
  const struct {
    const char* name;
    std::function<void(CScoreTextEditor&)> script;
    std::string line;
    int column;
    std::string selected;
  } cases[] = {
      {"characters below 32 are refused", [](CScoreTextEditor& e) { e.OnChar(9), e.OnChar(13), e.OnChar(4); }, "lu", 4,
       ""},
      {"typing inserts at the caret", [](CScoreTextEditor& e) { Type(e, "x!"); }, "lux!", 6, ""},
      {"backspace at column 2 does nothing", [](CScoreTextEditor& e) { Keys(e, {vk::kHome, vk::kBack}); }, "lu", 2,
       ""},
      {"backspace deletes before the caret", [](CScoreTextEditor& e) { Keys(e, {vk::kBack}); }, "l", 3, ""},
      {"home goes to column 2", [](CScoreTextEditor& e) { Keys(e, {vk::kHome}); }, "lu", 2, ""},
      {"left stops at column 2", [](CScoreTextEditor& e) { Keys(e, {vk::kLeft, vk::kLeft, vk::kLeft}); }, "lu", 2,
       ""},
      {"right stops at the line's end", [](CScoreTextEditor& e) { Keys(e, {vk::kHome, vk::kRight, vk::kRight, vk::kRight}); },
       "lu", 4, ""},
      {"delete takes the character at the caret", [](CScoreTextEditor& e) { Keys(e, {vk::kHome, vk::kDelete}); }, "u",
       2, ""},
      {"delete at the line's end leaves the next line", [](CScoreTextEditor& e) { Keys(e, {vk::kDelete}); }, "lu", 4,
       ""},
      {"shift with the arrows selects",
       [](CScoreTextEditor& e) { Keys(e, {vk::kLeft, vk::kLeft}, Qt::ShiftModifier); }, "lu", 2, "lu"},
      {"shift home selects to the start", [](CScoreTextEditor& e) { Keys(e, {vk::kHome}, Qt::ShiftModifier); }, "lu",
       2, "lu"},
      {"a character replaces the selection",
       [](CScoreTextEditor& e) {
         // Shift+Left selects "u" and the typed "a" takes its place, so the caret after "la" is at
         // column 2 + 2 = 4.
         Keys(e, {vk::kLeft}, Qt::ShiftModifier);
         Type(e, "a");
       },
       "la", 4, ""},
      {"replace selection", [](CScoreTextEditor& e) {
         Keys(e, {vk::kLeft}, Qt::ShiftModifier);
         e.ReplaceSelection("ia", true);
       },
       "lia", 5, ""},
      {"undo a typed character", [](CScoreTextEditor& e) {
         Type(e, "ab");
         Keys(e, {'Z'}, Qt::ControlModifier);
       },
       "lua", 5, ""},
      {"ctrl+shift+z redoes", [](CScoreTextEditor& e) {
         // A typed character is one undo step: "luab" goes back twice to "lu", and one redo brings
         // "lua", column 5.
         Type(e, "ab");
         Keys(e, {'Z', 'Z'}, Qt::ControlModifier);
         Keys(e, {'Z'}, Qt::ControlModifier | Qt::ShiftModifier);
       },
       "lua", 5, ""},
      {"ctrl+y redoes", [](CScoreTextEditor& e) {
         Type(e, "ab");
         Keys(e, {'Z'}, Qt::ControlModifier);
         Keys(e, {'Y'}, Qt::ControlModifier);
       },
       "luab", 6, ""},
      {"z and y without ctrl are not handled", [](CScoreTextEditor& e) { EXPECT_EQ(e.OnKeyDown('Z'), 0); }, "lu", 4,
       ""},
  };
  for (const auto& c : cases) {
    // A new editor per case keeps selection and undo history from leaking into the next.
    CScoreTextEditor editor = EditingLu();
    c.script(editor);
    EXPECT_EQ(editor.GetLineText(), c.line) << c.name;
    EXPECT_EQ(editor.Column(), c.column) << c.name;
    EXPECT_EQ(editor.Caret(), editor.GetCaretLineStart() + editor.Column()) << c.name;
    EXPECT_EQ(editor.GetSelectedText(), c.selected) << c.name;
    EXPECT_EQ(editor.GetLineText(0), "hal") << c.name << ": the other verse line stays";
  }
}

TEST(ScoreTextEditor, UndoHistoryHoldsTwentySteps) {
  CScoreTextEditor editor = EditingLu();
  Type(editor, "abcdefghijklmnopqrstuvwxy");  // 25 steps
  EXPECT_EQ(editor.UndoCount(), 20);
  {
    HeldKeys ctrl(Qt::ControlModifier);
    // Only 20 steps are held, so the last five presses find nothing to undo and must leave the
    // text alone.
    for (int i = 0; i < 25; ++i) editor.OnKeyDown('Z');
  }
  EXPECT_EQ(editor.GetLineText(), "luabcde") << "the oldest five steps were dropped";
  EXPECT_EQ(editor.RedoCount(), 20);
  Type(editor, "!");
  EXPECT_EQ(editor.RedoCount(), 0) << "a new change empties redo";
  EXPECT_EQ(editor.GetLineText(), "luabcde!");
}

TEST(ScoreTextEditor, NothingEditedShowsTheSample) {
  CScoreTextEditor editor;
  EXPECT_EQ(editor.GetLineText(), "Aa Bb Cc Dd Ee");
  editor.BeginTextEdit(0, 8, "Allegro");
  EXPECT_EQ(editor.GetLineText(), "Allegro");
  EXPECT_EQ(editor.Column(), 9) << "text mode: the caret at the end";
  TextEditState state;
  Type(editor, "!");
  editor.SyncTo(state);
  // The literal is split because a hex escape takes in the hex digits that follow it, and the A of
  // Allegro is one. The caret below is 2 + 8 = 10.
  EXPECT_EQ(state.text, "\x04\x0D" "Allegro!");
  EXPECT_EQ(state.caret, 10);
  EXPECT_FALSE(state.lyric);
}

TEST(ScoreTextEditor, ClickPlacesTheCaretBetweenCharacters) {
  QImage image(200, 40, QImage::Format_RGB32);
  DrawContext dc(&image);
  CScoreTextEditor editor;
  editor.BeginTextEdit(0, 8, "WiW");
  const int left = 10;
  editor.SetTextRect(RECT{left, 0, left + 150, 30});
  // Widths are measured on the context the editor is given, so the click points fit the font in
  // use. With wi = 12 and wiw = 20, the last W has its middle at 16: a click there gives column 4,
  // one at 17 gives column 5.
  const int w = dc.GetTextExtent("W").cx, wi = dc.GetTextExtent("Wi").cx, wiw = dc.GetTextExtent("WiW").cx;
  ASSERT_GT(w, 1);
  // Ties go left: the middle of a character (rounded down) lands before it, one unit more after it.
  const struct {
    const char* name;
    int x;
    int column;
  } cases[] = {
      {"left of the text", left, 2},
      {"past the right edge", left + 150, 5},
      {"middle of the first W", left + w / 2, 2},
      {"just past the middle of the first W", left + w / 2 + 1, 3},
      {"middle of the last W", left + (wi + wiw) / 2, 4},
      {"just past the middle of the last W", left + (wi + wiw) / 2 + 1, 5},
      {"after the text", left + wiw + 5, 5},
  };
  for (const auto& c : cases) {
    editor.SetClickPoint(c.x, 10, true);
    editor.PlaceCaretAtPoint(&dc, nullptr);
    EXPECT_EQ(editor.Column(), c.column) << c.name;
    // The first call uses up the click, which is why the loop sets a point again for each case.
    EXPECT_EQ(editor.PlaceCaretAtPoint(&dc, nullptr), 0) << c.name << ": the click was taken";
  }
}

QString ClipboardText() { return QString::fromUtf8(Clipboard().Data(QStringLiteral("text/plain")).value_or(QByteArray())); }

TEST(ScoreTextEditor, ClipboardCutCopyPaste) {
  InProcessClipboard memory;
  ScopedService<ClipboardService> installed{SetClipboardService, &memory};
  CScoreTextEditor editor = EditingLu();
  EXPECT_FALSE(CScoreTextEditor::CanPasteText());
  Keys(editor, {vk::kLeft}, Qt::ShiftModifier);
  editor.Cut();
  EXPECT_EQ(ClipboardText(), "u");
  EXPECT_EQ(editor.GetLineText(), "l");
  // "été" in UTF-8, then a newline and a byte 4. Pasting keeps the three characters and drops the
  // other two, so the text still has two lines.
  Clipboard().SetData(QStringLiteral("text/plain"), QByteArray("\xC3\xA9t\xC3\xA9\n\x04"));
  editor.Paste();
  EXPECT_EQ(editor.GetLineText(), ToCp1252(QString::fromUtf8("l\xC3\xA9t\xC3\xA9")))
      << "converted to Windows-1252, control characters left out";
  EXPECT_EQ(editor.Text().GetLineCount(), 2);
  EXPECT_TRUE(CScoreTextEditor::CanPasteText());
  Keys(editor, {vk::kHome}, Qt::ShiftModifier);
  editor.CopySelection();
  EXPECT_EQ(ClipboardText(), QString::fromUtf8("l\xC3\xA9t\xC3\xA9"));
}

}  // namespace
