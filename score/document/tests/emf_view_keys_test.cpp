// The score view's keyboard and Edit/Copy on the fixture score: the commands and scroll codes keys
// post, Shift's Change mode, the M key, Esc, the clipboard keys of an in-place edit and the three
// things Copy puts on the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <utility>
#include <vector>

#include "settings/settings_records.h"
#include "platform/clipboard.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/main_frame_base.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/key_state.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_bar.h"
#include "score/document/palette_manager.h"
#include "score/document/score_text_editor.h"
#include "score/engine/lyric_view_service.h"
#include "score/engine/music_font.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score_doc_fixture.h"

namespace {

// Drives a score view opened on the fixture score with key presses, typed characters and the copy
// command, and reads the outcome from the recorded posts, the palette manager, record flags, the
// edited text or the clipboard. The fixture replaces two process-wide hooks, the modifier source
// and the view's key poster, with ones that report g_keyTestModifiers and append to g_posted, and
// puts the old ones back at teardown. Down hands a virtual key code straight to the view's
// handler, while Press sends a Qt event, which the view has to translate first. The palette
// manager and view settings outlive a test, so they are reset or restored around each use.
Qt::KeyboardModifiers g_keyTestModifiers = Qt::NoModifier;
Qt::KeyboardModifiers KeyTestModifiers() { return g_keyTestModifiers; }
// Each entry pairs the scroll flag with the value: {false, 16404} is a command, {true, 0x108} a
// scroll code. The list grows until it is cleared, so a test that compares it exactly clears it
// before each key.
std::vector<std::pair<bool, unsigned>> g_posted;
// Stands in for the view's poster and forwards nothing, so a recorded command is not carried out
// and cannot disturb the next key of a table.
void RecordPosted(CEMFView*, bool scroll, unsigned value) { g_posted.emplace_back(scroll, value); }

class ViewKeysTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    thePaletteManager.Reset();
    g_keyTestModifiers = Qt::NoModifier;
    g_posted.clear();
    // The call returns the source it replaces, which TearDown needs to put back.
    previousModifiers_ = SetModifierSource(KeyTestModifiers);
    previousPoster_ = CEMFView::theKeyPoster;
    CEMFView::theKeyPoster = RecordPosted;
  }
  void TearDown() override {
    CEMFView::theKeyPoster = previousPoster_;
    SetModifierSource(previousModifiers_);
    thePaletteManager.Reset();
    docTemplate.CloseAllDocuments();
    // Objects released with deleteLater wait for a DeferredDelete event, and no event loop runs
    // here to deliver it. Sending it by hand, with a null receiver meaning every object, ends them
    // before the base fixture is torn down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScoreDocTest::TearDown();
  }
  // The held modifiers are visible to the handler only during this call; afterwards the source
  // reports none again. A later OnKeyUp therefore sees the modifiers as released. `flags` carries
  // kKeyRepeat when a test imitates auto-repeat.
  void Down(CEMFView* view, int key, Qt::KeyboardModifiers held = Qt::NoModifier, unsigned flags = 0) {
    g_keyTestModifiers = held;
    view->OnKeyDown(key, 1, flags);
    g_keyTestModifiers = Qt::NoModifier;
  }
  // The modifiers go both into the event and into the injected source, so code that asks either
  // one gets the same answer. `text` stays empty for keys that type no character. sendEvent
  // returns after delivery, so the event can live on the stack.
  static void Press(CEMFView* view, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    g_keyTestModifiers = mods;
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(view, &event);
    g_keyTestModifiers = Qt::NoModifier;
  }
  static int CountSelected(ScoreHeader* header, int row) {
    int n = 0;
    // Returning true keeps the walk going to the end of the staff; a callback that returns false
    // stops it, as the column search in EditFirstLyric does.
    ForEachRecord(CursorStream(header, row), 0, [&](int, uint8_t* rec) {
      n += (rec[record::kFlags] & record::kSelected) ? 1 : 0;
      return true;
    });
    return n;
  }
  // Selects every record of row 0's staff; the number selected.
  static int SelectStaff(ScoreHeader* header) {
    ScoreSetSelection(header, 64, 1);
    return CountSelected(header, 0);
  }
  // A lyric edit of the first chord column with the Lyric tool chosen.
  static CScoreTextEditor& EditFirstLyric(CEMFScore* score, const char* lyric) {
    thePaletteManager.SelectTool(16530);
    int column = -1;
    // Takes the offset of the first "vrte" record: the callback answers false as soon as `column`
    // is set, so later columns cannot overwrite it.
    ForEachRecord(CursorStream(score->GetHeader(), 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, "vrte")) column = at;
      return column == -1;
    });
    CScoreTextEditor& editor = score->Editor();
    // Lyric mode and line are set before the edit begins, because BeginLyricEdit itself receives
    // only the staff address, the column and the text. The returned reference is the score's own
    // editor, so a caller finishes with EndEdit and closes score->textEditor.
    editor.SetLyricMode(true);
    editor.SetLine(0);
    editor.BeginLyricEdit(score->GetStaffAddress(0), column, lyric);
    SetTextEditScore(score);
    score->SyncTextEdit();
    return editor;
  }
  static QImage ClipboardPicture() {
    // Gives a null image both when no PNG is on the clipboard and when its bytes do not decode, so
    // callers check isNull before looking at the size.
    const std::optional<QByteArray> png = Clipboard().Data(QStringLiteral("image/png"));
    return png ? QImage::fromData(*png, "PNG") : QImage();
  }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
  // Declared before clipboardInstalled, which holds its address: members are destroyed in reverse
  // order, so the clipboard outlives the object that installed it. Every test gets a new fixture
  // object and with it a new clipboard.
  InProcessClipboard clipboard;
  ScopedService<ClipboardService> clipboardInstalled{SetClipboardService, &clipboard};

 private:
  ModifierSource previousModifiers_ = nullptr;
  void (*previousPoster_)(CEMFView*, bool, unsigned) = nullptr;
};

TEST_F(ViewKeysTest, KeysPostTheirCommandsAndScrollCodes) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  using Posted = std::vector<std::pair<bool, unsigned>>;
  // An empty list means that the key posts nothing with those modifiers: 4 posts 16404 and Shift+4
  // posts 16426, but Ctrl+4 posts nothing. Codes 0x61, 0x62 and 0x69 are the keypad's 1, 2 and 9;
  // the keypad's 9 posts 16400 just as the 9 of the main row does.
  const struct {
    int key;
    Qt::KeyboardModifiers held;
    Posted posted;
  } cases[] = {
      {'4', Qt::NoModifier, {{false, 16404}}},
      {'4', Qt::ShiftModifier, {{false, 16426}}},
      {'4', Qt::ControlModifier, {}},
      {'1', Qt::ControlModifier, {{false, 16420}}},
      {'3', Qt::ControlModifier, {{false, 16416}}},
      {'6', Qt::ShiftModifier, {{false, 16428}}},
      {'7', Qt::ShiftModifier, {}},
      {'9', Qt::NoModifier, {{false, 16400}}},
      {'A', Qt::NoModifier, {{false, 32850}}},
      {'C', Qt::NoModifier, {{false, 32845}}},
      {'L', Qt::NoModifier, {{false, 61472}}},
      {'R', Qt::NoModifier, {{false, 16425}}},
      {'Z', Qt::NoModifier, {{false, 32879}}},
      {'A', Qt::ShiftModifier, {}},
      {'E', Qt::NoModifier, {}},
      {0x61, Qt::NoModifier, {{false, 16401}}},
      {0x69, Qt::NoModifier, {{false, 16400}}},
      {0x62, Qt::ShiftModifier, {{false, 16424}}},
      {33, Qt::NoModifier, {{false, 32807}}},
      {34, Qt::NoModifier, {{false, 32808}}},
      {35, Qt::NoModifier, {{true, 0x708}}},
      {36, Qt::NoModifier, {{true, 0x608}}},
      {38, Qt::NoModifier, {{true, 0x008}}},
      {40, Qt::NoModifier, {{true, 0x108}}},
      {37, Qt::NoModifier, {{true, 0x800}}},
      {39, Qt::NoModifier, {{true, 0x801}}},
  };
  for (const auto& c : cases) {
    g_posted.clear();
    Down(view, c.key, c.held);
    EXPECT_EQ(g_posted, c.posted) << "key " << c.key << " modifiers " << c.held.toInt();
  }
}

TEST_F(ViewKeysTest, QtKeysBecomeVirtualKeys) {
  // The keypad modifier decides between two codes for a digit: 5 without it stays '5', 7 with it
  // becomes 0x67. A shifted symbol maps back to its digit key, so the dollar sign gives '4', and
  // Backtab, which Qt reports for Shift+Tab, gives 9 like Tab.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int virtualKey;
  } cases[] = {
      {Qt::Key_Backspace, Qt::NoModifier, 8}, {Qt::Key_Backtab, Qt::ShiftModifier, 9},
      {Qt::Key_Enter, Qt::KeypadModifier, 13}, {Qt::Key_Escape, Qt::NoModifier, 27},
      {Qt::Key_PageDown, Qt::NoModifier, 34}, {Qt::Key_Delete, Qt::NoModifier, 46},
      {Qt::Key_7, Qt::KeypadModifier, 0x67}, {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
      {Qt::Key_F2, Qt::NoModifier, 0x71}, {Qt::Key_F9, Qt::NoModifier, 0x78},
      {Qt::Key_Q, Qt::NoModifier, 'Q'}, {Qt::Key_Dollar, Qt::ShiftModifier, '4'},
      {Qt::Key_5, Qt::NoModifier, '5'},
  };
  for (const auto& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
    EXPECT_EQ(CEMFView::VirtualKeyOf(event), c.virtualKey) << c.key;
  }
}

TEST_F(ViewKeysTest, ShiftEntersChangeModeAndReleasingItRestoresTheTool) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  const struct {
    const char* name;
    int chosenWhileHeld;  // 0: none
    int toolAfter;
  } cases[] = {
      {"plain shift restores the note tool", 0, 16403},
      {"a rest chosen while held stays", 16425, 16425},
      {"crescendo chosen while held stays", 16504, 16504},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh palette in Insert mode with tool 16403, since the case before
    // may have left its own tool chosen.
    thePaletteManager.Reset();
    thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
    thePaletteManager.SelectTool(16403);
    ASSERT_EQ(thePaletteManager.GetCurrentTool(), 16403);
    Down(view, 16, Qt::ShiftModifier);
    EXPECT_EQ(thePaletteManager.GetFlags() & 0x28, 0x28u) << c.name;
    EXPECT_EQ(thePaletteManager.GetCurrentTool(), 0) << c.name << ": the tool selection is cleared";
    // By now the current tool is 0. If the repeated key saved the tool a second time, the saved
    // 16403 would be replaced by 0 and the release could not bring it back.
    Down(view, 16, Qt::ShiftModifier, CEMFView::kKeyRepeat);
    EXPECT_EQ(thePaletteManager.GetSavedTool(), 16403) << c.name << ": a repeated Shift saves nothing again";
    if (c.chosenWhileHeld) thePaletteManager.SelectTool(c.chosenWhileHeld);
    // The release ends Change mode in all three cases, but the saved tool returns only when
    // nothing was chosen meanwhile: 16403 comes back in the first case, while 16425 and 16504
    // stay.
    view->OnKeyUp(16, 1, 0);
    EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, palette::kInsert) << c.name;
    EXPECT_EQ(thePaletteManager.GetCurrentTool(), c.toolAfter) << c.name;
  }
}

TEST_F(ViewKeysTest, MClearsTheSelectionOnceAndEscNotInTheImagePane) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  ScoreHeader* header = view->GetScore()->GetHeader();
  const int selected = SelectStaff(header);
  ASSERT_GT(selected, 0);
  Down(view, 'M');
  EXPECT_EQ(CountSelected(header, 0), 0);
  EXPECT_EQ(view->MarkFlag(), 1);
  // Selected again while M still counts as held, so that the repeat has something it could wrongly
  // clear.
  SelectStaff(header);
  Down(view, 'M', Qt::NoModifier, CEMFView::kKeyRepeat);
  EXPECT_EQ(CountSelected(header, 0), selected) << "auto-repeat clears nothing again";
  view->OnKeyUp('M', 1, 0);
  EXPECT_EQ(view->MarkFlag(), 0);

  const int index = view->PaneIndex(), count = view->PaneCount();
  // Pane 0 of 2 makes this view the image pane. Esc acts on key up, so OnKeyUp alone is enough
  // here, and the real pane numbers are put back before the second Esc.
  view->SetPane(0, 2);
  view->OnKeyUp(27, 1, 0);
  EXPECT_EQ(CountSelected(header, 0), selected) << "Esc in the image pane clears nothing";
  view->SetPane(index, count);
  view->OnKeyUp(27, 1, 0);
  EXPECT_EQ(CountSelected(header, 0), 0);
}

TEST_F(ViewKeysTest, ClipboardKeysActOnTheEditedText) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  // A selection in the score competes with the text under edit; without it the copy below could
  // not show which of the two Ctrl+C prefers.
  SelectStaff(score->GetHeader());
  CScoreTextEditor& editor = EditFirstLyric(score, "\x04\x0D" "Glo");
  ASSERT_TRUE(view->TakesKeys());
  Press(view, Qt::Key_Left, Qt::ShiftModifier);
  Press(view, Qt::Key_Left, Qt::ShiftModifier);
  Press(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard().Data(QStringLiteral("text/plain")), QByteArray("lo")) << "the text, not the score selection";
  // End drops the selected "lo" and puts the caret behind the text, so the paste appends "ry" and
  // gives "Glory" instead of replacing the selection.
  Press(view, Qt::Key_End, Qt::NoModifier);
  Clipboard().SetData(QStringLiteral("text/plain"), QByteArray("ry"));
  Press(view, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor.GetLineText(), "Glory");
  Press(view, Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
  EXPECT_EQ(editor.GetLineText(), "Glory!") << "a typed character";
  // The cursor is placed on the column being edited to read what the score itself holds. The
  // stored text keeps the two leading bytes that GetLineText leaves out.
  CChordCursor column(score, 0, editor.RecordOffset());
  ASSERT_NE(column.GetLyricText(), nullptr);
  EXPECT_STREQ(column.GetLyricText(), "\x04\x0D" "Glory!") << "written back into the column";
  editor.EndEdit();
  score->textEditor.Close();
}

TEST_F(ViewKeysTest, CopyPutsTheSelectionOutAsScoreDataAndClearsIt) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ASSERT_GT(SelectStaff(score->GetHeader()), 0);
  score->selectionCount = 1;
  view->OnEditCopy();
  EXPECT_TRUE(Clipboard().Data(QStringLiteral("application/x-orvanta-emfd")).has_value());
  EXPECT_EQ(CountSelected(score->GetHeader(), 0), 0);
  EXPECT_FALSE(Clipboard().Data(QStringLiteral("image/png")).has_value());
}

TEST_F(ViewKeysTest, CopyOfAnAreaIsAOneBitPicture) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  view->SetZoom(10, nullptr, nullptr);  // 200 %
  ASSERT_EQ(view->Scale().numerator * 100 / view->Scale().denominator, 200);
  const uint16_t savedFlags = theScoreViewSettings.flags;
  const struct {
    const char* name;
    bool atZoom;
    int displayMode;
    int width, height;
  } cases[] = {
      {"page mode at 100 %", false, 0, 300, 200},
      {"page mode at the view's zoom", true, 0, 600, 400},
      {"continuous mode", false, 1, 300, 200},
  };
  for (const auto& c : cases) {
    clipboard.SetData(QStringLiteral("text/plain"), QByteArray());
    // Bit 0x8000 makes the copy keep the view's zoom; it is cleared from the saved flags first, so
    // only the second case has it. Bit 0x40 is set in all three.
    theScoreViewSettings.flags = static_cast<uint16_t>((savedFlags & ~0x8000) | 0x40 | (c.atZoom ? 0x8000 : 0));
    const uint16_t before = theScoreViewSettings.flags;
    view->SetDisplayMode(c.displayMode);
    // The band is set directly instead of being dragged. It measures 600 x 400 pixels in a view at
    // 200 %, so a picture drawn at 100 % comes out as 300 x 200.
    view->TrackerRect() = RECT{400, 600, 1000, 1000};
    view->OnEditCopy();
    const QImage picture = ClipboardPicture();
    ASSERT_FALSE(picture.isNull()) << c.name;
    EXPECT_EQ(picture.size(), QSize(c.width, c.height)) << c.name;
    EXPECT_EQ(picture.depth(), 1) << c.name;
    EXPECT_EQ(theScoreViewSettings.flags, before) << c.name << ": the view's flags are restored";
    EXPECT_TRUE(view->TrackerRect().left == view->TrackerRect().right) << c.name << ": the band is gone";
  }
  view->SetDisplayMode(0);
  theScoreViewSettings.flags = savedFlags;
}

// F2-F9 show the palette bars of rests, articulations, clefs, barlines and repeats, signatures,
// rhythmic groups, dynamics and tempo; a bar already shown stays; nothing is posted.
TEST_F(ViewKeysTest, FunctionKeysTwoToNineShowTheirPaletteBars) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  MainFrameBase frame;
  ASSERT_EQ(thePaletteManager.CreateBars(&frame), 1);
  for (int key = vk::kF2; key <= vk::kF9; ++key) {
    // Bar ids follow the key order from 16385, so F2 shows 16385 and F9 shows 16392.
    const int bar = 16385 + (key - vk::kF2);
    ASSERT_NE(thePaletteManager.GetBar(bar), nullptr) << bar;
    // Hidden first, so that a visible bar afterwards is the key's doing. The second press below
    // tells showing from toggling, which would hide the bar again.
    thePaletteManager.GetBar(bar)->hide();
    g_posted.clear();
    Down(view, key);
    EXPECT_FALSE(thePaletteManager.GetBar(bar)->isHidden()) << "F" << key - 0x6F;
    Down(view, key);
    EXPECT_FALSE(thePaletteManager.GetBar(bar)->isHidden()) << "F" << key - 0x6F << " again keeps it";
    EXPECT_TRUE(g_posted.empty());
  }
  // The bars were created for `frame`, a local object, so they are destroyed before it goes out of
  // scope.
  thePaletteManager.DestroyBars();
}

// A character reaches the edit only with the tool of its kind: the lyric tool for a lyric, the
// text tool for a text; it repaints the staff's lyric band, not the whole view, and keeps the
// blinking caret on.
TEST_F(ViewKeysTest, TypedCharactersGoToTheEditOfTheirToolAndRepaintItsBand) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ScopedService<LyricViewService> lyricView{SetLyricViewService, &ScoreLyricEditing()};
  CScoreTextEditor& editor = EditFirstLyric(score, "\x04\x0D" "Glo");
  view->Viewport()->repaint();  // the painter places the edited syllable
  Press(view, Qt::Key_End, Qt::NoModifier);
  thePaletteManager.SelectTool(16529);
  // OnChar reports whether the character was taken. The tool is changed while the lyric edit stays
  // open, so the refusal comes from the tool alone.
  EXPECT_FALSE(view->OnChar('x')) << "the text tool does not type into a lyric";
  EXPECT_EQ(editor.GetLineText(), "Glo");
  thePaletteManager.SelectTool(16530);
  ASSERT_TRUE(view->OnChar('w'));
  EXPECT_EQ(editor.GetLineText(), "Glow");
  EXPECT_FALSE(view->OnChar(7)) << "a control character";
  // The band between the staves, grown by 10: the view repainted that much only.
  const RECT band = score->LyricBand(0);
  RECT staff{};
  ASSERT_TRUE(score->GetStaffRect(0, &staff));
  const RECT syllable = editor.TextRect();
  ASSERT_FALSE(IsRectEmpty(syllable));
  EXPECT_TRUE(band.top <= syllable.top && band.bottom >= syllable.bottom) << "the band holds the syllable";
  // The band is grown by 10, so its top may lie up to 10 above the staff's lower edge and no
  // further.
  EXPECT_GE(band.top, staff.bottom - 10) << "and nothing of the staff above";
  EXPECT_EQ(score->textEditor.repaintRect.top, band.top);
  const QRect repainted = view->LastInvalidation().rect;
  EXPECT_FALSE(repainted.isEmpty()) << "a part of the view";
  EXPECT_LT(repainted.height(), view->Viewport()->height());
  // The caret blinks while the edit runs and stops with it.
  view->Viewport()->repaint();
  EXPECT_TRUE(view->CaretBlinking());
  EXPECT_TRUE(view->CaretOn());
  // The timer is stepped by hand: one tick turns the caret from on to off, and the next typed
  // character turns it on at once.
  view->OnCaretTimer();
  EXPECT_FALSE(view->CaretOn());
  view->OnChar('!');
  EXPECT_TRUE(view->CaretOn()) << "typing shows the caret";
  editor.EndEdit();
  score->textEditor.Close();
  // After the edit has closed, this tick finds nothing to edit and ends the blinking.
  view->OnCaretTimer();
  EXPECT_FALSE(view->CaretBlinking());
}

}  // namespace
