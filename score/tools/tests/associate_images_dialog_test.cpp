// The Associate Image Files dialog by script over G4 TIFF files and PDFs made here: the item
// texts, pairing a run of pages, the row texts of one and two parts, the preview switch, what OK
// and Cancel hand back, the TIFF beside a PDF kept byte for byte, and paths a page cannot store.
#include "score/document/associate_images_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "image/document/page_thumbnail.h"
#include "image/image_record.h"
#include "image/import/pdf_dialogs.h"
#include "image/tiff_file.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "score/model/tests/score_fixture.h"
#include "score/tools/tests/dialog_test.h"
#include "settings/settings_records.h"

namespace {

// A G4 TIFF of `pages` small pages; false when a page could not be written.
bool WriteTiff(const QString& path, int pages) {
  for (int i = 0; i < pages; ++i) {
    ImageRecord* page = ImgNew(80, 64);
    // The pixel moves right with the page number, x = 5 on the first page and 7 on the third, so
    // no two pages are alike.
    SetBilevelPixel(GetImageRow(page, 10), 5 + i);
    const QByteArray name = QFile::encodeName(path);
    const int written =
        i == 0 ? SaveTiffG4(name.constData(), page) : AppendTiffPage(name.constData(), page, TIFF_CCITT_G4);
    // Freed before the result is checked, so a failed write does not leak the page.
    ImgDelete(page);
    if (written != 0) return false;
  }
  return true;
}

// Page i carries a black bar 30 * i units wide. The painter is declared after the writer and so
// destroyed first, which finishes the document while the writer still exists.
void WritePdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A6));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int i = 1; i <= pages; ++i) {
    // The painter already starts on a first page; asking for one at i = 1 would leave a blank page
    // in front.
    if (i > 1) writer.newPage();
    painter.fillRect(QRect(20, 20, 30 * i, 10), Qt::black);
  }
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Items(const CAssociateImagesDlg& d) {
  QStringList texts;
  for (int i = 0; i < d.Images()->count(); ++i) texts << d.Images()->item(i)->text();
  return texts;
}

// Answers the "file exists" question of a PDF's TIFF: use the file (1) or convert again (0).
void AnswerExisting(bool useFile) {
  // Queued before the call that opens the question. The choice is captured by value because the
  // script runs after this function has returned. The radio buttons are found by object names that
  // are their control ids in decimal.
  PushModalScript([=](QDialog& d) {
    d.findChild<QRadioButton*>(QString::number(useFile ? CPdfToTiffFileExistDlg::IDC_USE_FILE
                                                       : CPdfToTiffFileExistDlg::IDC_CONVERT_AGAIN))
        ->setChecked(true);
    d.accept();
  });
}

class AssociateImages : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The settings are global and a test changes them, so they are put back afterwards.
    saved_ = theScoreDocumentSettings;
  }
  void TearDown() override {
    theScoreDocumentSettings = saved_;
    DialogTest::TearDown();
  }
  // Three score pages of one part (or of two parts).
  static std::vector<ImageAssociation> ScorePages(bool twoParts) {
    // The last two values are the zero-based part and page: 1, 1 is listed as "part 2, page 2".
    if (twoParts) return {{{}, 0, 0, 0, 0}, {{}, 0, 0, 1, 0}, {{}, 0, 0, 1, 1}};
    return {{{}, 0, 0, 0, 0}, {{}, 0, 0, 0, 1}, {{}, 0, 0, 0, 2}};
  }
  ScratchDir dir;
  RecordingMessages messages;
  // Declared after the recorder it points to, so it is destroyed first and the service never
  // outlives its target.
  ScopedService<ScoreMessageService> messagesOn{SetScoreMessageService, &messages};
  ScoreDocumentSettings saved_{};
};

}  // namespace

TEST_F(AssociateImages, ImagePagesAreListedAndARunIsPairedByAssociatingRepeatedly) {
  ASSERT_TRUE(WriteTiff(dir.file("one.tif"), 1));
  ASSERT_TRUE(WriteTiff(dir.file("three.tif"), 3));
  std::vector<ImageAssociation> list = ScorePages(false);
  PushModalScript([&](QDialog& d) {
    auto& dlg = static_cast<CAssociateImagesDlg&>(d);
    EXPECT_EQ(dlg.Pages()->topLevelItem(1)->text(0), QStringLiteral("page 2"));
    EXPECT_EQ(dlg.AddImageFile(dir.file("three.tif")), 3);
    EXPECT_EQ(dlg.AddImageFile(dir.file("one.tif")), 1);
    EXPECT_EQ(dlg.AddImageFile(dir.file("missing.tif")), 0);
    // Although added last, one.tif stands first, so row 1 selected below is page 1 of three.tif.
    // The missing file added no item.
    EXPECT_EQ(Items(dlg), (QStringList{"one.tif", "three.tif, p. 1", "three.tif, p. 2", "three.tif, p. 3"}));
    dlg.Images()->setCurrentRow(1);
    // The selection is set only once: each click pairs the current image page with the current
    // score page and both move on, so three clicks use up the whole run. Paired image pages leave
    // the list.
    for (int i = 0; i < 3; ++i) d.findChild<QPushButton*>("1025")->click();
    EXPECT_EQ(Items(dlg), QStringList{"one.tif"});
    EXPECT_EQ(dlg.Pages()->topLevelItem(2)->text(1), QStringLiteral("three.tif, p. 3"));
    PressOk(d);
  });
  // The second argument is the number of parts; with 1 the rows read "page 2", with 2 they name
  // the part as well.
  ASSERT_TRUE(RunAssociateImages(list, 1, nullptr));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[static_cast<size_t>(i)].path, dir.file("three.tif"));
    // Image pages count from 1 and score pages from 0: the last entry has image page 3 and score
    // page 2.
    EXPECT_EQ(list[static_cast<size_t>(i)].imagePage, i + 1);
    EXPECT_EQ(list[static_cast<size_t>(i)].pageCount, 3);
    EXPECT_EQ(list[static_cast<size_t>(i)].page, i) << "the score page is kept";
  }

  // Cancel hands nothing back.
  std::vector<ImageAssociation> untouched = ScorePages(true);
  PushModalScript([&](QDialog& d) {
    auto& dlg = static_cast<CAssociateImagesDlg&>(d);
    EXPECT_EQ(dlg.Pages()->topLevelItem(2)->text(0), QStringLiteral("part 2, page 2"));
    dlg.AddImageFile(dir.file("one.tif"));
    dlg.Images()->setCurrentRow(0);
    // A pairing is made before the dialog is rejected, so the page count of 0 checked afterwards
    // shows that the caller's list was not written.
    d.findChild<QPushButton*>("1025")->click();
    d.reject();
  });
  EXPECT_FALSE(RunAssociateImages(untouched, 2, nullptr));
  EXPECT_EQ(untouched[0].pageCount, 0);
}

TEST_F(AssociateImages, ThePreviewSwitchDecidesTheThumbnailAndIsRemembered) {
  ASSERT_TRUE(WriteTiff(dir.file("one.tif"), 1));
  // Bit 0, the preview switch, starts off while bit 1 is set, so the final 0x0003 shows both that
  // the switch was stored and that its neighbour survived.
  theScoreDocumentSettings.recognitionFlags = 0x0002;
  std::vector<ImageAssociation> list = ScorePages(false);
  PushModalScript([&](QDialog& d) {
    auto& dlg = static_cast<CAssociateImagesDlg&>(d);
    EXPECT_FALSE(dlg.Preview()->isChecked());
    dlg.AddImageFile(dir.file("one.tif"));
    dlg.Images()->setCurrentRow(0);
    EXPECT_FALSE(dlg.Thumbnail()->HasPicture());
    // The image was selected while the preview was off; switching it on must draw the thumbnail
    // without a new selection.
    dlg.Preview()->click();
    EXPECT_TRUE(dlg.Thumbnail()->HasPicture());
    PressOk(d);
  });
  ASSERT_TRUE(RunAssociateImages(list, 1, nullptr));
  EXPECT_EQ(theScoreDocumentSettings.recognitionFlags, 0x0003) << "bit 0 of byte 42, the other bits kept";
}

TEST_F(AssociateImages, PdfsGoThroughTheirTiffAndAnExistingTiffIsKept) {
  const QString pdf = dir.file("SCORE.PDF"), tiff = dir.file("SCORE.tif");
  WritePdf(pdf, 2);
  // The dialog is never run here; files are added by direct calls, so the queued scripts serve
  // only the dialogs that the PDF import opens.
  CAssociateImagesDlg dialog;
  ASSERT_EQ(dialog.AddImageFile(pdf), 2) << "converted into the TIFF of the same name";
  EXPECT_EQ(Items(dialog), (QStringList{"SCORE.tif, p. 1", "SCORE.tif, p. 2"}));
  ASSERT_TRUE(QFile::exists(tiff));

  // A TIFF already there stays byte for byte: used as it is, or kept when converting again fails.
  QFile::remove(tiff);
  // One page against the PDF's two: a result of 1 below proves that the existing TIFF was used and
  // not a fresh conversion.
  ASSERT_TRUE(WriteTiff(tiff, 1));
  const QByteArray before = Bytes(tiff);
  AnswerExisting(true);
  EXPECT_EQ(dialog.AddImageFile(pdf), 1);
  EXPECT_EQ(Bytes(tiff), before);
  // The PDF is overwritten with a header and no pages, so converting it again has to fail.
  QFile damaged(pdf);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("%PDF-1.4\nnot a page\n");
  damaged.close();
  // Scripts are queued in the order the dialogs appear, first the question about the existing
  // file, then the failure notice.
  AnswerExisting(false);
  PushModalScript([](QDialog& d) { d.accept(); });  // the conversion's failure notice
  EXPECT_EQ(dialog.AddImageFile(pdf), 0);
  EXPECT_EQ(Bytes(tiff), before);
}

TEST_F(AssociateImages, APathThePageCannotStoreIsRefusedAtAssociate) {
  // Two nested names of 130 characters bring the path past 260, while each name stays under the
  // usual file system limit of 255 for a single name.
  const QString deep = dir.file(QString(130, QLatin1Char('d')) + "/" + QString(130, QLatin1Char('e')));
  ASSERT_TRUE(QDir().mkpath(deep));
  const struct {
    const char* name;
    QString path;
  } cases[] = {
      {"longer than the page text", deep + "/long.tif"},
      {"outside Windows-1252", dir.file(QStringLiteral("\u0444\u0430.tif"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteTiff(c.path, 1));
    // The recorder is shared by both cases; without clearing it the count of one message would
    // fail in the second.
    messages.shown.clear();
    std::vector<ImageAssociation> list = ScorePages(false);
    PushModalScript([&](QDialog& d) {
      auto& dlg = static_cast<CAssociateImagesDlg&>(d);
      EXPECT_EQ(dlg.AddImageFile(c.path), 1);
      dlg.Images()->setCurrentRow(0);
      d.findChild<QPushButton*>("1025")->click();
      EXPECT_EQ(dlg.Images()->count(), 1) << "the image page stays offered";
      EXPECT_TRUE(dlg.Pages()->topLevelItem(0)->text(1).isEmpty()) << "the row is left as it was";
      PressOk(d);
    });
    // OK still succeeds with nothing paired, and the single message checked below shows that the
    // refusal came at associating and was not repeated on OK.
    ASSERT_TRUE(RunAssociateImages(list, 1, nullptr));
    EXPECT_EQ(list[0].pageCount, 0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.front().contains("cannot be kept with the page"));
  }
}
