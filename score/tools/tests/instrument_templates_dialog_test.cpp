// The Instrument Templates dialog by script: opening cells by clicks in each drawn column,
// committing and abandoning in-place edits, adding templates up to 256, the name sets, the colour
// strip, the template file (kept for future scores, reloaded, restored, a damaged one kept as
// .bak, a failed write reported with the dialog left as it was).
#include "score/tools/instrument_templates_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/bytes.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/tools/column_list_box.h"
#include "score/tools/tests/dialog_test.h"

namespace {

// Drives the template dialog through clicks, direct calls and modal scripts, then looks at its
// in-memory table, its editors and the file on disk. The fixture loads the default 69 templates
// into the dialog's own table before it is shown, and Open must come before a cell is clicked. An
// edit passes from the in-place editor to the table on OK, while a picked colour stays with the
// dialog until OK, and the file is touched only through the keep box or the default buttons. The
// template path is shared by the tests, so it is cleared before and after each.
class InstrumentTemplates : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    path = InstrumentTemplatePath();
    QFile::remove(path);
    QFile::remove(path + ".bak");
    // QFile::remove does not delete a directory, and one test puts a directory at this path to
    // make writing fail.
    QDir(path).removeRecursively();
    dialog = std::make_unique<CInstrumentTemplatesDlg>();
    dialog->m_Table.assign(kInstrumentTableSize, 0);
    LoadDefaultInstrumentTable(dialog->m_Table.data());
    // Makes template 68 a drum, which gives it the drum sound list and closes its transposition to
    // editing.
    Drum(68) = 1;  // "Drum"
    dialog->m_nInitialRow = 17;
    dialog->resize(900, 500);
  }
  void TearDown() override {
    dialog.reset();
    QDir(path).removeRecursively();
    QFile::remove(path);
    QFile::remove(path + ".bak");
    DialogTest::TearDown();
  }
  void Open() {
    dialog->show();
    // A failed ASSERT returns from Open alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  uint8_t& Drum(int n) { return instrument_table::Entry(dialog->m_Table.data(), n)[instrument_table::kFlag]; }
  int Field(int n, size_t at) { return Get16(instrument_table::Entry(dialog->m_Table.data(), n), at); }
  QString Name(int n) { return InstrumentTemplateGetName(dialog->m_Table.data(), n); }
  // A click on a row of the list at a column's drawn middle.
  void ClickCell(int row, int column) {
    CColumnListBox* list = dialog->List();
    // visualItemRect is relative to the viewport as scrolled, so a row out of view must be brought
    // in before its rectangle can be clicked.
    list->scrollToItem(list->item(row));
    const QRect r = list->visualItemRect(list->item(row));
    const int x = (dialog->ColumnEdge(column) + dialog->ColumnEdge(column + 1)) / 2;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
  }
  QByteArray FileBytes() {
    QFile f(path);
    // A missing file reads as empty, so an empty result also stands for "never written".
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString path;
  std::unique_ptr<CInstrumentTemplatesDlg> dialog;
};

TEST_F(InstrumentTemplates, AClickInEachDrawnColumnOpensThatColumnsEditor) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->List()->currentRow(), 17) << "the initial row";
  const struct {
    int row, column;
    QWidget* editor;
    QString shown;
  } cases[] = {
      {18, CInstrumentTemplatesDlg::kName, dialog->NameEdit(), "Tenor Sax (Bb)"},
      {18, CInstrumentTemplatesDlg::kAbbr, dialog->NameEdit(), "TenSax"},
      {18, CInstrumentTemplatesDlg::kInstrument, dialog->SoundList(), "- 67 -"},
      {18, CInstrumentTemplatesDlg::kTranspose, dialog->TransposeList(), "-2"},
      {68, CInstrumentTemplatesDlg::kInstrument, dialog->DrumSoundList(), "- 119 -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
    ClickCell(c.row, c.column);
    EXPECT_EQ(dialog->EditColumn(), c.column);
    EXPECT_EQ(dialog->EditRow(), c.row);
    EXPECT_FALSE(c.editor->isHidden());
    if (auto* edit = qobject_cast<QLineEdit*>(c.editor)) {
      EXPECT_EQ(edit->text(), c.shown);
    } else {
      EXPECT_EQ(static_cast<QComboBox*>(c.editor)->currentText(), c.shown);
    }
    // The list and Add are locked while an editor is open, so the reject below is also what lets
    // the next case click a cell.
    EXPECT_FALSE(dialog->List()->isEnabled());
    EXPECT_FALSE(dialog->AddButton()->isEnabled());
    dialog->reject();  // abandons the edit
    EXPECT_TRUE(c.editor->isHidden());
    EXPECT_TRUE(dialog->isVisible());
  }
  // A drum template's transposition cannot be opened.
  ClickCell(68, CInstrumentTemplatesDlg::kTranspose);
  EXPECT_FALSE(dialog->Editing());
}

TEST_F(InstrumentTemplates, EditsCommitWithOkAndTheSecondOkCloses) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ClickCell(2, CInstrumentTemplatesDlg::kName);
  dialog->NameEdit()->setText("Rhodes");
  dialog->accept();
  EXPECT_TRUE(dialog->isVisible()) << "OK with an editor stores the edit only";
  EXPECT_EQ(Name(2), "Rhodes");
  ClickCell(2, CInstrumentTemplatesDlg::kTranspose);
  // Entry 24 - t stands for transposition t: entry 19 is stored as 5.
  dialog->TransposeList()->setCurrentIndex(24 - 5);
  dialog->accept();
  EXPECT_EQ(Field(2, instrument_table::kTranspose), 5);
  ClickCell(2, CInstrumentTemplatesDlg::kInstrument);
  dialog->SoundList()->setCurrentIndex(11);
  // Cancel during an edit keeps the old value and the dialog.
  dialog->reject();
  EXPECT_EQ(Field(2, instrument_table::kProgram), 4);
  EXPECT_TRUE(dialog->isVisible());
  // A change of the program name set stores the edit in progress first.
  ClickCell(3, CInstrumentTemplatesDlg::kAbbr);
  dialog->NameEdit()->setText("Cemb");
  dialog->ProgramSetList()->setCurrentIndex(4);
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal is
  // sent by hand.
  emit dialog->ProgramSetList()->activated(4);
  EXPECT_EQ(InstrumentTemplateGetShortName(dialog->m_Table.data(), 3), "Cemb");
  EXPECT_EQ(Get16(dialog->m_Table.data(), instrument_table::kValueA), 4);
  // The set change ended the edit, so this OK closes the dialog. The name handed back is that of
  // row 3, the row last opened, where just the abbreviation was changed.
  dialog->accept();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->m_nHasChoice, 1);
  EXPECT_EQ(dialog->m_strChosenName, "Harpsichord");
  EXPECT_TRUE(FileBytes().isEmpty()) << "the file is written only when the box is ticked";
}

TEST_F(InstrumentTemplates, AddShowsABlackPianoBeingNamedUpTo256) {
  ASSERT_NO_FATAL_FAILURE(Open());
  dialog->OnAdd();
  // The table held templates 0 to 68, so the added one is row 69 and the count becomes 70.
  EXPECT_EQ(dialog->List()->count(), 70);
  EXPECT_EQ(dialog->RowColour(69), 0u);
  EXPECT_EQ(dialog->EditRow(), 69);
  EXPECT_EQ(dialog->EditColumn(), CInstrumentTemplatesDlg::kName);
  EXPECT_EQ(dialog->NameEdit()->text(), "Piano");
  EXPECT_EQ(InstrumentTemplateGetShortName(dialog->m_Table.data(), 69), "Pia");
  dialog->accept();
  while (instrument_table::Count(dialog->m_Table.data()) < 255) AddInstrument(dialog->m_Table.data());
  // AddInstrument filled the table directly up to 255, leaving room for one more. At 256 the
  // button is disabled, and a direct call of OnAdd adds nothing either.
  dialog->OnAdd();
  dialog->accept();
  EXPECT_EQ(instrument_table::Count(dialog->m_Table.data()), 256);
  EXPECT_FALSE(dialog->AddButton()->isEnabled());
  dialog->OnAdd();
  EXPECT_EQ(instrument_table::Count(dialog->m_Table.data()), 256) << "nothing at 256";
  EXPECT_FALSE(dialog->Editing());
}

TEST_F(InstrumentTemplates, StripColoursAreKeptOnOkAndLostOnDefault) {
  ASSERT_NO_FATAL_FAILURE(Open());
  QWidget* strip = dialog->Strip();
  const QRect row5 = dialog->List()->visualItemRect(dialog->List()->item(5));
  // The strip has its own coordinates, so the centre of row 5 is taken from the list's viewport
  // through global coordinates to the strip.
  const QPoint at = strip->mapFromGlobal(dialog->List()->viewport()->mapToGlobal(QPoint(0, row5.center().y())));
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(10, at.y()));
  EXPECT_EQ(dialog->List()->currentRow(), 5);
  // The script must be waiting before the double click, because the colour dialog runs modally
  // inside that call.
  PushModalScript([](QDialog& d) {
    static_cast<QColorDialog&>(d).setCurrentColor(QColor(12, 34, 56));
    d.accept();
  });
  dialog->StripDoubleClicked(QPoint(10, at.y()));
  EXPECT_EQ(dialog->RowColour(5), RGB(12, 34, 56));
  // The table still holds the grey here, which is why refilling the list from it or from the
  // defaults loses the picked colour.
  EXPECT_EQ(GetLE32(instrument_table::Entry(dialog->m_Table.data(), 5), instrument_table::kColour),
            RGB(128, 128, 128)) << "not before OK";
  // "&Default" with no file: the default table is written and the list refilled.
  dialog->OnDefault();
  EXPECT_EQ(dialog->RowColour(5), RGB(128, 128, 128));
  EXPECT_TRUE(FileBytes().startsWith("69, 0, 7,"));
  PushModalScript([](QDialog& d) {
    static_cast<QColorDialog&>(d).setCurrentColor(QColor(1, 1, 1));
    d.accept();
  });
  dialog->StripDoubleClicked(QPoint(10, at.y()));
  dialog->KeepBox()->setChecked(true);
  dialog->accept();
  EXPECT_EQ(GetLE32(instrument_table::Entry(dialog->m_Table.data(), 5), instrument_table::kColour), RGB(1, 1, 1));
  // A colour is written as one decimal number with red in the lowest byte: RGB(1, 1, 1) is 1 + 256
  // + 65536 = 65793.
  EXPECT_TRUE(FileBytes().contains(" 65793, ")) << "kept for future scores";
}

TEST_F(InstrumentTemplates, DefaultKeepsADamagedFileAndAFailedWriteChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("3, 0, 7,\r\ngarbage\r\n");
  }
  // A count of 10 differs from the default 69, so the check after OnDefault shows that the table
  // was really loaded anew.
  Put16(dialog->m_Table.data(), instrument_table::kCount, 10);
  dialog->OnDefault();
  EXPECT_EQ(instrument_table::Count(dialog->m_Table.data()), 69);
  ASSERT_GE(ModalLog().size(), 1);
  EXPECT_TRUE(ModalLog().back().contains("instemp.def.bak")) << ModalLog().back().toStdString();
  QFile bak(path + ".bak");
  ASSERT_TRUE(bak.open(QIODevice::ReadOnly));
  EXPECT_EQ(bak.readAll(), QByteArray("3, 0, 7,\r\ngarbage\r\n"));
  // A template file that cannot be written: the message, the table and the list as they were.
  QFile::remove(path);
  // A directory in the file's place makes the write fail. The file has to be removed first, as
  // mkpath cannot create a directory over it.
  ASSERT_TRUE(QDir().mkpath(path));
  Put16(dialog->m_Table.data(), instrument_table::kCount, 12);
  dialog->List()->setCurrentRow(3);
  ClearModalLog();
  dialog->OnResetDefault();
  EXPECT_EQ(instrument_table::Count(dialog->m_Table.data()), 12);
  EXPECT_EQ(ModalLog().size(), 1);
  dialog->KeepBox()->setChecked(true);
  dialog->accept();
  EXPECT_TRUE(dialog->isVisible()) << "OK stays open when the file cannot be kept";
  // One message came from the failed reset and the second from the failed OK.
  EXPECT_EQ(ModalLog().size(), 2);
}

TEST_F(InstrumentTemplates, DrumSetAndAddOnOpen) {
  dialog->m_bAddOnOpen = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(dialog->SettingsButton()->isEnabled()) << "no score";
  // Runs the event loop for a moment, so that an add which follows the showing of the dialog can
  // take place.
  QTest::qWait(20);
  EXPECT_EQ(dialog->EditRow(), 69) << "a template added as the dialog opened";
  dialog->DrumSetList()->setCurrentIndex(2);
  emit dialog->DrumSetList()->activated(2);
  EXPECT_FALSE(dialog->Editing());
  // Entry 2 is stored as 8, so this field does not hold the list index, unlike kValueA above,
  // where entry 4 gave 4.
  EXPECT_EQ(Get16(dialog->m_Table.data(), instrument_table::kValueB), 8);
  EXPECT_EQ(Name(69), "Piano");
}

}  // namespace
