// The lists in which the page's recognised signs wait to be written into the score: items keyed by
// the page-wide stave number and the left edge, sorted, written out stave by stave and marked in
// the occupancy map so that later passes leave their areas alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"

struct ScoreHeader;
struct ShortRect;
class COccupancyMap;
class CPageLocalizer;

constexpr int kKeySignatureParts = 8;
constexpr int kTimeSignatureParts = 36;

struct SymbolItem {
  SymbolItem() = default;
  SymbolItem(int32_t stave, const RECT& rect) : stave(stave), rect(rect) {}
  virtual ~SymbolItem() = default;
  int32_t stave = 0;  // page-wide stave number (or the plain lists' value)
  RECT rect{};
};

struct SignItem : SymbolItem {
  int32_t value = 0;  // clef value (bit 7: placed by the score engine) or rest kind
};

struct KeySignatureItem : SymbolItem {
  int32_t flats = 0;
  int32_t count = 0;
  RECT parts[kKeySignatureParts] = {};
};

struct TimeSignatureItem : SymbolItem {
  int32_t value1 = 0, value2 = 0;
  int32_t count = 0;
  RECT parts[kTimeSignatureParts] = {};  // one per staff of the system, top staff first
};

class CSymbolList {
 public:
  CSymbolList() = default;
  virtual ~CSymbolList() = default;
  CSymbolList(const CSymbolList&) = delete;
  CSymbolList& operator=(const CSymbolList&) = delete;

  // Negative when item i goes before item j: lower stave, then greater left edge.
  virtual int Compare(int i, int j) const;
  virtual void Swap(int i, int j);
  virtual int GetCount() const { return static_cast<int>(items_.size()); }
  virtual int OutputItem(int /*i*/, ScoreHeader* /*header*/, int /*row*/) { return 0; }
  virtual void Clear() { items_.clear(); }
  // Sorts and returns the count.
  virtual int Prepare() { return Sort(); }
  // Sorts, then writes every item with the row on its staff; items of a stave the page lacks are
  // skipped. Returns the count.
  virtual int OutputAll(ScoreHeader* header, int row);
  virtual void MarkArea(COccupancyMap& map) const;

  // Throws CLocExc_BadNum outside the list.
  SymbolItem* GetItem(int n) const;
  // Deletes item n; the later items move down. Throws CLocExc_BadNum outside the list.
  void RemoveItem(int n);

  // The adders report nothing; an item that cannot be allocated is not added.
  void AddSignItem(int stave, const RECT& r, int value);
  void InsertSymbolItemSorted(int stave, const RECT& r);
  void AddKeySignatureItem(int stave, int flats, int count, const ShortRect* parts);
  void AddTimeSignaturePart(int startNew, int stave, const RECT& r, int value1, int value2);
  void AppendItem(int value, const RECT& r);

 protected:
  // The selection sort through Compare and Swap.
  int Sort();
  // Moves the row to the page's stave n; the score side of OutputAll.
  virtual int SeekStave(ScoreHeader* header, int row, int n);
  void Append(std::unique_ptr<SymbolItem> item, int at = -1);

  std::vector<std::unique_ptr<SymbolItem>> items_;
};

// The writing lists put an item into the staff on which row 0 stands (OutputAll has sought it).
// OutputItem returns the offset of the record made, or a negative status.

// G clefs are marked with a sixth of their height more above and below.
class CClefList : public CSymbolList {
 public:
  void MarkArea(COccupancyMap& map) const override;
  // A clef at the item's left edge; one with bit 7 is placed by the score engine, the others keep
  // the item's rectangle, at most as far right as a clef opening the staff.
  int OutputItem(int i, ScoreHeader* header, int row) override;
};

// Key and time signatures mark their parts, not the union.
class CKeySignatureList : public CSymbolList {
 public:
  void MarkArea(COccupancyMap& map) const override;
  int OutputItem(int i, ScoreHeader* header, int row) override;
  // Keys of naturals alone (count 0) are written after every other key: the staff drops a key
  // signature that has no key before it to cancel.
  int OutputAll(ScoreHeader* header, int row) override;
};

// A grouped time signature goes into every staff of the system.
class CTimeSignatureList : public CSymbolList {
 public:
  void MarkArea(COccupancyMap& map) const override;
  int OutputItem(int i, ScoreHeader* header, int row) override;
};

// A rest as a chord column, with the sign above or below it and its dots; a rest of kind 2 hangs
// from, one of kind 3 sits on, the nearest staff line.
// The rests; the owner's staves, stages and output page give their dots and the signs above and
// below them.
class CRestList : public CSymbolList {
 public:
  explicit CRestList(CPageLocalizer& owner) : owner_(owner) {}
  int OutputItem(int i, ScoreHeader* header, int row) override;

 private:
  CPageLocalizer& owner_;
};

// Areas kept in order of arrival: never sorted, never written.
class CPlainSymbolList : public CSymbolList {
 public:
  int Prepare() override { return GetCount(); }
  int OutputAll(ScoreHeader*, int) override { return GetCount(); }
};
