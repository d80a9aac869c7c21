// The Page Setup dialog: typed lengths and their clamping, paper and orientation, the keep-music-
// area rules, the spins, the preview's geometry and a drag of its margins, the New Score mode,
// Page Back and Page Forward through a two-part score, and a resolution of 0.
#include "score/tools/page_setup_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <functional>

#include "platform/bytes.h"
#include "platform/ui/modal.h"
#include "score/tools/tests/dialog_test.h"
#include "score/document/emf_score.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/dialog_controls.h"
#include "score/model/block_cursor.h"
#include "score/model/tests/score_fixture.h"
#include "shell/message_box.h"

namespace {

using L = CPageSetupDlg::Length;

// Letter portrait at 300 dpi: 2550 x 3300, margins top 210, bottom 90, left 150, right 120.
void Letter(uint8_t* f, int width = 2550, int height = 3300, int dpi = 300) {
  // Clears the whole record first, so every field the twelve values below do not reach reads as 0.
  std::memset(f, 0, page_format::kSize);
  // Twelve 16-bit fields from byte 0 on, so value i lands at byte 2 * i. The margins run top,
  // bottom, left, right, which is not the order of a RECT.
  const int values[] = {1, 1, 1, 3, dpi, 3, width, height, 210, 90, 150, 120};
  for (int i = 0; i < 12; ++i) Put16(f, 2 * i, values[i]);
}

// Lengths in page pixels. The member order is the one the brace lists of the table below rely on,
// and the defaulted comparison lets a case check all six at once.
struct Lengths {
  int top, bottom, left, right, width, height;
  bool operator==(const Lengths&) const = default;
};
// Reads the dialog's working values, which change with each edit; m_pageFormat is checked apart,
// after accept().
Lengths Read(const CPageSetupDlg& d) {
  return {d.Value(L::kTop), d.Value(L::kBottom), d.Value(L::kLeft),
          d.Value(L::kRight), d.Value(L::kWidth), d.Value(L::kHeight)};
}
// GoogleTest finds this by argument-dependent lookup and uses it to print a failed comparison by
// name instead of as raw bytes.
void PrintTo(const Lengths& v, std::ostream* os) {
  *os << "top " << v.top << " bottom " << v.bottom << " left " << v.left << " right " << v.right << " width "
      << v.width << " height " << v.height;
}

class PageSetup : public DialogTest {};

}  // namespace

// Each row gets a fresh dialog, one action at most, and a check of the lengths, the lists and the
// enabling. Worked example for keep-music-area, Letter to A4: the width falls by 65, so 150 and
// 120 become 118 and 87 and the music stays 2280 wide. The height grows by 214, so the top goes
// from 210 to 317 while the bottom stays 90.
TEST_F(PageSetup, ActionsOnTheLengthsListsAndEnabling) {
  const struct {
    const char* name;
    bool keep;                                   // keep-music-area
    int width, height;                           // of the page as it opens
    std::function<void(CPageSetupDlg&)> action;  // null: as it opens
    Lengths want;
    // 0 is Letter, 1 A4, 2 Legal and 3 Custom. Turning Letter to landscape in the dialog keeps
    // index 0, while a page that opens as 3300 x 2550 is Custom.
    int paper;           // list index
    // True just in the rows whose paper is Custom; a named paper fixes its own size.
    bool sizeEnabled;
    // Inches with one decimal: 2485 pixels are 8.28 inches and show as 8.3, and the smallest width
    // of 128 shows as 0.4.
    const char* widthShown;
  } cases[] = {
      {"Letter opens as Letter", false, 2550, 3300, nullptr, {210, 90, 150, 120, 2550, 3300}, 0, false, "8.5"},
      {"landscape Letter opens as Custom", false, 3300, 2550, nullptr, {210, 90, 150, 120, 3300, 2550}, 3, true,
       "11.0"},
      {"width 0 gives 128 and the edit is rewritten", false, 3300, 2550,
       [](CPageSetupDlg& d) { d.Edit(L::kWidth)->setText("0"); }, {210, 90, 128, 0, 128, 2550}, 3, true, "0.4"},
      {"a left margin beyond the width is cut, the right one to 0", false, 2550, 3300,
       [](CPageSetupDlg& d) { d.Edit(L::kLeft)->setText("20"); }, {210, 90, 2550, 0, 2550, 3300}, 0, false, "8.5"},
      {"non-numbers read as 0", false, 2550, 3300, [](CPageSetupDlg& d) { d.Edit(L::kTop)->setText("abc"); },
       {0, 90, 150, 120, 2550, 3300}, 0, false, "8.5"},
      {"a huge number is clamped", false, 3300, 2550,
       [](CPageSetupDlg& d) { d.Edit(L::kHeight)->setText("1e300"); }, {210, 90, 150, 120, 3300, 16384}, 3, true,
       "11.0"},
      {"Landscape swaps", false, 2550, 3300, [](CPageSetupDlg& d) { d.OrientationList()->setCurrentIndex(1); },
       {210, 90, 150, 120, 3300, 2550}, 0, false, "11.0"},
      {"Portrait swaps back", false, 2550, 3300,
       [](CPageSetupDlg& d) {
         // Landscape has to come first: a QComboBox does not signal a change when it is set to the
         // index it already has.
         d.OrientationList()->setCurrentIndex(1);
         d.OrientationList()->setCurrentIndex(0);
       },
       {210, 90, 150, 120, 2550, 3300}, 0, false, "8.5"},
      {"Custom enables the size", false, 2550, 3300, [](CPageSetupDlg& d) { d.PaperList()->setCurrentIndex(3); },
       {210, 90, 150, 120, 2550, 3300}, 3, true, "8.5"},
      {"A4 without keep-music-area keeps the margins", false, 2550, 3300,
       [](CPageSetupDlg& d) { d.PaperList()->setCurrentIndex(1); }, {210, 90, 150, 120, 2485, 3514}, 1, false,
       "8.3"},
      {"keep-music-area Letter to Legal moves the top down by half the difference", true, 2550, 3300,
       [](CPageSetupDlg& d) { d.PaperList()->setCurrentIndex(2); }, {660, 90, 150, 120, 2550, 4200}, 2, false,
       "8.5"},
      {"keep-music-area Letter to A4 keeps the music width centred", true, 2550, 3300,
       [](CPageSetupDlg& d) { d.PaperList()->setCurrentIndex(1); }, {317, 90, 118, 87, 2485, 3514}, 1, false,
       "8.3"},
      {"keep-music-area left spin keeps the music width", true, 2550, 3300,
       [](CPageSetupDlg& d) { d.Spin(L::kLeft)->Step(1); }, {210, 90, 180, 90, 2550, 3300}, 0, false, "8.5"},
      {"typing a left margin does not keep it", true, 2550, 3300,
       [](CPageSetupDlg& d) { d.Edit(L::kLeft)->setText("1"); }, {210, 90, 300, 120, 2550, 3300}, 0, false, "8.5"},
      {"a spin steps a tenth of an inch", false, 2550, 3300, [](CPageSetupDlg& d) { d.Spin(L::kTop)->Step(1); },
       {240, 90, 150, 120, 2550, 3300}, 0, false, "8.5"},
      {"the width spin stops at 16 inches", false, 4800, 3300, [](CPageSetupDlg& d) { d.Spin(L::kWidth)->Step(1); },
       {210, 90, 150, 120, 4800, 3300}, 3, true, "16.0"},
      {"the width spin stops at 4 inches", false, 1200, 3300, [](CPageSetupDlg& d) { d.Spin(L::kWidth)->Step(-1); },
       {210, 90, 150, 120, 1200, 3300}, 3, true, "4.0"},
      {"a margin spin stops at 0", false, 2550, 3300,
       [](CPageSetupDlg& d) {
         // Puts the margin on its limit first. From 90 a step down of 30 pixels would only reach
         // 60 and never test the stop.
         d.Edit(L::kBottom)->setText("0");
         d.Spin(L::kBottom)->Step(-1);
       },
       {210, 0, 150, 120, 2550, 3300}, 0, false, "8.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPageSetupDlg dialog(c.keep);
    // The format has to be in m_pageFormat before OnInitDialog, which loads the controls and
    // working values from it.
    Letter(dialog.m_pageFormat, c.width, c.height);
    dialog.OnInitDialog();
    // An empty std::function tests false, so the rows with nullptr check the dialog just as it
    // opened.
    if (c.action) c.action(dialog);
    EXPECT_EQ(Read(dialog), c.want);
    EXPECT_EQ(dialog.PaperList()->currentIndex(), c.paper);
    EXPECT_EQ(dialog.Edit(L::kWidth)->isEnabled(), c.sizeEnabled);
    // The width's edit and the height's spin stand for the whole size group, which is switched
    // together.
    EXPECT_EQ(dialog.Spin(L::kHeight)->isEnabled(), c.sizeEnabled);
    EXPECT_EQ(dialog.Edit(L::kWidth)->text(), QString::fromLatin1(c.widthShown));
    // Every edit shows its length.
    for (int i = 0; i < CPageSetupDlg::kLengthCount; ++i) {
      const L length = static_cast<L>(i);
      // Rounding to one decimal is off by 0.05 at most, and the extra 0.001 absorbs floating-point
      // error. A height of 16384 is 54.613 inches, shown as 54.6.
      EXPECT_NEAR(dialog.Edit(length)->text().toDouble(), dialog.Value(length) / 300.0, 0.051) << "length " << i;
    }
    // OK hands the working format back; its paper type is the list's.
    dialog.accept();
    EXPECT_EQ(Get16(dialog.m_pageFormat, page_format::kWidth), c.want.width);
    // The stored paper type counts from 1 and the list from 0, so Custom at index 3 is stored as
    // 4.
    EXPECT_EQ(Get16(dialog.m_pageFormat, page_format::kSetup), c.paper + 1);
  }
}

// A stored resolution of 0 would make every conversion to inches a division by zero; the dialog
// works at 300 instead and OK writes that 300 into the format.
TEST_F(PageSetup, ResolutionZeroIsShownAndEditedAt300) {
  CPageSetupDlg dialog(false);
  Letter(dialog.m_pageFormat, 2550, 3300, 0);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.Edit(L::kWidth)->text(), "8.5");
  EXPECT_EQ(dialog.PaperList()->currentIndex(), 0) << "the Letter size at 300 dots per inch";
  dialog.Edit(L::kTop)->setText("1");
  // One typed inch becomes 300 pixels, so the substitute resolution serves for input as well as
  // for display.
  EXPECT_EQ(dialog.Value(L::kTop), 300);
  dialog.accept();
  EXPECT_EQ(Get16(dialog.m_pageFormat, page_format::kDpi), 300);
  EXPECT_EQ(Get16(dialog.m_pageFormat, page_format::kWidth), 2550) << "pixels unchanged";
}

// The scale is 95% of the tighter fit: 400 / 2000 is 0.2 and 300 / 3000 is 0.1, so 0.095. The page
// is then 190 x 285 and centred, which puts left at 105 and top at 7.5, cut to 7.
TEST_F(PageSetup, PreviewGeometry) {
  CPagePreviewCtrl preview(nullptr);
  preview.SetPage(2000, 3000, RECT{100, 200, 300, 400}, true);
  RECT page;
  EXPECT_DOUBLE_EQ(preview.GetPageRect(RECT{0, 0, 400, 300}, &page), 0.95 * 0.1);
  EXPECT_EQ(page.left, 105);
  EXPECT_EQ(page.top, 7);
  EXPECT_EQ(page.right, 295);
  EXPECT_EQ(page.bottom, 292);
  // ClientToPage takes no rectangle and goes by the control's own size, so that has to match the
  // 400 x 300 used above.
  preview.resize(400, 300);
  // (124 - 105) / 0.095 is 200, and on the next line (45 - 7) / 0.095 is 400.
  EXPECT_EQ(preview.ClientToPage(POINT{124, 45}).x, 200);
  EXPECT_EQ(preview.ClientToPage(POINT{124, 45}).y, 400);
  // 10 / 0.095 is 105.26, so this point shows that the fraction is dropped.
  EXPECT_EQ(preview.ClientToPage(POINT{115, 17}).x, 105);
  // The painting: a white page, the shadow below it, the margin lines in the shadow colour.
  const QImage image = preview.Render(QSize(400, 300));
  // Taken from the control's palette, so the test holds under whatever colours the platform's
  // style brings.
  const QRgb shadow = preview.palette().color(QPalette::Dark).rgb();
  // A point inside the page and clear of the margin lines, the left one being at x 114.
  EXPECT_EQ(image.pixel(150, 150), qRgb(255, 255, 255));
  // 105 + 190 is the page's right edge; two pixels further lies in the shadow strip.
  EXPECT_EQ(image.pixel(105 + 190 + 2, 150), shadow) << "the shadow right of the page";
  EXPECT_EQ(image.pixel(105 + static_cast<int>(100 * 0.095), 150), shadow) << "the left margin line";
  EXPECT_EQ(image.pixel(150, 7 + static_cast<int>(200 * 0.095)), shadow) << "the top margin line";
  // With no page size there is nothing to divide by, so the scale is 0; a caller has to check for
  // that before dividing by it.
  preview.SetPage(0, 0, RECT{}, true);
  EXPECT_EQ(preview.GetPageRect(RECT{0, 0, 400, 300}, &page), 0) << "an empty page has no scale";
}

// Drives the preview with mouse events. Positions are computed from the page rectangle the control
// reports, since its size depends on the platform's layout.
TEST_F(PageSetup, DraggingTheTopLeftCornerMovesBothMargins) {
  CPageSetupDlg dialog(false);
  Letter(dialog.m_pageFormat);
  dialog.OnInitDialog();
  dialog.show();
  // The preview has its final size only once the window is laid out and shown; measured earlier,
  // the points below could miss the lines.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  CPagePreviewCtrl* preview = dialog.m_pPreview;
  RECT page;
  const double scale = preview->GetPageRect(RECT{0, 0, preview->width(), preview->height()}, &page);
  ASSERT_GT(scale, 0);
  // Where the left and top margin lines cross, turned from page pixels into control pixels.
  const QPoint corner(page.left + static_cast<int>(150 * scale), page.top + static_cast<int>(210 * scale));
  QTest::mouseMove(preview, corner);
  // The hit code is a set of bits, so a corner is the two lines that meet there.
  EXPECT_EQ(dialog.m_nHitCode, CPageSetupDlg::kHitTop | CPageSetupDlg::kHitLeft);
  EXPECT_EQ(preview->cursor().shape(), Qt::SizeFDiagCursor);
  // Aims about 300 pixels right and 450 down on the page, which should bring left near 450 and top
  // near 660.
  const QPoint target = corner + QPoint(static_cast<int>(300 * scale), static_cast<int>(450 * scale));
  QTest::mousePress(preview, Qt::LeftButton, {}, corner);
  QTest::mouseMove(preview, target);
  QTest::mouseRelease(preview, Qt::LeftButton, {}, target);
  // The expected margins come from the target converted back, not from 450 and 660: one control
  // pixel covers several page pixels, so the round trip is not exact.
  const POINT moved = preview->ClientToPage(POINT{target.x(), target.y()});
  EXPECT_EQ(dialog.Value(L::kLeft), moved.x);
  EXPECT_EQ(dialog.Value(L::kTop), moved.y);
  // Guards against a drag that did nothing, since the left margin started at 150.
  EXPECT_GT(moved.x, 300) << "moved right";
  EXPECT_EQ(dialog.Value(L::kRight), 120);
  EXPECT_EQ(dialog.Value(L::kBottom), 90);
  EXPECT_EQ(dialog.Edit(L::kLeft)->text(), QString::asprintf("%.1f", moved.x / 300.0));
  // Elsewhere on the page no line is near: the default cursor.
  QTest::mouseMove(preview, QPoint((page.left + page.right) / 2, (page.top + page.bottom) / 2));
  EXPECT_EQ(dialog.m_nHitCode, 0);
  // The cursors of the other hit codes.
  const struct {
    // In page pixels, measured from the top left, so the right line is at 2550 - 120. The last row
    // uses moved.y because the drag has left the top line there.
    POINT at;
    int hit;
    Qt::CursorShape shape;
  } hits[] = {
      {{2550 - 120, 1650}, CPageSetupDlg::kHitRight, Qt::SizeHorCursor},
      {{1275, 3300 - 90}, CPageSetupDlg::kHitBottom, Qt::SizeVerCursor},
      {{2550 - 120, 3300 - 90}, CPageSetupDlg::kHitRight | CPageSetupDlg::kHitBottom, Qt::SizeFDiagCursor},
      {{2550 - 120, moved.y}, CPageSetupDlg::kHitRight | CPageSetupDlg::kHitTop, Qt::SizeBDiagCursor},
  };
  for (const auto& h : hits) {
    SCOPED_TRACE(h.hit);
    EXPECT_EQ(dialog.HitTest(h.at), h.hit);
    // The casts cut downwards, so the added pixel keeps the point from falling short of the line.
    const QPoint at(page.left + static_cast<int>(h.at.x * scale) + 1, page.top + static_cast<int>(h.at.y * scale) + 1);
    QTest::mouseMove(preview, at);
    EXPECT_EQ(preview->cursor().shape(), h.shape);
  }
  dialog.reject();
}

// A scope of -1, set before OnInitDialog, selects the New Score mode: there is no page to move to
// and the scope can only be the whole score.
TEST_F(PageSetup, FromNewScoreTheScopeIsDisabledAndThePageButtonsHidden) {
  CPageSetupDlg dialog(false);
  Letter(dialog.m_pageFormat);
  dialog.m_nScope = -1;
  dialog.OnInitDialog();
  EXPECT_FALSE(dialog.ScopeList()->isEnabled());
  EXPECT_EQ(dialog.ScopeList()->currentText(), "Score");
  // isHidden rather than isVisible: the dialog is never shown, so isVisible would be false for
  // every control and prove nothing.
  EXPECT_TRUE(dialog.Button(CPageSetupDlg::kPageBackId)->isHidden());
  EXPECT_TRUE(dialog.Button(CPageSetupDlg::kPageForwardId)->isHidden());
  EXPECT_TRUE(dialog.PrintInBlackBox()->isHidden());
  EXPECT_EQ(dialog.IndentList()->count(), 14);
  EXPECT_EQ(dialog.IndentList()->itemText(4), "1.5 inches");
}

// Two parts of one page each: part 0 on Letter, part 1 on A4 landscape.
class PageMoves : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    SetUpKindsAndFormat();
    for (int part = 0; part < 2; ++part) {
      ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "", ""));
      ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
      uint8_t format[page_format::kSize];
      Letter(format);
      if (part == 1) {
        // Only the size differs from part 0; the margins and the stored orientation stay those of
        // Letter, which the test of the lists relies on.
        Put16(format, page_format::kWidth, 3508);
        Put16(format, page_format::kHeight, 2480);
      }
      CursorLeavePage(header, 0);
      ASSERT_TRUE(CursorSetPageFormat(header, 0, format));
    }
    // The loop ends in part 1. The test starts from part 0, page 0, where Page Back has nowhere to
    // go and Page Forward has.
    CursorLeavePart(header, 0);
    ASSERT_TRUE(CursorEnterPart(header, 0, 0));
    ASSERT_TRUE(CursorEnterPage(header, 0, 0));
    // Scripts and log outlast a single test, and this one looks at the log's last entry and its
    // length.
    ClearModalScripts();
    ClearModalLog();
  }
  void TearDown() override {
    // Drops scripts left over when an assertion ended the test early, so that they cannot answer a
    // dialog of the next test.
    ClearModalScripts();
    ScoreFixture::TearDown();
  }
};

// The page buttons move the score's own cursor while the dialog is open, so the format handed back
// belongs to the page the cursor ends on, not to the one the request began with.
TEST_F(PageMoves, PageForwardAndBackLoadTheOtherFormatAndAskBeforeDroppingEdits) {
  CEMFScore score(store, header);
  PageSetupRequest request;
  std::memcpy(request.format, CursorGetPageFormat(header, 0), sizeof request.format);
  request.score = &score;
  // Queued before the request runs, because RunPageSetupRequest returns only after the dialog has
  // closed.
  PushModalScript([&](QDialog& d) {
    auto& dialog = static_cast<CPageSetupDlg&>(d);
    QPushButton* back = dialog.Button(CPageSetupDlg::kPageBackId);
    QPushButton* forward = dialog.Button(CPageSetupDlg::kPageForwardId);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    EXPECT_TRUE(dialog.PrintInBlackBox()->isVisible());
    forward->click();
    EXPECT_EQ(CursorGetPartIndex(header, 0), 1);
    EXPECT_EQ(dialog.Value(L::kWidth), 3508) << "the other part's format";
    // The page is 3508 wide and 2480 high, yet the list shows index 0: the orientation comes from
    // the stored field, not from the proportions.
    EXPECT_EQ(dialog.OrientationList()->currentIndex(), 0) << "as stored";
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    // Changed edits: the question, answered "Stay", keeps them on this page.
    dialog.Edit(L::kTop)->setText("2");
    // The answer has to be queued before the click, since the question runs modally inside
    // click().
    PushModalScript([](QDialog& box) { static_cast<CMessageBoxDlg&>(box).Button(1)->click(); });
    back->click();
    EXPECT_EQ(ModalLog().back(), QString("Page Setup: ") + LoadResString(64000));
    EXPECT_EQ(CursorGetPartIndex(header, 0), 1);
    EXPECT_EQ(dialog.Value(L::kTop), 600);
    // Answered "Discard and Move": the first part's format again.
    PushModalScript([](QDialog& box) { static_cast<CMessageBoxDlg&>(box).Button(0)->click(); });
    back->click();
    EXPECT_EQ(CursorGetPartIndex(header, 0), 0);
    // Back to the stored 210, so the 600 typed on the other page was dropped and not carried over.
    EXPECT_EQ(dialog.Value(L::kTop), 210);
    EXPECT_EQ(dialog.Value(L::kWidth), 2550);
    // Unchanged edits move without a question.
    const int shown = static_cast<int>(ModalLog().size());
    // The format has just been loaded again, so nothing counts as edited and the log must not
    // grow.
    forward->click();
    EXPECT_EQ(static_cast<int>(ModalLog().size()), shown);
    EXPECT_EQ(CursorGetPartIndex(header, 0), 1);
    dialog.PaperList()->setCurrentIndex(3);
    PressOk(d);
  });
  ASSERT_TRUE(RunPageSetupRequest(request));
  EXPECT_EQ(Get16(request.format, page_format::kWidth), 3508) << "the format of the page moved to";
  // Custom was picked at index 3, and the stored type is one higher.
  EXPECT_EQ(Get16(request.format, page_format::kSetup), 4);
}
