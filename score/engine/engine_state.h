// State groups of the score engine whose operations live elsewhere: the playback highlight ring,
// the column drag tool, the in-place text editor and the active score view.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/draw_context.h"
#include "score/engine/scale_ratio.h"

// Score following: 64 played positions of 10 bytes, one pending entry and 32 x 36 cells of
// highlighted objects.
struct ScoreEngineHighlightRing {
  static constexpr int kRingEntries = 64, kEntryBytes = 10, kCellRows = 32, kCellColumns = 36;
  struct Cell {
    int32_t key1 = -1, key2 = -1;
    int32_t value = 0;
  };

  int32_t writeCount = 0, readCount = 0;
  std::array<uint8_t, kEntryBytes> pending{};
  std::array<std::array<uint8_t, kEntryBytes>, kRingEntries> ring{};
  std::array<Cell, kCellRows * kCellColumns> cells{};

  // Counts 0, every cell without an object, pending entry and ring zero-filled.
  void Clear();
};

// Moves the selected chord columns of a system together in Edit Shape mode; its entries are the
// columns held during a move.
class CColumnDragTool {
 public:
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  void Add(int columnOffset) { entries_.push_back(columnOffset); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<int> entries_;
};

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
