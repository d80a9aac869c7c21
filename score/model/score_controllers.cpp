// The score object's attachments to the graphical controller, and its page number value.
#include <QObject>

#include "platform/resources.h"
#include "score/model/model_services.h"
#include "score/model/score.h"
#include "score/model/score_header_copy.h"
#include "score/model/score_removal.h"

namespace {

constexpr unsigned kTempoStaleText = 122, kDoNotShowAgain = 124, kAppTitle = 57344;
constexpr unsigned kIconInformation = 0x40;

// The mode byte holds two values: a mode of 0x21 gives low 1 here and high 0x20 below. The high
// part is not shifted down, so it has to be compared with 0x10 or 0x20, not with 1 or 2.
int ModeLow() { return ControllerGraphs().ControllerMode() & 0x0F; }
int ModeHigh() { return ControllerGraphs().ControllerMode() & 0xF0; }

}  // namespace

int CScore::SetPageNumberValue(int row, int value) { return PageSetNumberValue(Bind(), row, value); }

void CScore::InitControllers() {
  ControllerGraphService& graphs = ControllerGraphs();
  // Both members are used untested here, so they must exist before this runs; the other methods do
  // allow for a null tempoBuffer_.
  tempoBuffer_->AttachScore(this, 1);
  graphManager_->RefreshPanes();
  int first = 0, second = 0;
  graphs.GetRanges(&first, &second);
  graphManager_->SetRanges(first, second);
  const int common = graphs.CommonPaneValue(ModeHigh() == 0x10);
  for (int pane : {1, 0}) graphManager_->SetPaneValues(pane, graphs.PaneValue(pane), common);
}

int CScore::RefreshControllers(bool reattach) {
  // The buffer is attached before the panes refresh; the result tells only about the panes.
  if (reattach && tempoBuffer_) tempoBuffer_->AttachScore(this, 1);
  return graphManager_->RefreshPanes();
}

void CScore::RebuildTempoBuffer() {
  if (tempoBuffer_) tempoBuffer_->AttachScore(this, 1);
}

void CScore::ClearTempoTable() {
  // The buffer's entries and the table in the score header are separate: the header's table is
  // freed even when there is no buffer or it is empty.
  if (tempoBuffer_ && tempoBuffer_->HasEntries()) tempoBuffer_->ClearEntries();
  ScoreFreeTempoTable(Bind());
}

int CScore::ApplyTempoGraphEdit(int value) {
  if (!tempoBuffer_) return 0;
  // Attached with 0 here, where the rebuilding callers pass 1. Entries are stored only when
  // ApplyValue reports a change, so an edit without effect leaves the score alone.
  tempoBuffer_->AttachScore(this, 0);
  if (!tempoBuffer_->HasEntries()) return 0;
  const int changed = tempoBuffer_->ApplyValue(value);
  if (changed) tempoBuffer_->StoreEntries();
  return changed;
}

void CScore::NotifyControllerPanes(int value) { graphManager_->NotifyPanes(value); }

void CScore::NotifyStaffChanged(int row, bool velocityEdit) {
  const int low = ModeLow();
  // Panes are told only while the high part is 0x10. Velocity edits then need low 1 and other
  // edits low 2 or 3: mode 0x12 passes on a plain edit but not a velocity edit.
  const bool shown = ModeHigh() == 0x10 && (velocityEdit ? low == 1 : (low == 2 || low == 3));
  if (shown) graphManager_->StaffChanged(GetStaffAddress(row));
}

int CScore::ApplyControllerEdits(CScore* score) {
  CScore* target = score ? score : graphManager_->score;
  if (!target) return 0;
  CCursorGuard guard(target, 0, false);
  // Cleared before the loop so that a mark left from earlier does not count as a result of this
  // pass, and cleared again after it has been read.
  graphManager_->changed = 0;
  for (int i = 0; i < graphManager_->PaneCount(); ++i) graphManager_->ApplyPane(i);
  const int changed = graphManager_->changed != 0;
  graphManager_->changed = 0;
  return changed;
}

void CScore::WarnTempoGraphStale() {
  ControllerGraphService& graphs = ControllerGraphs();
  if (ModeLow() != 1 || ModeHigh() != 0x20 || !graphs.TempoWarningEnabled()) return;
  // Starts as true, so the warning is switched off for later calls unless the message box sets
  // this to false.
  bool dontShowAgain = true;
  ScoreMessages().ShowMessageWithCheck(LoadResString(kTempoStaleText), LoadResString(kAppTitle), kIconInformation,
                                       LoadResString(kDoNotShowAgain), &dontShowAgain);
  if (dontShowAgain) graphs.SetTempoWarningEnabled(false);
}

void CScore::AttachControllerPanes(QObject* view, QObject* document) {
  ControllerGraphService& graphs = ControllerGraphs();
  graphManager_->SetMode(ModeLow(), ModeHigh());
  graphManager_->AttachView(view, document);
  // Bit 6 of the view flags becomes 0 or 1: flags of 0x40 give 1.
  SetShowActiveStaff((graphs.ViewFlags() >> 6) & 1);
  if (ModeLow() == 2 || ModeLow() == 3) graphManager_->HideViewPanes();
}

void CScore::PositionControllerPanes(int dx, int dy) {
  const int low = ModeLow();
  if (low == 2 || low == 3) graphManager_->MovePanes(dx, dy, low == 2 ? 0 : 1, true);
  // Runs in every mode, also when no pane was moved above.
  graphManager_->AttachView(nullptr, nullptr);
}

void CScore::SetPageOrigin(int x, int y) {
  graphManager_->pageOriginX = x;
  graphManager_->pageOriginY = y;
}

void CScore::SetShowActiveStaff(int flag) {
  // An unchanged flag causes no redraw. The comparison is on the whole int, so pass 0 or 1: a 2
  // after a 1 would count as a change.
  if (graphManager_->showActiveStaff == flag) return;
  graphManager_->showActiveStaff = flag;
  graphManager_->RedrawPaneWindows();
}

void CScore::RedrawControllers() { graphManager_->RedrawAll(nullptr); }

void CScore::SetTempoBufferMode(int value) {
  if (tempoBuffer_) tempoBuffer_->SetMode(value);
}

void CScore::ShowTempoBufferDump() {
  if (tempoBuffer_) tempoBuffer_->ShowDump();
}
