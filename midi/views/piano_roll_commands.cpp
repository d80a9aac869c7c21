// The piano roll's command table and its update rules.
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_object.h"
#include "midi/views/mid_doc.h"
#include "midi/views/mid_view.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/resources.h"

namespace {

// Labels of command 22439, which swaps them with the state of the transport.
constexpr unsigned kPlayStringId = 24614, kPauseStringId = 24615;

}  // namespace

// Handlers copy the small lambda doc, since it is a local that ends with this method, and so ask
// for the document when a command runs rather than keep a pointer from registration.
void CMidView::RegisterPianoRollCommands() {
  auto doc = [this] { return GetMidDoc(); };
  // The rule sees a document that is there; without one the item is disabled before the rule is
  // called.
  auto enable = [this](unsigned id, auto rule) {
    OnUpdateCommand(id, [this, rule](CmdUI& ui) {
      CMidDoc* d = GetMidDoc();
      ui.Enable(d && rule(*d));
    });
  };
  // Transport.
  OnCommand(22421, [this, doc] { if (CMidDoc* d = doc()) d->PlayFrom(this, false, false, true); });
  enable(22421, [](CMidDoc& d) { return !d.IsPlaying() && !d.IsRecording(); });
  OnCommand(22422, [doc] { if (CMidDoc* d = doc()) d->player().Resume(); });
  enable(22422, [](CMidDoc& d) { return d.IsPlaying() && d.player().paused() && !d.IsRecording(); });
  // Playback that has begun but is not running falls through both branches; resuming is left to
  // 22422.
  OnCommand(22423, [this, doc] {
    CMidDoc* d = doc();
    if (!d) return;
    if (d->player().IsRunning()) d->player().Pause();
    else if (!d->IsPlaying()) d->PlayFrom(this, false, false, true);
  });
  enable(22423, [](CMidDoc& d) { return !d.player().paused() && !d.recorder().IsRecording(); });
  OnCommand(22424, [doc] { if (CMidDoc* d = doc()) d->StopPlayback(); });
  enable(22424, [](CMidDoc& d) { return d.IsPlaying() && !d.IsRecording(); });
  // Two ids share one action. The id is captured by value because the update rule outlives the
  // loop and must know its own: 22456 is also disabled in record mode.
  for (const unsigned id : {22425u, 22456u}) {
    OnCommand(id, [doc] { if (CMidDoc* d = doc()) d->ToggleLoop(); });
    OnUpdateCommand(id, [this, id](CmdUI& ui) {
      CMidDoc* d = GetMidDoc();
      ui.Enable(d && !d->IsRecording() && (id == 22425 || !d->recordMode));
      ui.SetCheck(d && d->GetLoop() ? 1 : 0);
    });
  }
  for (const unsigned id : {22426u, 22455u}) {
    OnCommand(id, [doc] { if (CMidDoc* d = doc()) d->ToggleSolo(); });
    OnUpdateCommand(id, [this, id](CmdUI& ui) {
      CMidDoc* d = GetMidDoc();
      // Unlike the loop switch, solo cannot be changed from here during playback.
      ui.Enable(d && !d->IsPlaying() && !d->IsRecording() && (id == 22426 || !d->recordMode));
      ui.SetCheck(d && d->player().solo ? 1 : 0);
    });
  }
  OnCommand(22439, [this, doc] { if (CMidDoc* d = doc()) d->PlayFromView(this); });
  OnUpdateCommand(22439, [this](CmdUI& ui) {
    CMidDoc* d = GetMidDoc();
    // The one test decides both the label and, with the idle check, whether the item is enabled.
    const bool running = d && ((d->IsPlaying() && !d->player().paused()) || (d->IsRecording() && !d->recorder().paused()));
    ui.Enable(d && (running || d->IsTransportIdle()));
    ui.SetText(LoadResString(running ? kPauseStringId : kPlayStringId));
  });
  OnCommand(22440, [doc] { if (CMidDoc* d = doc()) d->Stop(); });
  enable(22440, [](CMidDoc& d) { return d.IsBusy(); });
  OnCommand(22441, [doc] { if (CMidDoc* d = doc()) d->Rewind(); });
  OnCommand(32924, [doc] { if (CMidDoc* d = doc()) d->OnOptionsShuttleOn(); });
  OnUpdateCommand(32924, [this](CmdUI& ui) {
    CMidDoc* d = GetMidDoc();
    ui.SetCheck(d && d->shuttleOn ? 1 : 0);
  });
  // Edit.
  OnCommand(57642, [this, doc] {
    CMidDoc* d = doc();
    // 127 means no single track is shown, so there is nothing to select.
    if (!d || displayTrack_ == 127) return;
    SetCurrentMidDoc(d);
    d->sequence.SelectTracks(displayTrack_, displayTrack_, 0xFFFFFFFFu);
    // The image has to be rendered again to show the selection; a repaint alone would show the old
    // one.
    backingValid_ = false;
    update();
  });
  OnCommand(57637, [this, doc] {
    CMidDoc* d = doc();
    // Track 0 takes no paste either, though it can be selected above.
    if (!d || displayTrack_ == 127 || displayTrack_ == 0) return;
    SetCurrentMidDoc(d);
    d->sequence.PasteEvents(displayTrack_, d->selStart, false, 0);
  });
  OnCommand(101, [this] { ToggleZoomMode(); });
  OnUpdateCommand(101, [](CmdUI& ui) { ui.SetCheck(ZoomMode() ? 1 : 0); });
  // View.
  OnCommand(32807, [this] { OnPrevTrack(); });
  OnUpdateCommand(32807, [this](CmdUI& ui) { ui.Enable(CanShowPrevTrack()); });
  OnCommand(32808, [this] { OnNextTrack(); });
  OnUpdateCommand(32808, [this](CmdUI& ui) { ui.Enable(CanShowNextTrack()); });
  OnCommandRange(310, 327, [this](unsigned id) { OnStepCommand(id); });
  OnCommand(57602, [this] {
    if (MdiChildFrame* frame = GetParentFrame()) frame->close();
  });
}
