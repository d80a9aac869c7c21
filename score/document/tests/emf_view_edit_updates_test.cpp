// The update rules of the score view's Copy, Cut, Paste, Paste Replace and Delete, during an in-place
// text edit and outside one.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/clipboard.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_template.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/key_state.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"
#include "score/document/score_text_editor.h"
#include "score/engine/music_font.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_clipboard.h"
#include "score/model/block_cursor.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score_doc_fixture.h"

namespace {

constexpr unsigned kUpdDelete = 57632, kUpdCopy = 57634, kUpdCut = 57635, kUpdPaste = 57637, kUpdPasteReplace = 57639;

class ViewEditUpdatesTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    thePaletteManager.Reset();
  }
  void TearDown() override {
    thePaletteManager.Reset();
    docTemplate.CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScoreDocTest::TearDown();
  }
  // (enabled, checked) of each command, in the order Delete, Copy, Cut, Paste, Paste Replace.
  static std::vector<std::pair<bool, int>> States(CEMFView* view) {
    std::vector<std::pair<bool, int>> out;
    for (unsigned id : {kUpdDelete, kUpdCopy, kUpdCut, kUpdPaste, kUpdPasteReplace}) {
      const CmdUI ui = UpdateCommand(*view, id);
      out.emplace_back(ui.Enabled(), ui.Check());
    }
    return out;
  }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
  InProcessClipboard clipboard;
  ScopedService<ClipboardService> clipboardInstalled{SetClipboardService, &clipboard};
};

TEST_F(ViewEditUpdatesTest, RulesDuringATextEditAndOutsideOne) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  using Rows = std::vector<std::pair<bool, int>>;

  // Outside a text edit: nothing selected, nothing on the clipboard.
  ScoreSetSelection(header, 16, 0);
  score->selectionCount = 0;
  EXPECT_EQ(States(view), (Rows{{false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}}));
  // A selected staff and the score data of it on the clipboard; Paste armed for a click.
  ScoreSetSelection(header, 64, 1);
  score->selectionCount = 1;
  ASSERT_GT(ClipboardCopySelection(score->GetStore()), 0);
  ScoreSetSelection(header, 64, 1);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kPaste);
  EXPECT_EQ(States(view), (Rows{{true, 0}, {true, 0}, {true, 0}, {true, 1}, {true, 0}}));
  thePaletteManager.SetFlags(palette::editModeMask, palette::kPasteReplace);
  EXPECT_EQ(States(view)[4], std::make_pair(true, 1));
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);

  // A lyric edit of the first column: the editor's selection and plain text decide, Paste is never
  // checked and Paste Replace is off.
  thePaletteManager.SelectTool(16530);
  int column = -1;
  ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "vrte")) column = at;
    return column == -1;
  });
  ASSERT_GE(column, 0);
  CScoreTextEditor& editor = score->Editor();
  editor.SetLyricMode(true);
  editor.SetLine(0);
  editor.BeginLyricEdit(score->GetStaffAddress(0), column, "\x04\x0D" "Glo");
  SetTextEditScore(score);
  score->SyncTextEdit();
  ASSERT_TRUE(view->TakesKeys());
  thePaletteManager.SetFlags(palette::editModeMask, palette::kPaste);
  EXPECT_EQ(States(view), (Rows{{false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}}))
      << "score data on the clipboard is no text";
  Clipboard().SetData(QStringLiteral("text/plain"), QByteArray("ry"));
  // Shift+Left twice selects "lo".
  const ModifierSource previous = SetModifierSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
  editor.OnKeyDown(0x25);
  editor.OnKeyDown(0x25);
  SetModifierSource(previous);
  ASSERT_TRUE(editor.HasSelection());
  EXPECT_EQ(States(view), (Rows{{true, 0}, {true, 0}, {true, 0}, {true, 0}, {false, 0}}));
  editor.EndEdit();
  score->textEditor.Close();
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
}

}  // namespace
