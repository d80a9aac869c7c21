// The score object's attachments to the graphical controller: the tempo buffer and the pane manager
// it owns, and what the score tells them. The score object forwards its controller operations here.
#pragma once

#include <memory>

#include "score/model/controller_graph.h"

class CScore;

class ScoreControllerLink {
 public:
  // Makes the pane manager and the tempo buffer of the score (through the controller service).
  explicit ScoreControllerLink(CScore* score);
  // Refreshes the panes, drops the tempo buffer, then detaches the pane manager.
  ~ScoreControllerLink();
  ScoreControllerLink(const ScoreControllerLink&) = delete;
  ScoreControllerLink& operator=(const ScoreControllerLink&) = delete;

  ControllerTempoBuffer* TempoBuffer() const { return tempoBuffer_.get(); }
  ControllerGraphManager& GraphManager() const { return *graphManager_; }

  // Attaches the tempo buffer with rebuild, refreshes the panes and hands them the view settings.
  void Init();
  // 1 when a pane changed.
  int Refresh(bool reattach);
  void RebuildTempoBuffer();
  void ClearTempoTable();
  // 1 when the edit changed an entry (the entries are then stored into the score).
  int ApplyTempoGraphEdit(int value);
  void NotifyPanes(int value);
  void NotifyStaffChanged(int row, bool velocityEdit);
  // Writes every pane's edits into a score (the owner when null); 1 when anything was written.
  int ApplyEdits(CScore* score, bool render = true, bool clear = true);
  void WarnTempoGraphStale();
  void AttachPanes(QObject* view, QObject* document);
  void PositionPanes(int dx, int dy);
  void SetPageOrigin(int x, int y);
  void SetShowActiveStaff(int flag);
  void Redraw();
  void SetTempoBufferMode(int value);
  void ShowTempoBufferDump();

 private:
  CScore* score_;
  std::unique_ptr<ControllerGraphManager> graphManager_;
  std::unique_ptr<ControllerTempoBuffer> tempoBuffer_;
};
