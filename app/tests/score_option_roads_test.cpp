// The option, print and image dialogs on their roads in the program: Associate Image Files writes
// the page texts that a saved score keeps, the print driver and scope questions decide the print's
// pages, the Properties tool makes one undo step, Rotate > Any... turns the page by whole degrees,
// and a grey TIFF read with asking shows the installed threshold dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <cstring>
#include <memory>
#include <string>

#include "app/main_frame.h"
#include "app/notation_app.h"
#include "app/shell_windows.h"
#include "app/tests/program_dialogs_fixture.h"
#include "image/document/image_doc.h"
#include "image/document/image_edit_dialogs.h"
#include "image/document/page_bitmap.h"
#include "image/image_api.h"
#include "image/page/tests/page_fixtures.h"
#include "image/image_list.h"
#include "image/image_record.h"
#include "image/rotation.h"
#include "image/threshold.h"
#include "image/tiff_file.h"
#include "platform/bytes.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_template.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_editing.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_removal.h"
#include "score/model/score_store.h"
#include "score/document/associate_images_dialog.h"
#include "score/engine/stem_prop_dialog.h"
#include "score/tools/tests/dialog_test.h"
#include "settings/settings_records.h"

namespace {

// Drives dialogs through a real application and main frame. A test queues its answers with
// PushModalScript before the call that opens the dialog, since a modal dialog holds up the caller,
// and then checks the document, settings or image that results. Scripts answer in the order they
// were pushed, and TearDown expects none to be left. The two settings records are globals, so the
// fixture copies them before a test and puts them back after it.
constexpr unsigned kNewScoreTemplate = 1;
constexpr unsigned kCmdRotateAny = 141, kCmdInsertPartAfter = 32829;
constexpr uint32_t kAskPrintDriver = 0x40;

// A TIFF of `pages` small bilevel pages, each with a bar of its own length.
bool WriteTiff(const QString& path, int pages) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < pages; ++i) {
    std::vector<std::string> page(12, std::string(40, '.'));
    // Removes and inserts the same number of characters, so the row stays 40 wide: page 0 fills
    // columns 4 to 13, page 2 columns 4 to 15. This holds up to 27 pages; a longer bar would widen
    // the row.
    page[5].replace(4, static_cast<size_t>(10 + i), static_cast<size_t>(10 + i), '#');
    rows.push_back(page);
  }
  return WriteRowsTiff(path.toStdString(), rows, PHOTOMETRIC_MINISWHITE);
}

// Holds the application and frame by pointer so that they are made after the base SetUp and
// destroyed before the base TearDown.
class ProgramRoads : public ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    savedApp_ = theApplicationSettings;
    savedView_ = theScoreViewSettings;
    app_ = std::make_unique<CNotationApp>();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create());
    app_->SetMainFrame(frame_.get());
    ProgramShellWindows().RegisterDocTemplates(*app_);
  }
  void TearDown() override {
    EXPECT_EQ(PendingModalScripts(), 0) << "a scripted dialog was not shown";
    // Documents close while the frame and application still exist, and the frame is detached
    // before it is deleted so the application keeps no pointer to it.
    app_->Docs().CloseAllDocuments();
    app_->SetMainFrame(nullptr);
    frame_.reset();
    app_.reset();
    theApplicationSettings = savedApp_;
    theScoreViewSettings = savedView_;
    ProgramDialogs::TearDown();
  }
  // File > New with the dialog's defaults.
  CEMFDoc* NewScore() {
    // Queued first because opening the template with an empty path shows the New dialog. The
    // result is null if no score document comes back.
    PushModalScript([](QDialog& d) { PressOk(d); });
    return qobject_cast<CEMFDoc*>(app_->GetDocTemplate(kNewScoreTemplate)->OpenDocumentFile(QString()));
  }
  static CEMFView* ViewOf(CEMFDoc* doc) {
    for (View* view : doc->Views())
      if (auto* v = qobject_cast<CEMFView*>(view)) return v;
    return nullptr;
  }

  ScratchDir dir_;
  std::unique_ptr<CNotationApp> app_;
  std::unique_ptr<CMainFrame> frame_;
  ApplicationSettings savedApp_{};
  ScoreViewSettings savedView_{};
};

// Uses cursor 3, which leaves the place of cursor 0 alone. A page that cannot be entered gives "?"
// and leaves value unset, which keeps a failed lookup apart from the empty text of a page with no
// image.
std::string PageText(ScoreHeader* h, int page, int* value) {
  CursorReset(h, 3);
  if (CursorEnterPart(h, 3, 0) <= 0 || CursorEnterPage(h, 3, page) <= 0) return "?";
  *value = PageGetNumberValue(h, 3);
  const std::string text(reinterpret_cast<const char*>(PageGetText(h, 3)));
  CursorReset(h, 3);
  return text;
}

}  // namespace

TEST_F(ProgramRoads, AssociateOkWritesThePageTextsThatTheSavedScoreKeeps) {
  ASSERT_TRUE(WriteTiff(dir_.file("three.tif"), 3));
  CEMFDoc* doc = NewScore();
  ASSERT_NE(doc, nullptr);
  CEMFView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  // Clears the flag so that the check after Cancel speaks only of the dialog.
  doc->SetModifiedFlag(false);

  // Cancel writes nothing.
  PushModalScript([&](QDialog& d) {
    // The cast is unchecked: this script must meet the associate dialog and no other.
    auto& dlg = static_cast<CAssociateImagesDlg&>(d);
    dlg.AddImageFile(dir_.file("three.tif"));
    // List rows count from 0, so row 1 is the second image page; the score keeps it as 2.
    dlg.Images()->setCurrentRow(1);
    // Assigns the image page before rejecting, so the test shows that an assignment made in the
    // dialog reaches the score only through OK.
    d.findChild<QPushButton*>("1025")->click();
    d.reject();
  });
  view->OnViewAssociateImageFiles();
  int value = -1;
  EXPECT_EQ(PageText(doc->GetScore()->GetHeader(), 0, &value), "");
  EXPECT_FALSE(doc->IsModified());

  // OK: the first score page takes the second image page.
  PushModalScript([&](QDialog& d) {
    auto& dlg = static_cast<CAssociateImagesDlg&>(d);
    EXPECT_EQ(dlg.AddImageFile(dir_.file("three.tif")), 3);
    dlg.Images()->setCurrentRow(1);
    d.findChild<QPushButton*>("1025")->click();
    EXPECT_EQ(dlg.Pages()->topLevelItem(0)->text(1), QStringLiteral("three.tif, p. 2"));
    PressOk(d);
  });
  view->OnViewAssociateImageFiles();
  EXPECT_TRUE(doc->IsModified());
  // The score keeps the full path, though the dialog's page list shows just the file name.
  EXPECT_EQ(PageText(doc->GetScore()->GetHeader(), 0, &value), dir_.file("three.tif").toStdString());
  EXPECT_EQ(value, 2);

  // Saved and opened again, the page keeps its image file and page.
  const QString saved = dir_.file("associated.enf");
  ASSERT_TRUE(doc->OnSaveDocument(saved));
  // Closing ends the use of doc and view. The texts checked below must therefore come from the
  // saved file, not from the score in memory.
  app_->Docs().CloseAllDocuments();
  auto* reopened = qobject_cast<CEMFDoc*>(app_->OpenDocumentFile(saved));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(PageText(reopened->GetScore()->GetHeader(), 0, &value), dir_.file("three.tif").toStdString());
  EXPECT_EQ(value, 2);
}

// Print Driver, then the print scope of a two-part score, through the view's print preparation.
TEST_F(ProgramRoads, PrintDriverAndScopeDecideThePrintsPages) {
  CEMFDoc* doc = NewScore();
  ASSERT_NE(doc, nullptr);
  // Inserting a part asks through a dialog too; its defaults are accepted.
  PushModalScript([](QDialog& d) { PressOk(d); });
  ASSERT_TRUE(DispatchCommand(*doc, kCmdInsertPartAfter));
  ASSERT_EQ(ScoreGetPartCount(doc->GetScore()->GetHeader()), 2);
  CEMFView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  theApplicationSettings.flags |= kAskPrintDriver;

  // Answers the driver question, which comes before the scope. Checking 1040 clears
  // kAskPrintDriver, so the later preparations in this test need a script for the scope alone.
  PushModalScript([](QDialog& d) {
    d.findChild<QRadioButton*>("1057")->click();
    d.findChild<QCheckBox*>("1040")->setChecked(true);
    PressOk(d);
  });
  PushModalScript([](QDialog& d) {
    d.findChild<QComboBox*>("1136")->setCurrentIndex(1);  // every part
    PressOk(d);
  });
  CEMFView::PrintInfo info;
  info.preview = true;
  ASSERT_EQ(view->OnPreparePrinting(info), 1);
  EXPECT_EQ(info.maxPage, 2) << "one page of each part";
  EXPECT_EQ(theApplicationSettings.flags & kAskPrintDriver, 0u) << "\"don't ask again\" is kept";

  // The current part only; then Cancel of the scope ends the print.
  PushModalScript([](QDialog& d) { PressOk(d); });
  CEMFView::PrintInfo one;
  one.preview = true;
  ASSERT_EQ(view->OnPreparePrinting(one), 1);
  EXPECT_EQ(one.maxPage, 1);
  PushModalScript([](QDialog& d) { d.reject(); });
  EXPECT_EQ(view->OnPreparePrinting(one), 0);
}

// The Properties tool on a stem: one undo step of the staff, or of the whole score when the values
// go to every stem; Undo brings the bytes back.
TEST_F(ProgramRoads, PropertiesToolMakesOneUndoStep) {
  CEMFDoc* doc = NewScore();
  ASSERT_NE(doc, nullptr);
  CEMFScore* score = doc->GetScore();
  ScoreHeader* h = score->GetHeader();
  // Puts cursor 0 on the first staff, where the insertions and the stream walk below work.
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  const ShortRect staff = *CursorGetStaffRect(h, 0);
  int stems[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const ShortPoint at{static_cast<int16_t>(staff.left + 300 + 200 * i), static_cast<int16_t>(staff.top + 20)};
    ASSERT_GE(StaffInsertChordAtPoint(h, at, 4, 0, 8, 1, 0, 0, 0), 0);
  }
  int n = 0;
  // Keeps offsets of the first two stems rather than pointers, so a record can be looked up afresh
  // after an edit or Undo. The values are written straight into the records, before the snapshot,
  // which makes 50 the value Undo must return to.
  ForEachRecord(CursorStream(h, 0), 0, [&](int offset, uint8_t* rec) {
    if (RecordGetKind(rec) == kKindStem && n < 2) {
      rec[stem::kArticulations] = 0x40;  // staccato
      rec[stem::kStaccatoPlayback] = 50;
      stems[n++] = offset;
    }
    return true;
  });
  ASSERT_EQ(n, 2);
  // Reads the stream under cursor 0, so the cursor must stand on the first staff; hence the seeks
  // after the edit and after Undo. It also relies on the property edit leaving the record offsets
  // as they were.
  auto stemAt = [&](int i) { return StreamRecordAt(CursorStream(score->GetHeader(), 0), stems[i]); };
  const ShortRect* e = record::Extent(stemAt(0));
  // Extents are relative to the staff, so its corner is added to the middle of the stem: an extent
  // from 300 to 304 gives staff.left + 302.
  const int x = staff.left + (e->left + e->right) / 2, y = staff.top + (e->top + e->bottom) / 2;
  // Copies the bytes, so later edits of the record do not change the snapshot.
  const QByteArray before(reinterpret_cast<const char*>(stemAt(0)), 36);

  // The kind is the journal entry expected for the step: 512 when one staff is kept, 32 when the
  // whole score is.
  const struct {
    bool all;
    int kind;
  } cases[] = {{false, 512}, {true, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.all);
    ScoreStore* store = doc->GetStore();
    PushModalScript([&](QDialog& d) {
      d.findChild<QSlider*>(QString::number(CStemPropDlg::IDC_SLIDER))->setValue(70);
      d.findChild<QCheckBox*>(QString::number(CStemPropDlg::IDC_APPLY_ALL))->setChecked(c.all);
      PressOk(d);
    });
    // The edit is given a point but no staff, so the cursor is placed first.
    ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(score->EditStemProperties(x, y), c.all ? 4 : 1);
    EXPECT_EQ(store->journalKinds[store->journalNewest], c.kind);
    ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(stemAt(0)[stem::kStaccatoPlayback], 70);
    // Without "apply to all" the second stem must keep its 50.
    EXPECT_EQ(stemAt(1)[stem::kStaccatoPlayback], c.all ? 70 : 50);
    // The second case starts from what this Undo restores, so both cases begin with 50 in each
    // stem.
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo)) << "one Undo takes back every stem";
    ASSERT_TRUE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stemAt(0)), 36), before);
    EXPECT_EQ(stemAt(1)[stem::kStaccatoPlayback], 50);
  }
}

// Rotate > Any... in an image window: 45.9 turns by 45, -45.9 by -45, 0.5 not at all.
TEST_F(ProgramRoads, RotateAnyTurnsThePageByWholeDegrees) {
  ASSERT_TRUE(WriteTiff(dir_.file("page.tif"), 1));
  auto* doc = dynamic_cast<CImageDoc*>(app_->OpenDocumentFile(dir_.file("page.tif")));
  ASSERT_NE(doc, nullptr);
  const struct {
    const char* typed;
    int degrees;
  } cases[] = {{"45.9", 45}, {"-45.9", -45}, {"0.5", 0}};
  // The turns add up: the second case turns the page already turned by 45. The expected image is
  // therefore cloned from the current page in each round, before the command changes it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ImageRecord* expected = CloneImage(doc->GetCurrentPage());
    // The fraction is cut toward zero, so -45.9 gives -45 and not -46. For 0.5 nothing is left to
    // turn, and the untouched clone is what the page must equal.
    if (c.degrees) {
      ASSERT_EQ(ImgRotate(expected, c.degrees), 0);
    }
    PushModalScript([&](QDialog& d) {
      d.findChild<QLineEdit*>("1152")->setText(QString::fromLatin1(c.typed));
      PressOk(d);
    });
    ASSERT_TRUE(DispatchCommand(*doc, kCmdRotateAny));
    EXPECT_EQ(GetImageWidth(doc->GetCurrentPage()), GetImageWidth(expected));
    EXPECT_EQ(PageRows(doc->GetCurrentPage()), PageRows(expected));
    ImgDelete(expected);
  }
}

// A grey TIFF read with the threshold dialog as its question shows it; its level makes the page.
TEST_F(ProgramRoads, AGreyTiffReadWithAskingShowsTheThresholdDialog) {
  // Black, mid grey and white: the level decides the grey.
  const std::string path = dir_.file("grey.tif").toStdString();
  ASSERT_TRUE(WriteRowsTiff(path, {{"##++..", "##++.."}}, PHOTOMETRIC_MINISBLACK, true));
  TiffHandle* file = TiffOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);
  // Reads the page without a question and thresholds it at 200 directly, as the reference for the
  // read through the dialog.
  ItemList* plain = ReadTiffPages(file);
  TiffClose(file);
  ASSERT_NE(plain, nullptr);
  // The record itself is a local, so at the end only its image data is freed, while the lists are
  // freed whole.
  ImageRecord atLevel{};
  ASSERT_EQ(ThresholdImage(&atLevel, GetListItem(plain, 0), 200), 0);
  ImgFreeList(plain);

  // Stays -1 unless the script runs, which is how the test knows that the dialog appeared.
  int proposed = -1;
  PushModalScript([&](QDialog& d) {
    auto* slider = d.findChild<QSlider*>("1156");
    proposed = slider->value();
    // Must be the same level as the reference above, or the rows would be compared at different
    // thresholds.
    slider->setValue(200);
    PressOk(d);
  });
  uint16_t status = 0;
  ItemList* pages = ImgReadImageFile(path.c_str(), &RunThresholdDialog, &status);
  ASSERT_NE(pages, nullptr);
  EXPECT_GE(proposed, 0) << "the dialog was shown";
  EXPECT_EQ(PageRows(GetListItem(pages, 0)), PageRows(&atLevel));
  ImgFreeList(pages);
  FreeImageData(&atLevel);
}
