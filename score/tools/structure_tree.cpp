/*
 * Holds a score structure as flat lists of items, one list per level, and edits, checks and fills
 * them. An item names its parent by id, and its order is its place along the level; list indices
 * change with sorting and removal, so links between items go by id. Insertions and removals can
 * leave gaps in the orders, which Arrange closes. Validate and CheckVoiceSources report a problem
 * as a code and select the item concerned. StructureSource fills the tree from the open scores and
 * maps ids back to part, staff and voice numbers for BuildRequests.
 */
#include "score/tools/structure_tree.h"

#include <algorithm>
#include <cstdlib>

#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/record_colors.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/score_store.h"
#include "score/model/staff_definitions.h"
#include "score/model/voice_channels.h"
#include "platform/resources.h"

using namespace structure;

int StructureLevel::FindIndexById(int id) const {
  // Tries the id as an index first, which spares the search while items still stand where their
  // ids say; after sorting or removal the level may have to be searched.
  if (id >= 0 && id < Count() && items[static_cast<size_t>(id)].id == id) return id;
  for (int i = 0; i < Count(); ++i)
    if (items[static_cast<size_t>(i)].id == id) return i;
  return -1;
}

bool StructureTree::IsEmpty() const {
  for (const StructureLevel& l : levels_)
    if (!l.items.empty()) return false;
  return true;
}

void StructureTree::UpdateNextOrder() {
  int next = 0;
  // Hidden levels do not count towards the next free order.
  for (int l = 0; l < shownLevels_; ++l)
    for (const StructureItem& it : levels_[l].items) next = std::max(next, it.order + 1);
  nextOrder_ = next;
}

StructureItem* StructureTree::FindItemById(int level, int id) {
  if (level < 0 || level >= kLevels) return nullptr;
  StructureItem* found = nullptr;
  for (StructureItem& it : levels_[level].items)
    if (it.id == id) found = &it;
  return found;
}

bool StructureTree::FindItemAtOrder(int level, int order, StructurePos* out) const {
  *out = {};
  if (level < 0 || level >= kLevels || order < 0) return false;
  const auto& items = levels_[level].items;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].order == order) {
      *out = {level, static_cast<int>(i)};
      return true;
    }
  return false;
}

bool StructureTree::GetItemCell(const StructurePos& item, StructurePos* cell) const {
  *cell = {};
  if (item.level < 0 || item.level >= kLevels || item.index < 0 || item.index >= levels_[item.level].Count())
    return false;
  *cell = {item.level, Item(item).order};
  return true;
}

void StructureTree::ClearSelection(int keep) {
  for (int l = 0; l < kLevels; ++l)
    if (l != keep)
      for (StructureItem& it : levels_[l].items) it.SetSelected(false);
}

bool StructureTree::SelectRange(const StructurePos& a, const StructurePos& b) {
  if (a.level != b.level || a.level < 0 || a.level >= shownLevels_) return false;
  const int count = levels_[a.level].Count();
  if (a.index < 0 || a.index >= count || b.index < 0 || b.index >= count) return false;
  if (a.index == b.index) {
    Item(a).SetSelected(true);
    return true;
  }
  // The range runs along the orders, whichever end comes first, since neighbouring indices need
  // not be neighbours on the level. Earlier selections stay.
  const int lo = std::min(Item(a).order, Item(b).order), hi = std::max(Item(a).order, Item(b).order);
  for (StructureItem& it : levels_[a.level].items)
    if (it.order >= lo && it.order <= hi) it.SetSelected(true);
  return true;
}

bool StructureTree::FindFirstSelected(StructurePos* out) const {
  for (int l = 0; l < kLevels; ++l) {
    StructurePos p{l, 0};
    if (FindNextSelected(&p)) {
      *out = p;
      return true;
    }
  }
  *out = {};
  return false;
}

// The search includes pos->index itself, so a caller that goes on must first step past the hit,
// deselect it or remove it.
bool StructureTree::FindNextSelected(StructurePos* pos) const {
  if (pos->level < 0 || pos->level >= kLevels) return false;
  const auto& items = levels_[pos->level].items;
  for (int i = std::max(pos->index, 0); i < static_cast<int>(items.size()); ++i)
    if (items[static_cast<size_t>(i)].IsSelected()) {
      pos->index = i;
      return true;
    }
  return false;
}

int StructureTree::CountSelected() const {
  for (const StructureLevel& l : levels_) {
    const auto n = std::count_if(l.items.begin(), l.items.end(), [](const StructureItem& it) { return it.IsSelected(); });
    // The first level with a selection gives the number; levels below it are not added.
    if (n) return static_cast<int>(n);
  }
  return 0;
}

bool StructureTree::FindParent(const StructurePos& item, StructurePos* parent) const {
  *parent = {};
  if (item.level < 1 || item.level >= kLevels || item.index < 0 || item.index >= levels_[item.level].Count())
    return false;
  const int index = levels_[item.level - 1].FindIndexById(Item(item).parent);
  if (index < 0 || Item(item).parent < 0) return false;
  *parent = {item.level - 1, index};
  return true;
}

bool StructureTree::OpenOrder(int level, int order) {
  if (level < 0 || level >= kLevels || order < 0 || order >= kMaxOrder) return false;
  auto taken = [&](int o) {
    return std::any_of(levels_[level].items.begin(), levels_[level].items.end(),
                       [o](const StructureItem& it) { return it.order == o; });
  };
  // Looks for the first gap from order upwards and shifts only the items before it. With orders 3,
  // 4 and 6, opening 3 finds 5 free, moves 4 to 5 and 3 to 4, and leaves 6 alone.
  int free = order;
  const int last = std::max(nextOrder_, order);
  while (free <= last && taken(free)) ++free;
  if (free > last) return false;
  for (StructureItem& it : levels_[level].items)
    if (it.order >= order && it.order < free) ++it.order;
  return true;
}

bool StructureTree::StepItem(int level, int order, int step) {
  StructurePos p;
  if (!FindItemAtOrder(level, order, &p)) return false;
  if (!Item(p).IsSelected()) return true;
  StructurePos other;
  // A neighbour in the way changes places with the item. Both are located before either order
  // changes, as the orders are the search key.
  if (FindItemAtOrder(level, order + step, &other)) Item(other).order = static_cast<int16_t>(order);
  Item(p).order = static_cast<int16_t>(order + step);
  return true;
}

int StructureTree::MaxSelectedOrder(int level) const {
  int m = -1;
  for (const StructureItem& it : levels_[level].items)
    if (it.IsSelected()) m = std::max<int>(m, it.order);
  return m;
}

int StructureTree::MinSelectedOrder(int level) const {
  int m = -1;
  for (const StructureItem& it : levels_[level].items)
    if (it.IsSelected() && (m < 0 || it.order < m)) m = it.order;
  return m;
}

bool StructureTree::MoveSelection(int level, int delta) {
  if (level < 0 || level >= shownLevels_ || delta == 0 || std::abs(delta) >= kMaxOrder) return false;
  if (delta > 0) {
    for (int r = 0; r < delta; ++r) {
      // Goes from the highest order down so that a moved item is not met again in the same round.
      // With 1 and 2 selected and 3 not, 2 swaps with 3, then 1 with the displaced item, leaving
      // the selected ones at 2 and 3 and the other at 1.
      for (int o = MaxSelectedOrder(level); o >= 0; --o) StepItem(level, o, +1);
      UpdateNextOrder();
    }
  } else {
    const int top = MinSelectedOrder(level);
    // No item goes below order 0: a topmost selection at 2 and delta -5 make two steps, and an
    // empty selection (top -1) makes none.
    const int steps = std::min(-delta, std::max(top, 0));
    for (int r = 0; r < steps; ++r) {
      for (int o = MinSelectedOrder(level); o <= nextOrder_; ++o) StepItem(level, o, -1);
      UpdateNextOrder();
    }
  }
  UpdateNextOrder();
  return true;
}

void StructureTree::SortLevel(int level) {
  // Sorting changes indices, so a StructurePos taken earlier may name another item. Items of equal
  // order keep their sequence.
  std::stable_sort(levels_[level].items.begin(), levels_[level].items.end(),
                   [](const StructureItem& a, const StructureItem& b) { return a.order < b.order; });
}

void StructureTree::SortLevels() {
  for (int l = 0; l < kLevels; ++l) SortLevel(l);
}

void StructureTree::RenumberChildren(int level) {
  if (level < 0 || level >= kLevels - 1) return;
  SortLevel(level);
  SortLevel(level + 1);
  auto& below = levels_[level + 1].items;
  // Orders are dealt out parent by parent. Under parents A and B, children b1, a1, a2 at 0, 1, 2
  // become a1 0, a2 1, b1 2.
  int next = 0;
  for (const StructureItem& parent : levels_[level].items)
    for (StructureItem& child : below)
      if (child.parent == parent.id && !(child.flags & kMark)) {
        child.order = static_cast<int16_t>(next++);
        child.flags |= kMark;
      }
  // kMark shows who has had a number; items whose parent was not found follow at the end, and the
  // mark is cleared for the next use.
  for (StructureItem& child : below) {
    if (!(child.flags & kMark)) child.order = static_cast<int16_t>(next++);
    child.flags &= ~kMark;
  }
}

void StructureTree::Arrange() {
  for (int l = 0; l < kLevels - 1; ++l) RenumberChildren(l);
  // Second pass, from the bottom up: a parent goes to the mean order of its children, rounded
  // down, so 2, 3, 4 give 3 and 0, 1, 2, 3 give 1.
  for (int l = shownLevels_ - 2; l >= 0; --l) {
    SortLevel(l);
    int m = -1;
    for (StructureItem& it : levels_[l].items) {
      int sum = 0, count = 0;
      for (const StructureItem& child : levels_[l + 1].items)
        if (child.parent == it.id) sum += child.order, ++count;
      if (!count) continue;
      it.order = static_cast<int16_t>(sum / count);
      it.flags |= kMark;
      m = std::max(m, sum / count);
    }
    for (StructureItem& it : levels_[l].items) {
      // Items without children line up behind the last placed parent.
      if (!(it.flags & kMark)) it.order = static_cast<int16_t>(++m);
      it.flags &= ~kMark;
    }
  }
  UpdateNextOrder();
}

int StructureTree::InsertNewItem(int level, int order) {
  if (level < 0 || level >= kLevels) return -1;
  StructureItem item;
  item.id = levels_[level].nextId++;
  item.order = static_cast<int16_t>(order);
  // The place must be open before the item joins the list, or the item would count as its own
  // obstacle. A failed insertion has still used up the id.
  if (!OpenOrder(level, order)) return -1;
  levels_[level].items.push_back(item);
  UpdateNextOrder();
  return levels_[level].Count() - 1;
}

int StructureTree::DuplicateWithChildren(const StructurePos& source, int level, int order) {
  if (source.level < 0 || source.level >= kLevels || source.index < 0 || source.index >= levels_[source.level].Count())
    return -1;
  // Taken by value, because the insertion may reallocate the list that holds the source.
  const StructureItem copy = Item(source);
  const int index = InsertNewItem(level, order);
  if (index < 0) return -1;
  // Parent and selection are not carried over; the caller sets the parent.
  StructureItem& made = levels_[level].items[static_cast<size_t>(index)];
  made.link = copy.link;
  made.name = copy.name;
  made.colour = copy.colour;
  const int16_t madeId = made.id;
  if (source.level < kLevels - 1 && level < kLevels - 1) {
    const int below = source.level + 1;
    // Fixed beforehand, since copies made in the loop are appended to this same list when
    // source.level equals level.
    const int existing = levels_[below].Count();
    for (int i = 0; i < existing; ++i) {
      const StructureItem& child = levels_[below].items[static_cast<size_t>(i)];
      if (child.parent != copy.id) continue;
      const int dup = DuplicateWithChildren({below, i}, level + 1, child.order + 1);
      if (dup >= 0) levels_[level + 1].items[static_cast<size_t>(dup)].parent = madeId;
    }
  }
  return index;
}

int StructureTree::RemoveWithChildren(const StructurePos& item) {
  if (item.level < 0 || item.level >= kLevels || item.index < 0 || item.index >= levels_[item.level].Count())
    return 0;
  const int id = Item(item).id;
  int removed = 0;
  // Children go first, from the back, so that an erasure does not shift the indices still to be
  // visited. Gaps in the orders remain.
  if (item.level < kLevels - 1)
    for (int i = levels_[item.level + 1].Count() - 1; i >= 0; --i)
      if (levels_[item.level + 1].items[static_cast<size_t>(i)].parent == id)
        removed += RemoveWithChildren({item.level + 1, i});
  levels_[item.level].items.erase(levels_[item.level].items.begin() + item.index);
  return removed + 1;
}

void StructureTree::JoinSelected(int level) {
  if (level < 0 || level >= kLevels - 1) return;
  StructurePos first{level, 0};
  if (!FindNextSelected(&first)) return;
  // The item that receives the others' children is deselected so that the search from index 0
  // passes it by.
  Item(first).SetSelected(false);
  const int16_t firstId = Item(first).id;
  const int n = levels_[level + 1].Count();
  StructurePos s{level, 0};
  while (FindNextSelected(&s)) {
    const int16_t sid = Item(s).id;
    bool hadChild = false;
    // Copies are appended beyond n. After a removal some may slide below it, but they carry
    // firstId as parent and fail the test.
    for (int i = 0; i < n && i < levels_[level + 1].Count(); ++i) {
      const StructureItem& child = levels_[level + 1].items[static_cast<size_t>(i)];
      if (child.parent != sid) continue;
      hadChild = true;
      const int dup = DuplicateWithChildren({level + 1, i}, level + 1, child.order);
      if (dup >= 0) levels_[level + 1].items[static_cast<size_t>(dup)].parent = firstId;
    }
    if (hadChild) {
      RemoveWithChildren(s);  // the next item moved into this index
    } else {
      // An item without children is not merged away, just deselected; the index must move on
      // because nothing was erased.
      Item(s).SetSelected(false);
      ++s.index;
    }
  }
  Arrange();
  UpdateNextOrder();
}

void StructureTree::CopyLevelsFrom(const StructureTree& other) {
  // Only items are copied: nextId of each level keeps its own value.
  for (int l = 0; l < kLevels; ++l) levels_[l].items = other.levels_[l].items;
  UpdateNextOrder();
}

int StructureTree::CountChildren(int level, int id) const {
  return static_cast<int>(std::count_if(levels_[level + 1].items.begin(), levels_[level + 1].items.end(),
                                        [id](const StructureItem& it) { return it.parent == id; }));
}

int StructureTree::Validate() {
  // At most one item is selected on return, the first found to break a rule.
  ClearSelection(-1);
  for (int l = 1; l < kLevels; ++l)
    for (StructureItem& it : levels_[l].items)
      if (it.parent == -1) {
        it.SetSelected(true);
        return kNoParent;
      }
  static const int kLimits[3] = {32, 3, 4};
  static const int kCodes[3] = {kTooManyScoreParts, kTooManyParts, kTooManyVoices};
  for (int l = 0; l < kLevels - 1; ++l)
    for (StructureItem& it : levels_[l].items) {
      const int n = CountChildren(l, it.id);
      // Limits and codes go by the parent's level. A part without voices passes, a part with 5
      // gives kTooManyVoices, and a document or score part with no child gives kNoChild.
      const int code = (n == 0 && l < 2) ? kNoChild : n > kLimits[l] ? kCodes[l] : kOk;
      if (code != kOk) {
        it.SetSelected(true);
        return code;
      }
    }
  return kOk;
}

int StructureTree::CheckVoiceSources(const StructureTree& source) {
  const auto& sourceVoices = source.levels_[kVoice].items;
  for (StructureItem& part : levels_[kPart].items) {
    int sourcePart = -1;
    for (const StructureItem& v : levels_[kVoice].items) {
      // The link serves as an index here, so the source's voice level must still have each voice
      // at the index equal to its id. Voices without a link are passed over.
      if (v.parent != part.id || v.link < 0 || v.link >= static_cast<int>(sourceVoices.size())) continue;
      const int from = sourceVoices[static_cast<size_t>(v.link)].parent;
      if (sourcePart < 0) {
        sourcePart = from;
      } else if (from != sourcePart) {
        part.SetSelected(true);
        return kMixedVoiceSources;
      }
    }
  }
  return kOk;
}

StructureSource::StructureSource(StructureTree& tree) : StructureSource(tree, OpenScoreDocuments()) {}

StructureSource::StructureSource(StructureTree& tree, const std::vector<CEMFDoc*>& documents) {
  CollectOpenScores(tree, documents);
}

CEMFDoc* StructureSource::Document(int id) const {
  const auto it = documentMap_.find(id);
  return it == documentMap_.end() ? nullptr : it->second;
}

namespace {
int Lookup(const std::map<int, int>& map, int id) {
  const auto it = map.find(id);
  return it == map.end() ? -1 : it->second;
}
}  // namespace

int StructureSource::ScorePart(int id) const { return Lookup(partMap_, id); }
int StructureSource::Staff(int id) const { return Lookup(staffMap_, id); }
int StructureSource::Voice(int id) const { return Lookup(voiceMap_, id); }

void StructureSource::CopyCounters(const StructureTree& tree) {
  for (int l = 0; l < kLevels; ++l) sourceTree_.Level(l).nextId = tree.Level(l).nextId;
}

int StructureSource::CollectOpenScores(StructureTree& tree, const std::vector<CEMFDoc*>& documents) {
  int order = 0;
  auto add = [&](int level, int parent, int itemOrder, const QString& name) -> StructureItem& {
    StructureLevel& l = tree.Level(level);
    StructureItem item;
    item.id = l.nextId++;
    // An item starts out linked to itself; copies take the link along and so remember their
    // origin.
    item.link = item.id;
    item.parent = static_cast<int16_t>(parent);
    item.order = static_cast<int16_t>(itemOrder);
    item.name = name;
    l.items.push_back(item);
    return l.items.back();
  };
  const ViewColors colours = EngineViewColors();
  for (CEMFDoc* doc : documents) {
    CEMFScore* score = doc ? doc->GetScore() : nullptr;
    if (!score) continue;
    const int docId = add(kDocument, -1, order, doc->GetTitle()).id;
    documentMap_[docId] = doc;
    ScoreHeader* header = score->Bind();
    // Without a header the document stays in the tree as an item without children.
    if (!header) continue;
    CCursorGuard guard(score, 0, false);
    score->LeaveToDepth(0, 16);
    const int parts = ScoreGetPartCount(header);
    for (int p = 0; p < parts; ++p) {
      if (!(score->EnterPart(0, p) & 0xFFFF)) continue;
      QString name = QString::fromLatin1(CursorGetPartName(header, 0));
      if (name.isEmpty() && parts == 1) name = LoadResString(24722);
      const int partId = add(kScorePart, docId, order, name).id;
      partMap_[partId] = p;
      uint32_t used[kUsedVoiceFlags] = {};
      PartCollectUsedVoices(header, 0, p, used);
      score->EnterPart(0, p);
      uint8_t* table = score->GetPartStaffTable(0);
      const int staves = table ? staff_table::Count(table) : 0;
      for (int s = 0; s < staves && s < static_cast<int>(staff_table::kMaxEntries); ++s) {
        char staffName[128] = {}, shortName[16] = {};
        StaffGetNames(header, 0, s, staffName, shortName);
        const int staffId = add(kPart, partId, order, QString::fromLatin1(staffName)).id;
        staffMap_[staffId] = s;
        const int ident = staff_table::Entry(table, s)[staff_table::kId];
        for (int v = 0; v < 4; ++v) {
          // Flags are indexed by the staff's id from the table, not its position: id 3, voice 2 is
          // used[14].
          if (ident >= kMaxStaves || !used[ident * 4 + v]) continue;
          const int program = VoiceGetEffectiveProgram(header, 0, s, v);
          StructureItem& voice = add(kVoice, staffId, 0, MidiNames().ProgramName(0, program));
          // Voices take their id as order, which is distinct across scores.
          voice.order = voice.id;
          voice.colour = GetVoiceColor(colours, ColorContext{}, v, kWindowText);
          voiceMap_[voice.id] = v;
        }
        // Four orders per staff leave room for its four possible voices: staves stand at 0, 4, 8.
        order += 4;
      }
    }
  }
  tree.UpdateNextOrder();
  KeepSourceTree(tree);
  return 1;
}
