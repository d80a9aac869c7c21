// Five small dialogs of the MIDI document that collect values for an operation their caller
// performs: "METRONOME SETTINGS", "PASTE SPECIAL", "Program Change", "Velocity and Duration" and
// "Track Properties".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "midi_views/widgets/midi_dialog_base.h"

class CChanComboBox;
class CMidiDeviceCombo;
class CPitchCombo;
class CProgramCombo;
class MidiDocumentCore;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CMetronomeSettingsDlg : public CMidiDialog {
 public:
  enum ControlId {
    kMetronomeOnId = 21032,
    kStepOnId = 21033,
    kSynchroOnId = 21035,
    kPortId = 21034,
    kChannelId = 20905,
    kLeadInId = 21036,
    kLeadInArrowsId = 21037,
    kPrimaryOnId = 21038,
    kPrimaryPitchId = 21039,
    kPrimaryVolumeId = 21040,
    kPrimaryArrowsId = 21041,
    kSecondaryOnId = 21042,
    kSecondaryPitchId = 21043,
    kSecondaryVolumeId = 21044,
    kSecondaryArrowsId = 21045,
  };
  explicit CMetronomeSettingsDlg(QWidget* parent = nullptr);

  bool metronomeOn = false, primaryOn = false, secondaryOn = false, synchroOn = false, stepOn = false;
  int leadIn = 2, primaryVolume = 120, secondaryVolume = 90;
  int channel = 9;  // 0-15
  int port = 0;
  int primaryPitch = 42, secondaryPitch = 42;  // indexes in the pitch lists (item 0 = note 107)

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  struct NumberField {
    MidiEditRules* rules;
    int* value;
  };
  void FillPitches();
  void Arrow(NumberField& field, int code);
  void Show(NumberField& field);

  QCheckBox* metronome_;
  QCheckBox* step_;
  QCheckBox* synchro_;
  CMidiDeviceCombo* port_;
  QComboBox* channel_;
  QCheckBox* primary_;
  QCheckBox* secondary_;
  CPitchCombo* primaryPitch_;
  CPitchCombo* secondaryPitch_;
  NumberField leadInField_{};
  NumberField primaryField_{};
  NumberField secondaryField_{};
};

class CPasteSpecialDlg : public CMidiDialog {
 public:
  enum ControlId {
    kNewTrackId = 21007,
    kAddId = 20997,
    kReplaceId = 20998,
    kMakeRoomId = 20999,
    kStartFromTrackId = 20994,
    kAllToTrackId = 20995,
    kTrackId = 20996,
    kRepetitionsId = 21001,
    kRepetitionsArrowsId = 21002,
    kTimeId = 20993,
    kTimeArrowsId = 21000,
  };
  static constexpr int kMaxRepetitions = 100;
  explicit CPasteSpecialDlg(MidiDocumentCore& doc, QWidget* parent = nullptr);

  int pasteMode = 0;  // 0 new track, 1 add, 2 replace, 3 make room
  int trackMode = 0;  // 0 "Start fromtrack:", 1 "All to track:"
  int track = 0;
  int repetitions = 1;
  std::string startTime;  // in the time format

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void OnTimeArrow(int code);
  void LeaveTime();

  MidiDocumentCore& doc_;
  std::array<QRadioButton*, 4> modes_{};
  std::array<QRadioButton*, 2> trackModes_{};
  QComboBox* tracks_;
  MidiEditRules* repetitionsRules_;
  MidiEditRules* timeRules_;
};

class CProgramChangeDlg : public CMidiDialog {
 public:
  enum ControlId { kInstrumentId = 21015, kVoiceId = 21016, kTimeId = 1137, kTimeArrowsId = 1138 };
  // `doc` may be null (no current MIDI document: the time is not bounded or stepped).
  explicit CProgramChangeDlg(MidiDocumentCore* doc, QWidget* parent = nullptr);

  // The track and channel (0-15) whose program names are listed, the program, the programs in
  // effect per channel; with `independent` each channel keeps the chosen program.
  int track = 0;
  int channel = 0;
  int program = 0;
  std::array<int, 16> programs{};
  bool independent = false;
  int32_t time = 0;

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void ShowTime(int32_t t);
  void OnTimeArrow(int code);

  MidiDocumentCore* doc_;
  CProgramCombo* programs_;
  CChanComboBox* voices_;
  QLineEdit* time_;
  std::array<int, 16> working_{};
  int32_t songEnd_ = 0;
};

class CVelocityDurationDlg : public CMidiDialog {
 public:
  enum ControlId {
    kVelocityId = 21017,
    kVelocityBarId = 21018,
    kDurationId = 20903,
    kDurationBarId = 21020,
    kLeftId = 21021,
    kCenterId = 21024,
    kRightId = 21025,
  };
  // The largest percentage a field takes.
  static constexpr int kMaxPercent = 10000;
  explicit CVelocityDurationDlg(QWidget* parent = nullptr);

  int velocity = 100;
  int duration = 100;
  int anchor = 0;  // 0 left, 1 centre, 2 right

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  struct Percent {
    MidiEditRules* rules;
    QScrollBar* bar;
    int* value;
  };
  void ShowValue(Percent& p, int value);
  void Leave(Percent& p);

  Percent velocityField_{};
  Percent durationField_{};
  std::array<QRadioButton*, 3> anchors_{};
};

class CTrackPropertiesDlg : public CMidiDialog {
 public:
  enum ControlId {
    kNameId = 20928,
    kTransposeLabelId = 20934,
    kTransposeId = 20935,
    kTransposeArrowsId = 20942,
    kMutedId = 20940,
    kTempoId = 20941,
    kNewTrackId = 20484,
    kDuplicateId = 20488,
    kDeleteId = 20485,
    kPianoRollId = 20486,
    kEventListId = 20487,
  };
  enum Action { kSettings = 0, kNewTrack = 1, kDuplicate = 2, kDelete = 3, kPianoRoll = 4, kEventList = 5 };
  explicit CTrackPropertiesDlg(QWidget* parent = nullptr);

  bool muted = false;
  bool tempoTrack = false;
  std::string name;
  int transpose = 0;  // semitones, -64 to 64
  bool locked = false;
  int track = 0;
  // The current MIDI document plays or records: the track cannot be deleted.
  bool busy = false;
  int action = kSettings;

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void Enable();
  void OnAction(int code);

  QLineEdit* name_;
  MidiEditRules* transposeRules_;
  QLabel* transposeLabel_;
  MidiArrowPair* transposeArrows_;
  QCheckBox* muted_;
  QCheckBox* tempo_;
  std::array<QPushButton*, 6> actions_{};
};
