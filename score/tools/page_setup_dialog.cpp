/*
 * Edits a page format whose lengths are stored in pixels and shown in inches. FillControls copies
 * m_pageFormat to m_workFormat; typing, spins, lists and dragging in the preview change the
 * working copy, which Clamp keeps consistent, and accept copies it back. A third copy,
 * filledFormat_, tells MovePage whether there are edits to lose. Qt reports changes made by code
 * as well as by the user, so two flags in m_nFlags mark the dialog's own writes. The preview draws
 * the page and converts mouse points; the dialog does the dragging through an event filter.
 */
#include "score/tools/page_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/dialog_controls.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/model/block_cursor.h"
#include "score/model/score_removal.h"
#include "score/model/score_units.h"
#include "shell/message_box.h"

namespace {

struct LengthControl {
  // Control ids, used as Qt object names.
  int edit, spin;
  size_t field;  // in the PageFormat
};
// Indexed by CPageSetupDlg::Length.
constexpr LengthControl kLengthControls[] = {
    {1156, 1172, page_format::kTopMargin},  {1157, 1173, page_format::kBottomMargin},
    {1154, 1170, page_format::kLeftMargin}, {1155, 1171, page_format::kRightMargin},
    {1152, 1168, page_format::kWidth},      {1153, 1169, page_format::kHeight},
};
// Same order as kLengthControls, since both are read with one Length index.
const char* const kLengthLabels[] = {"&Top:", "&Bottom:", "&Left:", "&Right:", "Page &Width:", "Page &Height:"};

// Page size limits in pixels, unlike the spin limits below.
constexpr int kMinPage = 128, kMaxPage = 16384;
// Spin positions in tenths of an inch.
constexpr int kPageSpinLower = 40, kPageSpinUpper = 160, kMarginSpinUpper = 160;
// Paper types count from 1, so the list position is the type minus 1.
constexpr int kPaperCustom = 4;
constexpr int kPaperCount = 3;  // Letter, A4 and Legal have a size of their own
// Stored in the page format in this form; the list position is again one less.
constexpr int kPortrait = 1, kLandscape = 2;
// The question before a page move drops unconfirmed edits, and its two answers.
constexpr unsigned kDropEditsQuestion = 64000, kDropEditsMove = 64001, kDropEditsStay = 64002,
                   kPageSetupCaption = 64003;

const char* const kIndentChoices[] = {"Do not change", "0 inches",   "0.5 inches", "1 inches",   "1.5 inches",
                                      "2 inches",      "2.5 inches", "3 inches",   "3.5 inches", "4 inches",
                                      "4.5 inches",    "5 inches",   "5.5 inches", "6 inches"};

// Spin position of an inch value: tenths, halves rounding up.
int SpinPosition(double inches) { return static_cast<int>(std::floor(inches * 10 + 0.5)); }

}  // namespace

// ---- Preview ----

CPagePreviewCtrl::CPagePreviewCtrl(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("1091"));
  setMinimumSize(240, 260);
  // Qt otherwise sends moves only while a button is down, and the cursor must change as the
  // pointer passes over a margin line.
  setMouseTracking(true);
}

// The margins rectangle holds four distances from the page edges, not the corners of an area.
void CPagePreviewCtrl::SetPage(int width, int height, const RECT& margins, bool framed) {
  m_nPageWidth = width;
  m_nPageHeight = height;
  m_rcMargins = margins;
  m_bFramed = framed ? 1 : 0;
  update();
}

// Fits the page into the client area at 95 percent of the largest possible scale and centres it. A
// 2550 x 3300 page in 240 x 260 is limited by its height: the scale is about 0.0748, the sheet is
// 190 wide and starts at x = 25. It returns 0 with an empty rectangle when a size is not positive,
// and callers must test for that before dividing by the scale.
double CPagePreviewCtrl::GetPageRect(const RECT& client, RECT* page) const {
  *page = RECT{};
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  if (m_nPageWidth <= 0 || m_nPageHeight <= 0 || cw <= 0 || ch <= 0) return 0;
  const double scale = 0.95 * std::min(static_cast<double>(cw) / m_nPageWidth, static_cast<double>(ch) / m_nPageHeight);
  const int w = static_cast<int>(m_nPageWidth * scale), h = static_cast<int>(m_nPageHeight * scale);
  page->left = client.left + ((cw - w) >> 1);
  page->top = client.top + ((ch - h) >> 1);
  page->right = page->left + w;
  page->bottom = page->top + h;
  return scale;
}

// The inverse of the drawing scale, giving page pixels. The result is not limited to the page: a
// point left of the sheet has a negative x, which Clamp corrects later during a drag.
POINT CPagePreviewCtrl::ClientToPage(POINT client) const {
  RECT page;
  const double scale = GetPageRect(Client(), &page);
  if (scale <= 0) return POINT{0, 0};
  return POINT{static_cast<int32_t>((client.x - page.left) / scale), static_cast<int32_t>((client.y - page.top) / scale)};
}

// Draws into an image rather than onto the widget, so the preview can be produced at any size.
// Without a usable scale it is plain background.
QImage CPagePreviewCtrl::Render(QSize size) const {
  QImage image(size, QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Window));
  RECT page;
  const double scale = GetPageRect(RECT{0, 0, size.width(), size.height()}, &page);
  if (scale <= 0) return image;
  QPainter painter(&image);
  const QColor shadow = palette().color(QPalette::Dark);
  const QRect sheet(page.left, page.top, page.right - page.left, page.bottom - page.top);
  // Drawn before the sheet, which then covers all of the shadow but a strip at the right and
  // bottom.
  if (m_bFramed) painter.fillRect(sheet.translated(4, 4), shadow);
  painter.fillRect(sheet, Qt::white);
  painter.setPen(QPen(shadow, 1));
  // Keeps the margin lines on the sheet even for margins larger than the page. The inner max
  // matters when the sheet has shrunk to nothing, because std::clamp requires that the upper bound
  // not be below the lower one.
  auto within = [](int v, int lo, int hi) { return std::clamp(v, lo, std::max(lo, hi - 1)); };
  const int left = within(page.left + static_cast<int>(m_rcMargins.left * scale), page.left, page.right);
  const int right = within(page.right - static_cast<int>(m_rcMargins.right * scale), page.left, page.right);
  const int top = within(page.top + static_cast<int>(m_rcMargins.top * scale), page.top, page.bottom);
  const int bottom = within(page.bottom - static_cast<int>(m_rcMargins.bottom * scale), page.top, page.bottom);
  painter.drawLine(left, page.top, left, page.bottom - 1);
  painter.drawLine(right, page.top, right, page.bottom - 1);
  painter.drawLine(page.left, top, page.right - 1, top);
  painter.drawLine(page.left, bottom, page.right - 1, bottom);
  return image;
}

void CPagePreviewCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render(size()));
}

// ---- Dialog ----

CPageSetupDlg::CPageSetupDlg(bool keepMusicArea, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Page Setup"));
  setProperty("templateId", kTemplateId);
  // With this flag, a new page size or a spin step on the left margin moves the margins so that
  // the music area keeps its width. New Score opens the dialog without it.
  m_nFlags = keepMusicArea ? kKeepMusicArea : 0;
  m_pPreview = new CPagePreviewCtrl(this);
  // Lets eventFilter see the preview's mouse events, since dragging changes values the dialog
  // owns.
  m_pPreview->installEventFilter(this);
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < kLengthCount; ++i) {
    const Length length = static_cast<Length>(i);
    edits_[i] = new QLineEdit(this);
    edits_[i]->setObjectName(QString::number(kLengthControls[i].edit));
    edits_[i]->setMaximumWidth(64);
    spins_[i] = new CSpinButtonCtrl(this);
    spins_[i]->setObjectName(QString::number(kLengthControls[i].spin));
    spins_[i]->SetDeltaHandler([this, length](int delta) { return OnSpinDelta(length, delta); });
    auto* label = new QLabel(QString::fromLatin1(kLengthLabels[i]), this);
    label->setBuddy(edits_[i]);
    auto* unit = new QLabel(QStringLiteral("inches"), this);
    // The page size above the margins, as the template lays them out.
    const int row = i >= kWidth ? i - kWidth : i + 2;
    grid->addWidget(label, row, 0);
    grid->addWidget(edits_[i], row, 1);
    grid->addWidget(spins_[i], row, 2);
    grid->addWidget(unit, row, 3);
    // textChanged is also sent for setText, so writes by the dialog itself must run under
    // kWritingEdit.
    connect(edits_[i], &QLineEdit::textChanged, this, [this, length] { OnChangeEdit(length); });
  }
  grid->addWidget(m_pPreview, 0, 4, 6, 2);
  grid->setColumnStretch(4, 1);
  grid->setColumnStretch(5, 1);

  // Takes the member pointer by reference and fills it in along with the caption and its row.
  auto addList = [&](QComboBox*& list, int id, const char* label, int row) {
    list = new QComboBox(this);
    list->setObjectName(QString::number(id));
    auto* caption = new QLabel(QString::fromLatin1(label), this);
    caption->setBuddy(list);
    grid->addWidget(caption, row, 0);
    grid->addWidget(list, row, 1, 1, 3);
  };
  addList(paper_, 1137, "Type of &Page:", 6);
  paper_->addItems({QStringLiteral("Letter (8.5 × 11 in.)"), QStringLiteral("A4 (210 × 297 mm)"),
                    QStringLiteral("Legal (8.5 × 14 in.)"), QStringLiteral("Custom")});
  addList(orientation_, 1138, "&Orientation:", 7);
  orientation_->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
  addList(indent_, 1139, "&First System Indent:", 8);
  for (const char* choice : kIndentChoices) indent_->addItem(QString::fromLatin1(choice));
  addList(scope_, 1136, "&Scope:", 9);
  scope_->addItems({QStringLiteral("Score"), QStringLiteral("Part"), QStringLiteral("Page")});
  printInBlack_ = new QCheckBox(QStringLiteral("Print in Black"), this);
  printInBlack_->setObjectName(QStringLiteral("1196"));
  grid->addWidget(printInBlack_, 10, 0, 1, 4);

  back_ = new QPushButton(QStringLiteral("Page Back"), this);
  back_->setObjectName(QString::number(kPageBackId));
  forward_ = new QPushButton(QStringLiteral("Page Forward"), this);
  forward_->setObjectName(QString::number(kPageForwardId));
  restore_ = new QPushButton(QStringLiteral("Restore Original Settings"), this);
  restore_->setObjectName(QString::number(kRestoreId));
  for (QPushButton* b : {back_, forward_, restore_}) b->setAutoDefault(false);
  grid->addWidget(back_, 6, 4);
  grid->addWidget(forward_, 6, 5);
  grid->addWidget(restore_, 7, 4, 1, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  grid->addWidget(buttons, 10, 4, 1, 2);

  connect(buttons, &QDialogButtonBox::accepted, this, &CPageSetupDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPageSetupDlg::reject);
  // Connected after the lists are filled, because adding the first item already changes the
  // current index.
  connect(paper_, &QComboBox::currentIndexChanged, this, [this] { OnSelchangePaper(); });
  connect(orientation_, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeOrientation(); });
  connect(back_, &QPushButton::clicked, this, [this] { MovePage(false); });
  connect(forward_, &QPushButton::clicked, this, [this] { MovePage(true); });
  // Goes back to m_pageFormat, the format of the last fill, and puts the indent back too.
  // FillControls silences the list handlers, so the preview and the size fields have to be
  // refreshed here.
  connect(restore_, &QPushButton::clicked, this, [this] {
    FillControls();
    UpdatePreview();
    EnableSize();
  });
}

// Null for any other id.
QPushButton* CPageSetupDlg::Button(int id) const {
  return id == kPageBackId ? back_ : id == kPageForwardId ? forward_ : id == kRestoreId ? restore_ : nullptr;
}

// A resolution of 0 cannot be shown in inches: it is shown and edited as 300 dots per inch.
int CPageSetupDlg::Dpi() const {
  const int dpi = Get16(m_workFormat, page_format::kDpi);
  return dpi > 0 ? dpi : kDefaultResolution;
}

int CPageSetupDlg::Value(Length length) const { return Get16(m_workFormat, kLengthControls[length].field); }

void CPageSetupDlg::SetValue(Length length, int pixels) { Put16(m_workFormat, kLengthControls[length].field, pixels); }

// Shows a stored length with one decimal. The stored pixels stay exact: 2481 at 300 dots per inch
// shows as 8.3, and the flag keeps OnChangeEdit from reading that text back as 2490.
void CPageSetupDlg::WriteLength(Length length) {
  const double inches = static_cast<double>(Value(length)) / Dpi();
  m_nFlags |= kWritingEdit;
  edits_[length]->setText(QString::asprintf("%.1f", inches));
  m_nFlags &= ~kWritingEdit;
  spins_[length]->SetPos(SpinPosition(inches));
}

void CPageSetupDlg::ReadLength(Length length) {
  bool ok = false;
  double inches = edits_[length]->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(inches)) inches = 0;
  // Any typed number is clamped afterwards; keep the product inside an int first.
  const double pixels = std::clamp(inches * Dpi(), -1e7, 1e7);
  // The fields are 16 bits wide, so a larger number would wrap to an unrelated value.
  SetValue(length, static_cast<int>(std::clamp(static_cast<int>(pixels), -32768, 32767)));
}

// Limits the page size first, then left and top to the page, then right and bottom to what
// remains. With width 2550, left 2000 and right 900, right becomes 550. The first margin of each
// pair therefore wins over the second.
void CPageSetupDlg::Clamp() {
  int before[kLengthCount];
  for (int i = 0; i < kLengthCount; ++i) before[i] = Value(static_cast<Length>(i));
  const int width = std::clamp(Value(kWidth), kMinPage, kMaxPage);
  const int height = std::clamp(Value(kHeight), kMinPage, kMaxPage);
  const int left = std::clamp(Value(kLeft), 0, width);
  const int right = std::clamp(Value(kRight), 0, width - left);
  const int top = std::clamp(Value(kTop), 0, height);
  const int bottom = std::clamp(Value(kBottom), 0, height - top);
  SetValue(kWidth, width);
  SetValue(kHeight, height);
  SetValue(kLeft, left);
  SetValue(kRight, right);
  SetValue(kTop, top);
  SetValue(kBottom, bottom);
  // Rewrites just the edits whose value was corrected, so valid text is not replaced while the
  // user is still typing it.
  for (int i = 0; i < kLengthCount; ++i)
    if (Value(static_cast<Length>(i)) != before[i]) WriteLength(static_cast<Length>(i));
}

// currentIndexChanged is also sent for changes by code. Without the flag, filling the lists would
// run the handlers and change the page size.
void CPageSetupDlg::SelectList(QComboBox* list, int index) {
  m_nFlags |= kSettingList;
  list->setCurrentIndex(index);
  m_nFlags &= ~kSettingList;
}

// Starts a new round of editing from m_pageFormat and discards what the working copy held. It runs
// on opening, on Restore and after a page move. The preview and the enabled state are left to the
// caller.
void CPageSetupDlg::FillControls() {
  std::memcpy(m_workFormat, m_pageFormat, sizeof m_workFormat);
  spins_[kWidth]->SetRange(kPageSpinLower, kPageSpinUpper);
  spins_[kHeight]->SetRange(kPageSpinLower, kPageSpinUpper);
  for (Length margin : {kTop, kBottom, kLeft, kRight}) spins_[margin]->SetRange(0, kMarginSpinUpper);
  for (int i = 0; i < kLengthCount; ++i) WriteLength(static_cast<Length>(i));
  // The paper type is the standard paper of exactly this size, else Custom.
  int paper = kPaperCustom;
  for (int p = 1; p <= kPaperCount && paper == kPaperCustom; ++p)
    if (Value(kWidth) == GetPaperWidthPixels(p, Dpi()) && Value(kHeight) == GetPaperHeightPixels(p, Dpi())) paper = p;
  Put16(m_workFormat, page_format::kSetup, paper);
  // Anything but landscape counts as portrait, so an unset value gets a valid list entry.
  const int orientation = Get16(m_workFormat, page_format::kSetup4) == kLandscape ? kLandscape : kPortrait;
  Put16(m_workFormat, page_format::kSetup4, orientation);
  SelectList(paper_, paper - 1);
  SelectList(orientation_, orientation - 1);
  SelectList(indent_, std::clamp(m_nFirstSystemIndent, 0, indent_->count() - 1));
  // Taken after paper type and orientation have been normalised above; otherwise MovePage would
  // see those corrections as edits by the user.
  std::memcpy(filledFormat_, m_workFormat, sizeof filledFormat_);
}

void CPageSetupDlg::UpdatePreview() {
  m_pPreview->SetPage(Value(kWidth), Value(kHeight), RECT{Value(kLeft), Value(kTop), Value(kRight), Value(kBottom)},
                      true);
}

// The size can be edited for Custom paper only, as the other papers fix it.
void CPageSetupDlg::EnableSize() {
  const bool custom = Get16(m_workFormat, page_format::kSetup) == kPaperCustom;
  for (Length size : {kWidth, kHeight}) {
    edits_[size]->setEnabled(custom);
    spins_[size]->setEnabled(custom);
  }
}

// Follows row 0 of the score, the cursor MovePage moves. Both buttons are off while that cursor
// stands above page level.
void CPageSetupDlg::UpdatePageButtons() {
  ScoreHeader* h = m_pScore ? m_pScore->GetHeader() : nullptr;
  const bool onPage = h && CursorGetDepth(h, 0) >= kDepthPage;
  back_->setEnabled(onPage && !CursorAtFirstPage(h, 0));
  forward_->setEnabled(onPage && !CursorAtLastPage(h, 0));
}

bool CPageSetupDlg::OnInitDialog() {
  printInBlack_->setChecked(m_bPrintInBlack != 0);
  // A negative scope means there is nothing to choose: the list shows its first entry, disabled,
  // and accept then reports 0.
  if (m_nScope < 0) {
    scope_->setEnabled(false);
    m_nScope = 0;
  }
  SelectList(scope_, std::clamp(m_nScope, 0, scope_->count() - 1));
  FillControls();
  UpdatePreview();
  EnableSize();
  if (m_pScore) {
    UpdatePageButtons();
  } else {
    // Moving between pages and printing in black make sense only with an open score.
    back_->hide();
    forward_->hide();
    printInBlack_->hide();
  }
  return true;
}

// The caller sets the page format, scope, indent and score before this call, since OnInitDialog
// reads them here.
int CPageSetupDlg::DoModal() {
  OnInitDialog();
  return RunModal(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Runs for text the user types. The spin is set separately because Clamp leaves a valid length
// alone. Typing does not move the other margins to keep the music area, as the spins do; it
// changes them just where Clamp has to.
void CPageSetupDlg::OnChangeEdit(Length length) {
  if (m_nFlags & kWritingEdit) return;
  ReadLength(length);
  Clamp();
  spins_[length]->SetPos(SpinPosition(static_cast<double>(Value(length)) / Dpi()));
  UpdatePreview();
}

// Spin positions are tenths of an inch: from 84, a step of 1 writes "8.5", which is 2550 pixels at
// 300 dots per inch. A step past the range does nothing.
bool CPageSetupDlg::OnSpinDelta(Length length, int delta) {
  CSpinButtonCtrl* spin = spins_[length];
  const int position = spin->Pos() + delta;
  if (position >= spin->Lower() && position <= spin->Upper()) {
    m_nFlags |= kWritingEdit;
    edits_[length]->setText(QString::asprintf("%.1f", position / 10.0));
    m_nFlags &= ~kWritingEdit;
    ReadLength(length);
    Clamp();
    // Set from the stored value, since Clamp may have reduced the length below the step asked for.
    spin->SetPos(SpinPosition(static_cast<double>(Value(length)) / Dpi()));
    if (m_nFlags & kKeepMusicArea) {
      if (length == kWidth || length == kHeight) Recentre();
      if (length == kLeft) KeepMusicWidth();
    }
    UpdatePreview();
  }
  return true;  // the control never moves by itself
}

// Orders the two sides instead of swapping them, so applying the same orientation twice is
// harmless: 2550 x 3300 becomes 3300 x 2550 for landscape and then stays so.
void CPageSetupDlg::ApplyOrientation() {
  const int a = Value(kWidth), b = Value(kHeight);
  const bool landscape = Get16(m_workFormat, page_format::kSetup4) == kLandscape;
  SetValue(kWidth, landscape ? std::max(a, b) : std::min(a, b));
  SetValue(kHeight, landscape ? std::min(a, b) : std::max(a, b));
  WriteLength(kWidth);
  WriteLength(kHeight);
}

void CPageSetupDlg::OnSelchangePaper() {
  if (m_nFlags & kSettingList) return;
  const int paper = paper_->currentIndex() + 1;
  Put16(m_workFormat, page_format::kSetup, paper);
  // Custom has no size of its own and keeps the current one as the starting point.
  if (paper >= 1 && paper <= kPaperCount) {
    SetValue(kWidth, GetPaperWidthPixels(paper, Dpi()));
    SetValue(kHeight, GetPaperHeightPixels(paper, Dpi()));
  }
  // The paper sizes do not take the orientation into account, so it is applied afterwards.
  // Recentre needs the final size, and Clamp comes last to correct what both have set.
  ApplyOrientation();
  if (m_nFlags & kKeepMusicArea) Recentre();
  Clamp();
  UpdatePreview();
  EnableSize();
}

void CPageSetupDlg::OnSelchangeOrientation() {
  if (m_nFlags & kSettingList) return;
  Put16(m_workFormat, page_format::kSetup4, orientation_->currentIndex() + 1);
  ApplyOrientation();
  if (m_nFlags & kKeepMusicArea) Recentre();
  Clamp();
  UpdatePreview();
}

// The music area's width on the page as the dialog found it.
int CPageSetupDlg::InitialMusicWidth() const {
  // Read from m_pageFormat, which editing does not touch, so a series of size changes keeps the
  // same width instead of adding up rounding.
  return Get16(m_pageFormat, page_format::kWidth) - Get16(m_pageFormat, page_format::kLeftMargin) -
         Get16(m_pageFormat, page_format::kRightMargin);
}

// Left and right margins around the music width from `left`; a music area wider than the page
// from the right edge, left margin at least 0.
void CPageSetupDlg::SetMusicFrom(int left) {
  // With page width 2550 and music width 2000, left 300 gives right 250. Left 700 would give -150,
  // so right becomes 0 and left 550.
  const int width = Value(kWidth), music = InitialMusicWidth();
  int right = width - left - music;
  if (right < 0) {
    right = 0;
    left = std::max(0, width - music);
  }
  SetValue(kLeft, left);
  SetValue(kRight, right);
  WriteLength(kLeft);
  WriteLength(kRight);
}

// The music area of the page as the dialog found it keeps its width and stays centred.
void CPageSetupDlg::Recentre() {
  // The shift is half the change in size, measured from the original page: a height going from
  // 3300 to 4200 moves a top margin of 300 to 750. A top that would turn negative is not written.
  // The bottom margin is not adjusted here.
  const int initialWidth = Get16(m_pageFormat, page_format::kWidth);
  const int top = Get16(m_pageFormat, page_format::kTopMargin) +
                  (Value(kHeight) - Get16(m_pageFormat, page_format::kHeight)) / 2;
  if (top >= 0) {
    SetValue(kTop, top);
    WriteLength(kTop);
  }
  SetMusicFrom(std::max(0, Get16(m_pageFormat, page_format::kLeftMargin) + (Value(kWidth) - initialWidth) / 2));
}

// Called after a step of the left margin, so the right margin gives way. When the width already
// matches, the margins are not written again.
void CPageSetupDlg::KeepMusicWidth() {
  if (Value(kWidth) - Value(kLeft) - Value(kRight) != InitialMusicWidth()) SetMusicFrom(Value(kLeft));
}

// Finds the margin lines near a page point. The reach is an eighth of the page width in both
// directions: with width 2400 and left margin 300, x from 0 to 599 hits the left line. Near a
// corner one horizontal and one vertical bit combine. If the reaches overlap, left wins over right
// and top over bottom, so opposite bits never occur together.
int CPageSetupDlg::HitTest(POINT p) const {
  const int width = Value(kWidth), height = Value(kHeight);
  const int left = Value(kLeft), right = width - Value(kRight);
  const int top = Value(kTop), bottom = height - Value(kBottom);
  const int t = width >> 3;
  int hit = 0;
  if (p.y >= top - t && p.y < bottom + t) {
    if (p.x >= left - t && p.x < left + t)
      hit |= kHitLeft;
    else if (p.x >= right - t && p.x < right + t)
      hit |= kHitRight;
  }
  if (p.x >= left - t && p.x < right + t) {
    if (p.y >= top - t && p.y < top + t)
      hit |= kHitTop;
    else if (p.y >= bottom - t && p.y < bottom + t)
      hit |= kHitBottom;
  }
  return hit;
}

// Opposite corners share a diagonal. Code 0 brings back the preview's normal cursor.
void CPageSetupDlg::UpdateCursor() {
  switch (m_nHitCode) {
    case kHitBottom:
    case kHitTop: m_pPreview->setCursor(Qt::SizeVerCursor); break;
    case kHitRight:
    case kHitLeft: m_pPreview->setCursor(Qt::SizeHorCursor); break;
    case kHitTop | kHitLeft:
    case kHitBottom | kHitRight: m_pPreview->setCursor(Qt::SizeFDiagCursor); break;
    case kHitTop | kHitRight:
    case kHitBottom | kHitLeft: m_pPreview->setCursor(Qt::SizeBDiagCursor); break;
    default: m_pPreview->unsetCursor(); break;
  }
}

// Without the button this chooses the lines under the pointer. With it, the choice stays fixed, so
// a drag keeps hold of its line even when it crosses another one.
void CPageSetupDlg::OnMouseMove(POINT client, bool leftButton) {
  const bool inside = m_pPreview->rect().contains(client.x, client.y);
  if (!leftButton) {
    m_nHitCode = inside ? HitTest(m_pPreview->ClientToPage(client)) : 0;
    UpdateCursor();
    return;
  }
  // Outside the preview the margins stay where the last move inside put them.
  if (!inside) return;
  const POINT p = m_pPreview->ClientToPage(client);
  int before[kLengthCount];
  for (int i = 0; i < kLengthCount; ++i) before[i] = Value(static_cast<Length>(i));
  if (m_nHitCode & kHitTop)
    SetValue(kTop, p.y);
  else if (m_nHitCode & kHitBottom)
    SetValue(kBottom, Value(kHeight) - p.y);
  // Handled apart from the vertical pair, so dragging a corner moves two margins at once.
  if (m_nHitCode & kHitLeft)
    SetValue(kLeft, p.x);
  else if (m_nHitCode & kHitRight)
    SetValue(kRight, Value(kWidth) - p.x);
  for (int i = 0; i < kLengthCount; ++i)
    if (Value(static_cast<Length>(i)) != before[i]) WriteLength(static_cast<Length>(i));
  // The dragged values may lie off the page or overlap the opposite margin; Clamp corrects them
  // and rewrites the edits concerned.
  Clamp();
  UpdatePreview();
}

// Handles the preview's left-button drag and keeps these mouse events from the widget. Paint,
// resize and other events go on to the default handling.
bool CPageSetupDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_pPreview) return QDialog::eventFilter(watched, event);
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return QDialog::eventFilter(watched, event);
  const QPoint at = mouse->position().toPoint();
  const POINT client{at.x(), at.y()};
  const bool inside = m_pPreview->rect().contains(at);
  switch (event->type()) {
    case QEvent::MouseMove:
      OnMouseMove(client, (mouse->buttons() & Qt::LeftButton) != 0);
      return true;
    case QEvent::MouseButtonPress:
      // A press counts as a drag only when the last move had found a margin line.
      if (mouse->button() == Qt::LeftButton && m_nHitCode != 0 && inside) captured_ = true;
      return true;
    case QEvent::MouseButtonRelease:
      if (mouse->button() == Qt::LeftButton && captured_) {
        captured_ = false;
        // Qt keeps sending events to the widget where the button went down, so the release can
        // arrive from outside it. No line is under the pointer then, and the code must not survive
        // into the next press.
        if (!inside) {
          m_nHitCode = 0;
          m_pPreview->setCursor(Qt::ArrowCursor);
        }
      }
      return true;
    default: return QDialog::eventFilter(watched, event);
  }
}

// True when the user chooses to move on and lose the edits.
bool CPageSetupDlg::AskDiscardEdits() {
  CMessageBoxDlg box(this);
  return box.ShowChoice(kPageSetupCaption, LoadResString(kDropEditsQuestion), kDropEditsMove, kDropEditsStay) == IDYES;
}

// Moves the score's cursor in row 0 to the neighbouring page, across part boundaries if needed,
// and restarts the dialog on that page's format.
void CPageSetupDlg::MovePage(bool forward) {
  ScoreHeader* h = m_pScore ? m_pScore->GetHeader() : nullptr;
  BlockCursor* c = CursorRow(h, 0);
  if (!c || c->depth < kDepthPage) return;
  // Besides guarding the ends of the score, this ensures that the steps below find a part before
  // or after the current one.
  if (forward ? CursorAtLastPage(h, 0) : CursorAtFirstPage(h, 0)) return;
  // A move loads the other page's format: edits not confirmed with OK are lost unless kept here.
  if (std::memcmp(m_workFormat, filledFormat_, sizeof filledFormat_) != 0 && !AskDiscardEdits()) return;
  m_pScore->ClearSelection(0, nullptr);
  // From the last page of part 0, forward leads to part 1, page 0. Back from there gives part 0
  // with page -1, which is resolved after entering the part, because the page count is known only
  // then.
  int part = c->part, page = c->page;
  if (forward) {
    if (page + 1 < CursorGetPageCount(h, 0)) {
      ++page;
    } else {
      ++part;
      page = 0;
    }
  } else if (page > 0) {
    --page;
  } else {
    --part;
    page = -1;  // the previous part's last page
  }
  // The cursor has to leave its page and part before it can enter another part.
  CursorLeaveTo(h, 0, kDepthScore);
  if (!CursorEnterPart(h, 0, part)) return;
  if (page < 0) page = CursorGetPageCount(h, 0) - 1;
  if (!CursorEnterPage(h, 0, page)) return;
  const int systems = CursorGetSystemCount(h, 0);
  // Going forward lands on the first staff of the first system, going back on the last staff of
  // the last one, so the cursor continues in reading order.
  if (systems > 0 && CursorEnterSystem(h, 0, forward ? 0 : systems - 1)) {
    const int staves = CursorGetStaffCount(h, 0);
    if (staves > 0) CursorEnterStaff(h, 0, forward ? 0 : staves - 1);
  }
  UpdatePageButtons();
  // From here on this format is the original: Restore returns to it, and the music width is
  // measured on it.
  if (const uint8_t* format = CursorGetPageFormat(h, 0)) std::memcpy(m_pageFormat, format, sizeof m_pageFormat);
  FillControls();
  UpdatePreview();
  EnableSize();
  // The cursor has moved in the open score, so its views have to show the new position.
  if (CEMFDoc* doc = FindScoreDocument(h)) doc->UpdateAllViews(nullptr, 0, nullptr);
}

// Publishes the result in the members the caller reads after DoModal.
void CPageSetupDlg::accept() {
  m_bPrintInBlack = printInBlack_->isChecked() ? 1 : 0;
  // The lengths were edited as if at the default resolution, so that resolution must be stored
  // with them.
  if (Get16(m_workFormat, page_format::kDpi) <= 0) Put16(m_workFormat, page_format::kDpi, kDefaultResolution);
  std::memcpy(m_pageFormat, m_workFormat, sizeof m_pageFormat);
  m_nScope = scope_->currentIndex();
  m_nFirstSystemIndent = indent_->currentIndex();
  QDialog::accept();
}

// Fills the dialog from the request and writes the answers back after OK; Cancel leaves the
// request as it was. Page moves made meanwhile remain in the score's cursor in both cases, so
// after OK the format belongs to the page the user last moved to.
bool RunPageSetupRequest(PageSetupRequest& request, QWidget* parent) {
  CPageSetupDlg dialog(true, parent);
  std::memcpy(dialog.m_pageFormat, request.format, sizeof dialog.m_pageFormat);
  dialog.m_pScore = request.score;
  dialog.m_nScope = request.scopeIndex;
  dialog.m_nFirstSystemIndent = request.indentIndex;
  dialog.m_bPrintInBlack = request.printInBlack ? 1 : 0;
  if (dialog.DoModal() != IDOK) return false;
  std::memcpy(request.format, dialog.m_pageFormat, sizeof request.format);
  request.scopeIndex = dialog.m_nScope;
  request.indentIndex = dialog.m_nFirstSystemIndent;
  request.printInBlack = dialog.m_bPrintInBlack != 0;
  return true;
}
