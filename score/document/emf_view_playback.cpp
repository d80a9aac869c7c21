// The score view's Playback menu: Play-Pause, Stop, Rewind, the consoles, the play range, the
// devices and step-time recording through the score's MIDI partner, and the playback options,
// each re-rendering the score.
#include <QApplication>
#include <algorithm>

#include "platform/docview/app_base.h"
#include "platform/docview/main_frame_base.h"
#include "platform/ui/key_state.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"
#include "score/document/emf_view_follow.h"
#include "score/document/score_view_links.h"
#include "score/engine/structure_support.h"
#include "score/engine/system_locator.h"
#include "score/model/block_cursor.h"
#include "score/model/controller_graph.h"

namespace {

struct PlaybackCommand {
  unsigned id;
  int option;
  int value;  // -1: the command switches the option
};
constexpr PlaybackCommand kPlaybackCommands[] = {
    {kCmdLockToTimeSignature, ScoreMidiService::kLockToTimeSignature, -1},
    {kCmdSwing, ScoreMidiService::kSwing, -1},
    {kCmdGraceOnBeat, ScoreMidiService::kGraceNotesBeforeBeat, 0},
    {kCmdGraceBeforeBeat, ScoreMidiService::kGraceNotesBeforeBeat, 1},
    {kCmdTrillsUp, ScoreMidiService::kTrillsUp, 1},
    {kCmdTrillsDown, ScoreMidiService::kTrillsUp, 0},
};

constexpr unsigned kCmdPlayPause = 32869, kCmdStop = 32870, kCmdPlayScore = 32922, kCmdRewind = 22441,
                   kCmdConsole = 32872, kCmdMiniConsole = 32873, kCmdSetPlayRange = 32881, kCmdMidiDevices = 22433,
                   kCmdStepTimeRecord = 22459;

// Plays the view's score, or pauses it when it plays already. Started from the image pane, the
// score pane plays and follows; a split window gives up its image pane while it plays. With
// `refresh` the partner renders the score again first when it changed since the last render.
int StartPlayback(CEMFView* view, bool refresh) {
  ScoreViewLinks& links = ViewLinks();
  for (int hop = 0; view && hop < 2; ++hop) {
    CEMFDoc* doc = view->GetDoc();
    ScoreStore* store = doc ? doc->GetStore() : nullptr;
    CEMFScore* score = view->GetScore();
    if (!store || !score || !score->GetHeader()) return 0;
    score->LeaveToDepth(view->Row(), kDepthPage);
    // Controller panes drawn over the score hand their edits back before the score is rendered.
    if (const int display = ControllerGraphs().ControllerMode() & 0x0F; display == 2 || display == 3)
      score->ApplyControllerEdits(nullptr);
    if (links.IsScoreMidiBusy(store)) return links.PlayPauseScoreMidi(store, false);
    if (view->IsImagePane()) {
      view = view->Partner();
      refresh = true;
      continue;
    }
    if (CEMFSplitter* splitter = view->PaneCount() == 2 ? view->Splitter() : nullptr) {
      PlaybackSplitState() = 2;
      splitter->DeleteView(0);
    } else if (PlaybackSplitState() == 0) {
      PlaybackSplitState() = 1;
    }
    links.SetScoreFollowWindow(store, view);
    score->ViewState().SetCurrentPart(score->GetPartIndex(view->Row()));
    return links.PlayPauseScoreMidi(store, refresh);
  }
  return 0;
}

// Whether the view's frame is the main window's active frame.
bool InActiveFrame(const CEMFView* view) {
  MainFrameBase* main = AppBase::Get() ? AppBase::Get()->MainFrame() : nullptr;
  return main && view->GetParentFrame() && main->MDIGetActive() == view->GetParentFrame();
}

ScoreStore* StoreOf(const CEMFView* view) {
  CEMFDoc* doc = view->GetDoc();
  return doc ? doc->GetStore() : nullptr;
}

}  // namespace

void CEMFView::RegisterPlaybackCommands() {
  OnCommand(kCmdPlayPause, [this] { StartPlayback(this, true); });
  OnUpdateCommand(kCmdPlayPause, [this](CmdUI& ui) { ui.Enable(ViewLinks().CanPlayPauseScoreMidi(StoreOf(this))); });
  // Posted by the partner (its Play Score command): a window in the background plays what was
  // rendered last.
  OnCommand(kCmdPlayScore, [this] { StartPlayback(this, InActiveFrame(this)); });
  OnCommand(kCmdStop, [this] { ViewLinks().StopScorePlayback(StoreOf(this)); });
  OnUpdateCommand(kCmdStop, [this](CmdUI& ui) { ui.Enable(ViewLinks().CanStopScoreMidi(StoreOf(this))); });
  OnCommand(kCmdRewind, [this] { OnPlaybackRewind(); });
  OnUpdateCommand(kCmdRewind, [this](CmdUI& ui) { ui.Enable(ViewLinks().HasScoreMidDoc(StoreOf(this))); });
  for (const unsigned id : {kCmdConsole, kCmdMiniConsole}) {
    const int alternate = id == kCmdMiniConsole ? 1 : 0;
    OnCommand(id, [this, alternate] {
      ScoreStore* store = StoreOf(this);
      if (!store) return;
      if (ShiftAndCtrlHeld()) {
        // The partner's measure map, tempo and repeat marks rebuilt from its events, nothing else.
        QApplication::beep();
        ScoreMidi().RefreshMaps(store);
        return;
      }
      ViewLinks().SetScoreFollowWindow(store, this);
      if (CEMFScore* score = GetScore()) score->ViewState().SetCurrentPart(score->GetPartIndex(row_));
      ViewLinks().ShowScorePlaybackConsole(store, alternate);
    });
    OnUpdateCommand(id, [this, alternate](CmdUI& ui) {
      ScoreStore* store = StoreOf(this);
      ui.Enable(ViewLinks().HasScoreMidDoc(store));
      ui.SetCheck(ViewLinks().CanShowScorePlaybackConsole(store, alternate));
    });
  }
  OnCommand(kCmdSetPlayRange, [this] { OnPlaybackSetPlayRange(); });
  OnCommand(kCmdMidiDevices, [this] { ViewLinks().ShowScoreMidiDevices(StoreOf(this)); });
  OnUpdateCommand(kCmdMidiDevices, [this](CmdUI& ui) { ui.Enable(ViewLinks().CanShowScoreMidiDevices(StoreOf(this))); });
  OnCommand(kCmdStepTimeRecord, [] { ViewLinks().ToggleStepTimeRecord(); });
  for (const PlaybackCommand& c : kPlaybackCommands) {
    OnCommand(c.id, [this, c] {
      ScoreMidiService& midi = ScoreMidi();
      const int value = c.value < 0 ? !midi.GetPlaybackOption(c.option) : c.value;
      CEMFDoc* doc = GetDoc();
      midi.SetPlaybackOption(c.option, value, doc ? doc->GetStore() : nullptr);
      // The range's measures are counted again under the new lock.
      if (c.id == kCmdLockToTimeSignature) ViewLinks().SetScorePlayRange(StoreOf(this), playFirst_, playLast_);
    });
    OnUpdateCommand(c.id, [c](CmdUI& ui) {
      const int value = ScoreMidi().GetPlaybackOption(c.option);
      if (c.value < 0) ui.SetCheck(value != 0);
      else ui.SetRadio(value == c.value);
    });
  }
}

void CEMFView::OnPlaybackRewind() {
  CEMFScore* score = GetScore();
  ScoreHeader* header = score ? score->GetHeader() : nullptr;
  if (!header) return;
  CursorEnterPage(header, 0, 0);
  CursorEnterSystem(header, 0, 0);
  CursorEnterStaff(header, 0, 0);
  OnUpdate(nullptr, 0, nullptr);
  ViewLinks().RewindScoreMidi(StoreOf(this));
}

void CEMFView::OnPlaybackSetPlayRange() {
  CEMFScore* score = GetScore();
  ScoreStore* store = StoreOf(this);
  if (!score || !store) return;
  int first = 0, last = 0;
  if (GetSelectedMeasureRange(*score, &first, &last)) playFirst_ = first, playLast_ = last;
  ScoreViewLinks::PlayRangeRequest request;
  request.lowest = score->ToDisplayMeasure(1);
  // The whole part is offered (the kept range's last measure used to be the highest).
  request.highest = score->ToDisplayMeasure(LastMeasureOfRowPart(score, 0));
  request.first = score->ToDisplayMeasure(playFirst_);
  request.last = score->ToDisplayMeasure(playLast_);
  request.loop = ViewLinks().GetScoreMidiLoop(store);
  if (!ViewLinks().RunPlayRangeDialog(request)) return;
  if (request.playAll) {
    playFirst_ = playLast_ = 0;
  } else {
    playFirst_ = score->FromDisplayMeasure(request.first);
    playLast_ = score->FromDisplayMeasure(request.last);
  }
  ViewLinks().SetScorePlayRange(store, playFirst_, playLast_);
  ViewLinks().SetScoreMidiLoop(store, request.loop);
}
