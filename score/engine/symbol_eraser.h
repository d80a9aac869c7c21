// Articulations, ornaments, trills and slurs added to, removed from or cleared off every selected
// chord of the page a cursor row stands at.
#pragma once

#include "platform/win_types.h"
#include "score/engine/staff_context.h"

class CScoreEngine;

class CSymbolEraser {
 public:
  // Option flags.
  static constexpr int kKeepTies = 0x1, kKeepDynamics = 0x2;

  CSymbolEraser(CScoreEngine* score, int row);

  // With a page point: the selected articulation tool removed (Delete by Group) or applied above
  // or below by where the point hits its stem. Without: every articulation, ornament, trill and
  // slur of the selection cleared. 1 when something changed.
  int Run(const POINT* point);
  // The first articulation tool the palette has selected (legato only in Delete by Group), 0 for
  // none; keeps the palette's edit mode.
  int GetSelectedTool();
  int ApplyTool(POINT point);
  int RemoveToolSymbols();
  int ClearSelected();

  CScoreEngine* score = nullptr;
  int row = -1;
  CStaffContext context;
  int placement = 0;  // 1 above, 2 below
  int mode = 0;       // the palette's mode bits 0x70
  int tool = 0;
  int options = 0;

 private:
  // Runs fn(wholly) on every staff of the row's page inside a whole-score undo step; the OR of
  // its results.
  template <typename Fn>
  int ForEachPageStaff(Fn fn);
  // The staff's stems that count (selected or wholly selected, with notes) get the tool's symbol
  // set or cleared; 1 when one was handled.
  int ApplyToStems(bool wholly, bool remove);
  // Trill (21) or slur (23) marks of the staff that count removed; 1 when one was.
  int RemoveSpans(bool wholly, const char* prefix, int kind);
  int ClearStaff(bool wholly);
  void RelayoutStem(int stemOffset);
};
