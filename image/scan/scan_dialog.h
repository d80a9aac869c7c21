// The program's Scan dialog: a low-resolution preview with a crop rectangle, a resolution advised
// from the staff lines, brightness, contrast and threshold, and the scan of one page, a run of
// pages or the document feeder's pages into page holders that the caller takes on OK.
#pragma once

#include <QDialog>
#include <array>

#include "image/page/page_image.h"
#include "platform/win_types.h"

class PageThumbnail;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QWidget;

class CScanDlg : public QDialog {
  Q_OBJECT

 public:
  enum {
    kTemplateId = 130,
    IDC_SCAN = 1024,
    IDC_PREVIEW_NOW = 1025,
    IDC_DEFAULT = 1026,
    IDC_CANCEL = 2,
    IDC_RESOLUTION_BAR = 1169,
    IDC_RESOLUTION_TEXT = 1089,
    IDC_BRIGHTNESS_BAR = 1170,
    IDC_BRIGHTNESS_TEXT = 1097,
    IDC_CONTRAST_BAR = 1171,
    IDC_CONTRAST_TEXT = 1098,
    IDC_THRESHOLD_BAR = 1172,
    IDC_THRESHOLD_TEXT = 1099,
    IDC_OVERRIDE_GREY = 1044,
    IDC_AUTO_RESOLUTION = 1045,
    IDC_CROPPING = 1042,
    IDC_PREVIEW = 1041,
    IDC_DESKEW = 1040,
    IDC_INVERT = 1043,
    IDC_MULTIPLE = 1046,
    IDC_PAGES = 1152,
    IDC_PAGES_SPIN = 1168,
    IDC_SOURCE = 1137,
    IDC_PAGE_SIZE = 1136,
    IDC_PANE = 1088,
    IDC_STATUS = 1094,
    IDC_SCANNER_WINDOW = 1095,
  };
  // Scroll codes of OnHScroll.
  enum { SB_LINELEFT = 0, SB_LINERIGHT, SB_PAGELEFT, SB_PAGERIGHT, SB_THUMBPOSITION, SB_THUMBTRACK, SB_LEFT, SB_RIGHT, SB_ENDSCROLL };
  static constexpr int kMaxPages = 32;

  explicit CScanDlg(QWidget* parent = nullptr);
  ~CScanDlg() override;

  // After OK: the pages scanned, each taken over by the caller.
  int PageCount() const { return count_; }
  PageHolder TakePage(int index);

  void ScanNextPage();
  void OnPreview();
  void OnDefault();
  void OnHScroll(int bar, int code, int position);
  void LoadScanSettings();
  void SaveScanSettings();
  void BuildAcquireRequest(bool preview, bool wholePage);
  // The area to scan in inches (left, top, right, bottom): 1 when the crop rectangle gives it,
  // 0 for the whole page of the page size.
  int GetScanArea(double area[4]) const;
  // The edge bits under a point relative to the preview image: 1 left, 2 top, 4 right, 8 bottom.
  int HitTestCropEdges(int x, int y) const;

  static QString ResolutionText(int dpi);
  static QString LevelText(int level);
  static QString ThresholdText(int threshold);

  // State, for the caller and tests.
  int Resolution() const { return resolution_; }
  int ManualResolution() const { return manualResolution_; }
  int Brightness() const { return brightness_; }
  int Contrast() const { return contrast_; }
  int Threshold() const { return threshold_; }
  int PageSizeIndex() const { return pageSize_; }
  int SuggestedResolution() const { return suggestion_; }
  int Target() const { return target_; }
  int PagesAsked() const;
  bool HasPreview() const { return hasPreview_; }
  const RECT& CropRect() const { return crop_; }
  void SetCropRect(const RECT& rect);
  void SetPagesText(const QString& text);
  void SetSource(int source);
  QWidget* Control(int id) const;
  QCheckBox* Check(int id) const;
  PageThumbnail* Pane() const { return pane_; }
  QString StatusText() const;
  // The preview image's place in the pane.
  QRect PreviewRect() const;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class CropOverlay;

  void BuildControls();
  void OnInitDialog();
  void UpdateReadouts();
  void UpdateEnabling();
  void EnableButtons(bool enable);
  void SetStatus(const QString& text);
  void OnAutoResolution();
  void OnCropping();
  void OnDeskew();
  void OnInvert();
  void ShowPreview();
  void FreePreviews();
  void FreeAllPages();
  void EndRun();
  void EndWithOk();
  void ScanFeeder();
  bool ReadPages();
  void ScrollAction(int bar, int action);
  void SetScrollPositions();

  PageThumbnail* pane_ = nullptr;
  CropOverlay* overlay_ = nullptr;
  QWidget* scannerWindow_ = nullptr;
  QLabel* status_ = nullptr;
  QLineEdit* pagesEdit_ = nullptr;
  QComboBox* source_ = nullptr;
  QComboBox* pageSizes_ = nullptr;
  std::array<QScrollBar*, 4> bars_{};
  std::array<QLabel*, 4> readouts_{};
  QPushButton* scan_ = nullptr;
  QPushButton* previewNow_ = nullptr;
  QPushButton* default_ = nullptr;
  QPushButton* cancel_ = nullptr;

  std::array<PageHolder, kMaxPages> pages_{};
  int count_ = 0;
  PageHolder rawPreview_ = nullptr;
  PageHolder deskewedPreview_ = nullptr;
  CPageImage shown_;
  double previewAngle_ = 0.0;
  bool runStarted_ = false;
  int target_ = 0;
  int suggestion_ = 0;
  int advicesInRow_ = 0;
  bool hasPreview_ = false;
  bool prescanPending_ = false;
  RECT crop_{0, 0, 0, 0};
  bool dragging_ = false;
  int dragEdges_ = 0;

  int resolution_ = 350;
  int manualResolution_ = 350;
  int brightness_ = -10;
  int contrast_ = 0;
  int threshold_ = 176;
  int pageSize_ = 2;
  bool updatingBars_ = false;
};
