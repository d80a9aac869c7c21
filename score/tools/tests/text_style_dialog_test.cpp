// The "Text style" dialog by script: new names asked until usable, the standard styles kept, the
// deletions in list order, the lock of lyric editing, and saving to and loading from the library.
#include "score/document/text_style_dialog.h"

#include <QFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstring>

#include "platform/testing/scoped_service.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/text_style_library.h"
#include "score/document/report_print_dialogs.h"
#include "score/tools/tests/dialog_test.h"

namespace {

// Records the messages and answers questions from a list (6 Yes, 7 No).
class StyleAnswers : public ScoreMessageService {
 public:
  // With no answers queued it returns 1, so a message the test does not prepare for is still
  // recorded and the dialog carries on; the deletions below are confirmed this way.
  int ShowMessage(const QString& text, const QString& caption, unsigned) override {
    shown << caption + "|" + text;
    return answers.isEmpty() ? 1 : answers.takeFirst();
  }
  QStringList shown;
  QList<int> answers;
};

// Relies on a new list already holding the five standard styles at 0 to 4: UserStyles(7) adds
// "User 5" and "User 6", so the number in a name is its index and count is the final size. Apart
// from the name, each one is a copy of style 0.
CTextStyleList UserStyles(int count) {
  CTextStyleList list;
  for (int i = 5; i < count; ++i) {
    TextStyleRecord r = list[0];
    // The whole name field is zeroed first, so no tail of style 0's name stays behind a shorter
    // one.
    std::memset(r.data(), 0, text_style::kNameSize);
    const std::string name = "User " + std::to_string(i);
    std::memcpy(r.data(), name.data(), name.size());
    list.Add(r);
  }
  return list;
}

// Finds the row by the style index kept in the item's data, not by row number; when no item
// matches, the selection stays as it was.
void SelectStyleData(CTextStyleDlg& d, int index) {
  for (int i = 0; i < d.List()->count(); ++i)
    if (d.List()->item(i)->data(Qt::UserRole).toInt() == index) d.List()->setCurrentRow(i);
}

void AcceptFont(QDialog& d) { d.accept(); }
ModalScript StyleName(const char* name) {
  return [name](QDialog& d) {
    d.findChild<QLineEdit*>("1152")->setText(QString::fromLatin1(name));
    d.accept();
  };
}
QPushButton* StyleButton(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }

class TextStyleDialog : public DialogTest {
 protected:
  // The library is a file that outlives a test. The save test counts on starting without it: its
  // first save must ask nothing and the final size must be 1.
  void TearDown() override {
    QFile::remove(CTextStyleLibrary::GetLibraryPath());
    DialogTest::TearDown();
  }
  StyleAnswers messages;
  ScopedService<ScoreMessageService> messagesOn{SetScoreMessageService, &messages};
};

TEST_F(TextStyleDialog, AddAsksForANameUntilItIsNewAndCutsIt) {
  CTextStyleList styles = UserStyles(6);
  CTextStyleDlg dialog(styles, "Sample");
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CTextStyleDlg&>(d);
    dlg.OnAdd();
    EXPECT_EQ(dlg.Working().GetSize(), 7);
    EXPECT_EQ(std::strlen(dlg.Working().GetName(6)), 63u);
    EXPECT_EQ(dlg.m_nCurrent, 6) << "the new style is selected";
    d.accept();
  });
  // Scripts are used in the order pushed: the style dialog's own, then, inside OnAdd, the font
  // dialog and one for each name asked. The empty name is turned down, " DEFAULT" and "user 5"
  // match existing names regardless of case, and the fourth is taken.
  PushModalScript(AcceptFont);
  PushModalScript(StyleName(""));
  PushModalScript(StyleName(" DEFAULT"));
  PushModalScript(StyleName("user 5"));
  PushModalScript(StyleName("A name of seventy characters, longer than the sixty-three of a style.."));
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(PendingModalScripts(), 0);
  // OK brings an added style into the caller's list, unlike a deletion, which is only recorded.
  EXPECT_EQ(styles.GetSize(), 7);
}

TEST_F(TextStyleDialog, DeletionsAreRecordedInListOrderAndStandardStylesStay) {
  CTextStyleList styles = UserStyles(9);
  const CTextStyleList before = styles;
  CTextStyleDlg dialog(styles, "");
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CTextStyleDlg&>(d);
    for (int i = 0; i <= 4; ++i) {
      SelectStyleData(dlg, i);
      EXPECT_FALSE(StyleButton(d, CTextStyleDlg::kSave)->isEnabled()) << i;
      EXPECT_TRUE(StyleButton(d, CTextStyleDlg::kModify)->isEnabled()) << i;
    }
    // The loop left style 4 selected, so this is the attempt on " Instrument name"; it gives a
    // message and records no deletion.
    dlg.OnDelete();
    EXPECT_EQ(dlg.Working().GetSize(), 9) << "a standard style is never deleted";
    SelectStyleData(dlg, 6);
    EXPECT_TRUE(StyleButton(d, CTextStyleDlg::kSave)->isEnabled());
    dlg.OnDelete();
    SelectStyleData(dlg, 6);  // the former style 7
    EXPECT_STREQ(dlg.Working().GetName(6), "User 7");
    dlg.OnDelete();
    // Each index counts in the list as the earlier deletions left it: removing 6 moves "User 7"
    // from 7 to 6, so the second entry is 6 again. They have to be applied in this order, one at a
    // time.
    EXPECT_EQ(dlg.m_Deleted, (std::vector<int>{6, 6}));
    EXPECT_EQ(dlg.Working().GetSize(), 7);
    d.accept();
  });
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
  ASSERT_EQ(messages.shown.size(), 3);
  EXPECT_TRUE(messages.shown[0].contains("You cannot delete standard \" Instrument name\" style!"));
  EXPECT_TRUE(messages.shown[1].contains("\"User 6\" style will be associated with default style"));
  EXPECT_TRUE(styles == before) << "the caller deletes; the score's list keeps its records";
}

TEST_F(TextStyleDialog, TheLyricLockKeepsTheListAndItsStyle) {
  CTextStyleList styles = UserStyles(6);
  CTextStyleDlg dialog(styles, "la la");
  // Set after construction and before the dialog runs; the script then finds style 1, " Lyric",
  // current in the disabled list.
  dialog.m_nCurrent = 1;
  dialog.m_bLock = true;
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CTextStyleDlg&>(d);
    EXPECT_FALSE(dlg.List()->isEnabled());
    EXPECT_FALSE(StyleButton(d, CTextStyleDlg::kAdd)->isEnabled());
    EXPECT_FALSE(StyleButton(d, CTextStyleDlg::kDelete)->isEnabled());
    EXPECT_EQ(dlg.List()->currentItem()->text(), " Lyric");
    d.accept();
  });
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.m_nCurrent, 1);
}

TEST_F(TextStyleDialog, SaveStyleAsksBeforeReplacingAndLoadSkipsEqualStyles) {
  CTextStyleList styles = UserStyles(7);
  CTextStyleDlg dialog(styles, "");
  PushModalScript([this](QDialog& d) {
    auto& dlg = static_cast<CTextStyleDlg&>(d);
    SelectStyleData(dlg, 5);
    dlg.OnSaveStyle();  // new in the library
    messages.answers = {7};
    dlg.OnSaveStyle();  // No
    messages.answers = {6};
    dlg.OnSaveStyle();  // Yes
    d.accept();
  });
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
  // One message for the first save, the question alone for No, and the question plus the success
  // message for Yes: 1 + 1 + 2.
  ASSERT_EQ(messages.shown.size(), 4);
  EXPECT_TRUE(messages.shown[0].endsWith("User 5 has been successfully added to text styles library and can be imported to each ENF document."));
  EXPECT_TRUE(messages.shown[1].startsWith("Text style exists|Text style named User 5 already exists in library."));
  EXPECT_TRUE(messages.shown[3].contains("successfully added"));
  EXPECT_EQ(CTextStyleLibrary().GetSize(), 1);

  // The library: a bold twin of "User 5" and a new style; only the new one is loaded.
  {
    CTextStyleLibrary library;
    TextStyleRecord twin = library[0];
    // Low byte first: 0xBC, 0x02 is 0x02BC, which is 700. The name stays "User 5", and the changed
    // font does not make the twin a new style when loading.
    twin[text_style::kFont + 16] = 0xBC;  // weight 700
    twin[text_style::kFont + 17] = 0x02;
    library[0] = twin;
    TextStyleRecord other = twin;
    std::memcpy(other.data(), "Other", 6);
    library.Add(other);
    ASSERT_EQ(library.Close(), CTextStyleLibrary::CloseResult::kSaved);
  }
  CTextStyleDlg load(styles, "");
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CTextStyleDlg&>(d);
    dlg.OnLoadStyles();
    EXPECT_EQ(dlg.Working().GetSize(), 8);
    EXPECT_STREQ(dlg.Working().GetName(7), "Other");
    d.accept();
  });
  // Answers the library dialog that OnLoadStyles opens. It selects each entry shown, so 7 styles
  // becoming 8, not 9, is due to the skipping and not to the choice made here.
  PushModalScript([](QDialog& d) {
    auto& lib = static_cast<CTextStylesLibDialog&>(d);
    for (int i = 0; i < lib.List()->count(); ++i) lib.List()->item(i)->setSelected(true);
    d.accept();
  });
  EXPECT_EQ(RunModal(load), QDialog::Accepted);
  EXPECT_EQ(styles.GetSize(), 8);
}

}  // namespace
