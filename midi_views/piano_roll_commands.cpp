// The piano roll's command table and its update rules.
#include <algorithm>
#include <climits>

#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/engine/virtual_drum_kit.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_object.h"
#include "midi/model/midi_track.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/track_labels.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/resources.h"
#include "playback/score_transport.h"

namespace {

// Binds command numbers to handlers, and many of them to a rule that sets the enabled state, the
// tick or the text. Handlers that need the document fetch it when they run, so registration stores
// no document pointer and a view without one does nothing. The two Register methods fill the
// table, the first calling the second for recording and consoles. Transport numbers with a shared
// meaning go through RunTransportCommand and UpdateTransportCommand, which take the document as an
// argument. Where a handler here works on the sequence itself, it first makes its document the
// current one.
constexpr unsigned kPlayStringId = 24614, kPauseStringId = 24615;

// A pause counts as not running, while IsPlaying stays true during it. A paused song is therefore
// neither Running nor Still.
bool Running(CMidDoc& d) {
  return (d.IsPlaying() && !d.player().paused()) || (d.IsRecording() && !d.recorder().paused());
}
// Neither playing nor recording: the recording options may change.
bool Still(CMidDoc& d) { return !d.IsPlaying() && !d.IsRecording(); }

}  // namespace

void CMidView::RegisterPianoRollCommands() {
  auto doc = [this] { return GetMidDoc(); };
  auto enable = [this](unsigned id, auto rule) {
    // The rule is captured by value, because the lambda passed to enable is gone by the time the
    // menu asks.
    OnUpdateCommand(id, [this, rule](CmdUI& ui) {
      CMidDoc* d = GetMidDoc();
      // Without a document the command is disabled and the rule is not called, so rules may take a
      // reference.
      ui.Enable(d && rule(*d));
    });
  };
  // Transport.
  OnCommand(22421, [this, doc] { if (CMidDoc* d = doc()) d->PlayFrom(this, false, false, true); });
  enable(22421, [](CMidDoc& d) { return !d.IsPlaying() && !d.IsRecording(); });
  OnCommand(22422, [doc] { if (CMidDoc* d = doc()) d->player().Resume(); });
  // Continues paused playback only; a paused recording has its own command, 22438.
  enable(22422, [](CMidDoc& d) { return d.IsPlaying() && d.player().paused() && !d.IsRecording(); });
  OnCommand(22423, [this, doc] {
    CMidDoc* d = doc();
    if (!d) return;
    // Pauses a running player or starts an idle one. Playback that is already paused matches
    // neither branch and is left to 22422.
    if (d->player().IsRunning()) d->player().Pause();
    else if (!d->IsPlaying()) d->PlayFrom(this, false, false, true);
  });
  enable(22423, [](CMidDoc& d) { return !d.player().paused() && !d.recorder().IsRecording(); });
  OnCommand(22424, [doc] { if (CMidDoc* d = doc()) d->StopPlayback(); });
  enable(22424, [](CMidDoc& d) { return d.IsPlaying() && !d.IsRecording(); });
  // Loop, solo, play, stop and shuttle share one handler. The number is captured by value, since
  // each pass of the loop has its own.
  for (const unsigned id : {22425u, 22456u, 22426u, 22455u, 22439u, 22440u, 32924u}) {
    OnCommand(id, [this, doc, id] { RunTransportCommand(doc(), id, this); });
    OnUpdateCommand(id, [this, id](CmdUI& ui) { UpdateTransportCommand(GetMidDoc(), id, ui); });
  }
  OnCommand(22441, [doc] { if (CMidDoc* d = doc()) d->Rewind(); });
  RegisterRecordingCommands();
  // Edit.
  OnCommand(57642, [this, doc] {
    CMidDoc* d = doc();
    // 127 means all tracks, so there is no single track to select, paste into or delete; the edit
    // commands below make the same test.
    if (!d || displayTrack_ == 127) return;
    SetCurrentMidDoc(d);
    d->sequence.SelectTracks(displayTrack_, displayTrack_, 0xFFFFFFFFu);
    backingValid_ = false;
    update();
  });
  OnCommand(57637, [this, doc] {
    CMidDoc* d = doc();
    // Track 0 is refused as well, so events are pasted only into the tracks after it. They go in
    // at the start of the marked range.
    if (!d || displayTrack_ == 127 || displayTrack_ == 0) return;
    SetCurrentMidDoc(d);
    d->sequence.PasteEvents(displayTrack_, d->selStart, false, 0);
  });
  OnCommand(22457, [this, doc] { if (CMidDoc* d = doc(); d && displayTrack_ != 127) d->PasteSpecial(this, displayTrack_); });
  OnCommand(22458, [this, doc] { if (CMidDoc* d = doc(); d && displayTrack_ != 127) d->SelectDialog(this, displayTrack_); });
  OnCommand(22464, [this, doc] { if (CMidDoc* d = doc()) d->RunProgramChangeDialog(this); });
  // Paused playback still allows the change. INT_MAX in selStart means there is no position to put
  // it at.
  enable(22464, [](CMidDoc& d) { return !Running(d) && d.selStart != INT_MAX; });
  OnCommand(22465, [this, doc] { if (CMidDoc* d = doc()) d->RunVelocityDuration(this); });
  OnCommand(22466, [this, doc] { if (CMidDoc* d = doc()) d->RunDrumPatternDialog(this); });
  OnCommand(22460, [this, doc] {
    CMidDoc* d = doc();
    if (!d || displayTrack_ == 0 || displayTrack_ == 127) return;
    SetCurrentMidDoc(d);
    d->sequence.DeleteTrack(displayTrack_, true, true);  // closes this window (hint 24), later
    d->SetModifiedFlag(true);
  });
  // The same track conditions as in the handler above, so the menu shows what the command would
  // accept.
  OnUpdateCommand(22460, [this](CmdUI& ui) { ui.Enable(GetMidDoc() && displayTrack_ != 0 && displayTrack_ != 127); });
  // Options.
  OnCommand(22419, [this, doc] { if (CMidDoc* d = doc(); d && displayTrack_ != 127) RunTrackProperties(*d, displayTrack_, this); });
  OnCommand(22468, [this, doc] {
    // The shown track and channel; a view of all tracks, or of all channels, asks for all of them.
    if (CMidDoc* d = doc())
      d->RunInstrumentSettings(this, allTracks_ ? 127 : displayTrack_,
                               allTracks_ || displayChannel_ < 0 ? 255 : displayChannel_);
  });
  OnCommand(22474, [doc] { if (CMidDoc* d = doc()) d->RunMetronomeSettings(); });
  OnCommand(22475, [doc] { if (CMidDoc* d = doc()) TransportShell().EditDrumKit(*d); });
  OnCommand(101, [this] { ToggleZoomMode(); });
  OnUpdateCommand(101, [](CmdUI& ui) { ui.SetCheck(ZoomMode() ? 1 : 0); });
  // View.
  OnCommand(32807, [this] { OnPrevTrack(); });
  OnUpdateCommand(32807, [this](CmdUI& ui) { ui.Enable(CanShowPrevTrack()); });
  OnCommand(32808, [this] { OnNextTrack(); });
  OnUpdateCommand(32808, [this](CmdUI& ui) { ui.Enable(CanShowNextTrack()); });
  // No update rule is needed to hold these back: OnStepCommand ignores them unless the recorder is
  // in step time.
  OnCommandRange(310, 327, [this](unsigned id) { OnStepCommand(id); });
  OnCommand(57602, [this] {
    if (MdiChildFrame* frame = GetParentFrame()) frame->close();
  });
}

void CMidView::RegisterRecordingCommands() {
  auto doc = [this] { return GetMidDoc(); };
  auto rule = [this](unsigned id, auto enabled, auto checked) {
    OnUpdateCommand(id, [this, enabled, checked](CmdUI& ui) {
      CMidDoc* d = GetMidDoc();
      ui.Enable(d && enabled(*d));
      // The tick needs a document to read from, so without one only the enabled state is set.
      if (d) ui.SetCheck(checked(*d) ? 1 : 0);
    });
  };
  // For commands that carry no tick.
  auto none = [](CMidDoc&) { return false; };
  // The recorder on this view's track.
  OnCommand(22427, [this, doc] {
    CMidDoc* d = doc();
    if (!d || !CanRecordHere()) return;
    SetCurrentMidDoc(d);
    CMidiRecorder& r = d->recorder();
    // The first measure's own tick rate comes before the document's, which serves only when the
    // measure map is empty.
    const int beat = d->measureMap.GetCount() > 0 ? d->measureMap.GetAt(0)->tickRate : d->tickRate;
    // A whole note of 1920 ticks gives 1920 / 96 = 20. Below 96 ticks the division would give 0,
    // so 1 is the floor.
    r.Start(this, &d->sequence, beat, std::max(1, d->wholeNoteTicks / 96), r.synchroStart, r.step_mode());
  });
  // Still adds that playback must be off too; CanRecordHere looks only at the recorder and the
  // track.
  rule(22427, [this](CMidDoc& d) { return Still(d) && CanRecordHere(); }, none);
  OnCommand(22428, [doc] { if (CMidDoc* d = doc(); d && d->IsRecording()) d->recorder().Stop(false); });
  rule(22428, [](CMidDoc& d) { return d.IsRecording(); }, none);
  OnCommand(22437, [doc] {
    if (CMidDoc* d = doc(); d && d->IsRecording() && !d->recorder().paused()) d->recorder().Pause();
  });
  rule(22437, [](CMidDoc& d) { return !d.recorder().paused(); }, none);
  OnCommand(22438, [doc] { if (CMidDoc* d = doc(); d && d->recorder().paused()) d->recorder().Resume(); });
  rule(22438, [](CMidDoc& d) { return d.recorder().paused(); }, none);
  // Recording options: the toolbar's and the menu's (the menu entries need more).
  for (const unsigned id : {22431u, 22450u}) {
    OnCommand(id, [doc] { if (CMidDoc* d = doc()) d->ToggleExternalTimer(); });
    // One rule serves both numbers: 22431 asks only for a still transport, 22450 also for an input
    // device and a drum kit that is off.
    rule(id,
         [id](CMidDoc& d) {
           return Still(d) && (id == 22431 || (CurrentDeviceMasks().input && !d.drumKit().IsOn()));
         },
         [](CMidDoc& d) { return d.player().externalTimer; });
  }
  for (const unsigned id : {22434u, 22451u}) {
    OnCommand(id, [doc] { if (CMidDoc* d = doc()) d->ToggleSynchroStart(); });
    // An external timer and a synchronised start exclude each other here, whichever of the two
    // numbers asks.
    rule(id, [id](CMidDoc& d) { return Still(d) && !d.player().externalTimer && (id == 22434 || d.recordMode); },
         [](CMidDoc& d) { return d.recorder().synchroStart; });
  }
  for (const unsigned id : {22436u, 22453u}) {
    OnCommand(id, [doc] { if (CMidDoc* d = doc()) d->ToggleMetronome(); });
    rule(id, [id](CMidDoc& d) { return Still(d) && (id == 22436 || d.recordMode); },
         [](CMidDoc& d) { return d.recorder().metronome; });
  }
  auto always = [](CMidDoc&) { return true; };
  OnCommand(22442, [doc] { if (CMidDoc* d = doc()) d->ToggleRecord(127); });
  rule(22442, always, [](CMidDoc& d) { return d.recordMode != 0; });
  OnCommand(22459, [doc] {
    CMidDoc* d = doc();
    if (!d) return;
    CMidiRecorder& r = d->recorder();
    // Read before anything changes, because the lines below overwrite these values and a cancel
    // must bring them back.
    const bool entering = !d->recordMode, step = r.step_mode(), metronome = r.metronome;
    r.ShowMonitor(!step);
    r.metronome = false;
    // Step time and metronome are set before this call, so recording mode is entered with the new
    // settings.
    d->ToggleRecord(127);
    // The track chooser cancelled: step time is not left ticked.
    if (entering && !d->recordMode) r.ShowMonitor(step), r.metronome = metronome;
  });
  rule(22459, always, [](CMidDoc& d) { return d.recorder().step_mode(); });
  OnCommand(33176, [doc] {
    CMidDoc* d = doc();
    if (!d) return;
    // Taken before the view is made, this is the index just past the last track: with tracks 0 to
    // 2 it is 3. Recording is switched only if the view could be created.
    const int track = d->sequence.GetTrackCount();
    if (d->CreateMidiView(1, track, nullptr)) d->ToggleRecord(track);
  });
  rule(33176, always, [](CMidDoc& d) { return d.recordMode != 0; });
  // Consoles and the virtual drum kit.
  OnCommand(32872, [doc] {
    CMidDoc* d = doc();
    if (!d) return;
    // The flag is flipped first, because ShowConsoles is given only the document.
    d->consoleShown = !d->consoleShown;
    TransportShell().ShowConsoles(*d);
  });
  rule(32872, always, [](CMidDoc& d) { return d.consoleShown != 0; });
  OnCommand(32873, [doc] {
    CMidDoc* d = doc();
    if (!d) return;
    d->miniConsoleShown = !d->miniConsoleShown;
    TransportShell().ShowConsoles(*d);
  });
  rule(32873, always, [](CMidDoc& d) { return d.miniConsoleShown != 0; });
  OnCommand(32883, [doc] { if (CMidDoc* d = doc()) d->ToggleVirtualDrumKit(); });
  rule(32883, always, [](CMidDoc& d) { return d.drumKit().IsOn(); });
}

bool CMidView::CanRecordHere() const {
  CMidDoc* d = GetMidDoc();
  // Needs one existing track, so a view of all tracks or of a track that has gone gives false.
  return d && !allTracks_ && displayTrack_ != 127 && d->sequence.GetTrack(displayTrack_) && !d->IsRecording();
}

// Returns whether the number was handled. Without a document nothing is, not even a known number.
bool CMidView::RunTransportCommand(CMidDoc* d, unsigned id, CMidView* view) {
  if (!d) return false;
  switch (id) {
    case 22425:
    case 22456: d->ToggleLoop(); return true;
    case 22426:
    case 22455: d->ToggleSolo(); return true;
    case 22439: d->PlayFromView(view); return true;
    case 22440: d->Stop(); return true;
    case 32924: d->OnOptionsShuttleOn(); return true;
    default: return false;
  }
}

bool CMidView::UpdateTransportCommand(CMidDoc* d, unsigned id, CmdUI& ui) {
  switch (id) {
    case 22425:
    case 22456:
      // With no document the command is disabled but still reported as handled, unlike in
      // RunTransportCommand. 22456 is also off in record mode, while 22425 stays available.
      ui.Enable(d && !d->IsRecording() && (id == 22425 || !d->recordMode));
      ui.SetCheck(d && d->GetLoop() ? 1 : 0);
      return true;
    case 22426:
    case 22455:
      ui.Enable(d && !d->IsPlaying() && !d->IsRecording() && (id == 22426 || !d->recordMode));
      ui.SetCheck(d && d->player().solo ? 1 : 0);
      return true;
    case 22439: {
      // One command plays and pauses, so its text follows the state. It is enabled while something
      // runs, to pause it, or when the transport is idle, to start.
      const bool running = d && Running(*d);
      ui.Enable(d && (running || d->IsTransportIdle()));
      ui.SetText(LoadResString(running ? kPauseStringId : kPlayStringId));
      return true;
    }
    case 22440: ui.Enable(d && d->IsBusy()); return true;
    case 32924:
      ui.Enable(d && !d->IsRecording());
      ui.SetCheck(d && d->shuttleOn ? 1 : 0);
      return true;
    default: return false;
  }
}
