// The page images of a score: where their files are found when the score or the images moved,
// which stored paths are repaired, the association list, and a page's image loaded for the image
// pane.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <cstring>

#include "image/page/page_image.h"
#include "image/document/image_info_dialogs.h"
#include "platform/ui/modal.h"
#include "platform/testing/scoped_service.h"
#include "score/document/emf_doc_edit_commands.h"
#include "platform/bytes.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/score_removal.h"
#include "score_doc_fixture.h"

namespace {

const QString kScanA = QStringLiteral(ORVANTA_TEST_DATA "/scan_a.tif");  // 60 x 80, a box at 10,10-29,39
const QString kScanB = QStringLiteral(ORVANTA_TEST_DATA "/scan_b.tif");  // two pages of 60 x 80

// Writes a real score file and opens it as a document, so the lookup and repair of image paths
// that happen on opening are part of what is tested.
class PageImagesTest : public ScoreDocTest {
 protected:
  // A three-page score whose pages name `texts` (part 0), written as `name` and opened.
  CEMFDoc* OpenNaming(const QString& name, const std::vector<QByteArray>& texts, int imagePage = 1) {
    const QString path = dir.file(name);
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      // The inner block destroys the score before ScoreStoreDestroy frees the store it works on.
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildDenseScore(score, 1, 3);
      ScoreHeader* h = score.GetHeader();
      // Pages without an entry in texts keep what BuildDenseScore gave them. An entry for a page
      // that does not exist makes CursorEnterPage fail, and the result is then nullptr.
      for (int page = 0; ok && page < static_cast<int>(texts.size()); ++page) {
        ok = CursorReset(h, 0) && CursorEnterPart(h, 0, 0) > 0 && CursorEnterPage(h, 0, page) > 0;
        if (!ok) break;
        // The extra byte is the terminating zero that QByteArray keeps after its data. A page has
        // 256 bytes for the text, so a path may have at most 255.
        std::memcpy(PageGetText(h, 0), texts[static_cast<size_t>(page)].constData(),
                    static_cast<size_t>(texts[static_cast<size_t>(page)].size()) + 1);
        PageSetNumberValue(h, 0, imagePage);
      }
      ok = ok && score.WriteEnf(path) == 1;
    }
    ScoreStoreDestroy(store);
    EXPECT_TRUE(ok);
    return ok ? Open(path) : nullptr;
  }
  static bool Copy(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy does not overwrite an existing file, so an older copy has to go first.
    QFile::remove(to);
    return QFile::copy(from, to);
  }
  // Moves row 0's cursor to the page. "(no page)" keeps a failed move apart from a page whose path
  // is empty.
  static QByteArray TextOf(CEMFDoc* doc, int page) {
    ScoreHeader* h = doc->GetScore()->GetHeader();
    CursorReset(h, 0);
    if (CursorEnterPart(h, 0, 0) <= 0 || CursorEnterPage(h, 0, page) <= 0) return "(no page)";
    return QByteArray(reinterpret_cast<const char*>(PageGetText(h, 0)));
  }
  // The results of the moves are not checked, so the part and page must exist.
  static void EnterPage(CEMFDoc* doc, int row, int page) {
    ScoreHeader* h = doc->GetScore()->GetHeader();
    CursorReset(h, row);
    CursorEnterPart(h, row, 0);
    CursorEnterPage(h, row, page);
  }
};

TEST_F(PageImagesTest, AScoreMovedWithItsImagesFindsThemAndRepairsItsPaths) {
  ASSERT_TRUE(Copy(kScanA, dir.file("Scan1.tif")));
  ASSERT_TRUE(Copy(kScanB, dir.file("sub/scan2.tif")));
  // One foreign absolute path whose file name lies beside the score, one relative path that is
  // valid as it stands, and one page without an image.
  CEMFDoc* doc = OpenNaming("Moved.enf", {"C:\\Old Place\\Scans\\Scan1.tif", "sub\\scan2.tif", ""});
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(ModalLog().isEmpty()) << ModalLog().join('\n').toStdString();
  EXPECT_TRUE(doc->IsModified()) << "a repaired path modifies the score";
  EXPECT_EQ(TextOf(doc, 0), QFileInfo(dir.file("Scan1.tif")).absoluteFilePath().toLocal8Bit());
  EXPECT_EQ(TextOf(doc, 1), "sub\\scan2.tif") << "a relative path that is found stays";
  // The page with empty text does not count as missing; the result is 1 because both named files
  // are found.
  EXPECT_EQ(doc->CheckImageAssociations(), 1);
}

TEST_F(PageImagesTest, TheThreePlacesAndWhatIsRewritten) {
  const QString own = QFileInfo(dir.file("x")).absolutePath() + '/';
  const QString elsewhere = dir.file("elsewhere") + '/';
  // A folder deep enough that a path in it does not fit a page's 256 bytes.
  const QString deep = dir.file(QString(60, 'd') + '/' + QString(60, 'e') + '/' + QString(60, 'f') + '/' +
                                QString(60, 'g')) + '/';
  // Each case gives a stored path, the folder last used and the files on disk, then the expected
  // result. In the first case "page.TIF" is found as "page.tif", and the repaired path takes the
  // spelling of the file.
  struct Case {
    const char* name;
    QString text;
    QString lastFolder;  // m_strFolder before
    QStringList files;   // copies of scan_a
    int found;
    // Empty also means that the document must not be marked as modified.
    QString textAfter;   // empty: unchanged
    QString folderAfter;
  };
  const Case cases[] = {
      {"moved: the name in the score's folder", "C:\\Scans\\page.TIF", own, {own + "page.tif"}, 1,
       own + "page.tif", own},
      {"the folder of the last image comes first", "D:\\x\\page.tif", elsewhere,
       {elsewhere + "page.tif", own + "page.tif"}, 1, elsewhere + "page.tif", elsewhere},
      {"a path differing only in case is kept", own + "PAGE.TIF", own,
       {own + "page.tif"}, 1, "", own},
      {"nowhere", "C:\\Scans\\missing.tif", own, {}, 0, "", own},
      {"empty text", "", own, {own + "page.tif"}, 0, "", own},
      {"a found path too long for the page is not stored", "C:\\Scans\\page.tif", deep, {deep + "page.tif"}, 1,
       "", deep},
  };
  CEMFDoc* doc = OpenNaming("Places.enf", {});
  ASSERT_NE(doc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one document and its folders, so copies from an earlier case are removed
    // before they can be found again.
    QDir(own).remove("page.tif");
    QDir(elsewhere).remove("page.tif");
    for (const QString& file : c.files) ASSERT_TRUE(Copy(kScanA, file));
    doc->m_strFolder = c.lastFolder;
    // Opening or the previous case may have set the flag; cleared here, it shows only what this
    // call does.
    doc->SetModifiedFlag(false);
    // As long as a page's own text field. The zero fill ends the string, so the copy below needs
    // no terminator.
    uint8_t text[256] = {};
    const QByteArray bytes = c.text.toLocal8Bit();
    std::memcpy(text, bytes.constData(), static_cast<size_t>(bytes.size()));
    EXPECT_EQ(doc->ResolveImagePath(text), c.found);
    const QString after = QString::fromLocal8Bit(reinterpret_cast<const char*>(text));
    EXPECT_EQ(after, c.textAfter.isEmpty() ? c.text : c.textAfter);
    // Modified goes with a rewritten path and not with a found file: the path that is too long
    // returns 1, yet text and flag stay as they were.
    EXPECT_EQ(doc->IsModified(), !c.textAfter.isEmpty());
    EXPECT_EQ(doc->m_strFolder, c.folderAfter);
    if (c.found) {
      EXPECT_FALSE(doc->LocatePageImage(text).isEmpty()) << "the file is found for this run";
    }
  }
}

TEST_F(PageImagesTest, TheAssociationListHasEveryPageWithItsFilesPageCount) {
  ASSERT_TRUE(Copy(kScanB, dir.file("two.tif")));
  CEMFDoc* doc = OpenNaming("List.enf", {"C:\\a\\two.tif", "", "C:\\a\\gone.tif"}, 2);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->FillImageAssociationList(nullptr), 0);
  // Puts row 3 on page 1 before the walk over all pages, so the check further down can tell that
  // its place is restored.
  EnterPage(doc, 3, 1);
  std::vector<ImageAssociation> list;
  EXPECT_EQ(doc->FillImageAssociationList(&list), 1);
  ASSERT_EQ(list.size(), 3u);
  // two.tif holds two pages; the empty path and the missing file both count 0 but still get an
  // entry in the list.
  const int counts[3] = {2, 0, 0};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[static_cast<size_t>(i)].pageCount, counts[i]);
    EXPECT_EQ(list[static_cast<size_t>(i)].part, 0);
    EXPECT_EQ(list[static_cast<size_t>(i)].page, i);
    EXPECT_EQ(list[static_cast<size_t>(i)].imagePage, 2);
  }
  EXPECT_EQ(list[2].path, "C:\\a\\gone.tif");
  EXPECT_EQ(CursorGetPageIndex(doc->GetScore()->GetHeader(), 3), 1) << "the walk's row is put back";
  EXPECT_EQ(doc->CheckImageAssociations(), 0) << "one page's image is missing";
}

TEST_F(PageImagesTest, ARowsPageImageCoversThePageWithTheScanAtItsPlace) {
  ASSERT_TRUE(Copy(kScanA, dir.file("a.tif")));
  ASSERT_TRUE(Copy(kScanB, dir.file("b.tif")));
  CEMFDoc* doc = OpenNaming("Load.enf", {"a.tif", "b.tif", "none.tif"});
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = doc->GetScore()->GetHeader();
  struct Case {
    int page;
    int imagePage;
    int result;
    QPoint black, white;  // pixels of the scan
  };
  // Point 15,20 lies inside the black box of scan_a and 40,60 outside it. Image page 3 of the
  // two-page scan_b and the missing none.tif both give 0.
  const Case cases[] = {{0, 1, 1, {15, 20}, {40, 60}}, {1, 2, 1, {30, 75}, {30, 2}}, {1, 3, 0, {}, {}},
                        {2, 1, 0, {}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " image " << c.imagePage);
    EnterPage(doc, 1, c.page);
    // The image page is stored in the score page itself, where LoadPageImageForRow gets it from,
    // so it must be set before the call.
    PageSetNumberValue(h, 1, c.imagePage);
    CPageImage target;
    EXPECT_EQ(doc->LoadPageImageForRow(1, target), c.result);
    if (!c.result) continue;
    const uint8_t* format = CursorGetPageFormat(h, 1);
    int width = 0, height = 0, bits = 0;
    ASSERT_EQ(target.GetInfo(&width, &height, &bits), PAGE_OK);
    // The target takes its size from the page format and not from the scan's 60 x 80.
    EXPECT_EQ(width, GetU16(format, page_format::kWidth));
    EXPECT_EQ(height, GetU16(format, page_format::kHeight));
    EXPECT_EQ(bits, 1);
    const QImage image = RecordToQImage(target.GetImage());
    // QImage::pixel returns the alpha byte too, so the mask leaves only the colour to compare.
    EXPECT_EQ(image.pixel(c.black) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(c.white) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(width - 1, height - 1) & 0xFFFFFF, 0xFFFFFFu) << "the page beyond the scan is white";
  }
}

// Image Information of a score page opens the Image Info dialog on the page, with its folder, title
// and page.
TEST(ScorePageImages, ImageInformationIsThePageImagesOwn) {
  CPageImage page;
  ASSERT_EQ(page.CreateBlank(40, 30, 1), 0);
  QString shown;
  // Pushed before the dialog is opened, because RunImageInformation is modal and the script has to
  // act while it runs.
  PushModalScript([&shown](QDialog& d) {
    auto text = [&d](int id) {
      // The labels are found by object name, which is the control's number in decimal; "?" in the
      // result shows that one was not found.
      const auto* label = d.findChild<QLabel*>(QString::number(id));
      return label ? label->text() : QStringLiteral("?");
    };
    shown = text(CImageInfoDlg::IDC_FOLDER) + "|" + text(CImageInfoDlg::IDC_TITLE) + "|" + text(CImageInfoDlg::IDC_PAGE);
    // Closes the dialog so that the modal call can return.
    d.reject();
  });
  EditDialogsService dialogs;
  dialogs.RunImageInformation(page, QStringLiteral("/books/song.tif"), 2);
  // The path is split into folder "/books" and title "song" without its extension, followed by the
  // page number passed in.
  EXPECT_EQ(shown, QStringLiteral("/books|song|2"));
}

}  // namespace
