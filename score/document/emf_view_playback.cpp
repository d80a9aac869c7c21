// The score view's Playback menu: Play-Pause and Stop through the score's MIDI partner, and the
// four playback options, each re-rendering the score.
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"
#include "score/document/score_view_links.h"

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

constexpr unsigned kCmdPlayPause = 32869, kCmdStop = 32870, kCmdPlayScore = 32922;

// Plays the view's score, or pauses it when it plays already. Started from the image pane, the
// score pane plays and follows; a split window gives up its image pane while it plays.
int StartPlayback(CEMFView* view) {
  ScoreViewLinks& links = ViewLinks();
  for (int hop = 0; view && hop < 2; ++hop) {
    CEMFDoc* doc = view->GetDoc();
    ScoreStore* store = doc ? doc->GetStore() : nullptr;
    if (!store) return 0;
    if (links.IsScoreMidiBusy(store)) return links.PlayPauseScoreMidi(store);
    if (view->IsImagePane()) {
      view = view->Partner();
      continue;
    }
    if (CEMFSplitter* splitter = view->PaneCount() == 2 ? view->Splitter() : nullptr) splitter->DeleteView(0);
    links.SetScoreFollowWindow(store, view);
    // The partner renders the score again first when it changed since the last render.
    return links.PlayPauseScoreMidi(store);
  }
  return 0;
}

ScoreStore* StoreOf(const CEMFView* view) {
  CEMFDoc* doc = view->GetDoc();
  return doc ? doc->GetStore() : nullptr;
}

}  // namespace

void CEMFView::RegisterPlaybackCommands() {
  OnCommand(kCmdPlayPause, [this] { StartPlayback(this); });
  OnUpdateCommand(kCmdPlayPause, [this](CmdUI& ui) { ui.Enable(ViewLinks().CanPlayPauseScoreMidi(StoreOf(this))); });
  OnCommand(kCmdPlayScore, [this] { StartPlayback(this); });
  OnCommand(kCmdStop, [this] { ViewLinks().StopScorePlayback(StoreOf(this)); });
  OnUpdateCommand(kCmdStop, [this](CmdUI& ui) { ui.Enable(ViewLinks().CanStopScoreMidi(StoreOf(this))); });
  for (const PlaybackCommand& c : kPlaybackCommands) {
    OnCommand(c.id, [this, c] {
      ScoreMidiService& midi = ScoreMidi();
      const int value = c.value < 0 ? !midi.GetPlaybackOption(c.option) : c.value;
      CEMFDoc* doc = GetDoc();
      midi.SetPlaybackOption(c.option, value, doc ? doc->GetStore() : nullptr);
    });
    OnUpdateCommand(c.id, [c](CmdUI& ui) {
      const int value = ScoreMidi().GetPlaybackOption(c.option);
      if (c.value < 0) ui.SetCheck(value != 0);
      else ui.SetRadio(value == c.value);
    });
  }
}
