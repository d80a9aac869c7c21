// "Create New Event": which kind of event the event list inserts, and for controllers and meta
// events which one. Kinds and subtypes are named by their string ids: the kinds 20484-20492, the
// controllers 20580-20707 (controller n = 20580 + n), the meta types 20506-20520.
#pragma once

#include <cstdint>

#include "midi_views/widgets/midi_dialog_base.h"

class QComboBox;
class QLabel;

class CNewEventDlg : public CMidiDialog {
 public:
  enum ControlId { kTypeId = 20906, kSubtypeLabelId = 20927, kSubtypeId = 20926 };
  enum StringId : int {
    kNoteOn = 20484,
    kNoteOff = 20485,
    kPolyPressure = 20486,
    kControlChange = 20487,
    kProgramChange = 20488,
    kChannelPressure = 20489,
    kPitchBend = 20490,
    kMetaEvent = 20492,
    kFirstController = 20580,
    kLastController = 20707,
    kUndefinedController = 20583,
    kFirstMeta = 20506,
    kLastMeta = 20520,
  };
  explicit CNewEventDlg(QWidget* parent = nullptr);

  // In: the kinds the caller allows (event-kind mask bits). In and out: the chosen kind's id (0 for
  // none); out: the controller's or meta type's id (0 for none).
  uint16_t kindMask = 0xFFFF;
  int type = kProgramChange;
  int subtype = 0;

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void FillSubtypes();

  QComboBox* types_;
  QLabel* subtypeLabel_;
  QComboBox* subtypes_;
};
