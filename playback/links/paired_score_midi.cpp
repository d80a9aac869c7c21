/*
 * Adapts the score side's partner requests to the free functions of the playback layer, through
 * one shared object that callers reach as a ScoreMidiService reference. Many calls receive only a
 * store and look up its current header at that moment, so no header is kept here between calls.
 * The remaining state lives elsewhere: flags for plain rendering, dropped voices and changed stems
 * are set and read in the playback session of the store.
 */
#include "playback/links/paired_score_midi.h"

#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/playback_options.h"
#include "playback/playback_session.h"
#include "playback/score_bridge.h"
#include "playback/score_rendering.h"
#include "playback/score_transport.h"
#include "score/document/document_services.h"
#include "score/model/score_store.h"

namespace {

class PairedMidi final : public ScoreMidiService {
 public:
  void CreatePartner(ScoreStore* store) override { CreateScoreMidDoc(store, StoreGetCurrentHeader(store)); }
  void DestroyPartner(ScoreStore* store) override { DestroyScoreMidDoc(store); }
  bool HasPartner(ScoreStore* store) override { return HasScoreMidDoc(store, nullptr) != 0; }
  void RenamePartner(ScoreStore* store, const QString& path, const QString& title) override {
    RenameScoreMidDoc(store, StoreGetCurrentHeader(store), path, title);
  }
  // A store without a partner counts as unmodified, since the lookup result is tested before it is
  // used.
  bool PartnerModified(ScoreStore* store) override {
    MidiDocBase* doc = LookupScoreMidDoc(store, nullptr);
    return doc && doc->IsModified();
  }
  void SetPartnerModified(ScoreStore* store, bool modified) override {
    SetScoreMidiModified(store, StoreGetCurrentHeader(store), modified ? 1 : 0);
  }
  void RefreshPartner(ScoreStore* store) override { RefreshScorePlayback(store, StoreGetCurrentHeader(store)); }
  // The leading :: is essential: without it the name finds this member again and the call recurses
  // without end.
  void RenderScorePlayback(ScoreHeader* header, int row, int textId) override {
    ::RenderScorePlayback(header, row, static_cast<unsigned>(textId));
  }
  void PrepareOutput(ScoreStore* store) override { PrepareScoreMidiOutput(store, StoreGetCurrentHeader(store)); }
  int GetPlaybackOption(int option) override {
    switch (option) {
      case kLockToTimeSignature: return GetLockToTimeSignature();
      case kGraceNotesBeforeBeat: return GetGraceNotePlayback();
      case kSwing: return GetSwingPlayback();
      case kTrillsUp: return GetTrillDirection();
      default: return 0;
    }
  }
  // A null store is passed on with a null header, so the setter still runs, unlike the
  // store-guarded methods below, which then do nothing. An unknown option gives 0.
  int SetPlaybackOption(int option, int value, ScoreStore* store) override {
    ScoreHeader* header = store ? StoreGetCurrentHeader(store) : nullptr;
    switch (option) {
      case kLockToTimeSignature: return SetLockToTimeSignature(value, store, header);
      case kGraceNotesBeforeBeat: return SetGraceNotePlayback(value, store, header);
      case kSwing: return SetSwingPlayback(value, store, header);
      case kTrillsUp: return SetTrillDirection(value, store, header);
      default: return 0;
    }
  }
  void SetRenderWithoutArticulations(ScoreStore* store, bool on) override {
    PlaybackSessionOf(store).plainRendering = on;
  }
  bool ExportMidiFile(ScoreStore* store, const QString& path, int type) override {
    return ExportScoreMidiFile(store, StoreGetCurrentHeader(store), path, type, nullptr) != 0;
  }
  bool SetOpeningTempo(ScoreStore* store, int tempo) override {
    return store && SetScoreMidiTempo(store, StoreGetCurrentHeader(store), tempo) != 0;
  }
  void RefreshMaps(ScoreStore* store) override {
    if (store) RefreshScoreMidiMaps(store, StoreGetCurrentHeader(store));
  }
  void ToggleVirtualDrumKit(ScoreStore* store) override {
    if (store) ToggleScoreVirtualDrumKit(store, StoreGetCurrentHeader(store), 127);
  }
  void EditVirtualDrumKit(ScoreStore* store) override {
    if (store) EditScoreVirtualDrumKit(store, StoreGetCurrentHeader(store));
  }
  // Both pointers are written on every call and must not be null. The local ints start at 0, so a
  // null store reports disabled and unchecked.
  void GetVirtualDrumKitState(ScoreStore* store, bool* enabled, bool* checked) override {
    int e = 0, c = 0;
    if (store) CanToggleScoreVirtualDrumKit(store, StoreGetCurrentHeader(store), &e, &c);
    *enabled = e != 0;
    *checked = c != 0;
  }
  int OpenMidiWindow(ScoreStore* store, ScoreHeader* header, int kind, int track) override {
    return OpenScoreMidiWindow(store, header, kind, track);
  }
  // Call this before the work whose overflow is to be tested: WereVoicesDropped reads the flag
  // without clearing it.
  void ResetVoicesDropped(ScoreStore* store) override { PlaybackSessionOf(store).voiceOverflow = false; }
  bool WereVoicesDropped(ScoreStore* store) override { return PlaybackSessionOf(store).voiceOverflow; }
  void RenderMarkingOff(ScoreStore* store) override { PlaybackSessionOf(store).changedStems.on = false; }
  void RenderMarkingOn(ScoreStore* store) override { PlaybackSessionOf(store).changedStems.on = true; }
};

PairedMidi g_pairedMidi;

}  // namespace

ScoreMidiService& PairedScoreMidi() { return g_pairedMidi; }
