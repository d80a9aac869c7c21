// "SELECT": which tracks, which voices (channel slots) and which time range of a song to select.
// The dialog sets the tracks' selected flags itself; its caller selects the events of the range.
#pragma once

#include <QString>
#include <climits>
#include <cstdint>

#include "midi_views/widgets/midi_dialog_base.h"

class CChanListBox;
class MidiDocumentCore;
class QCheckBox;
class QListWidget;

class CSelectEventsDlg : public CMidiDialog {
 public:
  enum ControlId {
    kAllButtonId = 20483,
    kTracksAllId = 21012,
    kTracksId = 21010,
    kVoicesAllId = 21013,
    kVoicesId = 21014,
    kFullId = 21011,
    kFromId = 21006,
    kFromSpinId = 21008,
    kToId = 21007,
    kToSpinId = 21009,
  };
  explicit CSelectEventsDlg(MidiDocumentCore& doc, QWidget* parent = nullptr);

  // The range as the caller formatted it, and in ticks (INT_MAX until set); the whole song; the
  // current track (127 none). Out: the range and the channel filter of the selection (bits 0-15 the
  // voices 1-16, bit 16 events without a channel).
  QString fromText, toText;
  int32_t from = INT_MAX, to = INT_MAX;
  int32_t fullStart = 0, fullEnd = 0;
  int currentTrack = 127;
  uint32_t eventMask = 0x1FFFF;

  // The spin of From (21008) or To (21009): 0 a snap step later, 1 earlier.
  void OnSpin(bool fromEnd, int code);
  // "&All": every track, the whole song, then OK.
  void OnAllButton();
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void VoicesRule();
  void ShowTime(bool fromEnd, int32_t time);
  void RangeRule();
  void OnTrackSelection();
  void OnTracksAll();
  void OnFull();
  void LeaveTime(bool fromEnd);
  int32_t Clamp(int32_t time) const;

  MidiDocumentCore& doc_;
  QListWidget* tracks_;
  QCheckBox* tracksAll_;
  CChanListBox* voices_;
  QCheckBox* voicesAll_;
  QCheckBox* full_;
  MidiEditRules* fromRules_;
  MidiEditRules* toRules_;
  bool adjusting_ = false;
};
