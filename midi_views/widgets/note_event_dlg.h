// The "Note Event" dialog: pitch, voice (channel), start time, duration and velocity of one note.
// The caller sets the values and the note, runs it, and on OK applies what changed.
#pragma once

#include <cstdint>

#include "midi_views/widgets/midi_dialog_base.h"

class CChanComboBox;
class CMidiValueEdit;
class CNoteEvent;
class CPitchCombo;
class MidiArrowPair;
class MidiEditRules;

class CNoteEventDlg : public CMidiDialog {
 public:
  enum ControlId {
    kVelocityId = 20885,
    kPitchSpinId = 20884,
    kPitchId = 20877,
    kStartId = 20872,
    kDurationId = 20873,
    kChannelId = 20876,
  };
  explicit CNoteEventDlg(QWidget* parent = nullptr);

  // Values exchanged with the caller; channel counted from 0, times in ticks.
  int pitch = 60;
  int channel = 0;
  int velocity = 120;
  int32_t start = 0;
  int32_t duration = 0;
  int track = 0;
  CNoteEvent* note = nullptr;

  // The pitch spin: 0 a semitone up, 1 down; it stops at the ends of the list.
  void OnPitchSpin(int code);
  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  void OnChannelChange();

  CMidiValueEdit* velocityEdit_;
  MidiArrowPair* pitchSpin_;
  CPitchCombo* pitchList_;
  CMidiValueEdit* startEdit_;
  CMidiValueEdit* durationEdit_;
  CChanComboBox* channelList_;
  MidiEditRules* startRules_;
  MidiEditRules* durationRules_;
  MidiEditRules* velocityRules_;
  int rememberedChannel_ = 0;
  bool controlsExist_ = false;
};
