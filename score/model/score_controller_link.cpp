/*
 * Joins one score to the graphical controller through two objects that the ControllerGraphs()
 * service makes for it: a graph manager, which handles the panes, and a tempo buffer. Score data
 * goes out when the buffer is attached or a staff change is passed to the panes, and edits come
 * back through ApplyEdits and ApplyTempoGraphEdit. The controller mode is not kept here but read
 * from the service at each use, and it decides which calls take effect.
 */
#include "score/model/score_controller_link.h"

#include <QObject>

#include "platform/resources.h"
#include "score/model/model_services.h"
#include "score/model/score.h"
#include "score/model/score_header_copy.h"

namespace {

constexpr unsigned kTempoStaleText = 122, kDoNotShowAgain = 124, kAppTitle = 57344;
constexpr unsigned kIconInformation = 0x40;

// The mode holds two fields of four bits. The high one is not shifted down, so mode 0x21 gives low
// 1 and high 0x20, and high values must be compared with 0x10 or 0x20.
int ModeLow() { return ControllerGraphs().ControllerMode() & 0x0F; }
int ModeHigh() { return ControllerGraphs().ControllerMode() & 0xF0; }

}  // namespace

// Runs while the score is still being constructed: its other members are ready, but those of a
// class derived from it are not.
ScoreControllerLink::ScoreControllerLink(CScore* score) : score_(score) {
  ControllerGraphService& graphs = ControllerGraphs();
  graphManager_ = graphs.CreateGraphManager(score);
  tempoBuffer_ = graphs.CreateTempoBuffer(score);
  graphManager_->score = score;
}

ScoreControllerLink::~ScoreControllerLink() {
  graphManager_->RefreshPanes();
  tempoBuffer_.reset();
  graphManager_->Detach();
}

void ScoreControllerLink::Init() {
  ControllerGraphService& graphs = ControllerGraphs();
  tempoBuffer_->AttachScore(score_, 1);
  graphManager_->RefreshPanes();
  int first = 0, second = 0;
  graphs.GetRanges(&first, &second);
  graphManager_->SetRanges(first, second);
  const int common = graphs.CommonPaneValue(ModeHigh() == 0x10);
  for (int pane : {1, 0}) graphManager_->SetPaneValues(pane, graphs.PaneValue(pane), common);
}

int ScoreControllerLink::Refresh(bool reattach) {
  if (reattach && tempoBuffer_) tempoBuffer_->AttachScore(score_, 1);
  return graphManager_->RefreshPanes();
}

void ScoreControllerLink::RebuildTempoBuffer() {
  if (tempoBuffer_) tempoBuffer_->AttachScore(score_, 1);
}

// Empties both copies, the buffer's entries and the score's own table; the latter is freed even
// when there is no buffer.
void ScoreControllerLink::ClearTempoTable() {
  if (tempoBuffer_ && tempoBuffer_->HasEntries()) tempoBuffer_->ClearEntries();
  ScoreFreeTempoTable(score_->Bind());
}

int ScoreControllerLink::ApplyTempoGraphEdit(int value) {
  if (!tempoBuffer_) return 0;
  tempoBuffer_->AttachScore(score_, 0);
  if (!tempoBuffer_->HasEntries()) return 0;
  // Entries are stored only when the value changed something, so an edit without effect leaves the
  // stored ones alone.
  const int changed = tempoBuffer_->ApplyValue(value);
  if (changed) tempoBuffer_->StoreEntries();
  return changed;
}

void ScoreControllerLink::NotifyPanes(int value) { graphManager_->NotifyPanes(value); }

void ScoreControllerLink::NotifyStaffChanged(int row, bool velocityEdit) {
  // A velocity edit shows in the velocity panes' background pictures; any other edit in the panes
  // of the filled and line views, whatever their kind.
  const int low = ModeLow();
  // In mode 0x11 only velocity edits pass; in mode 0x12 only the others do.
  const bool shown = velocityEdit ? ModeHigh() == 0x10 && low == 1 : (low == 2 || low == 3);
  if (shown) graphManager_->StaffChanged(score_->GetStaffAddress(row));
}

int ScoreControllerLink::ApplyEdits(CScore* score, bool render, bool clear) {
  CScore* target = score ? score : graphManager_->score;
  if (!target) return 0;
  // Puts row 0's indexes back on return, wherever applying the panes leaves them.
  CCursorGuard guard(target, 0, false);
  // Cleared before the loop so that the result covers this call alone.
  graphManager_->changed = 0;
  for (int i = 0; i < graphManager_->PaneCount(); ++i) graphManager_->ApplyPane(i, target, render, clear);
  const int changed = graphManager_->changed != 0;
  graphManager_->changed = 0;
  return changed;
}

void ScoreControllerLink::WarnTempoGraphStale() {
  ControllerGraphService& graphs = ControllerGraphs();
  if (ModeLow() != 1 || ModeHigh() != 0x20 || !graphs.TempoWarningEnabled()) return;
  // Starts true, so the warning is switched off unless the message call clears it.
  bool dontShowAgain = true;
  ScoreMessages().ShowMessageWithCheck(LoadResString(kTempoStaleText), LoadResString(kAppTitle), kIconInformation,
                                       LoadResString(kDoNotShowAgain), &dontShowAgain);
  if (dontShowAgain) graphs.SetTempoWarningEnabled(false);
}

void ScoreControllerLink::AttachPanes(QObject* view, QObject* document) {
  ControllerGraphService& graphs = ControllerGraphs();
  graphManager_->SetMode(ModeLow(), ModeHigh());
  graphManager_->AttachView(view, document);
  // Takes bit 6 as 0 or 1: flags of 0x40 give 1.
  SetShowActiveStaff((graphs.ViewFlags() >> 6) & 1);
  if (ModeLow() == 2 || ModeLow() == 3) graphManager_->HideViewPanes();
}

void ScoreControllerLink::PositionPanes(int dx, int dy) {
  const int low = ModeLow();
  if (low == 2 || low == 3) graphManager_->MovePanes(dx, dy, low == 2 ? 0 : 1, true);
  // The view is let go in every mode, and only after the panes have moved.
  graphManager_->AttachView(nullptr, nullptr);
}

void ScoreControllerLink::SetPageOrigin(int x, int y) {
  graphManager_->pageOriginX = x;
  graphManager_->pageOriginY = y;
}

void ScoreControllerLink::SetShowActiveStaff(int flag) {
  if (graphManager_->showActiveStaff == flag) return;
  graphManager_->showActiveStaff = flag;
  graphManager_->RedrawPaneWindows();
}

void ScoreControllerLink::Redraw() { graphManager_->RedrawAll(nullptr); }

void ScoreControllerLink::SetTempoBufferMode(int value) {
  if (tempoBuffer_) tempoBuffer_->SetMode(value);
}

void ScoreControllerLink::ShowTempoBufferDump() {
  if (tempoBuffer_) tempoBuffer_->ShowDump();
}
