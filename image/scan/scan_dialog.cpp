/*
 * Runs the scan dialog, from its controls to a set of finished pages. A preview at low resolution
 * supplies what later scans use: the crop rectangle, the deskew angle and a suggested resolution.
 * Manual scanning takes one page per press of Scan into the slot at count_ and asks after it
 * whether to go on; feeder scanning fills the slots from a temporary TIFF file. An accepted run
 * leaves its pages for TakePage and saves the settings, while reject frees the pages and saves
 * nothing. Settings are loaded once, when the dialog is built.
 */
#include "image/scan/scan_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "image/document/page_thumbnail.h"
#include "image/image_api.h"
#include "image/page/page_holder.h"
#include "image/scan/scan_acquire.h"
#include "image/scan/scan_dialogs.h"
#include "image/scan/staff_interval.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/modal.h"

namespace {

constexpr unsigned kProgramTitle = 57344;
constexpr unsigned kManual = 24622, kAutomatic = 24623, kInitializing = 24624, kFeederScanning = 24625,
                   kFeederNotReady = 24626, kLoadError = 24628, kLoadingPage = 24629, kDeskewingAll = 24630,
                   kScanningPageOf = 24631, kScanning = 24632, kNotReady = 24633, kPrescanning = 24635,
                   kDeskewing = 24685, kA4 = 24700, kLetter = 24701, kLegal = 24702, kReset = 24748,
                   kIgnore = 24600, kAdvice = 306, kAdviceCaption = 333;

// Scroll bars by index: resolution, brightness, contrast, threshold.
enum Bar { kResolutionBar, kBrightnessBar, kContrastBar, kThresholdBar };
// Indexed by Bar; kReadoutIds below and the names in BuildControls follow the same order.
constexpr int kBarIds[] = {CScanDlg::IDC_RESOLUTION_BAR, CScanDlg::IDC_BRIGHTNESS_BAR, CScanDlg::IDC_CONTRAST_BAR,
                           CScanDlg::IDC_THRESHOLD_BAR};
constexpr int kReadoutIds[] = {CScanDlg::IDC_RESOLUTION_TEXT, CScanDlg::IDC_BRIGHTNESS_TEXT,
                               CScanDlg::IDC_CONTRAST_TEXT, CScanDlg::IDC_THRESHOLD_TEXT};

// Page sizes of the scan area, inches.
struct ScanPageSize {
  double width, height;
};
// In the order of the pageSizes_ list, letter, A4 and legal, because pageSize_ indexes both.
constexpr ScanPageSize kPageSizes[] = {{8.5, 11.0}, {8.284, 11.716}, {8.5, 14.0}};

QString Formatted(unsigned id, std::initializer_list<FormatArg> args) {
  return FromCp1252(FormatPattern(LoadResString8(id), args));
}

int Message(const QString& text, unsigned type) {
  return ShowMessageBoxCaption(kProgramTitle, text, 0, type, nullptr);
}

// Edge cursors by edge bits.
Qt::CursorShape EdgeCursor(int edges) {
  // Bits as HitTestCropEdges returns them: 1 left, 2 top, 4 right, 8 bottom. 3 and 12 are the
  // corners on the falling diagonal, 6 and 9 those on the rising one. 0, no edge, gets the cross.
  switch (edges) {
    case 1: case 4: return Qt::SizeHorCursor;
    case 2: case 8: return Qt::SizeVerCursor;
    case 3: case 12: return Qt::SizeFDiagCursor;
    case 6: case 9: return Qt::SizeBDiagCursor;
    default: return Qt::CrossCursor;
  }
}

}  // namespace

// The crop rectangle over the preview, drawn inverting the picture under a 2-pixel pen.
class CScanDlg::CropOverlay : public QWidget {
 public:
  explicit CropOverlay(CScanDlg* dialog, QWidget* pane) : QWidget(pane), dialog_(dialog) {
    // Mouse events pass through to the pane, whose event filter does the dragging.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const RECT& c = dialog_->CropRect();
    if (IsRectEmpty(c) || !dialog_->HasPreview()) return;
    // The crop is kept relative to the preview picture, which is centred in the pane, so it is
    // shifted by the picture's origin.
    const QRect image = dialog_->PreviewRect();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(QRect(image.left() + c.left, image.top() + c.top, c.right - c.left, c.bottom - c.top));
  }

 private:
  CScanDlg* dialog_;
};

CScanDlg::CScanDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Scan"));
  BuildControls();
  OnInitDialog();
}

CScanDlg::~CScanDlg() {
  FreePreviews();
  FreeAllPages();
}

void CScanDlg::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  pane_ = new PageThumbnail(this);
  // Object names are the control ids in decimal. Control and Check look the widgets up by them, so
  // a renamed widget is no longer found.
  pane_->setObjectName(QString::number(IDC_PANE));
  pane_->setFixedSize(300, 380);
  pane_->setMouseTracking(true);
  pane_->installEventFilter(this);
  overlay_ = new CropOverlay(this, pane_);
  overlay_->resize(pane_->size());
  left->addWidget(pane_);
  status_ = new QLabel(this);
  status_->setObjectName(QString::number(IDC_STATUS));
  left->addWidget(status_);
  scannerWindow_ = new QWidget(this);
  scannerWindow_->setObjectName(QString::number(IDC_SCANNER_WINDOW));
  scannerWindow_->hide();
  layout->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* grid = new QGridLayout;
  const char* const names[] = {"Resolution", "Brightness", "Contrast", "Threshold"};
  for (int i = 0; i < 4; ++i) {
    auto* bar = new QScrollBar(Qt::Horizontal, this);
    bar->setObjectName(QString::number(kBarIds[i]));
    bar->setMinimumWidth(160);
    // This signal reports user actions and not setValue, so scroll steps pass through ScrollAction
    // to OnHScroll, where the new values are worked out.
    connect(bar, &QScrollBar::actionTriggered, this, [this, i](int action) { ScrollAction(i, action); });
    bars_[i] = bar;
    readouts_[i] = new QLabel(this);
    readouts_[i]->setObjectName(QString::number(kReadoutIds[i]));
    readouts_[i]->setMinimumWidth(60);
    grid->addWidget(new QLabel(QString::fromLatin1(names[i]), this), i, 0);
    grid->addWidget(bar, i, 1);
    grid->addWidget(readouts_[i], i, 2);
  }
  // The contrast row is kept but not shown.
  for (int c = 0; c < 3; ++c) grid->itemAtPosition(kContrastBar, c)->widget()->hide();
  right->addLayout(grid);

  const auto check = [this](int id, const char* text) {
    auto* box = new QCheckBox(QString::fromLatin1(text), this);
    box->setObjectName(QString::number(id));
    return box;
  };
  auto* checks = new QGridLayout;
  checks->addWidget(check(IDC_OVERRIDE_GREY, "Override &Grey"), 0, 0);
  checks->addWidget(check(IDC_AUTO_RESOLUTION, "&Resolution"), 0, 1);
  checks->addWidget(check(IDC_CROPPING, "&Cropping"), 1, 0);
  checks->addWidget(check(IDC_PREVIEW, "&Preview"), 1, 1);
  checks->addWidget(check(IDC_DESKEW, "&Deskew"), 2, 0);
  checks->addWidget(check(IDC_INVERT, "&Invert Image"), 2, 1);
  checks->addWidget(check(IDC_MULTIPLE, "Multiple"), 3, 0);
  right->addLayout(checks);
  // The toggled signal also fires when code changes the box, which keeps the enabling right while
  // settings are loaded. The boxes bound to clicked react to the user alone, so loading settings
  // neither looks for a crop nor changes the resolution.
  connect(Check(IDC_OVERRIDE_GREY), &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  connect(Check(IDC_AUTO_RESOLUTION), &QCheckBox::clicked, this, [this] { OnAutoResolution(); });
  connect(Check(IDC_CROPPING), &QCheckBox::clicked, this, [this] { OnCropping(); });
  connect(Check(IDC_DESKEW), &QCheckBox::clicked, this, [this] { OnDeskew(); });
  connect(Check(IDC_INVERT), &QCheckBox::clicked, this, [this] { OnInvert(); });
  connect(Check(IDC_MULTIPLE), &QCheckBox::toggled, this, [this] { UpdateEnabling(); });

  auto* pagesRow = new QHBoxLayout;
  pagesRow->addWidget(new QLabel(QStringLiteral("Pages"), this));
  pagesEdit_ = new QLineEdit(QStringLiteral("1"), this);
  pagesEdit_->setObjectName(QString::number(IDC_PAGES));
  // The validator admits 0 to 999 while typing; ReadPages holds the count to 1 to 32 before a
  // scan.
  pagesEdit_->setValidator(new QIntValidator(0, 999, pagesEdit_));
  pagesEdit_->setMaximumWidth(50);
  pagesRow->addWidget(pagesEdit_);
  // The spin of the page count: 1 to 32.
  for (int delta : {1, -1}) {
    auto* arrow = new QToolButton(this);
    arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
    arrow->setObjectName(QString::number(IDC_PAGES_SPIN));
    connect(arrow, &QToolButton::clicked, this, [this, delta] {
      SetPagesText(QString::number(std::clamp(pagesEdit_->text().toInt() + delta, 1, kMaxPages)));
    });
    pagesRow->addWidget(arrow);
  }
  source_ = new QComboBox(this);
  source_->setObjectName(QString::number(IDC_SOURCE));
  source_->addItems({LoadResString(kManual), LoadResString(kAutomatic)});
  pagesRow->addWidget(source_);
  pageSizes_ = new QComboBox(this);
  pageSizes_->setObjectName(QString::number(IDC_PAGE_SIZE));
  pageSizes_->addItems({LoadResString(kLetter), LoadResString(kA4), LoadResString(kLegal)});
  pageSizes_->hide();
  right->addLayout(pagesRow);

  auto* buttons = new QHBoxLayout;
  const auto button = [this, buttons](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::number(id));
    // Keeps Enter on Scan, the default button set below, even when another of these buttons has
    // the focus.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  scan_ = button(IDC_SCAN, "&Scan");
  previewNow_ = button(IDC_PREVIEW_NOW, "&Preview");
  default_ = button(IDC_DEFAULT, "&Default");
  cancel_ = button(IDC_CANCEL, "Cancel");
  scan_->setDefault(true);
  connect(scan_, &QPushButton::clicked, this, [this] { ScanNextPage(); });
  connect(previewNow_, &QPushButton::clicked, this, [this] { OnPreview(); });
  connect(default_, &QPushButton::clicked, this, [this] { OnDefault(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  right->addStretch();
  right->addLayout(buttons);
  layout->addLayout(right);
}

void CScanDlg::OnInitDialog() {
  // Settings are loaded first, and the ranges are set before SetScrollPositions, since a scroll
  // bar clamps a value to the range it has at that moment.
  LoadScanSettings();
  count_ = 0;
  pages_.fill(nullptr);
  bars_[kResolutionBar]->setRange(150, 600);
  bars_[kBrightnessBar]->setRange(-100, 100);
  bars_[kContrastBar]->setRange(-100, 100);
  bars_[kThresholdBar]->setRange(0, 255);
  crop_ = RECT{0, 0, 0, 0};
  pane_->setCursor(Qt::CrossCursor);
  prescanPending_ = true;
  SetScrollPositions();
  UpdateReadouts();
  UpdateEnabling();
}

void CScanDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Started from the event loop so that showing the dialog is finished before the scan begins.
  // prescanPending_ is cleared at the first show, so showing the dialog again starts no further
  // preview.
  if (prescanPending_ && Check(IDC_PREVIEW)->isChecked()) QTimer::singleShot(0, this, [this] { OnPreview(); });
  prescanPending_ = false;
}

QWidget* CScanDlg::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }
QCheckBox* CScanDlg::Check(int id) const { return findChild<QCheckBox*>(QString::number(id)); }
QString CScanDlg::StatusText() const { return status_->text(); }

int CScanDlg::PagesAsked() const { return pagesEdit_->text().toInt(); }
void CScanDlg::SetPagesText(const QString& text) { pagesEdit_->setText(text); }
void CScanDlg::SetSource(int source) { source_->setCurrentIndex(source); }

void CScanDlg::SetCropRect(const RECT& rect) {
  crop_ = rect;
  overlay_->update();
}

PageHolder CScanDlg::TakePage(int index) {
  if (index < 0 || index >= kMaxPages) return nullptr;
  // The caller owns the page from here on; the emptied slot keeps the destructor from freeing it.
  PageHolder page = pages_[static_cast<size_t>(index)];
  pages_[static_cast<size_t>(index)] = nullptr;
  return page;
}

void CScanDlg::LoadScanSettings() {
  const ScannerSettings& s = theScannerSettings;
  // resolution_ is what a scan uses, manualResolution_ the user's own choice. They part when a
  // suggestion from the preview is in force, and OnAutoResolution goes back to the manual one.
  resolution_ = manualResolution_ = std::clamp<int>(s.resolution, 150, 600);
  brightness_ = std::clamp<int>(s.brightness, -100, 100);
  contrast_ = std::clamp<int>(s.contrast, -100, 100);
  threshold_ = s.threshold;
  // The page size is not taken from the settings: it starts at legal, the tallest of the three,
  // and OnDefault makes it letter.
  pageSize_ = 2;
  pageSizes_->setCurrentIndex(pageSize_);
  source_->setCurrentIndex(s.source == 1 ? 1 : 0);
  Check(IDC_DESKEW)->setChecked(s.flags & kScanDeskew);
  Check(IDC_PREVIEW)->setChecked(s.flags & kScanPreview);
  Check(IDC_CROPPING)->setChecked(s.flags & kScanAutoCrop);
  Check(IDC_INVERT)->setChecked(s.flags & kScanInvert);
  Check(IDC_OVERRIDE_GREY)->setChecked(s.flags & kScanOverrideGrey);
  Check(IDC_AUTO_RESOLUTION)->setChecked(s.flags & kScanAutoResolution);
  Check(IDC_MULTIPLE)->setChecked(s.moreFlags & kScanMultiple);
}

void CScanDlg::SaveScanSettings() {
  ScannerSettings& s = theScannerSettings;
  // Saves the manual choice, so a resolution suggested for one original does not become the
  // setting.
  s.resolution = static_cast<uint16_t>(manualResolution_);
  s.brightness = static_cast<int16_t>(brightness_);
  s.contrast = static_cast<int16_t>(contrast_);
  s.source = static_cast<uint8_t>(source_->currentIndex());
  s.threshold = static_cast<uint8_t>(threshold_);
  // These two flags have no box in this dialog and are carried over; the other bits are rebuilt
  // from the boxes.
  uint8_t flags = s.flags & (kScanMouseCrop | kScanOwnInterface);
  const std::pair<int, uint8_t> bits[] = {{IDC_DESKEW, kScanDeskew},         {IDC_PREVIEW, kScanPreview},
                                          {IDC_CROPPING, kScanAutoCrop},      {IDC_INVERT, kScanInvert},
                                          {IDC_OVERRIDE_GREY, kScanOverrideGrey}, {IDC_AUTO_RESOLUTION, kScanAutoResolution}};
  for (const auto& [id, bit] : bits)
    if (Check(id)->isChecked()) flags |= bit;
  s.flags = flags;
  s.moreFlags = static_cast<uint8_t>((s.moreFlags & ~kScanMultiple) | (Check(IDC_MULTIPLE)->isChecked() ? kScanMultiple : 0));
}

QString CScanDlg::ResolutionText(int dpi) { return QStringLiteral("%1 dpi").arg(dpi); }

QString CScanDlg::LevelText(int level) {
  return level == 0 ? QStringLiteral("0") : QString::asprintf("%+d %%", level);
}

// Maps 0 to 255 onto -100 to +100 with MulDiv's rounding: 0 gives -100, 176 gives 138 - 100 = +38,
// and 255 gives 200 - 100 = +100.
QString CScanDlg::ThresholdText(int threshold) { return QString::asprintf("%+d %%", MulDiv(201, threshold, 256) - 100); }

void CScanDlg::UpdateReadouts() {
  readouts_[kResolutionBar]->setText(ResolutionText(resolution_));
  readouts_[kBrightnessBar]->setText(LevelText(brightness_));
  readouts_[kContrastBar]->setText(LevelText(contrast_));
  readouts_[kThresholdBar]->setText(ThresholdText(threshold_));
}

void CScanDlg::SetScrollPositions() {
  // While this is set, ScrollAction ignores the bars, so writing the values cannot feed back into
  // them.
  updatingBars_ = true;
  bars_[kResolutionBar]->setValue(resolution_);
  bars_[kBrightnessBar]->setValue(brightness_);
  bars_[kContrastBar]->setValue(contrast_);
  bars_[kThresholdBar]->setValue(threshold_);
  updatingBars_ = false;
}

void CScanDlg::UpdateEnabling() {
  const bool grey = Check(IDC_OVERRIDE_GREY)->isChecked();
  bars_[kThresholdBar]->setEnabled(grey);
  readouts_[kThresholdBar]->setEnabled(grey);
  pagesEdit_->setEnabled(!Check(IDC_MULTIPLE)->isChecked());
  const bool automatic = Check(IDC_AUTO_RESOLUTION)->isChecked();
  bars_[kResolutionBar]->setEnabled(!automatic);
  readouts_[kResolutionBar]->setEnabled(!automatic);
}

void CScanDlg::ScrollAction(int bar, int action) {
  if (updatingBars_) return;
  int code = SB_ENDSCROLL;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINELEFT; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINERIGHT; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGELEFT; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGERIGHT; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    case QAbstractSlider::SliderToMinimum: code = SB_LEFT; break;
    case QAbstractSlider::SliderToMaximum: code = SB_RIGHT; break;
    default: return;
  }
  // The slider position has already moved by now, but OnHScroll uses it for dragging alone. For
  // steps it computes its own value, which SetScrollPositions then writes over the bar's.
  OnHScroll(kBarIds[bar], code, bars_[static_cast<size_t>(bar)]->sliderPosition());
}

void CScanDlg::OnHScroll(int barId, int code, int position) {
  // Top and bottom act as one line step.
  if (code == SB_LEFT) code = SB_LINELEFT;
  if (code == SB_RIGHT) code = SB_LINERIGHT;
  if (code == SB_ENDSCROLL) return;
  const bool thumb = code == SB_THUMBPOSITION || code == SB_THUMBTRACK;
  const int line = code == SB_LINELEFT ? -1 : code == SB_LINERIGHT ? 1 : 0;
  if (barId == IDC_RESOLUTION_BAR) {
    // A page step goes to the next multiple of 25: from 310 that is 300 downwards and 325 upwards,
    // from 300 it is 275 and 325.
    int v = resolution_;
    if (thumb) v = position;
    else if (code == SB_PAGELEFT) v = (v + 24) / 25 * 25 - 25;
    else if (code == SB_PAGERIGHT) v = v / 25 * 25 + 25;
    else v += line;
    // Moving the bar counts as a manual choice, so both values change together.
    resolution_ = manualResolution_ = std::clamp(v, 150, 600);
  } else if (barId == IDC_BRIGHTNESS_BAR || barId == IDC_CONTRAST_BAR) {
    int& value = barId == IDC_BRIGHTNESS_BAR ? brightness_ : contrast_;
    const int page = code == SB_PAGELEFT ? -10 : code == SB_PAGERIGHT ? 10 : 0;
    value = std::clamp(thumb ? position : value + line + page, -100, 100);
  } else if (barId == IDC_THRESHOLD_BAR) {
    const int page = code == SB_PAGELEFT ? -13 : code == SB_PAGERIGHT ? 13 : 0;
    threshold_ = std::clamp(thumb ? position : threshold_ + line + page, 0, 255);
  } else {
    return;
  }
  SetScrollPositions();
  UpdateReadouts();
}

void CScanDlg::OnAutoResolution() {
  // suggestion_ comes from a preview that found a staff interval; below 1 it does not count and
  // the manual value is used. manualResolution_ is not changed, so clearing the box restores it.
  if (Check(IDC_AUTO_RESOLUTION)->isChecked()) resolution_ = suggestion_ >= 1 ? suggestion_ : manualResolution_;
  else resolution_ = manualResolution_;
  SetScrollPositions();
  UpdateReadouts();
  UpdateEnabling();
}

void CScanDlg::OnDefault() {
  resolution_ = manualResolution_ = 350;
  brightness_ = -10;
  contrast_ = 0;
  threshold_ = 176;
  Check(IDC_OVERRIDE_GREY)->setChecked(false);
  pageSize_ = 0;
  pageSizes_->setCurrentIndex(0);
  source_->setCurrentIndex(0);
  Check(IDC_DESKEW)->setChecked(true);
  Check(IDC_MULTIPLE)->setChecked(true);
  SetScrollPositions();
  UpdateReadouts();
  UpdateEnabling();
}

void CScanDlg::BuildAcquireRequest(bool preview, bool wholePage) {
  // Starts from an empty list, since entries left by an attempt that failed to open the scanner
  // would be applied as well.
  ClearAcquireRequests();
  // The bars run from -100 to 100 and TWAIN's scale for both settings from -1000 to 1000, hence
  // the factor.
  AddAcquireCapability(3, contrast_ * 10);
  AddAcquireCapability(4, brightness_ * 10);
  const int dpi = preview ? 100 : resolution_;
  AddAcquireCapability(5, dpi);
  AddAcquireCapability(6, dpi);
  AddAcquireCapability(7, Check(IDC_OVERRIDE_GREY)->isChecked() ? 8 : 1);
  double area[4] = {0, 0, kPageSizes[pageSize_].width, kPageSizes[pageSize_].height};
  // The crop limits a manually scanned page. A preview needs the whole page to choose from, and a
  // feeder run asks for it through wholePage.
  if (!preview && !wholePage) GetScanArea(area);
  SetAcquireLayout(area[0], area[1], area[2], area[3]);
}

int CScanDlg::GetScanArea(double area[4]) const {
  const ScanPageSize page = kPageSizes[pageSize_];
  area[0] = area[1] = 0;
  area[2] = page.width;
  area[3] = page.height;
  if (!hasPreview_ || IsRectEmpty(crop_)) return 0;
  const int w = pane_->ThumbnailSize().width(), h = pane_->ThumbnailSize().height();
  // Inches per thumbnail pixel, given that the preview is scanned at 100 dpi. With a thumbnail 272
  // wide and a factor of 3.125, f is 0.03125 and the width 8.5 inches; a crop starting at 68 gives
  // 4.25 + (68 - 136) x 0.03125 = 2.125 inches. The bounds below keep the area within the page.
  const double f = pane_->Factor() / 100.0;
  const double width = w * f, height = h * f;
  area[0] = std::max(0.0, width / 2 + (crop_.left - (w + 1) / 2) * f);
  area[1] = std::max(0.0, height / 2 + (crop_.top - (h + 1) / 2) * f);
  area[2] = std::min(width / 2 + (crop_.right - (w + 1) / 2) * f, width);
  area[3] = std::min(height / 2 + (crop_.bottom - (h + 1) / 2) * f, height);
  return 1;
}

void CScanDlg::SetStatus(const QString& text) {
  status_->setText(text);
  status_->repaint();
}

void CScanDlg::EnableButtons(bool enable) {
  for (QPushButton* b : {scan_, previewNow_, default_, cancel_}) b->setEnabled(enable);
}

void CScanDlg::FreePreviews() {
  // The comparison prevents a double free if both point to one holder. previewAngle_ is left
  // alone, since ScanNextPage still turns pages by it afterwards. With hasPreview_ false,
  // GetScanArea falls back to the full page.
  if (deskewedPreview_ != rawPreview_) FreePageHolder(&deskewedPreview_);
  deskewedPreview_ = nullptr;
  FreePageHolder(&rawPreview_);
  hasPreview_ = false;
  shown_.FreeImages();
}

void CScanDlg::FreeAllPages() {
  for (PageHolder& page : pages_) FreePageHolder(&page);
  count_ = 0;
}

void CScanDlg::ShowPreview() {
  PageHolder shown = Check(IDC_DESKEW)->isChecked() && deskewedPreview_ ? deskewedPreview_ : rawPreview_;
  if (shown && shown_.AssignImage(shown) == PAGE_OK) pane_->SetPageImage(&shown_, true);
  pane_->SetSelected(Check(IDC_INVERT)->isChecked());
  overlay_->update();
}

QRect CScanDlg::PreviewRect() const {
  const QSize thumb = pane_->ThumbnailSize();
  return QRect((pane_->width() - thumb.width()) / 2, (pane_->height() - thumb.height()) / 2, thumb.width(),
               thumb.height());
}

void CScanDlg::OnPreview() {
  if (!ReadPages()) return;
  FreePreviews();
  pane_->SetImageRecord(nullptr, 0);
  // Reset before the scan, so a failed preview leaves no old angle to turn pages by.
  previewAngle_ = 0.0;
  SetStatus(LoadResString(kInitializing));
  BuildAcquireRequest(true, false);
  SetStatus(LoadResString(kPrescanning));
  EnableButtons(false);
  setFocus();
  const bool grey = Check(IDC_OVERRIDE_GREY)->isChecked();
  const int result = AcquirePage(scannerWindow_, 0, &rawPreview_, grey ? 1 : 0);
  if (result == 0 && grey) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ThresholdPageImage(rawPreview_, threshold_);
    QApplication::restoreOverrideCursor();
  }
  if (result != 0) {
    // Pages already scanned in the run stay; only the preview goes.
    FreePageHolder(&rawPreview_);
    SetStatus(QString());
    Message(LoadResString(kNotReady), MB_ICONINFORMATION);
    EnableButtons(true);
    return;
  }
  if (ImageRecord* raw = *rawPreview_) {
    // A crop over the full size serves as a copy: this one is turned, while the raw scan is kept
    // for showing when Deskew is off.
    deskewedPreview_ = NewHolder(ImgCrop(raw, 0, 0, GetImageWidth(raw), GetImageHeight(raw)));
    if (deskewedPreview_ && !*deskewedPreview_) FreePageHolder(&deskewedPreview_);
    if (deskewedPreview_) SetBilevelPalette(deskewedPreview_, rawPreview_);
  }
  int interval = 0;
  const double angle = deskewedPreview_ ? EstimateStaffInterval(deskewedPreview_, 1, &interval, resolution_) : 0.0;
  QCheckBox* automatic = Check(IDC_AUTO_RESOLUTION);
  // Without a measured interval there is nothing to base a suggestion on, so the automatic
  // resolution is switched off and locked.
  if (interval > 0) {
    suggestion_ = PreviewResolutionAdvice(interval);
    automatic->setEnabled(true);
  } else {
    automatic->setEnabled(false);
    automatic->setChecked(false);
  }
  if (angle != 0.0) {
    // Remembered even when Deskew is off, since the box may be ticked before the final scan.
    previewAngle_ = angle;
    RotatePage(deskewedPreview_, angle, 0);
  }
  // Set before OnCropping, which looks for content only when a preview exists. ShowPreview also
  // has to come before it, as the search works on the picture in the pane.
  hasPreview_ = true;
  crop_ = RECT{0, 0, 0, 0};
  SetStatus(QString());
  ShowPreview();
  Check(IDC_CROPPING)->setEnabled(true);
  OnCropping();
  if (automatic->isChecked()) OnAutoResolution();
  EnableButtons(true);
}

void CScanDlg::OnCropping() {
  // An empty rectangle means the full page. One drawn by hand is dropped here as well.
  crop_ = RECT{0, 0, 0, 0};
  RECT content;
  if (Check(IDC_CROPPING)->isChecked() && hasPreview_ && kPageSizes[pageSize_].width > 0 && pane_->FindContentRect(&content))
    crop_ = content;
  overlay_->update();
}

void CScanDlg::OnDeskew() {
  if (hasPreview_) ShowPreview();
}

void CScanDlg::OnInvert() {
  if (hasPreview_) pane_->SetSelected(Check(IDC_INVERT)->isChecked());
}

bool CScanDlg::ReadPages() {
  const int pages = PagesAsked();
  if (pages < 1 || pages > kMaxPages) {
    Message(QStringLiteral("Please enter an integer between 1 and 32."), MB_ICONEXCLAMATION);
    pagesEdit_->setFocus();
    return false;
  }
  return true;
}

void CScanDlg::EndRun() {
  runStarted_ = false;
  advicesInRow_ = 0;
  default_->setEnabled(true);
  source_->setEnabled(true);
}

void CScanDlg::EndWithOk() {
  // The pages stay in pages_ for TakePage; the settings are saved on this path and not in reject.
  FreePreviews();
  SaveScanSettings();
  EndRun();
  done(Accepted);
}

void CScanDlg::reject() {
  FreePreviews();
  FreeAllPages();
  EndRun();
  QDialog::reject();
}

void CScanDlg::ScanNextPage() {
  if (!ReadPages()) return;
  if (source_->currentIndex() == 1) {
    ScanFeeder();
    return;
  }
  SetStatus(LoadResString(kInitializing));
  BuildAcquireRequest(false, false);
  SetStatus(QString());
  EnableButtons(false);
  source_->setEnabled(false);
  if (!runStarted_) {
    runStarted_ = true;
    count_ = 0;
    target_ = PagesAsked();
  }
  // The field holds the pages still wanted, so the target is renewed at each scan: with 3 asked,
  // one done and the field at 2 it is 1 + 2 = 3 again, and a changed entry moves it. With 30 done
  // and 5 asked it is cut to 32, and the field is set to 2.
  target_ = std::min(count_ + PagesAsked(), kMaxPages);
  SetPagesText(QString::number(target_ - count_));
  SetStatus(target_ < 2 ? LoadResString(kScanning) : Formatted(kScanningPageOf, {count_ + 1, target_}));

  PageHolder& slot = pages_[static_cast<size_t>(count_)];
  // count_ advances only for an accepted page, so a retry or a new resolution uses the same slot
  // again, and its old page must go first.
  FreePageHolder(&slot);
  const bool grey = Check(IDC_OVERRIDE_GREY)->isChecked();
  const int result = AcquirePage(scannerWindow_, 0, &slot, grey ? 1 : 0);
  if (result == 0 && grey) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ThresholdPageImage(slot, threshold_);
    QApplication::restoreOverrideCursor();
  }
  SetStatus(QString());
  if (result != 0) {
    FreePageHolder(&slot);
    if (Message(LoadResString(kNotReady), MB_RETRYCANCEL | MB_ICONINFORMATION) == IDRETRY) {
      EnableButtons(true);
      // Queued, so this call ends before the next attempt begins and repeated retries do not nest.
      QTimer::singleShot(0, this, [this] { ScanNextPage(); });
    } else {
      FreeAllPages();
      EnableButtons(true);
      EndRun();
      QTimer::singleShot(0, this, [this] { reject(); });
    }
    return;
  }
  if (!IsPageValid(slot)) {
    FreeAllPages();
    EndRun();
    reject();
    return;
  }

  int interval = 0;
  EstimateStaffInterval(slot, 1, &interval, resolution_);
  const int advice = ScanResolutionAdvice(resolution_, interval);
  // An advice of 0 means none. After two accepted rescans in a row no further one is offered and
  // the scan is taken as it is, which ends a chain of changing advice.
  if (advice && advicesInRow_ < 2) {
    CMessageBoxDlg box(this);
    const QString text = Formatted(kAdvice, {advice});
    if (box.ShowChoice(kAdviceCaption, text, kReset, kIgnore) == IDYES) {
      ++advicesInRow_;
      // Entered as a manual choice, so it holds for the following pages and is saved if the run is
      // accepted.
      resolution_ = manualResolution_ = advice;
      SetScrollPositions();
      UpdateReadouts();
      QTimer::singleShot(0, this, [this] { ScanNextPage(); });
      return;
    }
  } else {
    advicesInRow_ = 0;
  }

  pane_->SetImageRecord(nullptr, 0);
  FreePreviews();
  if (Check(IDC_DESKEW)->isChecked()) {
    SetStatus(LoadResString(kDeskewing));
    // The page is turned by the angle measured on the preview, not by one of its own; with an
    // angle of 0 it stays as scanned.
    if (previewAngle_ != 0.0) RotatePage(slot, previewAngle_, 0);
  }
  if (Check(IDC_INVERT)->isChecked()) PageInvert(slot);
  SetImageXPelsPerMeter(*slot, DpiToPelsPerMeter(resolution_));
  SetImageYPelsPerMeter(*slot, DpiToPelsPerMeter(resolution_));
  SetStatus(QString());
  ++count_;
  if (!Check(IDC_MULTIPLE)->isChecked()) SetPagesText(QString::number(std::max(PagesAsked() - 1, 0)));

  // With Multiple ticked the target does not end the run; the user's answer or the limit of
  // kMaxPages does.
  if ((count_ < target_ || Check(IDC_MULTIPLE)->isChecked()) && count_ < kMaxPages) {
    CScanNextPageDlg next(count_, this);
    const int answer = RunModal(next);
    if (answer == CScanNextPageDlg::IDC_FINISH) {
      EndWithOk();
    } else if (answer == Accepted) {
      // Going on does not scan by itself. It makes a new preview or frees the buttons, and the
      // page comes with the next press of Scan.
      if (Check(IDC_PREVIEW)->isChecked()) {
        OnPreview();
      } else {
        EnableButtons(true);
      }
    } else {
      FreeAllPages();
      EndRun();
      EnableButtons(true);
    }
    return;
  }
  EndWithOk();
}

void CScanDlg::ScanFeeder() {
  EnableButtons(false);
  SetStatus(LoadResString(kFeederScanning));
  // Feeder pages travel through a temporary TIFF file, written by ScanFeederToFile and then loaded
  // page by page into pages_. A file left over from before is removed first, so that what is
  // counted below comes from this run.
  const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("~scantmp.tif"));
  const QByteArray file = QFile::encodeName(path);
  QFile::remove(path);
  BuildAcquireRequest(false, true);
  const bool multiple = Check(IDC_MULTIPLE)->isChecked();
  const int wanted = multiple ? kMaxPages : PagesAsked();
  const bool grey = Check(IDC_OVERRIDE_GREY)->isChecked();
  // freePages is false while pages_ is still untouched and true once the scan has succeeded, so
  // that no half-loaded set remains.
  const auto fail = [this, &path](unsigned text, bool freePages) {
    SetStatus(QString());
    Message(LoadResString(text), MB_ICONINFORMATION);
    QFile::remove(path);
    EnableButtons(true);
    if (freePages) FreeAllPages();
  };
  if (ScanFeederToFile(scannerWindow_, file.constData(), 0, grey ? 1 : 0, wanted, multiple, threshold_) < 0) {
    fail(kFeederNotReady, false);
    return;
  }
  int inFile = 0;
  if (CountImageFilePages(file.constData(), &inFile) != 0 || inFile <= 0) {
    fail(kLoadError, true);
    return;
  }
  FreeAllPages();
  const int total = std::min({inFile, wanted, kMaxPages});
  for (int n = 0; n < total; ++n) {
    SetStatus(Formatted(kLoadingPage, {n + 1, total}));
    // Pages in the file count from 1, slots from 0.
    if (LoadPageFile(file.constData(), n + 1, &pages_[static_cast<size_t>(n)]) != 0) {
      fail(kLoadError, true);
      return;
    }
    count_ = n + 1;
  }
  QFile::remove(path);
  if (Check(IDC_DESKEW)->isChecked() && Check(IDC_PREVIEW)->isChecked()) {
    SetStatus(LoadResString(kDeskewingAll));
    DeskewAllPages(pages_.data(), count_, resolution_);
  }
  SetStatus(QString());
  EnableButtons(true);
  EndWithOk();
}

int CScanDlg::HitTestCropEdges(int x, int y) const {
  if (IsRectEmpty(crop_)) return 0;
  // The grab band is 8 pixels, or a quarter of the shorter side for small crops: a side of 21 is
  // cut to 20 and gives 5. As it never exceeds a quarter, opposite edges are not caught together.
  const int shorter = std::min(crop_.right - crop_.left, crop_.bottom - crop_.top) / 4 * 4;
  const int band = shorter > 28 ? 8 : shorter / 4;
  if (x < crop_.left - band || x > crop_.right + band || y < crop_.top - band || y > crop_.bottom + band) return 0;
  int edges = 0;
  // The bits add up at corners: for a crop from 10 to 110 both ways, the point (13, 106) gives 1 +
  // 8 = 9, left and bottom. A point well inside gives 0, and a press there starts a new rectangle.
  if (std::abs(x - crop_.left) <= band) edges |= 1;
  if (std::abs(y - crop_.top) <= band) edges |= 2;
  if (std::abs(x - crop_.right) <= band) edges |= 4;
  if (std::abs(y - crop_.bottom) <= band) edges |= 8;
  return edges;
}

bool CScanDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched != pane_) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::Resize) overlay_->resize(pane_->size());
  const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                     event->type() == QEvent::MouseButtonRelease;
  if (!mouse || !(theScannerSettings.flags & kScanMouseCrop) || !hasPreview_) return QDialog::eventFilter(watched, event);
  auto* m = static_cast<QMouseEvent*>(event);
  const QRect image = PreviewRect();
  const QPoint at = m->position().toPoint();
  // A drag that leaves the picture goes on with its position clamped to the border; other mouse
  // events outside it are left to the pane.
  if (!dragging_ && !image.contains(at)) return false;
  const int x = std::clamp(at.x(), image.left(), image.right()) - image.left();
  const int y = std::clamp(at.y(), image.top(), image.bottom()) - image.top();
  if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
    dragEdges_ = HitTestCropEdges(x, y);
    // Starts empty at the pressed point, which stays fixed while right and bottom follow the
    // mouse.
    if (!dragEdges_) crop_ = RECT{x, y, x, y};
    dragging_ = true;
  } else if (dragging_) {
    if (dragEdges_) {
      if (dragEdges_ & 1) crop_.left = x;
      if (dragEdges_ & 2) crop_.top = y;
      if (dragEdges_ & 4) crop_.right = x;
      if (dragEdges_ & 8) crop_.bottom = y;
    } else {
      crop_.right = x;
      crop_.bottom = y;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      // An edge may have been dragged past its opposite; GetScanArea needs left and top to be the
      // smaller values.
      if (crop_.left > crop_.right) std::swap(crop_.left, crop_.right);
      if (crop_.top > crop_.bottom) std::swap(crop_.top, crop_.bottom);
      dragging_ = false;
    }
  }
  pane_->setCursor(EdgeCursor(dragging_ ? dragEdges_ : HitTestCropEdges(x, y)));
  overlay_->update();
  return true;
}
