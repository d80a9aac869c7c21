// The Page Setup dialog: paper, orientation, page size and margins of one page format, shown in
// inches with one decimal and held in pixels at the format's resolution, with a preview in which
// the margins can be dragged. With a score it also moves through the score's pages.
#pragma once

#include <QDialog>
#include <QImage>
#include <cstdint>

#include "platform/win_types.h"
#include "score/model/score_blocks.h"

class CEMFScore;
class CSpinButtonCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
struct PageSetupRequest;

// The page drawn to scale with its four margin lines.
class CPagePreviewCtrl : public QWidget {
 public:
  explicit CPagePreviewCtrl(QWidget* parent);
  // Page size and margins (left, top, right, bottom) in page pixels; framed: the dialog face
  // around the page and a shadow under it.
  void SetPage(int width, int height, const RECT& margins, bool framed);
  // The scale from page pixels to the client's and the page's rectangle in the client rectangle;
  // scale 0 and an empty rectangle for an empty page.
  double GetPageRect(const RECT& client, RECT* page) const;
  // A point of the control in page pixels (truncated).
  POINT ClientToPage(POINT client) const;
  // What the control paints at a size.
  QImage Render(QSize size) const;

  RECT m_rcMargins{};
  int m_nPageWidth = 0;
  int m_nPageHeight = 0;
  int m_bFramed = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RECT Client() const { return RECT{0, 0, width(), height()}; }
};

class CPageSetupDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 131;
  // The six lengths, in the order of their edits 1156, 1157, 1154, 1155, 1152, 1153.
  enum Length { kTop, kBottom, kLeft, kRight, kWidth, kHeight, kLengthCount };
  // m_nFlags.
  static constexpr int kKeepMusicArea = 0x1, kWritingEdit = 0x2, kSettingList = 0x4;
  // m_nHitCode: the margin lines under the mouse.
  static constexpr int kHitBottom = 0x01, kHitRight = 0x02, kHitTop = 0x10, kHitLeft = 0x20;
  // The Page Back and Page Forward buttons.
  static constexpr int kPageForwardId = 3, kPageBackId = 4, kRestoreId = 5;

  explicit CPageSetupDlg(bool keepMusicArea, QWidget* parent = nullptr);

  bool OnInitDialog();
  int DoModal();
  void accept() override;

  // Set by the owner before the run; read after OK. A negative scope disables the scope list.
  CPagePreviewCtrl* m_pPreview;
  int m_bPrintInBlack = 0;
  uint8_t m_pageFormat[page_format::kSize] = {};
  CEMFScore* m_pScore = nullptr;
  int m_nScope = 0;
  int m_nFirstSystemIndent = 0;
  int m_nFlags = 0;
  int m_nHitCode = 0;
  uint8_t m_workFormat[page_format::kSize] = {};

  // The controls, for tests.
  QLineEdit* Edit(Length length) const { return edits_[length]; }
  CSpinButtonCtrl* Spin(Length length) const { return spins_[length]; }
  QComboBox* PaperList() const { return paper_; }
  QComboBox* OrientationList() const { return orientation_; }
  QComboBox* IndentList() const { return indent_; }
  QComboBox* ScopeList() const { return scope_; }
  QCheckBox* PrintInBlackBox() const { return printInBlack_; }
  QPushButton* Button(int id) const;

  // A working length in pixels.
  int Value(Length length) const;
  // The margin lines near a page point, as a hit code.
  int HitTest(POINT page) const;
  // Page Back (false) or Page Forward (true), as the buttons do.
  void MovePage(bool forward);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int Dpi() const;
  void SetValue(Length length, int pixels);
  void WriteLength(Length length);
  void ReadLength(Length length);
  void Clamp();
  void FillControls();
  void UpdatePreview();
  void EnableSize();
  void UpdatePageButtons();
  void ApplyOrientation();
  int InitialMusicWidth() const;
  void SetMusicFrom(int left);
  void Recentre();
  void KeepMusicWidth();
  void SelectList(QComboBox* list, int index);
  void OnChangeEdit(Length length);
  bool OnSpinDelta(Length length, int delta);
  void OnSelchangePaper();
  void OnSelchangeOrientation();
  void OnMouseMove(POINT client, bool leftButton);
  void UpdateCursor();
  bool AskDiscardEdits();

  QLineEdit* edits_[kLengthCount];
  CSpinButtonCtrl* spins_[kLengthCount];
  QComboBox* paper_;
  QComboBox* orientation_;
  QComboBox* indent_;
  QComboBox* scope_;
  QCheckBox* printInBlack_;
  QPushButton* back_;
  QPushButton* forward_;
  QPushButton* restore_;
  bool captured_ = false;
  // The working format as the controls were last filled: edits since then are unconfirmed.
  uint8_t filledFormat_[page_format::kSize] = {};
};

// The dialog in the score document's mode (keep-music-area on) on a request; false on Cancel.
bool RunPageSetupRequest(PageSetupRequest& request, QWidget* parent = nullptr);
