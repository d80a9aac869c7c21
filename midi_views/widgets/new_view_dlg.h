// "New View": which kind of MIDI view to open and on which track. Tracks are offered by their
// position among the song's existing tracks (the track row); a last row offers a new track.
#pragma once

#include "midi_views/widgets/midi_dialog_base.h"

class MidiDocumentCore;
class QComboBox;
class QListWidget;

class CNewViewDlg : public CMidiDialog {
 public:
  enum ControlId { kTypeId = 20889, kTrackId = 20890 };
  enum ViewType { kPianoRoll = 0, kEventList = 1, kOverview = 2, kKaraoke = 3 };
  static constexpr unsigned kNewTrackText = 24708;

  explicit CNewViewDlg(MidiDocumentCore& doc, QWidget* parent = nullptr);

  // In and out: the view type and the track row (the track count stands for the new-track row, -1
  // for none). In: offer a new track and keep the type fixed.
  int viewType = kPianoRoll;
  int trackRow = -1;
  bool newTrackOption = false;

  // Whether the first existing track has no row (a format 1 song's tempo track).
  bool FirstTrackHidden() const { return firstHidden_; }
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void Fill();
  void OnTypeChange();

  MidiDocumentCore& doc_;
  QComboBox* type_;
  QListWidget* tracks_;
  bool firstHidden_ = false;
};
