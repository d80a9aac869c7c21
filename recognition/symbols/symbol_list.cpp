/*
 * Holds recognised signs as individually owned heap items and keeps them in the order in which
 * they are written to the score. The adders build an item and hand it to Append, which takes
 * ownership; an allocation failure leaves the list unchanged. OutputAll sorts first, then passes
 * each item on a stave it could seek to the virtual OutputItem. The MarkArea variants go the other
 * way, reporting item areas to an occupancy map without changing the items.
 */
#include "recognition/symbols/symbol_list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/geometry.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/occupancy_map.h"

namespace {

template <typename T>
std::unique_ptr<T> NewItem() {
  return std::unique_ptr<T>(new (std::nothrow) T());
}

}  // namespace

// Sort looks only at whether the result is negative. On one stave, lefts 40 and 10 give -1 for
// (40, 10) and 0 for (10, 40), so the rightmost item comes first.
int CSymbolList::Compare(int i, int j) const {
  const SymbolItem& a = *items_.at(i);
  const SymbolItem& b = *items_.at(j);
  if (a.stave < b.stave) return -1;
  if (a.stave == b.stave) return a.rect.left > b.rect.left ? -1 : 0;
  return a.rect.left != b.rect.left ? 1 : 0;
}

// Only the owning pointers change places, so a pointer obtained from GetItem still refers to the
// same item after a sort.
void CSymbolList::Swap(int i, int j) { std::swap(items_.at(i), items_.at(j)); }

int CSymbolList::Sort() {
  const int n = GetCount();
  for (int i = 0; i + 1 < n; ++i) {
    int m = i;
    for (int j = i + 1; j < n; ++j)
      if (Compare(j, m) < 0) m = j;
    if (m != i) Swap(m, i);
  }
  return n;
}

int CSymbolList::SeekStave(ScoreHeader* header, int row, int n) { return SeekPageStaff(header, row, n); }

int CSymbolList::OutputAll(ScoreHeader* header, int row) {
  CSymbolList::Sort();
  const int n = GetCount();
  bool onStave = false;
  for (int i = 0; i < n; ++i) {
    // Sorting has made items of a stave adjacent, so one seek serves the whole run: staves 1, 1, 3
    // seek at i = 0 and i = 2. A zero result skips that entire run, though the returned count
    // still includes it.
    if (i == 0 || items_[i]->stave != items_[i - 1]->stave) onStave = SeekStave(header, row, items_[i]->stave) != 0;
    if (onStave) OutputItem(i, header, row);
  }
  return n;
}

void CSymbolList::MarkArea(COccupancyMap& map) const {
  for (const auto& item : items_) map.MarkRect(item->rect);
}

// The list keeps ownership; the pointer dies with RemoveItem or Clear.
SymbolItem* CSymbolList::GetItem(int n) const {
  if (n < 0 || n >= GetCount()) throw CLocExc_BadNum(n);
  return items_[n].get();
}

void CSymbolList::RemoveItem(int n) {
  if (n < 0 || n >= static_cast<int>(items_.size())) throw CLocExc_BadNum(n);
  items_.erase(items_.begin() + n);
}

void CSymbolList::Append(std::unique_ptr<SymbolItem> item, int at) {
  if (!item) return;
  try {
    if (at < 0 || at >= static_cast<int>(items_.size())) items_.push_back(std::move(item));
    else items_.insert(items_.begin() + at, std::move(item));
  } catch (const std::bad_alloc&) {
    // the item is freed with its pointer; the list stays as it was
  }
}

void CSymbolList::AddSignItem(int stave, const RECT& r, int value) {
  if (auto item = NewItem<SignItem>()) {
    *static_cast<SymbolItem*>(item.get()) = SymbolItem(stave, r);
    // The assignment above fills only the base part, stave and rectangle, so the value is set
    // separately.
    item->value = value;
    Append(std::move(item));
  }
}

void CSymbolList::AppendItem(int value, const RECT& r) {
  if (auto item = NewItem<SymbolItem>()) {
    *item = SymbolItem(value, r);
    Append(std::move(item));
  }
}

void CSymbolList::InsertSymbolItemSorted(int stave, const RECT& r) {
  auto item = NewItem<SymbolItem>();
  if (!item) return;
  item->stave = stave;
  item->rect = r;
  int i = GetCount() - 1;
  while (i >= 0) {
    const SymbolItem& o = *items_[i];
    // Left edges ascend here, whereas Compare puts the greater one first. With (1,10), (1,30),
    // (2,5) in the list, (1,20) stops at index 0 and goes in at 1. An equal left edge does not
    // stop the walk, so the new item lands before its equals.
    if (o.stave < stave || (o.stave == stave && o.rect.left < r.left)) break;
    --i;
  }
  Append(std::move(item), i + 1);
}

void CSymbolList::AddKeySignatureItem(int stave, int flats, int count, const ShortRect* parts) {
  auto item = NewItem<KeySignatureItem>();
  if (!item) return;
  item->stave = stave;
  item->flats = flats;
  // A null array counts as no parts. A non-null one must hold at least one rectangle even when
  // count is 0, because parts[0] is then read for the position.
  const int n = parts ? std::clamp(count, 0, kKeySignatureParts) : 0;
  for (int k = 0; k < n; ++k) {
    RECT r;
    parts[k].ToRect(&r);
    item->parts[k] = r;
    item->rect = k == 0 ? r : RECT{std::min(item->rect.left, r.left), std::min(item->rect.top, r.top),
                                   std::max(item->rect.right, r.right), std::max(item->rect.bottom, r.bottom)};
    item->count = k + 1;
  }
  // A key of naturals alone stands where its naturals are.
  if (n == 0 && parts) parts[0].ToRect(&item->rect);
  Append(std::move(item));
}

void CSymbolList::AddTimeSignaturePart(int startNew, int stave, const RECT& r, int value1, int value2) {
  auto* last = items_.empty() ? nullptr : dynamic_cast<TimeSignatureItem*>(items_.back().get());
  // Matching values join the last item whatever startNew or stave says, and the item keeps the
  // stave of its first part. startNew matters only when the values differ or there is no such
  // item. Parts beyond the array's capacity are dropped.
  if (last && last->value1 == value1 && last->value2 == value2) {
    if (last->count >= kTimeSignatureParts) return;
    last->parts[last->count++] = r;
    last->rect = RECT{std::min(last->rect.left, r.left), std::min(last->rect.top, r.top),
                      std::max(last->rect.right, r.right), std::max(last->rect.bottom, r.bottom)};
    return;
  }
  if (!startNew) return;
  auto item = NewItem<TimeSignatureItem>();
  if (!item) return;
  item->stave = stave;
  item->rect = r;
  item->value1 = value1;
  item->value2 = value2;
  item->parts[0] = r;
  item->count = 1;
  Append(std::move(item));
}

void CClefList::MarkArea(COccupancyMap& map) const {
  for (const auto& item : items_) {
    RECT r = item->rect;
    const auto* sign = dynamic_cast<const SignItem*>(item.get());
    const int value = sign ? sign->value : 0;
    // Bit 7 must be clear and the low four bits equal 1. A clef from 100 to 160 grows by 10 and is
    // marked from 90 to 170; r is a copy, so the stored rectangle stays as it was.
    if (!(value & 0x80) && (value & 0x0F) == 1) {
      const int grow = (r.bottom - r.top) / 6;
      r.top -= grow;
      r.bottom += grow;
    }
    map.MarkRect(r);
  }
}

void CKeySignatureList::MarkArea(COccupancyMap& map) const {
  for (const auto& item : items_) {
    const auto* key = dynamic_cast<const KeySignatureItem*>(item.get());
    // An item of another type, such as one from AppendItem, has no parts and is marked by its
    // whole rectangle.
    if (!key) map.MarkRect(item->rect);
    else for (int k = 0; k < key->count; ++k) map.MarkRect(key->parts[k]);
  }
}

void CTimeSignatureList::MarkArea(COccupancyMap& map) const {
  for (const auto& item : items_) {
    const auto* time = dynamic_cast<const TimeSignatureItem*>(item.get());
    if (!time) map.MarkRect(item->rect);
    else for (int k = 0; k < time->count; ++k) map.MarkRect(time->parts[k]);
  }
}
