// The score document's Playback commands that change what is rendered: the insertion tone, the
// score tempo and its dialog, the reset and normalisation of velocities and tempo changes, the
// drum set, the automatic drum track, the virtual drum kit, and the export of the partner as a MIDI
// file.
#include <functional>

#include "score/engine/current_store.h"
#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "score/document/document_services.h"
#include "score/document/drum_pattern.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/model/block_cursor.h"
#include "score/model/controller_graph.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/undo_kinds.h"

namespace {

// Changes what playback is rendered from, then renders again where the change calls for it.
// Velocity changes run in place inside an undo step, whereas resetting or normalising tempo
// changes works on a working score that is committed before the live score is used again. After a
// tempo change the tempo buffer is rebuilt before rendering. Drum set and insertion tone live in
// global settings rather than in the document, and an open controller graph is refreshed only when
// it shows the kind of data that changed.
constexpr unsigned kCmdSoundTone = 32790, kCmdEditTempo = 32889, kCmdResetVelocity = 32991, kCmdResetTempo = 32992,
                   kCmdNormalizeVelocityFirst = 33140, kCmdNormalizeVelocityLast = 33143,
                   kCmdNormalizeTempoFirst = 33144, kCmdNormalizeTempoLast = 33147, kCmdDrumSet = 32789,
                   kCmdVirtualDrumKit = 32883, kCmdVirtualDrumKitDefinition = 22475, kCmdTempoBufferDump = 32993,
                   kCmdAutomaticDrumTrack = 33174;
constexpr uint16_t kSoundToneBit = 0x80;
constexpr int kControllerKindVelocity = 0x10, kControllerKindTempo = 0x20;
constexpr int kRenderAll = 256;
constexpr uint8_t kPartLayoutBits = 0x0C;

// The low four bits of the mode must be nonzero and the high four must match the kind: 0x12 shows
// velocities, 0x22 shows tempo, and 0x10 shows nothing.
bool ControllerShown(int kind) {
  const int mode = ControllerGraphs().ControllerMode();
  return (mode & 0x0F) != 0 && (mode & 0xF0) == kind;
}

// The tone bit is reached by byte offset: it sits in the little-endian word at byte 38, so the
// settings record's layout must not shift.
uint8_t* PlaybackSettingsBytes() { return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings); }

// A change of the notes' velocities as one undo step (left unchanged when nothing changed); a shown
// velocity graph is refreshed (its panes taken again when `reattach`). 1 when something changed.
int RunVelocityStep(CEMFDoc& doc, bool reattach, const std::function<bool(CEMFScore&)>& change) {
  CEMFScore* score = doc.GetScore();
  if (!score || !score->GetHeader()) return 0;
  SetCurrentScoreStore(doc.GetStore());
  // The step opens before it is known whether anything will change, so the callback's result must
  // be accurate: it decides whether the step is closed with 1 or 0.
  score->BeginUndoStep(kUndoWholeScore);
  const bool changed = change(*score);
  if (changed) {
    doc.SetModifiedFlag(true);
    if (ControllerShown(kControllerKindVelocity)) {
      score->RefreshControllers(reattach);
      doc.UpdateAllViews(nullptr, view_hint::kFullUpdate, nullptr);
    }
  }
  score->EndUndoStep(changed ? 1 : 0);
  return changed ? 1 : 0;
}

}  // namespace

bool CEMFDoc::SoundToneWhenInserting() { return GetLE16(PlaybackSettingsBytes() + 38) & kSoundToneBit; }

void CEMFDoc::EditAutomaticDrumTrack() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  // The dialog edits a copy, so Cancel leaves the score's pattern untouched.
  CDrumPattern chosen = score->DrumPattern();
  if (!ScoreDialogs().RunAutomaticDrumTrack(chosen)) return;
  {
    // The rendering moves the cursors; every row is put back.
    CCursorGuardSet keep(score);
    // The pattern has to be in the score before the rendering that follows.
    score->DrumPattern() = std::move(chosen);
    ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, kRenderAll);
  }
  SetModifiedFlag(true);
}

// Stores the signed tempo as given and opens no undo step of its own. A shown tempo graph forces a
// full update whatever the hint; otherwise hint 0 means a full update with erase, and any other
// value is passed on to the views.
void CEMFDoc::SetTempo(int16_t tempo, intptr_t hint) {
  SetCurrentScoreStore(m_pStore);
  CEMFScore* score = GetScore();
  ScoreHeader* header = score ? score->GetHeader() : nullptr;
  if (!header) return;
  header->tempo = tempo;
  score->RebuildTempoBuffer();
  ScoreMidi().RenderScorePlayback(header, 0, kRenderAll);
  SetModifiedFlag(true);
  if (ControllerShown(kControllerKindTempo)) {
    score->RefreshControllers(true);
    UpdateAllViews(nullptr, view_hint::kFullUpdate, nullptr);
  } else if (hint == 0) {
    ViewUpdateHint update;
    update.erase = 1;
    update.extra = 1;
    UpdateAllViews(nullptr, view_hint::kFullUpdate, &update);
  } else {
    UpdateAllViews(nullptr, hint, nullptr);
  }
}

int CEMFDoc::ExportMidiFile(const QString& path) {
  SetCurrentScoreStore(m_pStore);
  return ScoreMidi().ExportMidiFile(m_pStore, path, 2) ? 1 : 0;
}

void CEMFDoc::OnEditTempo() {
  CEMFScore* score = GetScore();
  ScoreHeader* header = score ? score->GetHeader() : nullptr;
  if (!header) return;
  // The sign of the stored tempo carries the mark's visibility: -120 is a tempo of 120 with the
  // mark hidden. The dialog gets the magnitude and the visibility separately, and 0 counts as
  // shown.
  const bool markShown = header->tempo >= 0;
  TempoRequest request;
  request.tempo = header->tempo < 0 ? -header->tempo : header->tempo;
  request.beat = header->tempoBeat;
  request.quarterTempo = request.tempo;
  request.visibility = markShown ? 1 : 0;
  if (!ScoreDialogs().RunTempoDialog(request)) return;
  int t = request.quarterTempo;
  ScoreMidi().SetOpeningTempo(m_pStore, t);
  const bool shown = request.visibility != 0;
  if (!shown) t = -t;
  // From a stored -120, choosing 90 and still hidden gives -90 and is written directly. Choosing
  // 100 with the mark shown gives 100 and takes the committed path, as does hiding a mark that was
  // visible.
  if (t <= 0 && !markShown) {
    // A mark that stays hidden changes no layout: no undo step.
    header->tempo = static_cast<int16_t>(t);
    header->tempoBeat = static_cast<int16_t>(request.beat);
    UpdateAllViews(nullptr, view_hint::kRepaint, nullptr);
  } else {
    CEMFScore work(m_pStore, nullptr);
    if (!BeginScoreEdit(work)) return;
    ScoreHeader* w = work.GetHeader();
    w->tempo = static_cast<int16_t>(t);
    w->tempoBeat = static_cast<int16_t>(request.beat);
    // The heading is laid out again, with the mark or without it.
    if (BlockCursor* c = CursorRow(w, 0); c && c->depth >= kDepthPart)
      c->partBlock[part_block::kFlags] &= static_cast<uint8_t>(~kPartLayoutBits);
    if (!CommitScoreEdit(work, 1, nullptr)) return;
    // The score is fetched again after the commit before it is used below.
    score = GetScore();
  }
  if (ControllerShown(kControllerKindTempo)) score->RefreshControllers(true);
  // The tempo is already in the header; this call adds the buffer rebuild, the rendering and the
  // modified flag for both branches.
  SetTempo(static_cast<int16_t>(t), 0);
}

void CEMFDoc::ResetVelocities() {
  RunVelocityStep(*this, false, [](CEMFScore& score) { return score.ResetVelocities(); });
}

void CEMFDoc::ResetTempoChanges() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  {
    CEMFScore work(m_pStore, nullptr);
    if (!BeginScoreEdit(work)) return;
    work.ClearTempoTable();
    if (!CommitScoreEdit(work, 0, nullptr)) return;
  }
  score = GetScore();
  // The live score's table is cleared too, before the buffer is rebuilt and rendered from.
  score->ClearTempoTable();
  score->RebuildTempoBuffer();
  ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, kRenderAll);
  if (ControllerShown(kControllerKindTempo)) {
    score->RefreshControllers(true);
    UpdateAllViews(nullptr, view_hint::kFullUpdate, nullptr);
  }
}

int CEMFDoc::NormalizeVelocities(double fraction) {
  // Both ends are excluded, and writing the test as a negation also turns away NaN, which fails
  // every comparison.
  if (!(fraction > 0.0 && fraction < 1.0)) return 0;
  return RunVelocityStep(*this, true, [fraction](CEMFScore& score) { return score.CompressVelocities(fraction); });
}

int CEMFDoc::NormalizeTempoChanges(double fraction) {
  if (!(fraction > 0.0 && fraction < 1.0)) return 0;
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return 0;
  // The tempo buffer takes the fraction in tenths.
  const int tenths = static_cast<int>(fraction * 10.0 + 0.5);
  int changed = 0;
  {
    CEMFScore work(m_pStore, nullptr);
    if (!BeginScoreEdit(work)) return 0;
    // Adding 0.5 before the cast rounds to the nearest tenth: 0.6 gives 6.5 and so 6, while a
    // fraction under 0.05 becomes 0.
    changed = work.ApplyTempoGraphEdit(tenths);
    if (!CommitScoreEdit(work, 0, nullptr)) return 0;
  }
  score = GetScore();
  // The commit happens even when nothing changed; only the rebuild and rendering are skipped then.
  if (changed) {
    score->RebuildTempoBuffer();
    ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, kRenderAll);
  }
  if (ControllerShown(kControllerKindTempo)) {
    score->RefreshControllers(true);
    UpdateAllViews(nullptr, view_hint::kFullUpdate, nullptr);
  }
  return changed;
}

void CEMFDoc::RegisterPlaybackCommands() {
  // The handler captures no document, so the toggle applies to all open scores.
  OnCommand(kCmdSoundTone, [] {
    uint8_t* bytes = PlaybackSettingsBytes();
    PutLE16(bytes, 38, static_cast<uint16_t>(GetLE16(bytes + 38) ^ kSoundToneBit));
  });
  OnUpdateCommand(kCmdSoundTone, [](CmdUI& ui) { ui.SetCheck(SoundToneWhenInserting() ? 1 : 0); });
  OnCommand(kCmdEditTempo, [this] { OnEditTempo(); });
  OnCommand(kCmdResetVelocity, [this] { ResetVelocities(); });
  OnCommand(kCmdResetTempo, [this] { ResetTempoChanges(); });
  // The four ids map to 1 through 4 times 0.2: 33140 gives 0.2 and 33143 gives 0.8, all inside the
  // range NormalizeVelocities accepts. The tempo commands below use the same steps.
  OnCommandRange(kCmdNormalizeVelocityFirst, kCmdNormalizeVelocityLast,
                 [this](unsigned id) { NormalizeVelocities((id - (kCmdNormalizeVelocityFirst - 1)) * 0.2); });
  OnCommandRange(kCmdNormalizeTempoFirst, kCmdNormalizeTempoLast,
                 [this](unsigned id) { NormalizeTempoChanges((id - (kCmdNormalizeTempoFirst - 1)) * 0.2); });
  OnCommand(kCmdDrumSet, [this] {
    // Edited as a copy and stored only on acceptance. The setting is kept even without a score;
    // only the rendering needs one.
    DrumSetSettings chosen = theDrumSetSettings;
    if (!ScoreDialogs().RunDrumSetDialog(chosen.bytes)) return;
    theDrumSetSettings = chosen;
    CEMFScore* score = GetScore();
    if (score && score->GetHeader()) ScoreMidi().RenderScorePlayback(score->GetHeader(), 1, kRenderAll);
  });
  OnCommand(kCmdAutomaticDrumTrack, [this] { EditAutomaticDrumTrack(); });
  OnCommand(kCmdVirtualDrumKit, [this] { ScoreMidi().ToggleVirtualDrumKit(m_pStore); });
  OnUpdateCommand(kCmdVirtualDrumKit, [this](CmdUI& ui) {
    // Both start false, so the command stays disabled and unchecked unless the service sets them.
    bool enabled = false, checked = false;
    ScoreMidi().GetVirtualDrumKitState(m_pStore, &enabled, &checked);
    ui.Enable(enabled);
    ui.SetCheck(checked ? 1 : 0);
  });
  OnCommand(kCmdVirtualDrumKitDefinition, [this] { ScoreMidi().EditVirtualDrumKit(m_pStore); });
  OnCommand(kCmdTempoBufferDump, [this] {
    if (CEMFScore* score = GetScore()) score->ShowTempoBufferDump();
  });
}
