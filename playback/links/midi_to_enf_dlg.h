// The "MIDI To ENF" dialog: voices, channel splitting, layout density and the quantisation of note
// starts and lengths for a conversion of a MIDI document into a score. Every showing starts from
// the defaults, except Smooth Voices, Divide by Beats, the voice count and the systems-per-page
// limit, which the conversion sets before it.
#pragma once

#include "midi_views/widgets/midi_dialog_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// Answers for the dialog as a user gives them (-1 leaves a control as shown); scripts and tools
// answer through Choose, which runs the dialog's rules as clicks would.
struct MidiToEnfChoices {
  int voices = -1;  // 1 to 4
  int byChannel = -1;
  int none = -1;
  int noteOn = -1;
  int duration = -1;
  int mode = -1;  // 0 NoteOn/NoteOff, 1 NoteOn/NoteDuration
  int adjust = -1;
  int smooth = -1;
  int beats = -1;
  int measuresPerSystem = -1;  // 0 Auto
  int systemsPerPage = -1;
};

class CMidiToEnfDlg : public CMidiDialog {
 public:
  enum : int {
    kTemplateId = 178,
    kNoneId = 1040,
    kTupletsId = 1041,
    kByChannelId = 1042,
    kDivideByBeatsId = 1043,
    kSmoothVoicesId = 1044,
    kNoteOffModeId = 1059,
    kNoteDurationModeId = 1060,
    kShortenId = 1061,
    kLengthenId = 1062,
    kJustifyId = 1063,
    kDurationLabelId = 1088,
    kNoteOnLabelId = 1089,
    kNoteOnGridId = 1136,
    kDurationGridId = 1137,
    kMeasuresPerSystemId = 1138,
    kSystemsPerPageId = 1139,
    kMaxVoicesId = 1140,
  };

  explicit CMidiToEnfDlg(QWidget* parent = nullptr);

  int smoothVoices = 1;
  int byChannel = 0;
  int interpretTuplets = 0;
  int divideByBeats = 1;
  int noQuantisation = 0;
  int noteOnIndex = -1;
  int durationIndex = -1;
  int maxVoicesIndex = -1;
  int quantiseMode = 0;
  int durationAdjustment = 2;
  int measuresPerSystemIndex = -1;
  int systemsPerPageIndex = -1;
  // Set by the conversion before each showing.
  int maxSystemsPerPage = 1;
  int voiceCount = 2;
  int singleTrack = 0;

  void OnQuantizeNone();
  void OnQuantizeModeRange();
  void OnDurationAdjustRange();
  void OnSelchangeNoteOnQuantize();
  void OnSelchangeDurationQuantize();
  // Controls to members.
  void DoDataExchange();
  void accept() override;
  void Choose(const MidiToEnfChoices& choices);

  static bool IsTripletIndex(int index) { return index == 5 || index == 7 || index == 9; }

 protected:
  void OnInitDialog() override;
  // Every showing starts again from the defaults.
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyNone();
  void MoveOther(bool fromNoteOn);

  QCheckBox* smooth_;
  QCheckBox* byChannel_;
  QCheckBox* tuplets_;
  QCheckBox* divide_;
  QCheckBox* none_;
  QComboBox* noteOn_;
  QComboBox* duration_;
  QComboBox* voices_;
  QRadioButton* noteOffMode_;
  QRadioButton* durationMode_;
  QRadioButton* shorten_;
  QRadioButton* lengthen_;
  QRadioButton* justify_;
  QComboBox* measures_;
  QComboBox* systems_;
  QLabel* durationLabel_;
  QLabel* noteOnLabel_;
  bool moving_ = false;
};
