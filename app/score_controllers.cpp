#include "app/score_controllers.h"

#include "settings/settings_records.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/service_slot.h"

namespace {

ScoreDocumentsService g_nullScoreDocuments;
ServiceSlot<ScoreDocumentsService> g_scoreDocuments{g_nullScoreDocuments};

void RepaintViews(Document* doc) {
  for (View* view : doc->Views()) view->update();
}

}  // namespace

ScoreDocumentsService& ScoreDocuments() { return g_scoreDocuments.Get(); }
ScoreDocumentsService* SetScoreDocumentsService(ScoreDocumentsService* s) { return g_scoreDocuments.Install(s); }

void RefreshAllScoreControllers(bool repaint) {
  ScoreDocumentsService& scores = ScoreDocuments();
  for (Document* doc : scores.ScoreDocuments()) {
    if (!scores.HasScore(doc)) continue;
    if (scores.RefreshControllers(doc)) doc->SetModifiedFlag(true);
    if (repaint) RepaintViews(doc);
  }
}

void InitAllScoreControllers(bool repaint) {
  ScoreDocumentsService& scores = ScoreDocuments();
  for (Document* doc : scores.ScoreDocuments()) {
    if (!scores.HasScore(doc)) continue;
    scores.InitControllers(doc);
    if (repaint) RepaintViews(doc);
  }
}

void SetControllerDisplayMode(int mode) {
  if (mode < 0 || mode > 3) return;
  uint8_t& byte = theScoreViewSettings.controllerMode;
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
    if (doc && score != doc) continue;
    scores.MakeStoreCurrent(score);
    if (Document* partner = scores.MidiPartner()) count += static_cast<int>(partner->Views().size());
  }
  return count;
}
