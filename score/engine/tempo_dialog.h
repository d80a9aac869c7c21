// The Tempo dialog: the base note and beats per minute of a metronome mark, and whether the mark
// is shown, with a preview of the mark as the score draws it. It works on a private tempo mark
// record that its owner fills before the run and reads after OK.
#pragma once

#include <QDialog>
#include <QImage>

#include "platform/win_types.h"
#include "score/model/record_kind_cursors.h"

class CSpinButtonCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
struct MetronomeValues;

// A frame that shows one tempo mark.
class CTempoPreview : public QWidget {
 public:
  explicit CTempoPreview(QWidget* parent);
  // Keeps the cursor (only when it has a record) and the text colour, and repaints.
  void SetMark(CTempoMarkCursor* cursor, COLORREF color);
  CTempoMarkCursor* Mark() const { return m_pMark; }
  COLORREF TextColor() const { return m_crText; }
  // What the frame shows inside its one-pixel border, at that size.
  QImage Render(QSize size) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CTempoMarkCursor* m_pMark = nullptr;
  COLORREF m_crText;
};

class CTempoDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 171;
  static constexpr int kMinTempo = 30, kMaxTempo = 200;

  explicit CTempoDlg(QWidget* parent = nullptr);

  // Fills the controls from the record; false when there is no record (the dialog cancels).
  bool OnInitDialog();
  // IDOK or IDCANCEL; IDCANCEL at once without a record.
  int DoModal();
  void accept() override;

  CTempoMarkCursor& Mark() { return m_mark; }
  // The record's beat word and beats per minute; 0 without a record.
  int Beat() const;
  int BeatsPerMinute() const;

  CTempoPreview* m_pPreview;
  QSlider* m_pSlider;
  CSpinButtonCtrl* m_pSpin;
  // 1 shown, 0 hidden, -1 not applicable (the box checked and disabled).
  int m_nVisibility = 1;

 private:
  void OnChangeTempo();
  void OnSelchangeBase();
  void OnSliderMoved(int position);
  void OnClickVisibility();
  void UpdatePreview();
  void SetBeatsPerMinute(int bpm);
  int EditTempo() const;

  CTempoMarkCursor m_mark;
  bool m_bControlsReady = false;
  QLineEdit* edit_;
  QComboBox* base_;
  QCheckBox* visibility_;
};

// The dialog on a metronome mark's beat word and beats per minute, with no visibility to choose;
// false on Cancel.
bool RunMetronomeTempo(MetronomeValues* values, QWidget* parent = nullptr);
