// The Image Info dialog's texts in its three units, its file fields and the unit kept on OK; the
// Resolution Correction dialog's one value for both directions, stored through the image library.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "settings/settings_records.h"
#include "image/document/image_info_dialogs.h"
#include "image/image_record.h"
#include "image/page/tests/page_fixtures.h"
#include "platform/ui/modal.h"
#include "platform/resources.h"

namespace {

// Labels are found by their control id written as the object name. A missing label gives "?", so
// the comparison fails with a readable text instead of the test crashing on a null pointer.
QString iidtText(const QDialog& dialog, int id) {
  const auto* label = dialog.findChild<QLabel*>(QString::number(id));
  return label ? label->text() : QStringLiteral("?");
}

TEST(ImageInfoDialog, A300DpiLetterPageInTheThreeUnits) {
  // The expected texts follow from 2550 x 3300 pixels at 300 dpi: 2550 / 300 = 8.5 inches, and 8.5
  // * 25.4 = 215.9, shown as 216 mm. The height gives 279.4, shown as 279, and 300 / 25.4 = 11.8
  // dots per mm is shown as 12.
  const struct {
    int unit;
    const char *width, *height, *sizeUnit, *x, *resolutionUnit;
  } cases[] = {{0, "2550", "3300", "pixels", "300", "dpi"},
               {1, "8.5", "11.0", "inches", "300", "dpi"},
               {2, "216", "279", "mm", "12", "dpmm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    const ImageInfoTexts t = ImageInfoTextsOf(2550, 3300, 300, 300, c.unit);
    EXPECT_EQ(t.width, QString::fromLatin1(c.width));
    EXPECT_EQ(t.height, QString::fromLatin1(c.height));
    EXPECT_EQ(t.sizeUnit, QString::fromLatin1(c.sizeUnit));
    EXPECT_EQ(t.xResolution, QString::fromLatin1(c.x));
    EXPECT_EQ(t.yResolution, QString::fromLatin1(c.x));
    EXPECT_EQ(t.resolutionUnit, QString::fromLatin1(c.resolutionUnit));
  }
}

TEST(ImageInfoDialog, FileFieldsPageValuesAndTheUnitKept) {
  CImageInfoDlg dialog;
  dialog.SetFile(QStringLiteral("/scans/page.tif"), 2);
  EXPECT_EQ(dialog.Title(), QStringLiteral("page"));
  EXPECT_EQ(dialog.Type(), QStringLiteral("TIF"));
  EXPECT_EQ(dialog.Folder(), QStringLiteral("/scans"));
  // A second SetFile must replace all three fields: a name without folder or extension leaves type
  // and folder empty instead of keeping those of the earlier path.
  dialog.SetFile(QStringLiteral("notes"), 1);
  EXPECT_EQ(dialog.Title(), QStringLiteral("notes"));
  EXPECT_EQ(dialog.Type(), QString());
  EXPECT_EQ(dialog.Folder(), QString());

  // A page at 300 dpi through the image library; shown in millimetres, then in inches, kept on OK.
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 2550, 3300));
  SetImageXResolution(page.GetImage(), 300);
  SetImageYResolution(page.GetImage(), 300);
  CImageInfoDlg shown;
  shown.SetPageImage(&page);
  shown.SetFile(QStringLiteral("/scans/page.tif"), 1);
  // Byte 1 of the settings holds the unit, numbered as in the cases above. It is set before the
  // run, so the dialog has to open in millimetres.
  theImageDocumentSettings.bytes[1] = 2;
  PushModalScript([](QDialog& d) {
    EXPECT_EQ(iidtText(d, CImageInfoDlg::IDC_WIDTH), QStringLiteral("216"));
    EXPECT_EQ(iidtText(d, CImageInfoDlg::IDC_XRES), QStringLiteral("12"));
    EXPECT_EQ(iidtText(d, CImageInfoDlg::IDC_XRES_UNIT), QStringLiteral("dpmm"));
    EXPECT_EQ(iidtText(d, CImageInfoDlg::IDC_BITS), QStringLiteral("1"));
    EXPECT_EQ(iidtText(d, CImageInfoDlg::IDC_TYPE), QStringLiteral("TIF"));
    // Checking the button is enough to rewrite the labels while the dialog is still open; the
    // height changes to 11.0 before OK is pressed.
    d.findChild<QRadioButton*>(QString::number(CImageInfoDlg::IDC_INCH))->setChecked(true);
    EXPECT_EQ(iidtText(d, CImageInfoDlg::IDC_HEIGHT), QStringLiteral("11.0"));
    // Saves a picture of the dialog only when the environment variable names a folder; an ordinary
    // run writes no file.
    if (const QByteArray folder = qgetenv("ORVANTA_PICTURES"); !folder.isEmpty())
      d.grab().save(QString::fromLocal8Bit(folder) + "/image_info.png");
    d.accept();
  });
  EXPECT_EQ(RunModal(shown), QDialog::Accepted);
  EXPECT_EQ(theImageDocumentSettings.bytes[1], 1);
  // Cancel keeps the stored unit.
  PushModalScript([](QDialog& d) {
    d.findChild<QRadioButton*>(QString::number(CImageInfoDlg::IDC_PIXEL))->setChecked(true);
    d.reject();
  });
  RunModal(shown);
  EXPECT_EQ(theImageDocumentSettings.bytes[1], 1);
  // The settings are global, so the unit goes back to pixels for tests that run later in the same
  // process.
  theImageDocumentSettings.bytes[1] = 0;
}

// A file's page information opens the dialog on the page, with its folder ("Current" for a bare
// name) and title; a page without an image shows nothing.
TEST(ImageInfoDialog, ShownForThePageImagesOwnInformation) {
  CPageImage page;
  // The log is not cleared here and may hold runs of earlier tests, so the check compares its size
  // before and after instead of expecting it to be empty.
  const qsizetype runs = ModalLog().size();
  EXPECT_EQ(ShowPageImageInfo(page, "/scans/page.tif", 3), 0) << "no image";
  EXPECT_EQ(ModalLog().size(), runs);
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 2550, 3300));
  SetImageXResolution(page.GetImage(), 300);
  SetImageYResolution(page.GetImage(), 300);
  theImageDocumentSettings.bytes[1] = 0;
  QStringList seen;
  // One script is queued for each of the two calls below that open a dialog. The call without an
  // image has to come before this, as no script is waiting for it.
  for (int i = 0; i < 2; ++i)
    PushModalScript([&](QDialog& d) {
      // Joins title, folder, page and width into one string per run, so a single list comparison
      // checks both the values and the order of the runs.
      seen << iidtText(d, CImageInfoDlg::IDC_TITLE) + "|" + iidtText(d, CImageInfoDlg::IDC_FOLDER) + "|" +
                  iidtText(d, CImageInfoDlg::IDC_PAGE) + "|" + iidtText(d, CImageInfoDlg::IDC_WIDTH);
      d.accept();
    });
  EXPECT_EQ(ShowPageImageInfo(page, "/scans/page.tif", 3), 1);
  EXPECT_EQ(ShowPageImageInfo(page, "song.tif", 2), 1);
  EXPECT_EQ(seen, (QStringList{"page|/scans|3|2550", "song|" + LoadResString(24718) + "|2|2550"}));
  // Both scripts were used up, which proves that each call really opened its dialog.
  EXPECT_EQ(PendingModalScripts(), 0);
}

TEST(ResolutionCorrectionDialog, OneTypedValueSetsBothAndReadsBackThroughTheLibrary) {
  CResolutionCorrectionDlg dialog(QStringLiteral("/scans/page.tif"), 1, 72, 72);
  // Typing in the horizontal field also fills the vertical one, but not the other way round: after
  // 390 is typed below, the horizontal value is still 400. The order of the two edits therefore
  // matters.
  dialog.HorizontalEdit()->setText(QStringLiteral("400"));
  EXPECT_EQ(dialog.VerticalEdit()->text(), QStringLiteral("400"));
  dialog.VerticalEdit()->setText(QStringLiteral("390"));
  EXPECT_EQ(dialog.XResolution(), 400);
  EXPECT_EQ(dialog.YResolution(), 390);
  CPageImage page;
  ASSERT_NO_FATAL_FAILURE(MakePage(page, 16, 16));
  SetImageXResolution(page.GetImage(), dialog.XResolution());
  EXPECT_EQ(GetImageXResolution(page.GetImage()), 400);
}

}  // namespace
