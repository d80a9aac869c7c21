// The Transpose sheet: the Type page (a clef, key or pitch change with its options and a preview
// staff) and the Limits page (which measures, which staff, which voice), shown by the Transpose
// command through RunModal. The Type page's choices are kept in CTransposeOptions between runs.
#pragma once

#include <QDialog>
#include <QWidget>
#include <vector>

#include "platform/win_types.h"

class CScoreEngine;
class CSpinButtonCtrl;
class CTransposeLimitsPage;
class DrawContext;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QTabWidget;
struct TransposeRequest;

// Key names by key -7..7, as major and as minor.
extern const char* const kMajorKeyNames[15];
extern const char* const kMinorKeyNames[15];

// The small staff of the Type page: a clef and a key signature in the music font at 46.4 points.
class CTransposePreview : public QWidget {
 public:
  explicit CTransposePreview(QWidget* parent);
  void Show(int type, int clef, int key);
  // Draws into an area of a device: in pitch mode the button face only; otherwise five lines, the
  // clef and the key signature, the one being chosen in the window text colour, the other grey.
  void Paint(DrawContext* dc, const RECT& area) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int type_ = 1, clef_ = 1, key_ = 0;
};

class CTransposeTypePage : public QWidget {
 public:
  static constexpr int kTemplateId = 156;
  enum : int {
    kClefRadio = 1056, kKeyRadio = 1057, kPitchRadio = 1058, kMajorName = 1089, kMinorName = 1090,
    kPreview = 1088, kScroll = 1168, kMoveNotes = 1040, kUpRadio = 1059, kDownRadio = 1060, kClosestRadio = 1061,
    kHalfStepsEdit = 1152, kHalfStepsSpin = 1169, kEnharmonic = 1041, kOctavesEdit = 1153, kOctavesSpin = 1170,
    kAdjustStems = 1042, kTransposeSymbols = 1043, kAskChord = 1044, kMoveRests = 1045, kStrategy = 1136
  };

  CTransposeTypePage(CTransposeLimitsPage* limits, QWidget* parent = nullptr);

  // The dialog start: the options shown, the scroll bar on the clef or key, the Limits page's
  // part on the current staff (identifier, -1 without one) in clef mode.
  void OnInitDialog(int currentStaffId);
  // The fields into the controls.
  void ShowOptions();
  // The controls into the fields; false (the range message shown) when an edit is out of range.
  bool ReadOptions();
  // A type radio chosen (0 clef, 1 key, 2 pitch).
  void OnTypeChanged(int type);
  // A scroll bar action of QAbstractSlider::SliderAction.
  void OnScroll(int action);
  // The key names, the preview and the enabled controls brought up to date.
  void Refresh();
  // The clef and key in force at the Limits page's first measure on its chosen staff.
  void TakeKeyAndClefFromScore();
  // Direction of the move-notes controls: 0 unchecked, 1 up, -1 down, else 2 (Closest then checked).
  int ReadDirection();

  int m_nHalfSteps = 0, m_bEnharmonic = 0, m_nOctaves = 0, m_bAdjustStems = 0, m_bTransposeSymbols = 1,
      m_bMoveRests = 0, m_bAskChord = 0, m_nStrategy = 1;
  int m_nType = 1, m_nDirection = 1, m_nKey = 0, m_nClef = 1;
  // The key and clef last shown in key and clef mode, and the Limits page's part by mode.
  int m_nLastKey = 0, m_nLastClef = 1, m_nClefPart = 0, m_nKeyPart = 0;

  // The scroll bar's range and position for the type: clef 1..9, or minus the key in -7..7.
  void SetScrollForType();
  QRadioButton* TypeRadio(int type) const;
  QScrollBar* ScrollBar() const { return scroll_; }
  CTransposePreview* Preview() const { return preview_; }

 private:

  CTransposeLimitsPage* limits_;
  QRadioButton* types_[3];
  QLabel* major_;
  QLabel* minor_;
  CTransposePreview* preview_;
  QScrollBar* scroll_;
  QCheckBox* moveNotes_;
  QRadioButton* up_;
  QRadioButton* down_;
  QRadioButton* closest_;
  QButtonGroup* directions_;
  QLineEdit* halfSteps_;
  CSpinButtonCtrl* halfStepsSpin_;
  QCheckBox* enharmonic_;
  QLineEdit* octaves_;
  CSpinButtonCtrl* octavesSpin_;
  QCheckBox* adjustStems_;
  QCheckBox* symbols_;
  QCheckBox* askChord_;
  QCheckBox* moveRests_;
  QComboBox* strategy_;
};

class CTransposeLimitsPage : public QWidget {
 public:
  static constexpr int kTemplateId = 155;
  enum : int {
    kEntireRadio = 1056, kSelectedRadio = 1057, kMeasureRadio = 1058, kFromEdit = 1152, kFromSpin = 1168,
    kThroughEdit = 1153, kThroughSpin = 1169, kPartList = 1136, kVoiceList = 1137
  };
  static constexpr int kEntireScore = 0, kSelectedArea = 1, kMeasures = 2;

  // Measures are displayed numbers: the part's first and last, the selection's (0 when none).
  CTransposeLimitsPage(int firstMeasure, int lastMeasure, int firstSelected, int lastSelected, CScoreEngine* score,
                       bool hasSelection, QWidget* parent = nullptr);
  void SetTypePage(CTransposeTypePage* page) { type_ = page; }

  // The dialog start: spin ranges, the part list from the staves of row 0's system, the fields.
  void OnInitDialog(int currentStaffId);
  // The controls into the fields; false (the range message shown) for a measure out of range.
  bool ReadLimits();
  void UpdateControls();
  // A part list entry chosen: the Type page takes that staff's clef and key.
  void OnPartChanged(int index);
  void SetPartIndex(int index);
  int PartIndex() const;
  // The identifier of the staff a part index names (index - 1 in the list); -1 for index 0.
  int StaffIdOf(int index) const;
  // The list index of the staff with the identifier, 0 when none.
  int IndexOfStaff(int staffId) const;
  CScoreEngine* Score() const { return score_; }
  // The staff the page's choices look at: the chosen one, else the current one.
  int m_nCurrentStaffId = -1;

  int m_nRange = kEntireScore, m_nFrom = 1, m_nThrough = 1, m_nPart = 0, m_nVoice = 0;
  int m_nFirstMeasure = 1, m_nLastMeasure = 1;

 private:
  CScoreEngine* score_;
  CTransposeTypePage* type_ = nullptr;
  std::vector<int> staffIds_;
  QRadioButton* ranges_[3];
  QLineEdit* from_;
  QLineEdit* through_;
  CSpinButtonCtrl* fromSpin_;
  CSpinButtonCtrl* throughSpin_;
  QComboBox* parts_;
  QComboBox* voices_;
};

// The property sheet "Transpose": the Type page, then the Limits page; OK and Cancel.
class CTransposeSheet : public QDialog {
 public:
  explicit CTransposeSheet(TransposeRequest& request, QWidget* parent = nullptr);
  CTransposeTypePage* TypePage() const { return type_; }
  CTransposeLimitsPage* LimitsPage() const { return limits_; }
  QTabWidget* Tabs() const { return tabs_; }
  void accept() override;

 private:
  TransposeRequest& request_;
  QTabWidget* tabs_;
  CTransposeLimitsPage* limits_;
  CTransposeTypePage* type_;
};

// Shows the sheet on the request; on OK the request holds the choices and the options. False on
// Cancel.
bool RunTransposeSheet(TransposeRequest& request, QWidget* parent);
