/*
 * Keeps the ordered list of ranges that says which drum style belongs to which measures. The
 * editing methods change the current item and its neighbours only roughly and leave the rest to
 * Normalize, which trims overlaps, joins equal neighbours and has FillGaps cover what is left with
 * silences. Normalize also deselects the current item, so a caller must select again after an
 * edit. Pointers to items point into the vector and do not outlive an edit.
 */
#include "score/document/drum_pattern.h"

#include <algorithm>

namespace {

// An open end counts as the largest measure.
int64_t EndOf(const CDrumData& item) { return item.rangeEnd; }

CDrumData Silence(int32_t start, int32_t end) {
  CDrumData s;
  s.rangeStart = start;
  s.rangeEnd = end;
  return s;
}

}  // namespace

// The read position is separate from the current item and no edit resets it, so call
// ResetIteration before a new walk. A null `out` skips the item.
bool CDrumPattern::GetNextItem(CDrumData* out) {
  if (next_ >= items_.size()) return false;
  if (out) *out = items_[next_];
  ++next_;
  return true;
}

int CDrumPattern::CountNamedItems() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const CDrumData& d) { return !d.GetName().empty(); }));
}

CDrumData* CDrumPattern::FindItemAt(int measure) {
  for (CDrumData& item : items_)
    if (measure >= item.rangeStart && measure <= item.rangeEnd) return &item;
  return nullptr;
}

bool CDrumPattern::LoadHits() {
  // Every item is tried, so that a style whose file appeared since it was inserted plays too.
  bool any = false;
  for (CDrumData& item : items_) {
    // Items that already have hits are not read from disk again.
    if (!item.GetName().empty() && !item.HasHits()) item.Load(true);
    any = any || item.HasHits();
  }
  return any;
}

// Stability matters to Insert: a new item added at the back lands behind an older one with the
// same start. Normalize then ends the older one before its own start and removes it, which is how
// a style is replaced.
void CDrumPattern::SortByStart() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const CDrumData& a, const CDrumData& b) { return a.rangeStart < b.rangeStart; });
}

void CDrumPattern::Insert(const std::string& name, int32_t start, int32_t end, bool endLast) {
  CDrumData item;
  // A name that cannot be a style file is a silence.
  if (IsValidDrumStyleName(name)) {
    item.SetName(name);
    // The result is ignored on purpose of keeping the item: a style whose file cannot be read
    // stays in the list by name, and LoadHits tries it again.
    item.Load(true);
  }
  item.rangeStart = start;
  item.rangeEnd = end;
  if (endLast && !items_.empty()) items_.back().rangeEnd = start - 1;
  // Read before the move below, which may empty the item's name.
  const bool named = !item.GetName().empty();
  items_.push_back(std::move(item));
  SortByStart();
  // A new silence has to survive the first pass to cut the item before it. With A from 0 to the
  // open end and a silence put at 10, A becomes 0-9, the second pass drops the silence and
  // FillGaps puts it back from 10.
  Normalize(named);
}

void CDrumPattern::InsertStyle(const std::string& name, int32_t start) { Insert(name, start, kOpenEnd, false); }

void CDrumPattern::InsertStyleRange(const std::string& name, int32_t start, int32_t end) {
  Insert(name, start, end, true);
}

void CDrumPattern::AppendStyle(const std::string& name) {
  // The one silence that Clear leaves counts as an empty list.
  const bool empty = items_.empty() || (items_.size() == 1 && items_.front().GetName().empty());
  // With a last item from 4 to the open end the new style starts at 5 and the old one shrinks to
  // measure 4. Appending the same style again changes nothing, as the two are joined.
  InsertStyle(name, empty ? 0 : items_.back().rangeStart + 1);
}

void CDrumPattern::Clear() {
  items_.clear();
  // On the empty list this ends in FillGaps, which adds the one silence.
  Normalize(true);
}

void CDrumPattern::DeleteCurrent() {
  CDrumData* current = Current();
  if (!current) return;
  if (!current->GetName().empty() && current->rangeEnd == kOpenEnd && current_ > 0)
    items_[static_cast<size_t>(current_ - 1)].rangeEnd = kOpenEnd;
  // The emptied item is dropped by Normalize, and FillGaps lays a silence over any measures left
  // uncovered.
  current->Clear();
  Normalize(true);
}

bool CDrumPattern::SwapWithPrevious() {
  if (current_ <= 0) return false;
  CDrumData& a = items_[static_cast<size_t>(current_)];
  CDrumData& b = items_[static_cast<size_t>(current_ - 1)];
  // Only the ranges change hands: A on 0-3 and B on 4-9 become B on 0-3 and A on 4-9. Sorting then
  // restores the order.
  std::swap(a.rangeStart, b.rangeStart);
  std::swap(a.rangeEnd, b.rangeEnd);
  SortByStart();
  Normalize(false);
  return true;
}

bool CDrumPattern::SwapWithNext() {
  if (current_ < 0 || IsCurrentLastOrNone()) return false;
  CDrumData& a = items_[static_cast<size_t>(current_)];
  CDrumData& b = items_[static_cast<size_t>(current_ + 1)];
  std::swap(a.rangeStart, b.rangeStart);
  std::swap(a.rangeEnd, b.rangeEnd);
  SortByStart();
  Normalize(false);
  return true;
}

// Items overrun completely disappear. With A 0-3, B 4-7 and C from 8, moving A to 9 gives A 9-9
// and C from 10; B would start at 10 but end at 7, so Normalize removes it, and a silence covers
// 0-8.
void CDrumPattern::MoveCurrentBegin(int32_t start) {
  if (!Current()) return;
  const auto at = static_cast<size_t>(current_);
  items_[at].rangeStart = start;
  items_[at].rangeEnd = std::max(items_[at].rangeEnd, start);
  // The items after it that it now reaches start behind it (a begin moved past the next item's
  // start must not leave the list out of order).
  for (size_t i = at + 1; i < items_.size() && items_[i].rangeStart <= start; ++i) items_[i].rangeStart = start + 1;
  Normalize(true);
}

void CDrumPattern::MoveCurrentEnd(int32_t end) {
  if (!Current()) return;
  const auto at = static_cast<size_t>(current_);
  // Only a later end pushes the following items; an earlier one leaves a gap that becomes a
  // silence.
  const bool later = end > items_[at].rangeEnd;
  items_[at].rangeEnd = end;
  if (later)
    for (size_t i = at + 1; i < items_.size() && items_[i].rangeStart <= end; ++i) items_[i].rangeStart = end + 1;
  Normalize(true);
}

void CDrumPattern::Normalize(bool dropSilences) {
  // Items may be removed or added below, so the old index could mean another item.
  current_ = -1;
  if (dropSilences)
    items_.erase(std::remove_if(items_.begin(), items_.end(), [](const CDrumData& d) { return d.GetName().empty(); }),
                 items_.end());
  bool changed = false;
  for (size_t i = 0; i + 1 < items_.size(); ++i) {
    CDrumData& a = items_[i];
    CDrumData& b = items_[i + 1];
    // The later item wins an overlap. EndOf is 64 bits wide so that adding 1 to an open end below
    // cannot overflow.
    if (EndOf(a) >= b.rangeStart) {
      a.rangeEnd = b.rangeStart - 1;
      changed = true;
    }
    if (a.GetName() == b.GetName() && EndOf(a) + 1 == b.rangeStart) {
      // The later item takes over the whole range and the earlier one is made empty for removal
      // below. Merging forward lets a run of equal neighbours collapse in one pass.
      b.rangeStart = a.rangeStart;
      a.rangeEnd = a.rangeStart - 1;
      changed = true;
    }
  }
  items_.erase(std::remove_if(items_.begin(), items_.end(), [](const CDrumData& d) { return d.rangeEnd < d.rangeStart; }),
               items_.end());
  // Removals can bring new neighbours together, so passes repeat until one changes nothing; only
  // then are gaps filled.
  if (changed) Normalize(true);
  else FillGaps();
}

// Expects sorted items. A single item on 4-7 gains silences on 0-3 and from 8 on. The gaps are
// collected first so that the list does not change while it is walked.
bool CDrumPattern::FillGaps() {
  std::vector<CDrumData> gaps;
  if (items_.empty()) {
    gaps.push_back(Silence(0, kOpenEnd));
  } else {
    if (items_.front().rangeStart > 0) gaps.push_back(Silence(0, items_.front().rangeStart - 1));
    for (size_t i = 0; i + 1 < items_.size(); ++i)
      if (EndOf(items_[i]) + 1 < items_[i + 1].rangeStart)
        gaps.push_back(Silence(items_[i].rangeEnd + 1, items_[i + 1].rangeStart - 1));
    if (items_.back().rangeEnd != kOpenEnd) gaps.push_back(Silence(items_.back().rangeEnd + 1, kOpenEnd));
  }
  if (gaps.empty()) return false;
  for (CDrumData& g : gaps) items_.push_back(std::move(g));
  SortByStart();
  return true;
}

void CDrumPattern::SelectIndex(int index) {
  current_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
}

CDrumData* CDrumPattern::GetItemAfterCurrent() {
  return current_ >= 0 && !IsCurrentLastOrNone() ? &items_[static_cast<size_t>(current_ + 1)] : nullptr;
}

// With A 0-3, B 4-7 and C from 8, C may start at 5, leaving B one measure. B may start at 0, which
// replaces A.
int32_t CDrumPattern::GetBeginLimit() const {
  if (current_ <= 0) return 0;
  for (int i = current_ - 1; i > 0; --i)
    if (!items_[static_cast<size_t>(i)].GetName().empty()) return items_[static_cast<size_t>(i)].rangeStart + 1;
  return 0;
}

int32_t CDrumPattern::GetEndLimit() const {
  if (current_ < 0) return 0;
  const CDrumData& current = items_[static_cast<size_t>(current_)];
  if (current.rangeEnd == kOpenEnd) return kLastMeasure;
  for (size_t i = static_cast<size_t>(current_) + 1; i < items_.size(); ++i) {
    // Tested before the name, so an open-ended silence lifts the limit too. With A 0-3, B 4-7 and
    // C from 8, A may end at 6; if B is a silence, A may end at kLastMeasure.
    if (items_[i].rangeEnd == kOpenEnd) return kLastMeasure;
    if (!items_[i].GetName().empty()) return items_[i].rangeEnd - 1;
  }
  return current.rangeEnd;
}
