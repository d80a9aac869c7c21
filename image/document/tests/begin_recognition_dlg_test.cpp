// The Begin Recognition dialog offscreen with scripted dialogs: files added in text order (pages
// of a multi-page file numbered, a PDF converted, unreadable files refused with their message),
// the buttons' rules, moving, removing and grouping entries, the hand-over on OK, Save As, dropped
// files, the tabs and the preview, and Cancel keeping the options.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QUrl>
#include <tiffio.h>

#include "settings/settings_records.h"
#include "shell/message_box.h"
#include "image/document/begin_recognition_dlg.h"
#include "image/document/recognition_page_list.h"
#include "image/document/page_thumbnail.h"
#include "image/document/part_name_dlg.h"
#include "image/document/recognition_options.h"
#include "platform/resources.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"

namespace {

using Dlg = CBeginRecognitionDlg;

// A bilevel TIFF file of `pages` pages of 64 x 48 pixels at 300 dpi, a bar on each.
void brdWriteTiff(const QString& path, int pages) {
  // A failed open returns from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // end their test as well.
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(tif, nullptr);
  for (int p = 0; p < pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 48);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 48);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // libtiff counts this page number from 0 and takes the total with it, so the first of three
    // pages is stored as 0 of 3.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
    uint8_t row[8] = {};
    for (uint32_t y = 0; y < 48; ++y) {
      // The bar is four rows high and four rows lower on each page: rows 10 to 13 on page 0, 18 to
      // 21 on page 2. From p = 10 on it would start at row 50, below the 48 rows, so later pages
      // of a long file are blank. With MINISWHITE a set bit is black.
      for (int i = 0; i < 8; ++i) row[i] = (y >= 10 + 4u * p && y < 14 + 4u * p) ? 0xFF : 0x00;
      TIFFWriteScanline(tif, row, y, 0);
    }
    // This ends the page and begins an empty directory, which is why the tags are set again on
    // each round.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// Reads the visible texts in row order, so a comparison with a list checks the order and the
// number of entries together.
QStringList brdTexts(const Dlg& d) {
  QStringList texts;
  for (int i = 0; i < d.PageList()->count(); ++i) texts << d.PageList()->item(i)->text();
  return texts;
}

// Replaces the selection and puts the caret on the first row given. NoUpdate moves the caret
// without touching the selection just made; the size check keeps an empty list from being
// dereferenced, and then the caret stays where it was.
void brdSelect(Dlg& d, std::initializer_list<int> rows) {
  d.PageList()->clearSelection();
  for (int row : rows) d.PageList()->item(row)->setSelected(true);
  if (rows.size() > 0) d.PageList()->setCurrentRow(*rows.begin(), QItemSelectionModel::NoUpdate);
}

// These three steer the part name dialog: the preset records the name it was opened with, the
// answer replaces that name unless it is empty, and the flag chooses between OK and Cancel. SetUp
// resets them, because they outlive a test.
QString g_brdPartPreset;
QString g_brdPartAnswer;
bool g_brdPartOk = true;
// The name is both input and output, so the preset has to be recorded before the answer overwrites
// it. An empty answer accepts the name the dialog proposed.
bool brdPartName(QString& name) {
  g_brdPartPreset = name;
  if (!g_brdPartAnswer.isEmpty()) name = g_brdPartAnswer;
  return g_brdPartOk;
}

// Gives a reference to the byte at the kPassMode offset inside the settings record, so a test can
// both set it and read back what the dialog stored.
uint8_t& brdPassMode() {
  return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings)[recognition_option_fields::kPassMode];
}

// The held keys count only while brdHeld is installed as the modifier source. A test that installs
// it must put the previous source back, or later calls in the same run would still see the keys
// held.
Qt::KeyboardModifiers g_brdHeld;
Qt::KeyboardModifiers brdHeld() { return g_brdHeld; }

// Gives each test three TIFF files in a scratch folder and saved copies of the global settings,
// which the dialog writes to. The tests call the dialog's handlers directly or click its buttons,
// and modal dialogs opened on the way are answered by scripts or by the part name answerer.
class BeginRecognition : public testing::Test {
 protected:
  // The globals are copied before a test can change them, and the modal log and scripts are
  // emptied so that counts of messages and pending scripts start at zero.
  void SetUp() override {
    ClearModalLog();
    ClearModalScripts();
    settings_ = theScoreDocumentSettings;
    app_ = theApplicationSettings;
    dirRecog_ = theDirRecog;
    g_brdPartPreset.clear();
    g_brdPartAnswer.clear();
    g_brdPartOk = true;
    a_ = dir_.file(QStringLiteral("alpha.tif"));
    name_ = dir_.file(QStringLiteral("name.tif"));
    z_ = dir_.file(QStringLiteral("zeta.tif"));
    ASSERT_NO_FATAL_FAILURE(brdWriteTiff(a_, 1));
    ASSERT_NO_FATAL_FAILURE(brdWriteTiff(name_, 3));
    ASSERT_NO_FATAL_FAILURE(brdWriteTiff(z_, 1));
  }
  // Putting the whole records back undoes every change to their flags, filter index and pass mode,
  // so the order of the tests does not matter. Scripts left over by a failed test are dropped too.
  void TearDown() override {
    theScoreDocumentSettings = settings_;
    theApplicationSettings = app_;
    theDirRecog = dirRecog_;
    ClearModalScripts();
  }
  // alpha.tif, name.tif p  1..3, zeta.tif.
  void Fill(Dlg& d) {
    // The files go in against the text order, so the order the tests see comes from the dialog and
    // not from the calls. AddFile returns the number of entries it added, one for each page.
    ASSERT_EQ(d.AddFile(z_), 1);
    ASSERT_EQ(d.AddFile(name_), 3);
    ASSERT_EQ(d.AddFile(a_), 1);
    // The buttons are brought in step here by hand, since the tests that follow click or query
    // them.
    d.UpdateButtons();
  }
  static bool Logged(const QString& text) {
    // The text is trimmed and searched for inside each logged line, because a line also holds the
    // caption. An empty text would match the first line there is.
    for (const QString& line : ModalLog())
      if (line.contains(text.trimmed())) return true;
    return false;
  }
  ScratchDir dir_;
  QString a_, name_, z_;
  // It lives as long as the fixture, so a test that groups entries or presses OK sets the globals
  // and pushes no script. The returned bool stands for OK or Cancel.
  DialogAnswerer<CPartNameDlg> partName_{[](CPartNameDlg& d) { return brdPartName(d.m_strName); }};
  ScoreDocumentSettings settings_;
  ApplicationSettings app_;
  QString dirRecog_;
};

TEST_F(BeginRecognition, FilesAreListedPageByPageInTextOrder) {
  CRecognitionPageList out;
  Dlg d(&out);
  ASSERT_NO_FATAL_FAILURE(Fill(d));
  EXPECT_EQ(brdTexts(d), (QStringList{"alpha.tif", "name.tif p  1", "name.tif p  2", "name.tif p  3", "zeta.tif"}));
  // Row 0 is alpha.tif and row 1 the first page of name.tif, so row 2 is its second page. Pages
  // count from 1, and Kind() is 2 for a page and 1 for a part.
  const RecognitionPageItem* second = d.ItemAt(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->path, name_);
  EXPECT_EQ(second->page, 2);
  EXPECT_EQ(second->Kind(), 2);

  // A PDF written in capitals is converted into a TIFF file beside it, whose pages are listed.
  const QString pdf = dir_.file(QStringLiteral("SCORE.PDF"));
  // The copy gets its capital extension here, so the test also covers that the extension is
  // recognised whatever its case.
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_SOURCE_DIR "/image/import/tests/data/staves.pdf"), pdf));
  EXPECT_GE(d.AddFile(pdf), 1);
  EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("SCORE.tif"))));
  // A one-page file is listed without a page number and a longer one with it, so either text
  // proves that the converted file was listed.
  EXPECT_TRUE(brdTexts(d).contains(QStringLiteral("SCORE.tif")) || brdTexts(d).contains(QStringLiteral("SCORE.tif p  1")))
      << brdTexts(d).join(QLatin1Char('|')).toStdString();
  // Adding files fills the dialog's own list; the caller's list stays empty until the dialog is
  // accepted.
  EXPECT_EQ(out.Count(), 0);
}

TEST_F(BeginRecognition, UnreadableFilesAreRefusedWithTheirMessage) {
  const QString damaged = dir_.file(QStringLiteral("damaged.tif"));
  QFile bad(damaged);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("II*\0garbage that is no image");
  bad.close();
  CRecognitionPageList out;
  Dlg d(&out);
  // A file that exists but holds no image and a file that does not exist take the same path:
  // nothing is added and one message appears.
  for (const QString& path : {damaged, dir_.file(QStringLiteral("missing.tif"))}) {
    // Emptied for each file, so that the size check below counts the messages of this file alone.
    ClearModalLog();
    EXPECT_EQ(d.AddFile(path), 0);
    ASSERT_EQ(ModalLog().size(), 1);
    EXPECT_TRUE(ModalLog().front().startsWith(path)) << "the caption is the path: " << ModalLog().front().toStdString();
    EXPECT_TRUE(Logged(LoadResString(kDamagedImage))) << ModalLog().front().toStdString();
  }
  EXPECT_EQ(d.PageList()->count(), 0);
}

// Remove, Move Up, Move Down, Save As, Group, Begin Recognition against the list and selection.
TEST_F(BeginRecognition, ButtonsFollowTheListAndTheSelection) {
  // The table spells out the rules. Remove needs a selection, Move Up one without the first row,
  // Move Down one without the last. Save As needs an entry in the list, Group a selection that
  // holds no part, and OK a list that is all pages or all parts.
  const struct {
    const char* name;
    bool group;  // rows 1..3 grouped into a part first
    std::vector<int> selected;
    bool remove, up, down, saveAs, groupButton, ok;
  } cases[] = {
      {"nothing selected", false, {}, false, false, false, true, false, true},
      {"first", false, {0}, true, false, true, true, true, true},
      {"last", false, {4}, true, true, false, true, true, true},
      {"middle two", false, {1, 2}, true, true, true, true, true, true},
      {"all", false, {0, 1, 2, 3, 4}, true, false, false, true, true, true},
      {"mixed list, a page", true, {0}, true, false, true, true, true, false},
      {"mixed list, the part", true, {1}, true, true, true, true, false, false},
      {"mixed list, part and page", true, {1, 2}, true, true, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRecognitionPageList out;
    Dlg d(&out);
    ASSERT_NO_FATAL_FAILURE(Fill(d));
    // Grouping rows 1 to 3 of five leaves alpha.tif, the part and zeta.tif. In the mixed cases row
    // 1 is therefore the part and row 2 the last row, which is why part and page together cannot
    // move down.
    if (c.group) {
      brdSelect(d, {1, 2, 3});
      d.OnGroupToScorePart();
      ASSERT_EQ(d.PageList()->count(), 3);
    }
    // Grouping leaves the new part selected, so the selection is cleared before the rows of the
    // case are set.
    d.PageList()->clearSelection();
    for (int row : c.selected) d.PageList()->item(row)->setSelected(true);
    d.UpdateButtons();
    EXPECT_EQ(d.Button(Dlg::IDC_REMOVE_FILES)->isEnabled(), c.remove);
    EXPECT_EQ(d.Button(Dlg::IDC_MOVE_UP)->isEnabled(), c.up);
    EXPECT_EQ(d.Button(Dlg::IDC_MOVE_DOWN)->isEnabled(), c.down);
    EXPECT_EQ(d.Button(Dlg::IDC_SAVE_AS)->isEnabled(), c.saveAs);
    EXPECT_EQ(d.Button(Dlg::IDC_GROUP)->isEnabled(), c.groupButton);
    EXPECT_EQ(d.Button(Dlg::IDC_OK)->isEnabled(), c.ok);
  }
  CRecognitionPageList out;
  // No UpdateButtons call here: a newly built dialog must already have these buttons disabled.
  Dlg empty(&out);
  EXPECT_FALSE(empty.Button(Dlg::IDC_OK)->isEnabled());
  EXPECT_FALSE(empty.Button(Dlg::IDC_SAVE_AS)->isEnabled());
  EXPECT_FALSE(empty.Button(Dlg::IDC_REMOVE_FILES)->isEnabled());
}

TEST_F(BeginRecognition, MovingAndRemovingEntries) {
  CRecognitionPageList out;
  Dlg d(&out);
  ASSERT_NO_FATAL_FAILURE(Fill(d));
  const QStringList start = brdTexts(d);
  // The first entry cannot go up: nothing moves, the buttons stay in step.
  brdSelect(d, {0, 2});
  // The handler is called directly, past its disabled button, so it has to refuse by itself. Row 2
  // could move but stays too: the selection moves as a whole or not at all.
  d.OnMoveUp();
  EXPECT_EQ(brdTexts(d), start);
  EXPECT_FALSE(d.Button(Dlg::IDC_MOVE_UP)->isEnabled());

  // Rows 1 and 2 go to 0 and 1, and alpha.tif, which stood above them, drops to row 2. The
  // selection travels with the moved entries, so a second press would go on with the same ones.
  brdSelect(d, {1, 2});
  d.OnMoveUp();
  EXPECT_EQ(brdTexts(d), (QStringList{"name.tif p  1", "name.tif p  2", "alpha.tif", "name.tif p  3", "zeta.tif"}));
  EXPECT_TRUE(d.PageList()->item(0)->isSelected() && d.PageList()->item(1)->isSelected());
  EXPECT_FALSE(d.PageList()->item(2)->isSelected());
  EXPECT_EQ(d.ItemAt(0)->page, 1);
  EXPECT_EQ(d.ItemAt(2)->path, a_) << "the items move with their texts";

  // alpha.tif and the third page of name.tif trade places with zeta.tif below them. They now end
  // at the last row, so Move Down must go off.
  brdSelect(d, {2, 3});
  d.OnMoveDown();
  EXPECT_EQ(brdTexts(d), (QStringList{"name.tif p  1", "name.tif p  2", "zeta.tif", "alpha.tif", "name.tif p  3"}));
  EXPECT_FALSE(d.Button(Dlg::IDC_MOVE_DOWN)->isEnabled());

  // Shift+Ctrl held: Remove only beeps.
  g_brdHeld = Qt::ShiftModifier | Qt::ControlModifier;
  // The previous source is kept to be put back before the next removal, which would otherwise be
  // refused as well.
  ModifierSource previous = SetModifierSource(brdHeld);
  brdSelect(d, {0});
  d.OnRemoveFiles();
  EXPECT_EQ(d.PageList()->count(), 5);
  SetModifierSource(previous);

  // Removing the last two selects the new last entry.
  brdSelect(d, {3, 4});
  // The first removed index is 3, but three entries remain, so the selection falls back to index
  // 2.
  d.OnRemoveFiles();
  EXPECT_EQ(brdTexts(d), (QStringList{"name.tif p  1", "name.tif p  2", "zeta.tif"}));
  EXPECT_TRUE(d.PageList()->item(2)->isSelected());
  brdSelect(d, {0});
  d.OnRemoveFiles();
  EXPECT_EQ(brdTexts(d), (QStringList{"name.tif p  2", "zeta.tif"}));
  EXPECT_TRUE(d.PageList()->item(0)->isSelected()) << "the entry now at the first removed index";
}

TEST_F(BeginRecognition, GroupToScorePartInsertsThePart) {
  CRecognitionPageList out;
  Dlg d(&out);
  ASSERT_NO_FATAL_FAILURE(Fill(d));
  // Cancelled: nothing changes.
  g_brdPartOk = false;
  // Rows 1 and 3 are not neighbours: the page between them must stay in the list as a loose entry.
  brdSelect(d, {1, 3});
  d.OnGroupToScorePart();
  EXPECT_EQ(d.PageList()->count(), 5);
  // The first selected text is "name.tif p  1"; cut at its last dot it proposes "name".
  EXPECT_EQ(g_brdPartPreset, QStringLiteral("name")) << "the first selected text up to its last '.'";

  g_brdPartOk = true;
  g_brdPartAnswer = QStringLiteral("Violin");
  // Called again without a new selection, which also shows that Cancel left the selected rows
  // alone.
  d.OnGroupToScorePart();
  // The part takes the row of its first page, so it stands at row 1 and the second page, left out
  // of the group, follows it.
  EXPECT_EQ(brdTexts(d), (QStringList{"alpha.tif", "PART: Violin", "name.tif p  2", "zeta.tif"}));
  RecognitionPageItem* part = d.ItemAt(1);
  ASSERT_EQ(part->Kind(), 1);
  EXPECT_EQ(part->path, QStringLiteral("Violin"));
  ASSERT_EQ(part->group->Count(), 2);
  // GetFirst starts the group's iteration and GetNext moves it on, so these two checks depend on
  // their order. The pages keep their list order inside the part.
  EXPECT_EQ(part->group->GetFirst()->page, 1);
  EXPECT_EQ(part->group->GetNext()->page, 3);
  EXPECT_TRUE(d.PageList()->item(1)->isSelected());
  EXPECT_FALSE(d.Button(Dlg::IDC_GROUP)->isEnabled()) << "a part cannot be grouped";
}

TEST_F(BeginRecognition, OkHandsThePartsOverInOrder) {
  // Loose pages: one part named after the first entry, then every page in list order.
  {
    CRecognitionPageList out;
    Dlg d(&out);
    ASSERT_NO_FATAL_FAILURE(Fill(d));
    theApplicationSettings.flags &= ~0x200u;
    d.Button(Dlg::IDC_OK)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.PageList()->count(), 0);
    // Five pages and the part entry in front of them make six.
    ASSERT_EQ(out.Count(), 6);
    EXPECT_EQ(out.GetFirst()->path, QStringLiteral("alpha"));
    // GetCurrent stays on the entry GetFirst reached. It is a part whose own group is empty,
    // because its pages follow it as entries of the same list.
    EXPECT_EQ(out.GetCurrent()->Kind(), 1);
    EXPECT_EQ(out.GetCurrent()->group->Count(), 0);
    EXPECT_EQ(out.GetNext()->path, a_);
    // This GetNext moves on once more, so it looks at the third entry, the first page of name.tif,
    // and not at alpha.tif again.
    EXPECT_EQ(out.GetNext()->page, 1);
    EXPECT_EQ(g_brdPartPreset, QString()) << "no name asked without flag 0x200";
  }
  // With flag 0x200 the name is asked; Cancel leaves the dialog open with its entries.
  {
    CRecognitionPageList out;
    Dlg d(&out);
    ASSERT_NO_FATAL_FAILURE(Fill(d));
    theApplicationSettings.flags |= 0x200u;
    g_brdPartOk = false;
    // -5 is neither Accepted nor Rejected, so finding it again after the click proves that the
    // dialog was not closed.
    d.setResult(-5);
    d.Button(Dlg::IDC_OK)->click();
    EXPECT_EQ(d.result(), -5);
    EXPECT_EQ(d.PageList()->count(), 5);
    EXPECT_EQ(out.Count(), 0);
    // The same dialog is accepted on the second try, so the cancelled name must have left its
    // entries usable.
    g_brdPartOk = true;
    g_brdPartAnswer = QStringLiteral("Choir");
    d.Button(Dlg::IDC_OK)->click();
    ASSERT_EQ(out.Count(), 6);
    EXPECT_EQ(out.GetFirst()->path, QStringLiteral("Choir"));
  }
  // Parts: each part followed by its pages; a mixed list hands nothing over.
  {
    CRecognitionPageList out;
    Dlg d(&out);
    ASSERT_NO_FATAL_FAILURE(Fill(d));
    g_brdPartAnswer = QStringLiteral("Voice");
    brdSelect(d, {1, 2, 3});
    d.OnGroupToScorePart();
    // At this point alpha.tif and zeta.tif are still loose beside the part Voice, so accept() must
    // return without a result and without handing anything over.
    d.setResult(-5);
    d.accept();
    EXPECT_EQ(d.result(), -5) << "mixed list";
    EXPECT_EQ(out.Count(), 0);
    // Each remaining loose page becomes a part of its own. A part replaces its single page at the
    // same row, so zeta.tif is still at row 2 for the second grouping.
    g_brdPartAnswer = QStringLiteral("Piano");
    brdSelect(d, {0});
    d.OnGroupToScorePart();
    g_brdPartAnswer = QStringLiteral("Bass");
    brdSelect(d, {2});
    d.OnGroupToScorePart();
    ASSERT_EQ(brdTexts(d), (QStringList{"PART: Piano", "PART: Voice", "PART: Bass"}));
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    QStringList order;
    for (RecognitionPageItem* e = out.GetFirst(); e; e = out.GetNext()) {
      // A part is noted by its name and a page by its number, so one list shows that each part
      // comes before its own pages.
      order << (e->Kind() == 1 ? e->path : QString::number(e->page));
      if (e->group) {
        EXPECT_EQ(e->group->Count(), 0) << "the pages moved behind their part";
      }
    }
    EXPECT_EQ(order, (QStringList{"Piano", "1", "Voice", "1", "2", "3", "Bass", "1"}));
  }
}

// More than 64 pages for a part is said before the hand-over: Cancel keeps the dialog open, OK
// starts a new part after the 64th page.
TEST_F(BeginRecognition, OkOffersNewPartsForMoreThan64Pages) {
  // 65 pages are one more than a part takes, the smallest case that needs a second part.
  const QString book = dir_.file(QStringLiteral("book.tif"));
  ASSERT_NO_FATAL_FAILURE(brdWriteTiff(book, 65));
  CRecognitionPageList out;
  Dlg d(&out);
  ASSERT_EQ(d.AddFile(book), 65);
  d.UpdateButtons();
  theApplicationSettings.flags &= ~0x200u;
  QString asked;
  // The scripts are used up in the order they are pushed: the first click on OK meets Cancel
  // (button 1), the second meets OK (button 0). The button is captured by value, since the loop
  // variable is gone when a script runs.
  for (int button : {1, 0})  // Cancel, then OK
    PushModalScript([&asked, button](QDialog& dialog) {
      auto& box = static_cast<CMessageBoxDlg&>(dialog);
      asked = box.TextLabel()->text();
      box.Button(button)->click();
    });
  d.setResult(-5);
  d.Button(Dlg::IDC_OK)->click();
  EXPECT_TRUE(asked.contains(QStringLiteral("at most 64 pages, and \"book\" has 65"))) << asked.toStdString();
  EXPECT_EQ(d.result(), -5);
  EXPECT_EQ(d.PageList()->count(), 65);
  EXPECT_EQ(out.Count(), 0);
  d.Button(Dlg::IDC_OK)->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // Both questions were asked, once for each click.
  EXPECT_EQ(PendingModalScripts(), 0);
  std::vector<RecognitionPartSize> parts = RecognitionPartSizes(out);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, QStringLiteral("book"));
  // The 65 pages are split as 64 and 1, and the second part takes the first one's name with a
  // number added.
  EXPECT_EQ(parts[0].pages, 64);
  EXPECT_EQ(parts[1].name, QStringLiteral("book (2)"));
  EXPECT_EQ(parts[1].pages, 1);
}

TEST_F(BeginRecognition, OkAndCancelStoreTheOptionsWithAutoPreview) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // The settings are written before the dialog is built, so its controls start from them. Bit 0
    // is clear and bit 1, the endings option, is set in 0x0496.
    theScoreDocumentSettings.recognitionFlags = 0x0496 & ~1u;
    brdPassMode() = 3;
    CRecognitionPageList out;
    Dlg d(&out);
    ASSERT_NO_FATAL_FAILURE(Fill(d));
    // The option boxes carry their control id as object name, which is how the test reaches one
    // without an accessor.
    auto* endings = d.findChild<QCheckBox*>(QString::number(recognition_option_ids::kEndings));
    ASSERT_NE(endings, nullptr);
    endings->setChecked(!endings->isChecked());
    ok ? d.accept() : d.reject();
    EXPECT_EQ(d.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(theScoreDocumentSettings.recognitionFlags & 1u, 1u) << "auto preview is always on";
    // Bit 1 of 0x0496 is 1, and the box was toggled, so 0 is expected after OK and after Cancel
    // alike: Cancel drops the pages but keeps the options.
    EXPECT_EQ((theScoreDocumentSettings.recognitionFlags >> 1) & 1u, (0x0496u >> 1 & 1u) ^ 1u);
    EXPECT_EQ(brdPassMode(), 0);
    EXPECT_EQ(d.PageList()->count(), 0);
    // Six is the part entry and five pages; after Cancel the caller's list is untouched, although
    // the dialog's own list is empty in both cases.
    EXPECT_EQ(out.Count(), ok ? 6 : 0);
  }
}

// Answers the next file dialog with files of the scratch folder.
void brdAnswerFiles(const QStringList& paths, int filter, QStringList* seen) {
  // The script runs after this function has returned, so everything is captured by value. The list
  // behind `seen` belongs to the caller and must live until the dialog has been answered.
  PushModalScript([=](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    *seen << (files ? files->windowTitle() + QStringLiteral("|") + files->directory().path() : QStringLiteral("other"));
    if (!files) return dialog.reject();
    files->selectNameFilter(files->nameFilters().value(filter));
    QStringList names;
    // Several names are typed the way the file dialog reads them, each in quotes with spaces
    // between; a single name is typed bare.
    for (const QString& p : paths) names << QLatin1Char('"') + QFileInfo(p).fileName() + QLatin1Char('"');
    files->setDirectory(QFileInfo(paths.front()).absolutePath());
    if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      edit->setText(paths.size() == 1 ? QFileInfo(paths.front()).fileName() : names.join(QLatin1Char(' ')));
    // QFileDialog narrows the access to done(), so the call goes through QDialog. It is virtual,
    // and the file dialog's own version still runs.
    static_cast<QDialog*>(files)->done(QDialog::Accepted);
  });
}

TEST_F(BeginRecognition, AddFilesThroughTheFileDialog) {
  CRecognitionPageList out;
  Dlg d(&out);
  theDirRecog = dir_.path();
  // The stored filter index counts from 1 while the script's counts from 0, so choosing filter 1
  // must store 2.
  theApplicationSettings.reserved5 = 1;
  QStringList seen;
  brdAnswerFiles({z_, name_}, 1, &seen);
  d.OnAddFiles();
  EXPECT_EQ(PendingModalScripts(), 0);
  EXPECT_EQ(brdTexts(d), (QStringList{"name.tif p  1", "name.tif p  2", "name.tif p  3", "zeta.tif"}));
  EXPECT_EQ(theApplicationSettings.reserved5, 2) << "the filter index is kept";
  // With several files chosen the folder is remembered; the single file further down leaves its
  // full path instead.
  EXPECT_EQ(QFileInfo(theDirRecog).absoluteFilePath(), QFileInfo(dir_.path()).absoluteFilePath());
  ASSERT_EQ(seen.size(), 1);

  // Shift+Ctrl: a folder browser first chooses where the file dialog starts.
  g_brdHeld = Qt::ShiftModifier | Qt::ControlModifier;
  ModifierSource previous = SetModifierSource(brdHeld);
  seen.clear();
  // The folder browser opens first and takes this script. It is cancelled, so the file dialog
  // behind it must fall back to the remembered folder.
  PushModalScript([&](QDialog& dialog) {
    seen << dialog.windowTitle();
    dialog.reject();
  });
  brdAnswerFiles({a_}, 0, &seen);
  d.OnAddFiles();
  // Put back before the ASSERT below, which would leave the test with the keys still held.
  SetModifierSource(previous);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0], LoadResString(24621));
  EXPECT_TRUE(seen[1].endsWith(QFileInfo(dir_.path()).fileName())) << "DirRecog when no folder was chosen";
  EXPECT_EQ(d.PageList()->item(0)->text(), QStringLiteral("alpha.tif"));
  EXPECT_EQ(theDirRecog, a_) << "one file: its own path";

  // A fresh profile: the documents folder, not the folder the program was started from.
  theDirRecog.clear();
  seen.clear();
  PushModalScript([&](QDialog& dialog) {
    seen << qobject_cast<QFileDialog*>(&dialog)->directory().absolutePath();
    dialog.reject();
  });
  d.OnAddFiles();
  ASSERT_EQ(seen.size(), 1);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Where the documents folder does not exist, as on a bare test machine, the home folder is
  // expected.
  EXPECT_EQ(seen[0], QDir(QDir(documents).exists() ? documents : QDir::homePath()).absolutePath());
}

TEST_F(BeginRecognition, SaveAsWritesThePagesIntoOneFile) {
  // The existing file has a capital extension and the dialogs below are given book.tif; the saved
  // entries must show the spelling of the existing file.
  const QString target = dir_.file(QStringLiteral("book.TIF"));
  ASSERT_NO_FATAL_FAILURE(brdWriteTiff(target, 1));  // an existing file is replaced
  CRecognitionPageList out;
  Dlg d(&out);
  ASSERT_NO_FATAL_FAILURE(Fill(d));
  QStringList seen;
  PushModalScript([&](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    if (!files) {
      ADD_FAILURE() << "a file dialog was expected";
      return dialog.reject();
    }
    // Noted before the script changes anything, so it is the filter the dialog itself proposed.
    seen << files->selectedNameFilter();
    files->setDirectory(dir_.path());
    if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(QStringLiteral("book.tif"));
    files->selectFile(QStringLiteral("book.tif"));
    static_cast<QDialog*>(files)->done(QDialog::Accepted);
  });
  d.OnSaveAs();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].startsWith(QStringLiteral("Tiff CCITT G4"))) << "filter index 2";
  // One page of alpha.tif, three of name.tif and one of zeta.tif make five. After the save the
  // list shows the pages of the new file in place of the old entries.
  EXPECT_EQ(brdTexts(d), (QStringList{"book.TIF p  1", "book.TIF p  2", "book.TIF p  3", "book.TIF p  4", "book.TIF p  5"}));
  EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("OVT00001.TIF")))) << "the work file became the target";

  // A page that cannot be read stops the save: the target stays, the entries stay, a message says so.
  const QByteArray before = [&] {
    QFile f(target);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  const QString gone = dir_.file(QStringLiteral("gone.tif"));
  ASSERT_NO_FATAL_FAILURE(brdWriteTiff(gone, 1));
  ASSERT_EQ(d.AddFile(gone), 1);
  // The file is removed after it was listed, because AddFile would refuse a missing one. The save
  // then finds the page unreadable partway through its work.
  QFile::remove(gone);
  ClearModalLog();
  PushModalScript([&](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    if (!files) {
      ADD_FAILURE() << "a file dialog was expected";
      return dialog.reject();
    }
    files->setDirectory(dir_.path());
    if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(QStringLiteral("book.tif"));
    static_cast<QDialog*>(files)->done(QDialog::Accepted);
  });
  d.OnSaveAs();
  // The five saved pages and the unreadable one are all still listed.
  EXPECT_EQ(d.PageList()->count(), 6);
  EXPECT_TRUE(Logged(LoadResString(24680).trimmed()));
  QFile after(target);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
  EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("OVT00001.TIF"))));
}

TEST_F(BeginRecognition, DroppedFilesAreAdded) {
  CRecognitionPageList out;
  Dlg d(&out);
  d.resize(600, 500);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(z_), QUrl::fromLocalFile(name_)});
  const QPointF at = d.PageList()->geometry().center();
  // The enter event comes first, as in a real drag, and must be accepted by the dialog itself.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&d, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&d, &drop);
  EXPECT_EQ(brdTexts(d), (QStringList{"name.tif p  1", "name.tif p  2", "name.tif p  3", "zeta.tif"}));
  // No UpdateButtons call is made here, so the drop handler has to bring the buttons in step.
  EXPECT_TRUE(d.Button(Dlg::IDC_OK)->isEnabled());
}

TEST_F(BeginRecognition, TabsSwitchBetweenPreviewAndOptions) {
  CRecognitionPageList out;
  Dlg d(&out);
  ASSERT_NO_FATAL_FAILURE(Fill(d));
  d.resize(640, 620);
  // isVisible() is true only for a control whose window is shown, so the tab checks need a shown
  // dialog.
  d.show();
  ASSERT_EQ(d.Tabs()->count(), 2);
  EXPECT_EQ(d.Tabs()->tabText(0), QStringLiteral("Preview"));
  EXPECT_EQ(d.Tabs()->currentIndex(), Dlg::kOptionsTab);
  EXPECT_FALSE(d.Preview()->isVisible());
  EXPECT_TRUE(d.OptionControls()->isVisible());
  // With this variable set the test also leaves pictures of both tabs in that folder; the checks
  // do not depend on them.
  const QString render = qEnvironmentVariable("ORVANTA_RENDER_DIR");
  if (!render.isEmpty()) d.grab().save(render + QStringLiteral("/begin_recognition_options.png"));

  brdSelect(d, {2});
  EXPECT_FALSE(d.Preview()->HasPicture()) << "no preview on the options tab";
  // Row 2 was selected while the options were showing, so the switch of tabs itself has to load
  // its picture.
  d.Tabs()->setCurrentIndex(Dlg::kPreviewTab);
  EXPECT_TRUE(d.Preview()->isVisible());
  EXPECT_FALSE(d.OptionControls()->isVisible());
  EXPECT_TRUE(d.Preview()->HasPicture()) << "the caret entry is shown";
  brdSelect(d, {1, 2});
  EXPECT_FALSE(d.Preview()->HasPicture()) << "two entries selected";
  brdSelect(d, {3});
  EXPECT_TRUE(d.Preview()->HasPicture());
  if (!render.isEmpty()) d.grab().save(render + QStringLiteral("/begin_recognition_preview.png"));
  d.OnListDoubleClick(4);
  EXPECT_TRUE(d.Preview()->HasPicture());
  g_brdPartAnswer = QStringLiteral("P");
  // alpha.tif at row 0 becomes a part at the same row, so the double click below meets an entry
  // without a picture of its own.
  brdSelect(d, {0});
  d.OnGroupToScorePart();
  d.OnListDoubleClick(0);
  EXPECT_FALSE(d.Preview()->HasPicture()) << "a part clears the preview";
  d.Tabs()->setCurrentIndex(Dlg::kOptionsTab);
  EXPECT_FALSE(d.Preview()->isVisible());
  d.reject();
}

}  // namespace

namespace {

TEST(PartNameDialog, KeepsSixtyFourCharacters) {
  // The edit field is found by its control id as object name, in whichever dialog a script is
  // handed.
  auto edit = [](QDialog& d) { return d.findChild<QLineEdit*>(QString::number(CPartNameDlg::kEdit)); };
  QString name = QStringLiteral("Page one");
  PushModalScript([&edit](QDialog& d) {
    EXPECT_EQ(edit(d)->text(), QStringLiteral("Page one"));
    // 80 characters go in and 64 must come back: the name is cut and not refused.
    edit(d)->setText(QString(80, QLatin1Char('x')));
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  ASSERT_TRUE(RunPartNameDialog(name));
  EXPECT_EQ(name, QString(64, QLatin1Char('x')));
  PushModalScript([](QDialog& d) { d.reject(); });
  EXPECT_FALSE(RunPartNameDialog(name));
}

}  // namespace
