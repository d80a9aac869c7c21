// The guitar chord dialog (210) with its library, the chord editor sheet (pages 211 and 212) with
// the chord diagram control, the library management dialog (213) and the timed status popup (214).
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "score/model/guitar_chord_library.h"
#include "score/model/record_kind_cursors.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

// Shows a chord's diagram, double-buffered, inside its client rectangle less 2 on each side.
class CChordDiagramStatic : public QWidget {
 public:
  explicit CChordDiagramStatic(QWidget* parent = nullptr);
  void SetChord(CGuitarChordCursor* chord);
  // The grid (top-left = nut and first string) and the string and fret spacing; false without a
  // chord or a layout.
  bool GetGridRect(RECT* grid, int spacing[2]) const;
  COLORREF m_crGrid, m_crMarker;
  QString m_strEmpty;  // shown when there is no chord

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CGuitarChordCursor* chord_ = nullptr;
};

// The label controls shared by the Label page and the dialog: root, bass, tonality, extension,
// augmentation, the long form and the label preview.
struct ChordLabelControls {
  QComboBox* root;
  QCheckBox* rootSharp;
  QCheckBox* rootFlat;
  QComboBox* bass;
  QCheckBox* bassSharp;
  QCheckBox* bassFlat;
  QComboBox* texts[3];  // tonality, extension, augmentation
  QCheckBox* longForm;
  QLineEdit* preview;
  bool filling = false;

  // Makes the controls (children of `parent`) and calls `changed` after each user change.
  void Create(QWidget* parent, const std::function<void()>& changed);
  void Fill(const CGuitarChordCursor& chord);
  // True when the chord changed.
  bool Store(CGuitarChordCursor& chord);
  // The tonality list in the form of the display flags, the current item kept.
  void RewriteTonalityForms(const CGuitarChordCursor& chord);
  void ShowPreview(const CGuitarChordCursor& chord);
};

// The edited chord of the open sheet.
extern CGuitarChordCursor* theEditedGuitarChord;

class CGuchEditSheet;

// The page base: the diagram (1088) and its mouse editing.
class CGuitarChordPage : public QWidget {
 public:
  enum Tool { kDotTool = 1024, kMutedTool = 1025, kBarreTool = 1026 };
  explicit CGuitarChordPage(CGuchEditSheet* sheet);
  CChordDiagramStatic* Diagram() const { return diagram_; }
  // Mouse editing at a point of the diagram control (tests call them with computed points).
  void LeftDown(QPoint p);
  void MoveTo(QPoint p);
  void LeftUp();
  void RightDown(QPoint p);
  static int& CurrentTool();
  virtual void Refresh() {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void Changed();
  bool Cell(QPoint p, int* string, int* row) const;
  CGuchEditSheet* sheet_;
  CChordDiagramStatic* diagram_;
  int barreStart_ = -1;
  int barreEnd_ = -1;
};

class CFretsPage : public CGuitarChordPage {
 public:
  static constexpr int kGrid = 1136, kPosition = 1137, kClear = 1027, kCopy = 1028, kPaste = 1029;
  static const uint8_t kGrids[15];
  explicit CFretsPage(CGuchEditSheet* sheet);
  void SelectTool(int tool);
  void OnClear();
  void OnCopy();
  void OnPaste();
  void Refresh() override;
  QComboBox* GridList() const { return grid_; }

 private:
  QComboBox* grid_;
  QComboBox* position_;
  QPushButton* tools_[3];
  QPushButton* paste_;
  QLineEdit* preview_;
};

class CLabelPage : public CGuitarChordPage {
 public:
  explicit CLabelPage(CGuchEditSheet* sheet);
  void Refresh() override;
  ChordLabelControls& Controls() { return controls_; }

 private:
  ChordLabelControls controls_;
};

class CGuchEditSheet : public QDialog {
 public:
  // 102 "Add Guitar Chords" with a library, 103 "Change Guitar Chord" without.
  CGuchEditSheet(unsigned captionId, QWidget* parent, int firstPage, CGuitarChordLibrary* library);
  ~CGuchEditSheet() override;
  CGuitarChordCursor m_Chord{3, 90};
  // After every change of the chord: in add mode "Add" is enabled when the library lacks it.
  void OnChordChanged();
  void accept() override;
  QPushButton* OkButton() const { return ok_; }
  CFretsPage* Frets() const { return frets_; }
  CLabelPage* Label() const { return label_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CGuitarChordLibrary* library_;
  QTabWidget* tabs_;
  CFretsPage* frets_;
  CLabelPage* label_ = nullptr;
  QPushButton* ok_;
  QPushButton* cancel_;
};

class CLibraryManagementDlg : public QDialog {
 public:
  static constexpr int kExport = 1024, kImport = 1025, kReset = 1026, kClear = 1027;
  explicit CLibraryManagementDlg(CGuitarChordLibrary& library, QWidget* parent = nullptr);
  // The result of the last operation (0 none).
  int m_nResult = 0;
  void OnExport();
  void OnImport();
  void OnReset();
  void OnClear();
  void reject() override { done(m_nResult); }
  void accept() override { done(m_nResult); }

  // The file dialogs; tests replace them. The path chosen (empty: cancelled) and the filter index.
  static QString (*theSaveFileName)(QWidget* parent, int* filter);
  static QString (*theOpenFileName)(QWidget* parent);

 private:
  CGuitarChordLibrary& library_;
};

// Shows the "Ready" popup for 100 to 5000 milliseconds; the time it was shown for.
int ShowTimedPopup(int milliseconds, QWidget* parent = nullptr);

class CGuitarChordDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 210, kSlider = 1168, kIndexEdit = 1153, kScaleSpin = 1170, kAdd = 1029,
                       kChange = 1024, kDelete = 1025, kReorder = 1027, kPrimary = 1045, kFile = 1026, kIndexLabel = 1089,
                       kCount = 1090;
  explicit CGuitarChordDlg(int initialCommand = -1, QWidget* parent = nullptr);
  bool LoadFromRecord(const CGuitarChordCursor& cursor);
  bool StoreToRecord(CGuitarChordCursor& cursor) const;

  CGuitarChordCursor m_Chord{3, 90};
  CGuitarChordLibrary m_Library;
  int m_nIndex = -1;
  bool m_bChanged = false;

  void OnAdd();
  void OnChange();
  void OnDelete();
  void OnReorder();
  void OnPrimary(bool checked);
  void OnFile();
  void SetIndexText(const QString& text);
  void SetScaleStep(int step);
  void done(int result) override;
  QSlider* Slider() const { return slider_; }
  QSpinBox* IndexSpin() const { return index_; }
  ChordLabelControls& Controls() { return controls_; }
  CChordDiagramStatic* Preview() const { return preview_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void InitDialog();
  void OnLabelChanged();
  void IndexChange();
  void RefreshAll();
  void ShowChord();
  void UpdateSlider();
  void UpdateIndexControls();
  void UpdateCount();
  void UpdateEnable();

  int initialCommand_;
  bool initialised_ = false;
  bool filling_ = false;
  ChordLabelControls controls_;
  QSlider* slider_;
  QSpinBox* index_;
  QSpinBox* scale_;
  QLabel* indexLabel_;
  QLabel* count_;
  QCheckBox* primary_;
  QPushButton* buttons_[5];  // add, change, delete, reorder, file
  CChordDiagramStatic* preview_;
};

class GuitarChordDialogService;
GuitarChordDialogService& ProgramGuitarChordDialogs();
// Edit > Guitar Chord Library...: the dialog on the chord display flags and diagram scale, which
// it hands back whatever its answer.
void RunGuitarChordLibraryDialog(uint8_t* displayFlags, uint8_t* scale, QWidget* parent = nullptr);
