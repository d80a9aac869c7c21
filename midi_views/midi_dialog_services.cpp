/*
 * Bridges plain value structs and the modal dialogs of the MIDI editor, so that callers need no
 * dialog class. A typical function copies the caller's values into the dialog's fields, runs it
 * modally, and copies the fields back once OK was pressed; Cancel returns false before anything is
 * written, so the caller's struct keeps its old values. Two functions go further: the event dialog
 * edits the event through a pointer, and the measure dialog applies its result to the document
 * itself. Functions that depend on the current document set it before the dialog opens or read it
 * through CurrentMidDoc(). Channels are converted here between the 1-16 of some callers and the
 * 0-15 of the dialogs.
 */
#include "midi_views/midi_dialog_services.h"

#include <QApplication>
#include <algorithm>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/song_edit_services.h"
#include "midi_views/measure_settings_apply.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_event_dlg.h"
#include "midi_views/note_drawing.h"
#include "midi_views/ruler_drawing.h"
#include "midi_views/song_drawing.h"
#include "midi_views/track_labels.h"
#include "midi_views/widgets/file_settings_dlg.h"
#include "midi_views/widgets/midi_edit_dlgs.h"
#include "midi_views/widgets/midi_settings_dlgs.h"
#include "midi_views/widgets/new_event_dlg.h"
#include "midi_views/widgets/note_event_dlg.h"
#include "midi_views/widgets/select_events_dlg.h"
#include "platform/ui/modal.h"
#include "playback/links/score_write_back.h"

namespace {

// Looked up anew for each dialog; it is null when no window of the application is active, and the
// dialog then opens without a parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }
bool Accepted(QDialog& dialog) { return RunModal(dialog) == QDialog::Accepted; }

// The Create New Event dialog's kinds by string id, and the meta types of its subtypes 20506-20520.
constexpr struct {
  int id;
  int kind;
} kEventKinds[] = {
    {CNewEventDlg::kNoteOn, CreateEventChoice::kNoteOn},
    {CNewEventDlg::kNoteOff, CreateEventChoice::kNoteOff},
    {CNewEventDlg::kPolyPressure, CreateEventChoice::kPolyPressure},
    {CNewEventDlg::kControlChange, CreateEventChoice::kControl},
    {CNewEventDlg::kProgramChange, CreateEventChoice::kProgram},
    {CNewEventDlg::kChannelPressure, CreateEventChoice::kChannelPressure},
    {CNewEventDlg::kPitchBend, CreateEventChoice::kPitchBend},
    {CNewEventDlg::kMetaEvent, CreateEventChoice::kMeta},
};
// Indexed by the dialog's subtype minus kFirstMeta, so the order must follow the dialog's ids. The
// array length comes from the id range: a missing entry would silently become 0, while one too
// many would not compile.
constexpr int kMetaTypes[CNewEventDlg::kLastMeta - CNewEventDlg::kFirstMeta + 1] = {
    0, 1, 2, 3, 4, 5, 6, 7, kMetaChannelPrefix, kMetaEndOfTrack, kMetaTempo, kMetaSmpteOffset,
    kMetaTimeSignature, kMetaKeySignature, 0x7F};

}  // namespace

// Each end of the range travels twice, as a time and as the text that shows it, so both pairs must
// be copied in and out together. The track goes in and is not read back.
bool RunSelectEventsDialog(SelectEventsChoice& c) {
  if (!c.doc) return false;
  CSelectEventsDlg dialog(*c.doc, DialogParent());
  dialog.fromText = QString::fromStdString(c.from);
  dialog.toText = QString::fromStdString(c.to);
  dialog.from = c.fromTime;
  dialog.to = c.toTime;
  dialog.fullStart = 0;
  dialog.fullEnd = c.songEnd;
  dialog.currentTrack = c.track;
  dialog.eventMask = c.kindMask;
  if (!Accepted(dialog)) return false;
  c.fromTime = dialog.from;
  c.toTime = dialog.to;
  c.from = dialog.fromText.toStdString();
  c.to = dialog.toText.toStdString();
  c.kindMask = dialog.eventMask;
  return true;
}

bool RunPasteSpecialDialog(PasteSpecialChoice& c) {
  if (!c.doc) return false;
  CPasteSpecialDlg dialog(*c.doc, DialogParent());
  dialog.pasteMode = c.mode;
  // The dialog keeps this choice as a number: 1 stands for allToTrack, and any other value reads
  // back as false.
  dialog.trackMode = c.allToTrack ? 1 : 0;
  dialog.track = c.track;
  dialog.repetitions = c.repetitions;
  dialog.startTime = c.startTime;
  if (!Accepted(dialog)) return false;
  c.mode = dialog.pasteMode;
  c.allToTrack = dialog.trackMode == 1;
  c.track = dialog.track;
  c.repetitions = dialog.repetitions;
  c.startTime = dialog.startTime;
  return true;
}

bool RunVelocityDurationDialog(VelocityDurationChoice& c) {
  CVelocityDurationDlg dialog(DialogParent());
  dialog.velocity = c.velocity;
  dialog.duration = c.duration;
  dialog.anchor = c.fixed;
  if (!Accepted(dialog)) return false;
  c.velocity = dialog.velocity;
  c.duration = dialog.duration;
  c.fixed = dialog.anchor;
  return true;
}

// Channel and program are zero-based here, unlike in RunMarkerProgramDialog, whose caller counts
// channels from 1. The track, the program list and the independent flag are inputs and do not come
// back.
bool RunProgramChangeDialog(ProgramChangeChoice& c) {
  CProgramChangeDlg dialog(c.doc, DialogParent());
  dialog.track = c.track;
  dialog.channel = std::clamp(c.channel, 0, 15);
  dialog.program = std::clamp(c.program, 0, 127);
  dialog.programs = c.programs;
  dialog.independent = c.independent;
  dialog.time = c.time;
  if (!Accepted(dialog)) return false;
  c.channel = dialog.channel;
  c.program = dialog.program;
  c.time = dialog.time;
  return true;
}

bool RunMetronomeDialog(MetronomeChoice& c) {
  CMetronomeSettingsDlg dialog(DialogParent());
  dialog.metronomeOn = c.metronomeOn;
  dialog.stepOn = c.stepOn;
  dialog.synchroOn = c.synchroOn;
  dialog.port = static_cast<int>(c.port);
  dialog.channel = c.channel;
  dialog.leadIn = c.leadIn;
  dialog.primaryOn = c.primaryOn;
  dialog.primaryPitch = c.primaryPitch;
  dialog.primaryVolume = c.primaryVolume;
  dialog.secondaryOn = c.secondaryOn;
  dialog.secondaryPitch = c.secondaryPitch;
  dialog.secondaryVolume = c.secondaryVolume;
  if (!Accepted(dialog)) return false;
  c.metronomeOn = dialog.metronomeOn;
  c.stepOn = dialog.stepOn;
  c.synchroOn = dialog.synchroOn;
  // A negative port becomes 0 before the conversion to unsigned; without the max, -1 would turn
  // into 4294967295.
  c.port = static_cast<uint32_t>(std::max(dialog.port, 0));
  c.channel = dialog.channel;
  c.leadIn = dialog.leadIn;
  c.primaryOn = dialog.primaryOn;
  c.primaryPitch = dialog.primaryPitch;
  c.primaryVolume = dialog.primaryVolume;
  c.secondaryOn = dialog.secondaryOn;
  c.secondaryPitch = dialog.secondaryPitch;
  c.secondaryVolume = dialog.secondaryVolume;
  return true;
}

bool RunMidiDevicesDialog(MidiDevicesChoice& c) {
  // The masks enter through the constructor and come back through accessors, not through public
  // fields as in the other dialogs.
  CMidiDevicesDlg dialog(c.inputMask, c.outputMask, DialogParent());
  if (!Accepted(dialog)) return false;
  c.inputMask = dialog.inputMask();
  c.outputMask = dialog.outputMask();
  return true;
}

// Translates between the dialog's string ids and the CreateEventChoice kinds through kEventKinds,
// in both directions. The subtype is an output: the one in the choice is not shown as a preset.
bool RunCreateEventDialog(CreateEventChoice& c) {
  CNewEventDlg dialog(DialogParent());
  dialog.kindMask = static_cast<uint16_t>(c.kindMask);
  // Stays 0 when the caller's kind is not in the table, so no type is preselected.
  dialog.type = 0;
  for (const auto& k : kEventKinds)
    if (k.kind == c.kind) dialog.type = k.id;
  if (!Accepted(dialog)) return false;
  const auto* chosen = std::find_if(std::begin(kEventKinds), std::end(kEventKinds),
                                    [&](const auto& k) { return k.id == dialog.type; });
  // An OK with a type outside the table counts as a cancel, and the choice is left as it was.
  if (chosen == std::end(kEventKinds)) return false;
  c.kind = chosen->kind;
  // Kinds without a subtype must not hand back a value left over from an earlier choice.
  c.subtype = 0;
  // Controller subtypes are ids in a row: kFirstController + 7 gives controller 7.
  if (c.kind == CreateEventChoice::kControl && dialog.subtype >= CNewEventDlg::kFirstController)
    c.subtype = dialog.subtype - CNewEventDlg::kFirstController;
  // The range check guards the table index. For example, kFirstMeta + 8 gives index 8, which is
  // kMetaChannelPrefix.
  if (c.kind == CreateEventChoice::kMeta && dialog.subtype >= CNewEventDlg::kFirstMeta &&
      dialog.subtype <= CNewEventDlg::kLastMeta)
    c.subtype = kMetaTypes[dialog.subtype - CNewEventDlg::kFirstMeta];
  return true;
}

// The dialog writes into the event itself when OK is pressed, so there is nothing to copy back.
// After true the event may no longer be in its track, as a note shortened to nothing can leave it;
// the caller should not rely on its old place.
bool RunEditEventDialog(CMidDoc& doc, int track, CMidiEvent& event, void* owner) {
  SetCurrentMidDoc(&doc);
  CMidiEventDlg dialog(DialogParent());
  dialog.owner = owner;
  dialog.track = track;
  dialog.event = &event;
  return Accepted(dialog);
}

bool RunNoteEventDialog(NoteDialogValues& v) {
  CNoteEventDlg dialog(DialogParent());
  dialog.pitch = v.pitch;
  // Channel 10 of the caller is 9 in the dialog; a value outside 1-16 is first pulled to the
  // nearest end.
  dialog.channel = std::clamp(v.channel, 1, 16) - 1;
  dialog.velocity = v.velocity;
  dialog.start = v.start;
  dialog.duration = v.length;
  dialog.track = v.track;
  dialog.note = v.note;
  if (!Accepted(dialog)) return false;
  // The release velocity is not among the copied values, so v keeps the one the caller filled in.
  v.pitch = dialog.pitch;
  v.channel = dialog.channel + 1;
  v.velocity = dialog.velocity;
  v.start = dialog.start;
  v.length = dialog.duration;
  return true;
}

bool RunTrackPropertiesDialog(TrackPropertiesValues& v) {
  CTrackPropertiesDlg dialog(DialogParent());
  dialog.name = v.name;
  // flag0 and flag1 carry the muted and the tempo track settings; the pairing must be the same
  // here and in the copy back.
  dialog.muted = v.flag0;
  dialog.tempoTrack = v.flag1;
  dialog.transpose = v.transpose;
  dialog.track = v.track;
  // Without a current document, or with one that is not a MidiDocBase, the dialog is told that
  // nothing is busy.
  auto* doc = dynamic_cast<MidiDocBase*>(CurrentMidDoc());
  dialog.busy = doc && doc->IsBusy();
  if (!Accepted(dialog)) return false;
  v.name = dialog.name;
  v.flag0 = dialog.muted;
  v.flag1 = dialog.tempoTrack;
  v.transpose = dialog.transpose;
  // An output alone: the dialog starts with its own default action, whatever v holds.
  v.action = dialog.action;
  return true;
}

// A program change marker: its own program stays while the voice changes.
bool RunMarkerProgramDialog(ProgramChangeValues& v) {
  // The document for the dialog is the current one, since the values carry none; the caller has to
  // make the right document current first.
  CProgramChangeDlg dialog(CurrentMidDoc(), DialogParent());
  dialog.track = v.track;
  dialog.channel = std::clamp(v.channel, 1, 16) - 1;
  dialog.program = std::clamp(v.program, 0, 127);
  dialog.independent = true;
  dialog.time = v.time;
  if (!Accepted(dialog)) return false;
  v.channel = dialog.channel + 1;
  v.program = dialog.program;
  v.time = dialog.time;
  return true;
}

bool RunMeasureSettingsDialog(CMidView& view, int measure) {
  CMidDoc* doc = view.GetMidDoc();
  // The measure must be an index into the measure map, from 0 to the count less one; anything else
  // is refused before a dialog appears.
  if (!doc || measure < 0 || measure >= doc->measureMap.GetCount()) return false;
  SetCurrentMidDoc(doc);
  // A snapshot taken before the dialog opens. ApplyMeasureSettings receives it beside the dialog's
  // values, so it has both the state before and the state after the edit.
  const MeasureSettingsValues shown = MeasureSettingsOf(*doc, measure);
  CMeasureSettingsDlg dialog(&view);
  // The dialog derives from the value struct, so this assignment fills all its value fields at
  // once and leaves the rest of the dialog alone.
  static_cast<MeasureSettingsValues&>(dialog) = shown;
  if (!Accepted(dialog)) return false;
  ApplyMeasureSettings(*doc, measure, shown, dialog);
  return true;
}

bool RunFileSettingsDialog(FileSettingsValues& v) {
  CFileSettingsDlg dialog(DialogParent());
  static_cast<FileSettingsValues&>(dialog) = v;
  if (!Accepted(dialog)) return false;
  // Copies just the FileSettingsValues part of the dialog. A field added to that struct is carried
  // both ways without a change here.
  v = dialog;
  return true;
}
