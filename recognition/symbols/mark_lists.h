// The mark lists of the page localizer and the mark candidate that feeds them: a box found between
// the staves is grown to its object, measured by moment invariants and given to the list whose
// mark it is nearest to; the dynamics lists write their items as "dyns" records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "recognition/symbols/symbol_list.h"

struct RecognitionPage;
struct StaffList;
class CMarkCandidate;
struct ScoreStore;

// A mark list's item, with the distance at which its list took it (-1 when not known).
struct MarkItem : SymbolItem {
  MarkItem(int32_t stave, const RECT& rect, int32_t distance) : SymbolItem(stave, rect), distance(distance) {}
  int32_t distance;
};

class CMarkList : public CSymbolList {
 public:
  explicit CMarkList(int paletteId = 0, int limit = 20) : paletteId(paletteId), limit(limit) {}

  // -1 when the list's mark does not fit the object in the box, else its distance (>= 0).
  virtual int Distance(const RECT& box, int stave, const CMarkCandidate& object);
  // Every item as a mark record of the list's kind (table of mark kinds); nothing for a list
  // without one. Items of a stave the score's page does not have are skipped. Returns the records
  // written.
  int OutputAll(ScoreHeader* header, int row) override;

  void AddItem(int stave, const RECT& box, int distance = -1);
  // True when an item's rectangle meets the box (edges included); the box becomes that rectangle.
  bool FindIntersectingItem(RECT* box) const;
  // The page and the profile buffer the list's tests read.
  void Wire(const RecognitionPage* page, int16_t* buffer, int capacity);
  // The store the records are written into (the session's).
  void SetStore(ScoreStore* store) { store_ = store; }

  int32_t paletteId;
  int32_t references[6] = {};
  int32_t limit;

 protected:
  // Every item, sorted, as a mark record of the tag and value, after one staff seek per stave;
  // items of a stave the score's page lacks are skipped. `finish` (when given) completes each
  // record. Returns the records written.
  int WriteMarkRecords(ScoreHeader* header, int row, const char* tag, int value, void (*finish)(uint8_t*) = nullptr);

  const RecognitionPage* page_ = nullptr;
  int16_t* buffer_ = nullptr;
  int capacity_ = 0;
  ScoreStore* store_ = nullptr;
};

// The nine dynamics, in the order the candidate asks them.
enum class DynamicMark { kPp, kP, kMp, kFp, kMf, kF, kFf, kSfz, kSf };

class CDynamicsList : public CMarkList {
 public:
  explicit CDynamicsList(DynamicMark mark);
  int Distance(const RECT& box, int stave, const CMarkCandidate& object) override;
  // Every item as a "dyns" record of the list's value, its velocity from the settings table. Items
  // of a stave the score's page does not have are skipped. Returns the records written.
  int OutputAll(ScoreHeader* header, int row) override;

  DynamicMark mark() const { return mark_; }
  int value() const;

 private:
  DynamicMark mark_;
};

// List index of a dynamic in CMarkLists.
int MarkListIndex(DynamicMark m);

// The thirteen lists of the page localizer: two without a mark, pp, p, mp, fp, mf, f, ff, two more
// without a mark, sfz, sf; and the places of the two pedal lists, asked only with the "Pedals"
// option.
class CMarkLists {
 public:
  static constexpr int kCount = 13;
  CMarkLists();
  CMarkList& List(int i) { return *lists_[i]; }
  const CMarkList& List(int i) const { return *lists_[i]; }
  CMarkList& Dynamics(DynamicMark m) { return List(MarkListIndex(m)); }
  // Puts another list in place i (tests); returns the one it replaces.
  std::unique_ptr<CMarkList> Install(int i, std::unique_ptr<CMarkList> list);
  void Clear();

  CMarkList* pedals[2] = {};  // owned by whoever installs them

 private:
  std::unique_ptr<CMarkList> lists_[kCount];
};


class CMarkCandidate : public CMarkList {
 public:
  // `lists` receive the page and the candidate's profile buffer; with `askPedals` (the pedals
  // option) the lists' pedal lists are asked after the dynamics.
  CMarkCandidate(const RecognitionPage& page, CMarkLists& lists, bool askPedals = false);
  ~CMarkCandidate() override { Clear(); }

  // True when a list took the box (the box itself is left alone).
  bool Classify(const RECT& box, int stave);
  // Grows the box to the object it holds; false when it fails (the box as far as it got).
  bool GrowBox(RECT& box, int stave) const;
  // The six invariants (x 1000, truncated) and the area of the box's ink.
  void Measure(const RECT& box);

  int32_t invariants[6] = {};
  int32_t area = 0;

 private:
  struct MeasureOnly {};
  // A candidate that only measures, sharing the lists' wiring of its owner.
  CMarkCandidate(const CMarkCandidate& owner, MeasureOnly);
  bool MeetsKnownItem(const RECT& box) const;
  CMarkList* Ask(const std::vector<CMarkList*>& lists, const RECT& box, int stave, const CMarkCandidate& object,
                 int* best) const;

  const RecognitionPage& page_;
  CMarkLists& lists_;
  bool askPedals_;
  std::vector<int16_t> scratch_;
};
