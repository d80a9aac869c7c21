/*
 * Answers the score windows' playback questions by one of two routes. Some methods find the
 * score's partner in the pair registry and work on its player and recorder directly; the others
 * pass the store and its current header to the transport functions. A null store is answered with
 * false, 0 or no action before the header is asked for. The object holds no state, so each answer
 * reflects the moment of the call.
 */
#include "app/score_view_links_service.h"

#include <QWidget>
#include <climits>

#include "app/notation_app.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi_views/playback_console.h"
#include "platform/docview/main_frame_base.h"
#include "playback/links/midi_play_range_dlg.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_transport.h"
#include "score/model/score_store.h"
#include "score/document/score_view_links.h"

namespace {

constexpr unsigned kMiniConsoleBar = 1170;

// The partner of a store, without making it the current MIDI document.
MidiDocBase* PartnerOf(ScoreStore* store) {
  // The pairs are searched in order and the first match wins; a null store never reaches the
  // comparison.
  if (!store) return nullptr;
  for (int i = 0; i < ScoreMidiPairCount(); ++i) {
    const ScoreMidiPair& pair = ScoreMidiPairAt(i);
    if (pair.store == store) return pair.midiDoc;
  }
  return nullptr;
}

// Recording counts as busy as well as playing; a null document is not busy.
bool Busy(MidiDocBase* doc) { return doc && (doc->player().IsRunning() || doc->recorder().IsRecording()); }

class PairedScoreViewLinks final : public ScoreViewLinks {
 public:
  // A score without a partner is idle, because Busy answers false for null.
  bool IsScoreMidiIdle(ScoreStore* store) override { return !Busy(PartnerOf(store)); }
  void SetScoreFollowWindow(ScoreStore* store, QWidget* window) override {
    if (MidiDocBase* partner = PartnerOf(store)) partner->scoreLink.followWindow = window;
  }
  bool IsCurrentMidiOfScore(ScoreStore* store) override {
    MidiDocBase* current = CurrentMidiDocBase();
    // The store test matters: without it a null store would match a current document whose own
    // link is null.
    return current && store && current->scoreLink.store == store;
  }
  bool IsCurrentMidiBusy() override { return Busy(CurrentMidiDocBase()); }
  void StopScoreMidi(ScoreStore* store) override {
    MidiDocBase* partner = PartnerOf(store);
    if (!partner) return;
    // The partner is made the current MIDI document before it is stopped, and it stays current
    // afterwards.
    SetCurrentMidDoc(partner);
    // A running recording ends first, then the player is stopped whether or not it was running.
    if (partner->recorder().IsRecording()) partner->recorder().Stop(false);
    partner->player().Stop(true);
  }
  int PlayPauseScoreMidi(ScoreStore* store, bool refresh) override {
    // The :: picks the transport function; an unqualified name would find this member.
    return store ? ::PlayPauseScoreMidi(store, StoreGetCurrentHeader(store), INT_MAX, refresh) : 0;
  }
  void StopScorePlayback(ScoreStore* store) override {
    // Goes through the transport function, unlike the member StopScoreMidi above, which stops the
    // partner's recorder and player itself.
    if (store) ::StopScoreMidi(store, StoreGetCurrentHeader(store));
  }
  bool IsScoreMidiBusy(ScoreStore* store) override {
    // The transport function's number is reduced to yes or no, as in the Can methods below.
    return store && ::IsScoreMidiBusy(store, StoreGetCurrentHeader(store)) != 0;
  }
  bool CanPlayPauseScoreMidi(ScoreStore* store) override {
    return store && ::CanPlayPauseScoreMidi(store, StoreGetCurrentHeader(store)) != 0;
  }
  bool CanStopScoreMidi(ScoreStore* store) override {
    return store && ::CanStopScoreMidi(store, StoreGetCurrentHeader(store)) != 0;
  }
  bool HasScoreMidDoc(ScoreStore* store) override { return PartnerOf(store) != nullptr; }
  void RewindScoreMidi(ScoreStore* store) override {
    if (store) ::RewindScoreMidi(store, StoreGetCurrentHeader(store));
  }
  void ShowScorePlaybackConsole(ScoreStore* store, int alternate) override {
    if (store) ::ShowScorePlaybackConsole(store, StoreGetCurrentHeader(store), alternate);
  }
  bool CanShowScorePlaybackConsole(ScoreStore* store, int alternate) override {
    return store && ::CanShowScorePlaybackConsole(store, StoreGetCurrentHeader(store), alternate) != 0;
  }
  void SetScorePlayRange(ScoreStore* store, int first, int last) override {
    if (store) ::SetScorePlayRange(store, StoreGetCurrentHeader(store), first, last);
  }
  int GetScoreMidiLoop(ScoreStore* store) override {
    // A null store reads as loop value 0.
    return store ? ::GetScoreMidiLoop(store, StoreGetCurrentHeader(store)) : 0;
  }
  void SetScoreMidiLoop(ScoreStore* store, int loop) override {
    if (store) ::SetScoreMidiLoop(store, StoreGetCurrentHeader(store), loop);
  }
  void ShowScoreMidiDevices(ScoreStore* store) override {
    if (store) ::ShowScoreMidiDevices(store, StoreGetCurrentHeader(store));
  }
  bool CanShowScoreMidiDevices(ScoreStore* store) override {
    return store && ::CanShowScoreMidiDevices(store, StoreGetCurrentHeader(store)) != 0;
  }
  void ToggleStepTimeRecord() override { ::ToggleStepTimeRecord(); }
  bool RunPlayRangeDialog(PlayRangeRequest& request) override { return RunScorePlayRangeDialog(request); }
  void CountDownScoreFollow(ScoreStore* store) override {
    if (store) ::CountDownScoreFollow(store, StoreGetCurrentHeader(store));
  }
  void ShowPlaybackConsole() override {
    MidiDocBase* current = CurrentMidiDocBase();
    if (!current) return;
    // Set before the main window is looked up, so the document remembers the request even when
    // there is no frame or bar to show.
    current->miniConsoleShown = 1;
    MainFrameBase* frame = theApp ? theApp->MainWindow() : nullptr;
    if (QWidget* console = frame ? frame->GetControlBar(kMiniConsoleBar) : nullptr) console->show();
    ::ShowPlaybackConsole(true, true, true, false);
  }
};

}  // namespace

ScoreViewLinks& PlaybackScoreViewLinks() {
  // Built on the first call and shared by later ones.
  static PairedScoreViewLinks links;
  return links;
}
