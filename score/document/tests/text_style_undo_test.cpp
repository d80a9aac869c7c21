// A text style change by the right button's Text style dialog is one undo step: the style list and
// the texts' style indexes come back with Undo, go again with Redo, and what is saved after the
// undo is the score as it was. The Score Header's fonts undo the same way.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "platform/bytes.h"
#include "platform/ui/testing/dialog_answers.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/font_chooser.h"
#include "score/document/text_style_dialog.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kind_cursors.h"
#include "score_doc_fixture.h"

namespace {

constexpr int kTitleStyle = 3;

class TextStyleUndo : public ScoreDocTest {
 protected:
  // The offset of the first text on the treble of system 1, row 0 on it.
  int FindText(CEMFDoc* doc) {
    ScoreHeader* h = doc->GetScore()->GetHeader();
    if (!CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false)) return -1;
    int found = -1;
    ForEachRecord(CursorStream(h, 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, "text")) found = at;
      return found < 0;
    });
    return found;
  }
  int StyleOfText(CEMFDoc* doc) {
    const int at = FindText(doc);
    return at < 0 ? -1 : CTextCursor(doc->GetScore(), 0, at).GetStyleIndex(false);
  }
  static COLORREF ColorOf(CEMFDoc* doc, int style) {
    return GetLE32(doc->GetScore()->TextStyles()[style].data(), text_style::kColor);
  }
};

TEST_F(TextStyleUndo, ChangeUndoRedoSaveAndReopen) {
  // The symbols fixture: a text on the treble of its first system.
  const QString path = dir.file("Symbols.enf");
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_TEST_DATA "/symbols_score.enf"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  CEMFDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  const int at = FindText(doc);
  ASSERT_GE(at, 0);
  StreamRecordAt(CursorStream(doc->GetScore()->GetHeader(), 0), at)[record::kFlags] |= record::kSelected;
  const int styleBefore = StyleOfText(doc);
  const COLORREF colorBefore = ColorOf(doc, kTitleStyle);
  const CTextStyleList stylesBefore = doc->GetScore()->TextStyles();
  const COLORREF red = CFontEffectsDlg::kColors[9] != colorBefore ? CFontEffectsDlg::kColors[9] : CFontEffectsDlg::kColors[1];
  ASSERT_NE(styleBefore, kTitleStyle);

  // The title style chosen for the text and its colour modified in the dialog, then OK.
  PushModalScript([](QDialog& shown) {
    auto* dialog = dynamic_cast<CTextStyleDlg*>(&shown);
    if (!dialog) {
      ADD_FAILURE() << "not the Text style dialog";
      return;
    }
    for (int row = 0; row < dialog->List()->count(); ++row)
      if (dialog->List()->item(row)->data(Qt::UserRole).toInt() == kTitleStyle) dialog->List()->setCurrentRow(row);
    dialog->OnModify();
    dialog->accept();
  });
  AnswerDialog<CFontEffectsDlg>([red](CFontEffectsDlg& chooser) {
    for (int i = 0; i < chooser.ColorList()->count(); ++i)
      if (CFontEffectsDlg::kColors[i] == red) chooser.ColorList()->setCurrentIndex(i);
    return true;
  });
  ASSERT_EQ(RunTextStyleCommand(*doc->GetScore()), 1);
  EXPECT_EQ(StyleOfText(doc), kTitleStyle);
  EXPECT_EQ(ColorOf(doc, kTitleStyle), red);

  const struct {
    const char* step;
    bool undo;
    int style;
    COLORREF color;
  } steps[] = {{"undo", true, styleBefore, colorBefore},
               {"redo", false, kTitleStyle, red},
               {"undo again", true, styleBefore, colorBefore}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    if (s.undo)
      doc->OnEditUndo();
    else
      doc->OnEditRedo();
    EXPECT_EQ(StyleOfText(doc), s.style);
    EXPECT_EQ(ColorOf(doc, kTitleStyle), s.color);
  }
  EXPECT_TRUE(doc->GetScore()->TextStyles() == stylesBefore);

  // Saved after the undo and opened again: the score as it was before the change.
  ASSERT_TRUE(doc->OnSaveDocument(path));
  CEMFDoc* again = Open(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(StyleOfText(again), styleBefore);
  EXPECT_EQ(ColorOf(again, kTitleStyle), colorBefore);
  EXPECT_TRUE(again->GetScore()->TextStyles() == stylesBefore);
}

// The Score Header dialog answered with a new title colour.
class HeaderColour : public EditDialogsService {
 public:
  bool RunScoreHeader(ScoreHeaderRequest& request) override {
    request.titleColor = colour;
    return true;
  }
  COLORREF colour = RGB(0, 0, 255);
};

TEST_F(TextStyleUndo, ScoreHeaderFontsUndo) {
  HeaderColour header;
  ScopedService<EditDialogsService> installed{SetEditDialogsService, &header};
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  const int title = doc->GetScore()->TextStyles().TitleStyle();
  const COLORREF before = ColorOf(doc, title);
  ASSERT_NE(before, header.colour);
  doc->OnEditScoreHeader();
  EXPECT_EQ(ColorOf(doc, title), header.colour);
  doc->OnEditUndo();
  EXPECT_EQ(ColorOf(doc, title), before);
  doc->OnEditRedo();
  EXPECT_EQ(ColorOf(doc, title), header.colour);
}

}  // namespace
