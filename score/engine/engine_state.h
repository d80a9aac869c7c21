// State groups of the score engine whose operations live elsewhere: the column drag tool, the
// in-place text editor and the active score view.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/draw_context.h"
#include "score/engine/scale_ratio.h"

class CScoreEngine;
class CStaffContext;

// One selected chord column held by the column drag tool.
struct ColumnDragEntry {
  int32_t staff = 0;
  int32_t offset = -1;
  RECT pressRect{}, partnerPressRect{};
  RECT currentRect{}, partnerCurrentRect{};
  int32_t toolId = -1;
  int32_t partnerStaff = -1, partnerOffset = -1;  // the column a cross-staff arpeggio joins to it
};

// Moves the selected chord columns of a system together in Edit Shape mode; its entries are the
// columns held during a move (column_drag.cpp).
class CColumnDragTool {
 public:
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  // An entry for a column of the first staff (for the engine's busy state).
  void Add(int columnOffset) {
    ColumnDragEntry e;
    e.offset = columnOffset;
    entries_.push_back(e);
  }
  void Clear() { Reset(); }

  // Collects the selected chord columns of row 0's system and opens the system's undo step; true
  // when there is at least one. rect (page units) takes in their areas.
  bool Begin(CScoreEngine* engine, int x, int y, RECT* rect);
  // Every column follows x; a column that does not fit puts every column back where this move
  // started. False when x did not change.
  bool MoveTo(CScoreEngine* engine, int x, int y, RECT* rect, CStaffContext* ctx);
  // Drops every column into its place in its stream and commits the undo step.
  void End(CScoreEngine* engine, int x, int y, RECT* rect, CStaffContext* ctx);
  void Reset();

  int LowestStaff() const { return lowestStaff_; }
  int HighestStaff() const { return highestStaff_; }
  const std::vector<ColumnDragEntry>& Entries() const { return entries_; }
  const std::vector<int>& ForwardOrder() const { return forward_; }
  const std::vector<int>& BackwardOrder() const { return backward_; }

 private:
  void ComputeStaffRange();
  void BuildOrders();
  int FindNthSelectedColumn(int n) const;
  void RefreshCurrentRects();
  void PlaceAll(bool useCurrent);
  void PlaceEntry(const ColumnDragEntry& entry, bool useCurrent);
  bool IsPartnerTaken(int staff, int offset) const;

  std::vector<std::pair<int, int>> partners_;
  int32_t lowestStaff_ = 0x7FFFFFFF;
  int32_t highestStaff_ = static_cast<int32_t>(0x80000000u);
  int32_t lastX_ = 0, lastY_ = 0, startX_ = 0, startY_ = 0;
  std::vector<ColumnDragEntry> entries_;
  std::vector<int> forward_, backward_;
  CScoreEngine* engine_ = nullptr;
};

// The program-wide custom colours of the colour dialog: 16 slots, -1 free.
extern COLORREF CustomColours[16];
// 1 when the colour is already among the custom colours; else it takes the first free slot (slot 0
// when none is free) and 0.
int AddCustomColor(COLORREF color);

// The in-place editor of a text, lyric or tempo record.
struct TextEditState {
  int textOffset = -1;        // record under edit on row 0, -1 when no edit is open
  uint32_t staffAddress = 0;  // packed address of its staff
  bool lyric = false;         // the edit is a chord column's lyric
  std::string text;           // the edited text
  int caret = -1, anchor = -1;
  RECT textRect{};            // page coordinates
  RECT repaintRect{};
  POINT offset{};             // the editor's offset pair

  bool IsOpen() const { return textOffset != -1; }
  void Close() { textOffset = -1; }
};

// The score view that owns the mouse and the caret, as the engine sees it.
class ScoreActiveView {
 public:
  virtual ~ScoreActiveView() = default;
  // A device context prepared by the view for drawing and measuring; null when none can be made.
  virtual DrawContext* PrepareDC() = 0;
  virtual const CScaleRatio* Zoom() const = 0;
  // The view's mark flag (the M key): the next hairpin is placed against the stems.
  virtual int MarkFlag() const { return 0; }
};
