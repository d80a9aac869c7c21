// The Note Properties dialog: the playback percentages a stem carries for its staccato, tenuto,
// fermata and accents, one tab for each the stem has, and the side of a beamed stem's partial
// beams. The values go to the stem, to every stem of the score, and to the defaults of future
// files.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class CScoreEngine;

class CStemPropDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 298;
  enum { kStaccato = 0, kTenuto = 1, kFermata = 2, kAccent = 3, kBeam = 4 };
  enum {
    IDC_TABS = 2007, IDC_DESCRIPTION = 2017, IDC_SLIDER = 1156, IDC_VALUE = 1185, IDC_PERCENT = 2018,
    IDC_DONT_USE = 2013, IDC_BACK = 2012, IDC_APPLY_ALL = 2014, IDC_FUTURE = 2015, IDC_RESET = 2016,
    IDC_LEFT_BEAM = 1179, IDC_RIGHT_BEAM = 1180,
  };
  // The built-in defaults: staccato 72, tenuto 25 (125 %), fermata 50, accent 25 (125 %).
  static constexpr uint8_t kBuiltIn[4] = {72, 25, 50, 25};

  explicit CStemPropDlg(QWidget* parent = nullptr);

  // Which tabs the stem has, its four settings bytes and its beam side; builds the tabs.
  void LoadFromStem(const uint8_t* stem);
  // The settings bytes and, with a Beam tab, the beam counts on the chosen side.
  void WriteToStem(uint8_t* stem) const;
  // The settings byte of every kind marked "Apply to all".
  void ApplyToStem(uint8_t* stem) const;
  bool HasApplyToAll() const;
  int TabCount() const { return m_nTabs; }
  // Shows tab `index` (the current one stored first).
  void ShowTab(int index);
  void OnBackToDefault();
  void OnResetDefaults();
  void accept() override;

  QTabBar* Tabs() const { return tabs_; }
  QSlider* Slider() const { return slider_; }

  struct Tab {
    int kind = 0, value = 0, min = 0, max = 0;
    bool dontUse = false, applyToAll = false, future = false;
  };
  Tab m_Tabs[5];
  int m_nTabs = 0, m_nCurrent = -1;
  uint8_t m_Settings[4] = {};
  bool m_bApplyAll[4] = {};
  bool m_bBeam = false;
  int m_nBeamSide = 0;  // 0 left, 1 right
  // The defaults of future files: read from the settings before the run, stored by the owner after
  // OK (so that Cancel keeps them).
  uint8_t m_Defaults[4] = {};

 private:
  void StoreCurrent();
  void EnableValue();
  QTabBar* tabs_;
  QLabel* description_;
  QSlider* slider_;
  QLineEdit* value_;
  QLabel* percent_;
  QCheckBox* dontUse_;
  QPushButton* back_;
  QCheckBox* applyAll_;
  QCheckBox* future_;
  QPushButton* reset_;
  QRadioButton* left_;
  QRadioButton* right_;
};

// The Note Properties dialog run on a copy of a stem record, over the score document's defaults;
// the dialog of the last OK is kept so that its values can be stored into the stem (or every stem
// of the score).
class StemPropertiesRun {
 public:
  StemPropertiesRun();
  ~StemPropertiesRun();
  // True for OK, with the values written into the copy and `*applyToAll` whether any kind goes to
  // every stem; Cancel (or a stem with nothing to set) false.
  bool RunStemDialog(uint8_t* stem, bool* applyToAll);
  // Stores the values of the last OK into the stem at an offset of row 0's staff (or all stems);
  // the number of stems changed.
  int ApplyStemValues(CScoreEngine& engine, int stemOffset, bool applyToAll);

 private:
  std::unique_ptr<CStemPropDlg> dialog_;
};
