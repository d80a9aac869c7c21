// The Score Structure model: a tree of four levels (documents, score parts, parts, voices) whose
// items link back to the pieces of the open scores they stand for, the operations of the Score
// Structure dialog on it, and its validation.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/win_types.h"

class CEMFDoc;

namespace structure {
constexpr int kLevels = 4;
constexpr int kDocument = 0, kScorePart = 1, kPart = 2, kVoice = 3;
constexpr int kMaxOrder = 0x4000;
constexpr uint16_t kSelected = 0x1, kMark = 0x2;
constexpr COLORREF kWindowText = 0x000000;
// Validate and CheckVoiceSources.
enum Fault : int { kOk = 0, kNoParent = 1, kNoChild = 2, kTooManyScoreParts = 3, kTooManyParts = 4,
                   kTooManyVoices = 5, kMixedVoiceSources = 6 };
}  // namespace structure

struct StructureItem {
  int16_t id = -1;
  int16_t link = -1;    // the source tree's item of the same level; -1 for an inserted item
  int16_t parent = -1;  // the id of the item above
  int16_t order = 0;    // display row
  uint16_t flags = 0;
  COLORREF colour = structure::kWindowText;
  QString name;

  bool IsSelected() const { return (flags & structure::kSelected) != 0; }
  void SetSelected(bool on) { flags = on ? (flags | structure::kSelected) : (flags & ~structure::kSelected); }
};

// One level: its items in index order (not display order) and its id counter.
struct StructureLevel {
  std::vector<StructureItem> items;
  int16_t nextId = 0;

  int Count() const { return static_cast<int>(items.size()); }
  // `id` itself when the item there has that id; else a search; -1 when none.
  int FindIndexById(int id) const;
};

// (level, index) of an item or (level, order) of a cell; (-1, -1) when none.
struct StructurePos {
  int level = -1, index = -1;
  bool operator==(const StructurePos&) const = default;
};

class StructureTree {
 public:
  int ShownLevels() const { return shownLevels_; }
  void SetShownLevels(int count) { shownLevels_ = count; UpdateNextOrder(); }
  int NextOrder() const { return nextOrder_; }
  StructureLevel& Level(int level) { return levels_[level]; }
  const StructureLevel& Level(int level) const { return levels_[level]; }
  StructureItem& Item(const StructurePos& p) { return levels_[p.level].items[static_cast<size_t>(p.index)]; }
  const StructureItem& Item(const StructurePos& p) const { return levels_[p.level].items[static_cast<size_t>(p.index)]; }
  bool IsEmpty() const;

  void UpdateNextOrder();
  StructureItem* FindItemById(int level, int id);
  bool FindItemAtOrder(int level, int order, StructurePos* out) const;
  // (level, order) of the item.
  bool GetItemCell(const StructurePos& item, StructurePos* cell) const;
  // Clears every selection except on level `keep` (-1 clears all).
  void ClearSelection(int keep);
  bool SelectRange(const StructurePos& a, const StructurePos& b);
  bool FindFirstSelected(StructurePos* out) const;
  // The first selected item of the level at `pos.index` or after it.
  bool FindNextSelected(StructurePos* pos) const;
  int CountSelected() const;
  bool FindParent(const StructurePos& item, StructurePos* parent) const;

  bool OpenOrder(int level, int order);
  bool StepItem(int level, int order, int step);
  bool MoveSelection(int level, int delta);
  void SortLevels();
  void SortLevel(int level);
  void RenumberChildren(int level);
  void Arrange();
  // The new item's index, or -1.
  int InsertNewItem(int level, int order);
  int DuplicateWithChildren(const StructurePos& source, int level, int order);
  int RemoveWithChildren(const StructurePos& item);
  // Moves the children of every further selected item of the level under the first one.
  void JoinSelected(int level);

  void CopyLevelsFrom(const StructureTree& other);
  StructureTree MakeSnapshot() const { return *this; }

  int Validate();
  int CheckVoiceSources(const StructureTree& source);

 private:
  int CountChildren(int level, int id) const;
  int MaxSelectedOrder(int level) const;
  int MinSelectedOrder(int level) const;

  int shownLevels_ = 3;
  int nextOrder_ = 0;
  StructureLevel levels_[structure::kLevels];
};

// The open score documents collected into a tree, with the source of every collected item.
class StructureSource {
 public:
  // Collects the open scores into `tree`.
  explicit StructureSource(StructureTree& tree);
  // From the given documents, for tools and tests.
  StructureSource(StructureTree& tree, const std::vector<CEMFDoc*>& documents);

  int CollectOpenScores(StructureTree& tree, const std::vector<CEMFDoc*>& documents);
  void KeepSourceTree(const StructureTree& tree) { sourceTree_.CopyLevelsFrom(tree); CopyCounters(tree); }

  const StructureTree& SourceTree() const { return sourceTree_; }
  CEMFDoc* Document(int id) const;
  int ScorePart(int id) const;
  int Staff(int id) const;
  int Voice(int id) const;

 private:
  void CopyCounters(const StructureTree& tree);

  std::map<int, int> voiceMap_, staffMap_, partMap_;
  std::map<int, CEMFDoc*> documentMap_;
  StructureTree sourceTree_;
};
