// "Measure Settings": one measure of a song's measure map: tempo (quarter beats a minute), time and
// key signature, punch in and out, Fine, Segno and Coda, repeats with their passes, endings with the
// passes they play on, and a jump (da capo, dal segno, to the coda or to a measure, optionally al
// fine, al segno or al coda, optionally on one pass only).
#pragma once

#include <cstdint>

#include "midi_views/widgets/midi_dialog_base.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QListWidget;
class QRadioButton;

struct MeasureSettingsValues {
  enum JumpKind { kNoKind = -1, kDaCapo = 0, kDalSegno = 1, kToCoda = 2, kToMeasure = 3 };
  int keyIndex = -1;  // key + 7
  int denominatorIndex = -1;  // the power of two
  int numeratorIndex = -1;  // beats - 1
  int tempo = 0;
  int mode = -1;  // 0 major, 1 minor
  bool punchIn = false, punchOut = false;
  bool fine = false, segno = false, coda = false;
  bool repeatFirst = false, repeatLast = false;
  bool endingFirst = false, endingLast = false;
  bool jump = false, onPass = false;
  bool alFine = false, alSegno = false, alCoda = false;
  int passes = 0;
  int onPassNumber = 0;
  int toMeasure = 1;  // counted from 1; 65535 when no measure is jumped to
  int jumpKind = kNoKind;
  uint32_t endingPasses = 0;  // bit n: the ending plays on pass n + 1
};

class CMeasureSettingsDlg : public CMidiDialog, public MeasureSettingsValues {
 public:
  enum ControlId {
    kTempoId = 20959,
    kTempoBarId = 21013,
    kNumeratorId = 20949,
    kDenominatorId = 20950,
    kKeyId = 20951,
    kMajorId = 20952,
    kMinorId = 20953,
    kPunchInId = 20976,
    kPunchOutId = 20977,
    kFineId = 20978,
    kSegnoId = 20979,
    kCodaId = 20980,
    kRepeatFirstId = 1061,
    kRepeatLastId = 1062,
    kPassesId = 1067,
    kPassesSpinId = 1068,
    kEndingFirstId = 1063,
    kEndingLastId = 1064,
    kEndingPassesId = 1115,
    kJumpId = 1065,
    kOnPassId = 1073,
    kOnPassNumberId = 1071,
    kOnPassSpinId = 1072,
    kDaCapoId = 1074,
    kDalSegnoId = 1075,
    kToCodaId = 1087,
    kToMeasureId = 1078,
    kAlFineId = 1076,
    kAlSegnoId = 1077,
    kAlCodaId = 1088,
    kMeasureNumberId = 1079,
    kMeasureSpinId = 1080,
  };
  explicit CMeasureSettingsDlg(QWidget* parent = nullptr);
  MidiTempoField& TempoField() { return *tempo_; }
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  // A number field with its up-down control and the value it shows.
  struct NumberField {
    MidiEditRules* rules;
    MidiUpDown* spin;
    int* value;
  };
  void ShowNumber(NumberField& field);
  void LeaveNumber(NumberField& field);
  void BuildEndings();
  void JumpGroup();
  void OnCheck(QAbstractButton* box);

  MidiTempoField* tempo_;
  QComboBox* numerator_;
  QComboBox* denominator_;
  QComboBox* key_;
  QRadioButton* major_;
  QRadioButton* minor_;
  QCheckBox* punchIn_;
  QCheckBox* punchOut_;
  QCheckBox* fine_;
  QCheckBox* segno_;
  QCheckBox* coda_;
  QCheckBox* repeatFirst_;
  QCheckBox* repeatLast_;
  QCheckBox* endingFirst_;
  QCheckBox* endingLast_;
  QListWidget* endings_;
  QCheckBox* jump_;
  QCheckBox* onPass_;
  QRadioButton* kinds_[4];
  QCheckBox* alFine_;
  QCheckBox* alSegno_;
  QCheckBox* alCoda_;
  NumberField passesField_{};
  NumberField onPassField_{};
  NumberField measureField_{};
};
