// "File Settings": the song-wide settings at the start of a MIDI song (tempo, time base, time and
// key signature with mode, the instrument identification system). The values are those of
// FileSettingsValues; the tempo counts beats of the time signature's note value.
#pragma once

#include "midi/model/song_edit_services.h"
#include "midi_views/widgets/midi_dialog_base.h"

class QComboBox;
class QRadioButton;

class CFileSettingsDlg : public CMidiDialog, public FileSettingsValues {
 public:
  enum ControlId {
    kTempoLabelId = 20958,
    kTempoId = 20959,
    kTempoBarId = 21013,
    kTimeBaseLabelId = 20947,
    kTimeBaseId = 20948,
    kTimeSignLabelId = 20956,
    kNumeratorId = 20949,
    kDenominatorId = 20950,
    kKeySignLabelId = 20957,
    kKeyId = 20951,
    kMajorId = 20952,
    kMinorId = 20953,
    kIdentificationLabelId = 20982,
    kIdentificationId = 20981,
  };
  explicit CFileSettingsDlg(QWidget* parent = nullptr);
  MidiTempoField& TempoField() { return *tempo_; }
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  MidiTempoField* tempo_;
  QComboBox* timeBase_;
  QComboBox* numerator_;
  QComboBox* denominator_;
  QComboBox* key_;
  QRadioButton* major_;
  QRadioButton* minor_;
  QComboBox* identification_;
};

// The time signature's numerator ("1" to "32") and denominator ("1" to "64") lists, and the key
// list with its 15 entries, shared with Measure Settings.
void FillNumeratorList(QComboBox& list);
void FillDenominatorList(QComboBox& list);
