// The drum pattern of a score document: drum styles over ranges of the score's measures, which the
// automatic drum track plays. Measures are counted from 0 (the dialog shows them from 1); an item
// with an empty name is a silence.
//
// After Normalize the items are sorted by range start, cover measure 0 up to the open end without
// overlap or gap (the last item has the open end), two touching items never have the same name,
// and no item ends before it starts. A new pattern is empty; Clear leaves one silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/document/drum_style.h"

class CDrumPattern {
 public:
  static constexpr int32_t kOpenEnd = CDrumData::kOpenEnd;
  // The largest measure index the dialog offers (shown as 999).
  static constexpr int32_t kLastMeasure = 998;

  const std::vector<CDrumData>& Items() const { return items_; }
  std::vector<CDrumData>& Items() { return items_; }

  void ResetIteration() { next_ = 0; }
  // Copies the next item; false after the last.
  bool GetNextItem(CDrumData* out);
  int CountNamedItems() const;
  // The item whose range holds the measure; null when none.
  CDrumData* FindItemAt(int measure);
  // Every named item without hits loads them; true when some item has hits.
  bool LoadHits();

  // A style (loaded with its hits; a refused name is a silence) from `start` to the start of the
  // next item; the item before ends at start − 1 and an item with the same start is replaced.
  void InsertStyle(const std::string& name, int32_t start);
  // The same with a given end; the last item first ends at start − 1 (items arrive in order as a
  // score file is read).
  void InsertStyleRange(const std::string& name, int32_t start, int32_t end);
  // One measure after the last item's start (0 in an empty or cleared list).
  void AppendStyle(const std::string& name);
  // One silence over everything.
  void Clear();
  // The current item becomes a silence; a named last item first gives its open end to the one
  // before.
  void DeleteCurrent();
  // The current item and its neighbour exchange their ranges; false when there was none.
  bool SwapWithPrevious();
  bool SwapWithNext();
  // The dialog's Begin and End edits (0-based): the current item starts (ends) at the measure;
  // the items after it that would overlap it start one measure after it.
  void MoveCurrentBegin(int32_t start);
  void MoveCurrentEnd(int32_t end);
  // Restores the invariants above, first dropping the silences when asked.
  void Normalize(bool dropSilences);
  // Silences over the uncovered stretches; true when one was added.
  bool FillGaps();
  // Stable, ascending by range start.
  void SortByStart();

  // The current item of the dialog (-1: none).
  void SelectIndex(int index);
  int CurrentIndex() const { return current_; }
  CDrumData* Current() { return current_ >= 0 ? &items_[static_cast<size_t>(current_)] : nullptr; }
  bool IsCurrentFirst() const { return current_ == 0; }
  bool IsCurrentLastOrNone() const { return current_ < 0 || current_ + 1 == static_cast<int>(items_.size()); }
  CDrumData* GetItemAfterCurrent();
  // The range of the Begin and End edits (0-based): the lowest start the current item may take
  // (one after the start of the nearest named item before it, not counting the first item), and
  // the highest end (kLastMeasure with an open end on the way, else one before the end of the next
  // named item, else the item's own end).
  int32_t GetBeginLimit() const;
  int32_t GetEndLimit() const;

 private:
  void Insert(const std::string& name, int32_t start, int32_t end, bool endLast);

  std::vector<CDrumData> items_;
  size_t next_ = 0;
  int current_ = -1;
};
