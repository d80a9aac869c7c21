// The "Set MIDI Play Range" dialog of score and MIDI windows: a range of measures, as the score
// shows their numbers, or the whole piece, and whether playback loops. The caller fills the
// members, sets the loop and runs the dialog through RunModal; OK keeps the dialog open while a
// measure is out of range ("to" below "from" included).
#pragma once

#include "midi_views/widgets/midi_dialog_base.h"
#include "score/document/score_view_links.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CMidiPlayRangeDlg : public CMidiDialog {
 public:
  // Control ids; the edit boxes carry their spin buttons (1168, 1169) as one up-down field each.
  enum : int {
    kTemplateId = 168,
    kLoopId = 1040,
    kFirstMeasureButtonId = 1024,
    kLastMeasureButtonId = 1025,
    kPlayRangeId = 1056,
    kPlayAllId = 1057,
    kFromId = 1152,
    kToId = 1153,
    kFromSpinId = 1168,
    kToSpinId = 1169,
  };

  // A `from` below `first` stands for no range kept: the whole piece from first to last.
  CMidiPlayRangeDlg(int first, int last, int rangeFrom, int rangeTo, QWidget* parent = nullptr);
  ~CMidiPlayRangeDlg() override;

  // The lowest and highest measure number the score shows.
  int firstMeasure;
  int lastMeasure;
  int from;
  int to;
  int playAll;  // 1: the whole piece
  int loop = 0;

  // Controls to members (`save`) with the range checks, or members to controls; false when a
  // field is refused (it then has the focus, its text selected, and the user was told).
  bool DoDataExchange(bool save);
  void OnFirstMeasure();
  void OnLastMeasure();
  // A radio button clicked: the members read and the range controls enabled to match.
  void OnPlayRangeOrAll();
  void EnableControls();
  void DestroyControls();

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  bool Exchange(QSpinBox* field, int lo, int hi, int* value);

  QRadioButton* range_;
  QRadioButton* all_;
  QSpinBox* from_;
  QSpinBox* to_;
  QPushButton* firstButton_;
  QPushButton* lastButton_;
  QCheckBox* loop_;
};

// A score window's Set Play Range request through the dialog (parent: the active window); false on
// Cancel, else the request holds the measures, Play All and the loop chosen.
bool RunScorePlayRangeDialog(ScoreViewLinks::PlayRangeRequest& request);
