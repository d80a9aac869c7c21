// The "Automatic Drum Track" dialog (275): the style library (every style file, sortable by
// column) and a working copy of a score's drum pattern, edited by inserting styles and silences,
// deleting, swapping and moving the begin and end of the selected style.
#pragma once

#include <QDialog>

#include "score/document/drum_pattern.h"

class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class CAutomaticDrumTrackDlg : public QDialog {
 public:
  enum ControlId {
    kLibraryId = 1173,
    kFromMeasureId = 2022,
    kInsertId = 2012,
    kInsertSilenceId = 2015,
    kPatternId = 2019,
    kDeleteId = 3,
    kBeginId = 2027,
    kEndId = 2028,
    kSwapPreviousId = 2016,
    kSwapNextId = 2017,
    kDeleteAllId = 1174,
  };
  enum Column { kNameColumn, kStyleColumn, kBeatsColumn, kMeasuresColumn };

  explicit CAutomaticDrumTrackDlg(const CDrumPattern& pattern, QWidget* parent = nullptr);

  // The edited pattern (the caller takes it after OK).
  const CDrumPattern& pattern() const { return pattern_; }

  QTreeWidget* library() const { return library_; }
  QListWidget* patternList() const { return list_; }
  QSpinBox* fromMeasure() const { return from_; }
  QSpinBox* beginEdit() const { return begin_; }
  QSpinBox* endEdit() const { return end_; }
  QPushButton* button(ControlId id) const;

  // The library's rows sorted by a column, ascending: names and styles as upper-cased text, beats
  // and measures as numbers.
  void SortLibrary(int column);
  void OnInsert();
  void OnInsertSilence();
  void OnDelete();
  void OnDeleteAll();
  void OnSwap(int step);
  void OnBeginChanged(int begin);
  void OnEndChanged(int end);

 private:
  void FillLibrary();
  // Rebuilds the rows from the pattern, keeping the selected row (moved by `step`) current.
  void RefillPatternList(int step);
  void SelectRow(int row);
  void UpdateControls();

  CDrumPattern pattern_;
  QTreeWidget* library_;
  QSpinBox* from_;
  QListWidget* list_;
  QSpinBox* begin_;
  QSpinBox* end_;
  bool started_ = false;
};

// Runs the dialog on a copy of the pattern; on OK the pattern takes the copy. False on Cancel.
bool RunAutomaticDrumTrackDialog(CDrumPattern& pattern, QWidget* parent);
