// The commands a MIDI document handles for all its views: editing, the snap grid, the time and
// velocity formats, the document-level dialogs and the note-linking option.
#include "midi_views/mid_doc_commands.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <climits>

#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/event_columns.h"
#include "midi/model/midi_clipboard_header.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_edit_services.h"
#include "midi/model/song_time.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_dialog_services.h"
#include "midi_views/widgets/midi_edit_dlgs.h"
#include "midi_views/widgets/midi_settings_dlgs.h"
#include "playback/links/drum_style_definition_dlg.h"
#include "playback/links/score_write_back.h"
#include "playback/score_transport.h"
#include "platform/clipboard.h"
#include "platform/timer_library.h"

namespace {

// The divisor of a whole note for each snap command 22402-22410.
struct SnapCommand {
  unsigned id;
  int divisor;
};
// The ids do not rise with the divisor (22406 is 4, while 22404 is 8 and 22405 is 12), so the
// divisor has to be looked up rather than worked out from the id.
constexpr SnapCommand kSnapCommands[] = {{22402, 1},  {22403, 2},  {22406, 4},  {22404, 8}, {22405, 12},
                                         {22407, 16}, {22408, 24}, {22409, 32}, {22410, 48}};

// Holds the wait cursor for one scope, so an early return restores it too. Qt stacks override
// cursors, so each push needs exactly one pop.
class WaitCursor {
 public:
  WaitCursor() {
    // Without a GUI application the cast gives null and the cursor is left alone, which lets the
    // commands run in a process that has no display.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      on_ = true;
    }
  }
  ~WaitCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  // A copy would pop the override cursor a second time from its own destructor.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_ = false;
};

constexpr uint32_t kOptionNoteLinking = 0x800;
constexpr int kMaxPercent = CVelocityDurationDlg::kMaxPercent;
// One word for the whole program, shared by the documents through ProgramOptionFlags.
uint32_t g_programOptions = 0;

}  // namespace


// Integer division: a whole note of 1920 ticks gives 160 for 22405 (1920 / 12). A whole note
// shorter than the divisor also gives 0, the same answer as an unknown id, so callers must treat 0
// as no step.
int32_t SnapStepOfCommand(unsigned id, int32_t wholeNote) {
  for (const SnapCommand& c : kSnapCommands)
    if (c.id == id) return wholeNote / c.divisor;
  return 0;
}

// Returns a reference to the one stored function, so assigning to the result redirects the engine
// commands sent from here on.
std::function<void(uint32_t, uint32_t)>& MidiEngineCommandSink() {
  static std::function<void(uint32_t, uint32_t)> sink = [](uint32_t message, uint32_t value) { MidiMessage(message, value); };
  return sink;
}

uint32_t& CMidDoc::ProgramOptionFlags() { return g_programOptions; }

void CMidDoc::RegisterDocumentCommands() {
  auto always = [this](unsigned id) { OnUpdateCommand(id, [](CmdUI& ui) { ui.Enable(true); }); };
  // Editing.
  OnCommand(57632, [this] { OnEditDelete(); });
  OnCommand(57634, [this] { OnEditCopy(); });
  OnCommand(57635, [this] { OnEditCut(); });
  for (const unsigned id : {57632u, 57634u, 57635u, 22465u})
    OnUpdateCommand(id, [this](CmdUI& ui) { ui.Enable(HasSelectedEvents()); });
  // Pasting depends on the clipboard alone, so these handlers look at no document state.
  for (const unsigned id : {57637u, 22457u})
    OnUpdateCommand(id, [](CmdUI& ui) { ui.Enable(ClipboardHasBlock(kClipboardFormat)); });
  OnCommand(57643, [this] { OnEditUndo(); });
  OnUpdateCommand(57643, [this](CmdUI& ui) { ui.Enable(!sequence.undo().IsEmpty()); });
  OnCommand(57644, [this] { OnEditRedo(); });
  OnUpdateCommand(57644, [this](CmdUI& ui) { ui.Enable(!sequence.redo().IsEmpty()); });
  OnUpdateCommand(22458, [this](CmdUI& ui) {
    const int32_t end = sequence.GetEndTime();
    ui.Enable(end >= 1 && end != INT_MAX);
  });
  always(22468);
  always(22474);
  always(22466);
  // Options/Virtual Drum Kit Definition: for every view of the document.
  OnCommand(22475, [this] { TransportShell().EditDrumKit(*this); });
  always(22475);
  // Snap grid.
  OnCommandRange(22401, 22410, [this](unsigned id) { SetSnap(id); });
  // The check compares steps in ticks, not ids. With 1920 ticks, 22407 is checked while snapStep
  // is 120. With a very short whole note, two ids can share a step and both show a check: 40 / 24
  // and 40 / 32 are both 1.
  OnUpdateCommandRange(22401, 22410, [this](CmdUI& ui) {
    if (ui.Id() == 22401) ui.SetCheck(snapOn ? 0 : 1);
    else ui.SetCheck(snapOn && snapStep == SnapStepOfCommand(ui.Id(), wholeNoteTicks) ? 1 : 0);
  });
  // Time and velocity formats.
  OnCommandRange(22414, 22417, [this](unsigned id) { SetDisplayFormat(id); });
  // Two independent radio groups: 22416 and 22417 for the time format, 22414 and 22415 for
  // velocity. The formats do not belong to the document, so the handler captures nothing.
  OnUpdateCommandRange(22414, 22417, [](CmdUI& ui) {
    switch (ui.Id()) {
      case 22417: ui.SetCheck(MidiTimeDisplayFormat() == 2 ? 1 : 0); break;
      case 22416: ui.SetCheck(MidiTimeDisplayFormat() == 1 ? 1 : 0); break;
      case 22415: ui.SetCheck(VelocityDisplayMode() == 1 ? 1 : 0); break;
      case 22414: ui.SetCheck(VelocityDisplayMode() == 0 ? 1 : 0); break;
      default: ui.Enable(false);
    }
  });
  // Dialogs.
  OnCommand(22418, [this] { OnOptionsFileSettings(); });
  always(22418);
  OnCommand(22433, [this] { OnPlaybackMidiDevices(); });
  OnUpdateCommand(22433, [this](CmdUI& ui) {
    // A paused take or playback does not count as running, so the devices can be changed during a
    // pause.
    const bool running = (IsPlaying() && !player().paused()) || (IsRecording() && !recorder().paused());
    ui.Enable(!running);
  });
  OnCommand(57350, [this] { ToggleNoteLinking(); });
  OnUpdateCommand(57350, [this](CmdUI& ui) { ui.SetCheck(noteLinking ? 1 : 0); });
}

bool CMidDoc::HasSelectedEvents() { return !sequence.selection().IsEmpty(); }

void CMidDoc::OnEditDelete() {
  WaitCursor wait;
  // The current document is shared state that code such as GetActiveMidView reads, so it is set
  // before the sequence is touched.
  SetCurrentMidDoc(this);
  sequence.DeleteSelection(true, nullptr);
}

void CMidDoc::OnEditCopy() {
  WaitCursor wait;
  SetCurrentMidDoc(this);
  sequence.CopySelection(kNoTime);
}

void CMidDoc::OnEditCut() {
  WaitCursor wait;
  SetCurrentMidDoc(this);
  // The copy has to come before the delete, which removes the events it reads. The group lets one
  // undo bring the cut back.
  BeginMidiUndoGroup(nullptr, 0);
  sequence.CopySelection(kNoTime);
  sequence.DeleteSelection(true, nullptr);
  EndMidiUndoGroup(nullptr, 0);
}

// Undo and redo are the same step with the two lists swapped: a group is taken from one list, and
// the other is handed to ApplyGroup for the way back.
void CMidDoc::ApplyUndo(bool redo) {
  CMidiUndoList& from = redo ? sequence.redo() : sequence.undo();
  CMidiUndoList& to = redo ? sequence.undo() : sequence.redo();
  // With nothing to apply, the document's modified flag stays as it was.
  if (from.IsEmpty()) return;
  WaitCursor wait;
  SetCurrentMidDoc(this);
  from.ApplyGroup(&to);
  // Undoing counts as a change too, even when it leads back to the state last saved.
  SetModifiedFlag(true);
}

void CMidDoc::OnEditUndo() { ApplyUndo(false); }
void CMidDoc::OnEditRedo() { ApplyUndo(true); }

void CMidDoc::SetSnap(unsigned id) {
  if (id == 22401) {
    // Only the switch goes off. snapStep keeps its last value and no event is moved.
    snapOn = 0;
    return;
  }
  const int32_t step = SnapStepOfCommand(id, wholeNoteTicks);
  // An unknown id or a whole note shorter than the divisor gives 0. The grid in force is then
  // kept, since a step of 0 could not serve as a grid.
  if (step <= 0) return;
  snapOn = 1;
  snapStep = step;
  SetCurrentMidDoc(this);
  sequence.MoveSelection(true, nullptr, 0, 0, true);
}

void CMidDoc::SetDisplayFormat(unsigned id) {
  bool changed = false;
  if (id == 22416 || id == 22417) {
    const int format = id == 22417 ? 2 : 1;
    // The comparison must come before the setter, or the old value is lost and the views are not
    // told. Choosing the format already in use causes no redraw.
    changed = MidiTimeDisplayFormat() != format;
    SetMidiTimeDisplayFormat(format);
  } else if (id == 22414 || id == 22415) {
    const int mode = id == 22415 ? 1 : 0;
    changed = VelocityDisplayMode() != mode;
    SetVelocityDisplayMode(mode);
  }
  if (changed) NotifyViews(nullptr, kHintFormats, nullptr);
}

void CMidDoc::SelectDialog(View* view, int track) {
  SetCurrentMidDoc(this);
  SelectEventsChoice choice;
  choice.doc = this;
  // A missing end, or one before the start, collapses the range to its start: selStart 480 with
  // selEnd 240 gives 480 to 480.
  const int32_t to = selEnd == kNoTime || selEnd < selStart ? selStart : selEnd;
  choice.fromTime = selStart;
  choice.toTime = to;
  choice.from = FormatMidiTime(selStart, MidiTimeDisplayFormat(), false);
  choice.to = FormatMidiTime(to, MidiTimeDisplayFormat(), false);
  choice.songEnd = sequence.GetEndTime();
  choice.view = view;
  choice.track = track;
  choice.kindMask = 0x1FFFF;
  // Cancelling returns before DeselectAll, so the events selected so far stay selected.
  if (!RunSelectEventsDialog(choice)) return;
  // The dialog has set the tracks' selected flags; the events of its range follow them.
  WaitCursor wait;
  SetCurrentMidDoc(this);
  sequence.DeselectAll(true, view);
  // The two times may come back in either order: 960 and 480 select 480 to 960.
  sequence.SelectRange(std::min(choice.fromTime, choice.toTime), std::max(choice.fromTime, choice.toTime), nullptr,
                       choice.kindMask);
}

// Returns the sum of what PasteEvents reports over the repetitions, or 0 when the clipboard has no
// header, the dialog is cancelled, the time does not parse or no track can be made.
int CMidDoc::PasteSpecial(View* view, int track) {
  SetCurrentMidDoc(this);
  MidiClipboardHeader header;
  if (!ReadMidiClipboardHeader(&header)) return 0;
  PasteSpecialChoice choice;
  // Given a track, the preset sends everything to it. With 127, the preset is the lowest track of
  // the clipboard block.
  choice.allToTrack = track != 127;
  choice.track = track != 127 ? track : header.lowest;
  choice.startTime = FormatMidiTime(SnapToGrid(selStart), MidiTimeDisplayFormat(), false).substr(0, 40);
  choice.doc = this;
  if (!RunPasteSpecialDialog(choice)) return 0;
  SetCurrentMidDoc(this);
  const int32_t parsed = ParseMidiTime(choice.startTime, false);
  if (parsed == kNoTime) return 0;  // a time that does not parse pastes nothing
  WaitCursor wait;
  // Bounds both loops below, whatever number the dialog gives back.
  const int repetitions = std::clamp(choice.repetitions, 1, 1000);
  // Keeps the first event's distance from the block's anchor: a parsed time of 960, first 120 and
  // anchor 0 start the paste at 1080.
  int32_t start = parsed + (header.first - header.anchor);
  const int32_t length = header.last - header.first;
  int32_t end = start;
  // Rehearses the paste loop below to find where the last repetition ends. If snapping lifts 400
  // to 480, three repetitions of length 400 from 0 end at 480, 960 and 1440. Both loops must step
  // alike, or the cleared or shifted range would not match the paste.
  for (int i = 0; i < repetitions; ++i) end = SnapUpToGrid(end + length);
  int target = choice.track;
  const int span = std::max(0, header.highest - header.lowest);
  // Opened before a track may be created, so that the track, the clearing or shifting and the
  // paste are undone together. Each return after this point has to close the group.
  BeginMidiUndoGroup(nullptr, 0);
  int mode = choice.mode;
  if (mode == PasteSpecialChoice::kNewTrack) {
    target = sequence.EnsureTrack(true, 127, false, true);
    if (target == 127) {
      EndMidiUndoGroup(nullptr, 0);
      return 0;
    }
    scoreLink.synced = 0;
    // During a batch the views are not told of the single track.
    if (!batchUpdate) {
      CMidiUpdateHint hint;
      hint.track = target;
      NotifyViews(view, kHintTrackCreated, &hint);
    }
    mode = PasteSpecialChoice::kReplace;
  }
  // Track 126 is the highest, as 127 means none: target 120 with a span of 10 stops at 126.
  const int lastTarget = choice.allToTrack ? target : std::min(126, target + span);
  if (mode == PasteSpecialChoice::kReplace && end > start) {
    sequence.ClearTimeRange(target, lastTarget, 0xFFFFFFFFu, start, end, true);
  } else if (mode == PasteSpecialChoice::kMakeRoom && end > start) {
    // Pasting to one track shifts that track alone. Otherwise tracks 0 to 126 all move by end -
    // start, so that they stay aligned with each other.
    const int first = choice.allToTrack ? target : 0, last = choice.allToTrack ? target : 126;
    sequence.TransposeAndShift(0, end - start, first, last, 0x7FFF, start, start, kLatestEventTime, false);
  }
  int pasted = 0;
  int32_t at = start;
  for (int i = 0; i < repetitions; ++i) {
    // Pasting to several tracks passes an offset instead of a track: a block whose lowest track is
    // 3, pasted from track 5, moves by 2.
    if (choice.allToTrack) pasted += sequence.PasteEvents(target, at, false, 0);
    else pasted += sequence.PasteEvents(127, at, false, target - header.lowest);
    at = SnapUpToGrid(at + length);
  }
  EndMidiUndoGroup(nullptr, 0);
  SetModifiedFlag(true);
  return pasted;
}

int CMidDoc::RunVelocityDuration(View* view) {
  (void)view;
  VelocityDurationChoice choice;
  if (!RunVelocityDurationDialog(choice)) return 0;
  choice.velocity = std::clamp(choice.velocity, 1, kMaxPercent);
  choice.duration = std::clamp(choice.duration, 1, kMaxPercent);
  // 100 percent of both changes nothing, so the document is not marked as modified.
  if (choice.velocity == 100 && choice.duration == 100) return 0;
  SetCurrentMidDoc(this);
  WaitCursor wait;
  sequence.ScaleVelocityDuration(true, 0, choice.velocity, choice.duration, choice.fixed, false);
  SetModifiedFlag(true);
  return 1;
}

int CMidDoc::RunDrumPatternDialog(View* view) {
  SetCurrentMidDoc(this);
  return RunDrumStyleDefinition(*this, view) ? 1 : 0;
}

int CMidDoc::RunProgramChangeDialog(View* view) {
  SetCurrentMidDoc(this);
  MidiDocView* family = AsMidiDocView(view);
  // A view of all tracks, or no MIDI view, gives 127. The dialog still runs then, but nothing is
  // inserted.
  const int track = family && !family->ShowsAllTracks() ? family->GetDisplayTrack() : 127;
  CMidiTrack* t = sequence.GetTrack(track);
  ProgramChangeChoice choice;
  choice.doc = this;
  choice.time = selStart;
  auto* midView = qobject_cast<CMidView*>(view);
  // The view counts channels from 1 and the dialog from 0, so display channel 10 becomes 9. A
  // value of 0 or less falls back to channel 0.
  choice.channel = midView && midView->GetDisplayChannel() > 0 ? midView->GetDisplayChannel() - 1 : 0;
  {
    WaitCursor wait;
    for (int c = 0; c < 16; ++c)
      choice.programs[static_cast<size_t>(c)] = t ? std::max(0, t->FindProgramChange(c, choice.time, nullptr)) : 0;
  }
  choice.program = choice.programs[static_cast<size_t>(choice.channel)];
  choice.view = view;
  choice.track = track;
  const ProgramChangeChoice before = choice;
  // The leading :: picks the free function that shows the dialog; without it the name would find
  // this member.
  if (!::RunProgramChangeDialog(choice) || !t) return 0;
  SetCurrentMidDoc(this);
  const int channel = std::clamp(choice.channel, 0, 15);
  // The chosen channel's program against the one in effect there, or a new time.
  if (choice.program == before.programs[static_cast<size_t>(channel)] && choice.time == before.time) return 0;
  BeginMidiUndoGroup(nullptr, 0);
  t->InsertProgramChange(channel, std::max(0, choice.time), std::clamp(choice.program, 0, 127));
  EndMidiUndoGroup(nullptr, 0);
  SetModifiedFlag(true);
  return 1;
}

int CMidDoc::RunInstrumentSettings(View* view, int track, int channel) {
  return RunInstrumentSettingsDialog(*this, track, channel, view) ? 1 : 0;
}

// The presets come from two places: the stored metronome settings and the recorder's switches.
// After OK, values that differ are stored and sent to the engine, and the recorder's switches are
// set directly.
int CMidDoc::RunMetronomeSettings() {
  MetronomeSettings& s = TheMetronomeSettings();
  CMidiRecorder& r = recorder();
  MetronomeChoice c;
  c.metronomeOn = r.metronome;
  c.stepOn = r.step_mode();  // the input monitor is shown
  c.synchroOn = r.synchroStart;
  c.port = s.port;
  c.channel = s.channel;
  c.leadIn = s.leadIn;
  c.primaryOn = r.metronomePrimary;
  c.primaryPitch = s.primaryPitch;
  c.primaryVolume = s.primaryVolume;
  c.secondaryOn = r.metronomeBeats;
  c.secondaryPitch = s.secondaryPitch;
  c.secondaryVolume = s.secondaryVolume;
  const MetronomeChoice before = c;
  if (!RunMetronomeDialog(c)) return 0;
  // Packs the command into the top byte and the value into the 16 bits above the lowest byte:
  // channel 9 with 0x8C gives 0x8C000900.
  auto send = [](uint32_t top, uint32_t value) { MidiEngineCommandSink()(top << 24 | (value & 0xFFFF) << 8, 0); };
  auto sendIfChanged = [&](int& store, int value, uint32_t top) {
    if (store == value) return;
    store = value;
    send(top, static_cast<uint32_t>(value));
  };
  // The timer's metronome commands: 0x8A/0x8B primary and secondary volume, 0x8C channel,
  // 0x8D/0x8E primary and secondary pitch (notes), 0x8F port, 0x91 the beats clicked, 0x92 the
  // lead-in (the player gives each take's count-in itself).
  if (s.port != c.port) {
    s.port = c.port;
    send(0x8F, c.port);
  }
  sendIfChanged(s.channel, std::clamp(c.channel, 0, 15), 0x8C);
  sendIfChanged(s.leadIn, std::clamp(c.leadIn, 0, 255), 0x92);
  // The pitches are indexes of the pitch lists (note 107 first); the timer takes their notes.
  auto sendPitchIfChanged = [&](int& store, int index, uint32_t top) {
    // Index 42 is sent as note 65 (107 - 42), and the last index, 95, as note 12. The index is
    // what gets stored, so the dialog can be preset with it again.
    index = std::clamp(index, 0, 95);
    if (store == index) return;
    store = index;
    send(top, static_cast<uint32_t>(107 - index));
  };
  sendPitchIfChanged(s.primaryPitch, c.primaryPitch, 0x8D);
  sendIfChanged(s.primaryVolume, std::clamp(c.primaryVolume, 0, 127), 0x8A);
  sendPitchIfChanged(s.secondaryPitch, c.secondaryPitch, 0x8E);
  sendIfChanged(s.secondaryVolume, std::clamp(c.secondaryVolume, 0, 127), 0x8B);
  r.metronome = c.metronomeOn;
  r.metronomePrimary = c.primaryOn;
  r.metronomeBeats = c.secondaryOn;
  if (c.stepOn != before.stepOn) r.ShowMonitor(c.stepOn);
  // Synchro start is kept only without a lead-in. This reads s.leadIn, so it must follow the step
  // that stores the new lead-in.
  r.synchroStart = c.synchroOn && s.leadIn == 0;
  // The count-in and the take's clicks sound on the beats chosen; the switch itself goes with each
  // take's timer flags.
  if (c.primaryOn != before.primaryOn || c.secondaryOn != before.secondaryOn)
    send(0x91, (c.primaryOn ? 1u : 0u) | (c.secondaryOn ? 2u : 0u));
  // The short play and stop would break into a running transport, so it is done only when idle.
  // With 1920 ticks, the start passed is 20.
  if (IsTransportIdle() && !IsBusy()) {
    player().Play(&sequence, wholeNoteTicks / 96, true, false, false);
    player().Stop(true);
  }
  return 1;
}

void CMidDoc::OnPlaybackMidiDevices() {
  MidiDevicesChoice c;
  c.inputMask = recorder().input_mask();
  c.outputMask = player().output_mask();
  if (!RunMidiDevicesDialog(c)) return;
  // A take that runs keeps the inputs it records from.
  if (!(IsRecording() && !recorder().paused())) {
    SetMidiInputMask(c.inputMask);
    OpenMidiInputs(c.inputMask);
  }
  // Both masks are stored even while a take runs; only the opening of the inputs is held back.
  recorder().set_input_mask(c.inputMask);
  player().set_output_mask(c.outputMask);
  forcedChannel = -1;
  forcedChannelCompanion = -1;
  SetCurrentMidDoc(this);
  AssignOutputPort();
  RefreshConsoleRows(13, 127, 255);
  // The output mask travels in the same packing as the metronome values: mask 3 gives 0x99000300.
  MidiEngineCommandSink()(0x99000000u | (c.outputMask & 0xFFFF) << 8, 0);
}

int CMidDoc::OnOptionsFileSettings() {
  SetCurrentMidDoc(this);
  const FileSettingsValues before = sequence.FileSettings();
  // The dialog edits a copy, so ApplyFileSettings can compare it with the values before and report
  // whether anything changed.
  FileSettingsValues after = before;
  if (!RunFileSettingsDialog(after)) return 0;
  // The tempo is passed on to the score only while the song is linked to one.
  const int changed = sequence.ApplyFileSettings(
      before, after, [this](int quarterRate) { if (IsLinked()) SetScoreTempo(*this, quarterRate); },
      [this] { UpdateUsedAreaEnd(); });
  if (changed) SetModifiedFlag(true);
  return changed;
}

void CMidDoc::ToggleNoteLinking() {
  const int value = noteLinking ? 0 : 1;
  // The program-wide bit and the document's own flag are changed together, so the option word
  // matches the last toggle.
  if (value) ProgramOptionFlags() |= kOptionNoteLinking;
  else ProgramOptionFlags() &= ~kOptionNoteLinking;
  SetNoteLinking(value, true);
}

void CMidDoc::SetNoteLinking(int value, bool applyNow) {
  noteLinking = value ? 1 : 0;
  NoteLinkingDefault() = noteLinking;
  // Only switching off with applyNow tells the views; switching on just records the value here.
  if (noteLinking || !applyNow) return;
  NotifyViews(nullptr, kHintTrackList, nullptr);
}
