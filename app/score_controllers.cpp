/*
 * Carries controller-pane work to the open scores through a replaceable service, whose default
 * knows no documents. The free functions ask the service for the score documents and then call it
 * for each one that qualifies. The program's version reaches the score object behind a document
 * and makes its store current before working on the panes. That current store is shared state: the
 * MIDI partner is looked up from it, so the store must be switched before the partner is asked
 * for.
 */
#include "app/score_controllers.h"

#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "midi_views/mid_doc.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/service_slot.h"
#include "playback/midi_pair_registry.h"
#include "score/engine/current_store.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"
#include "score/model/score_store.h"
#include "settings/settings_records.h"

namespace {

// Defined before the slot, which is constructed with a reference to it.
ScoreDocumentsService g_nullScoreDocuments;
ServiceSlot<ScoreDocumentsService> g_scoreDocuments{g_nullScoreDocuments};


// The edit modes the controller panes put aside with the palette tool.
constexpr uint32_t kEditModeMask = 0x30BFF8;

class ProgramScores final : public ScoreDocumentsService {
 public:
  std::vector<Document*> ScoreDocuments() override {
    DocTemplate* scores = theApp ? theApp->GetDocTemplate(doc_kind::kScore) : nullptr;
    return scores ? scores->Documents() : std::vector<Document*>{};
  }
  bool HasScore(Document* doc) override { return Score(doc) != nullptr; }
  bool RefreshControllers(Document* doc) override {
    CEMFScore* score = Score(doc);
    if (!score) return false;
    // The store is switched only once a score is known to exist, and before the panes are
    // refreshed.
    MakeStoreCurrent(doc);
    return score->RefreshControllers(true) == 1;
  }
  void InitControllers(Document* doc) override {
    if (CEMFScore* score = Score(doc)) {
      MakeStoreCurrent(doc);
      score->InitControllers();
    }
  }
  void MakeStoreCurrent(Document* doc) override {
    // A null document or one that is no score fails the cast and leaves the current store
    // unchanged.
    if (auto* score = qobject_cast<CEMFDoc*>(doc)) SetCurrentScoreStore(score->GetStore());
  }
  // Takes no document: the answer depends on the last MakeStoreCurrent(). A partner that is not a
  // CMidDoc counts as none.
  Document* MidiPartner() override {
    ScoreStore* store = GetCurrentScoreStore();
    return store ? dynamic_cast<CMidDoc*>(GetScoreMidDoc(store, nullptr)) : nullptr;
  }
  void SuspendPaletteTool() override {
    // The tool is saved before its mode flags and selection are cleared, as ResumePaletteTool()
    // goes back to what was saved here.
    thePaletteManager.SaveCurrentTool();
    thePaletteManager.SetFlags(kEditModeMask, 0);
    thePaletteManager.ClearToolSelection(1);
    thePaletteManager.RefreshCursor(0);
  }
  void ResumePaletteTool() override {
    thePaletteManager.RestoreSavedMode();
    thePaletteManager.RefreshCursor(0);
  }

 private:
  static CEMFScore* Score(Document* doc) {
    auto* score = qobject_cast<CEMFDoc*>(doc);
    return score ? score->GetScore() : nullptr;
  }
};

}  // namespace

// The score's windows paint their pages again (a plain widget update left the scroll area's page
// as it was in the program's windows).
void RepaintViews(Document* doc) { doc->UpdateAllViews(nullptr, view_hint::kRepaint, nullptr); }

ScoreDocumentsService& ProgramScoreDocuments() {
  static ProgramScores scores;
  return scores;
}

ScoreDocumentsService& ScoreDocuments() { return g_scoreDocuments.Get(); }
ScoreDocumentsService* SetScoreDocumentsService(ScoreDocumentsService* s) { return g_scoreDocuments.Install(s); }

void RefreshAllScoreControllers(bool repaint) {
  ScoreDocumentsService& scores = ScoreDocuments();
  for (Document* doc : scores.ScoreDocuments()) {
    if (!scores.HasScore(doc)) continue;
    // The modified mark depends on the refresh alone, while the repaint below happens whether or
    // not a pane changed.
    if (scores.RefreshControllers(doc)) doc->SetModifiedFlag(true);
    if (repaint) RepaintViews(doc);
  }
}

void InitAllScoreControllers(bool repaint) {
  ScoreDocumentsService& scores = ScoreDocuments();
  for (Document* doc : scores.ScoreDocuments()) {
    if (!scores.HasScore(doc)) continue;
    // Unlike the refresh above, setting up the panes does not mark the document modified.
    scores.InitControllers(doc);
    if (repaint) RepaintViews(doc);
  }
}

void SetControllerDisplayMode(int mode) {
  // Other values are ignored, which also keeps the mode from spilling into the upper four bits.
  if (mode < 0 || mode > 3) return;
  uint8_t& byte = theScoreViewSettings.controllerMode;
  // The upper half of the byte is kept: 0x51 with mode 2 becomes 0x52.
  byte = static_cast<uint8_t>((byte & 0xF0) | mode);
  if (mode >= 2)
    ScoreDocuments().SuspendPaletteTool();
  else
    ScoreDocuments().ResumePaletteTool();
}

int CountScoreMidiViews(Document* doc) {
  ScoreDocumentsService& scores = ScoreDocuments();
  int count = 0;
  for (Document* score : scores.ScoreDocuments()) {
    // A null `doc` lets all scores through: partners with 2 and 1 views give 3, and a score
    // without a partner adds nothing.
    if (doc && score != doc) continue;
    // Needed before MidiPartner(), which would otherwise answer for the previous score. The store
    // of the last score visited stays current after the count.
    scores.MakeStoreCurrent(score);
    if (Document* partner = scores.MidiPartner()) count += static_cast<int>(partner->Views().size());
  }
  return count;
}
