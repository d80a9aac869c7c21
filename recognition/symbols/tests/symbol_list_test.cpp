// The sort, the sorted insert, the adders, the output walk and the marking of the symbol lists.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/occupancy_map.h"
#include "recognition/symbols/symbol_list.h"
#include "recognition/symbols/tests/page_image.h"

namespace {

using Keys = std::vector<std::pair<int, int>>;  // (stave, left) in list order

// Keys in list order, duplicates included, so that one comparison checks both the content and the
// order.
Keys KeysOf(const CSymbolList& list) {
  Keys keys;
  for (int i = 0; i < list.GetCount(); ++i) keys.emplace_back(list.GetItem(i)->stave, list.GetItem(i)->rect.left);
  return keys;
}

// Records the seeks and the items written; the page has `staves` staves.
class RecordingList : public CSymbolList {
 public:
  explicit RecordingList(int staves) : staves_(staves) {}
  // The 0 returned here does not lower what OutputAll reports.
  int OutputItem(int i, ScoreHeader*, int) override {
    written.push_back(GetItem(i)->stave);
    return 0;
  }
  std::vector<int> seeks, written;

 protected:
  // Failed seeks are recorded too. Answering 0 for a stave that is not on the page makes OutputAll
  // pass over that stave's items.
  int SeekStave(ScoreHeader*, int, int n) override {
    seeks.push_back(n);
    return n < staves_ ? 1 : 0;
  }

 private:
  int staves_;
};

TEST(SymbolLists, SortAndSortedInsert) {
  CSymbolList list;
  for (auto [stave, left] : Keys{{1, 50}, {0, 10}, {0, 90}}) list.AddSignItem(stave, RECT{left, 0, left + 5, 5}, 0);
  EXPECT_EQ(list.Prepare(), 3);
  // Prepare orders by stave alone. The items of stave 0 went in as 10, 90 and come out as 90, 10,
  // so code after it must not count on left order within a stave.
  EXPECT_EQ(KeysOf(list), (Keys{{0, 90}, {0, 10}, {1, 50}}));

  const struct {
    Keys before;
    std::pair<int, int> added;
    Keys after;
  } cases[] = {
      {{}, {2, 30}, {{2, 30}}},
      {{{1, 10}, {2, 10}, {2, 50}, {3, 0}}, {2, 30}, {{1, 10}, {2, 10}, {2, 30}, {2, 50}, {3, 0}}},
      {{{1, 10}}, {0, 90}, {{0, 90}, {1, 10}}},
      {{{1, 10}}, {1, 10}, {{1, 10}, {1, 10}}},
  };
  for (const auto& c : cases) {
    CSymbolList sorted;
    // The sorted insert, unlike Prepare, also orders by left edge within a stave, and it keeps an
    // item whose key is already there.
    for (auto [stave, left] : c.before) sorted.InsertSymbolItemSorted(stave, RECT{left, 0, left + 1, 1});
    sorted.InsertSymbolItemSorted(c.added.first, RECT{c.added.second, 0, c.added.second + 1, 1});
    EXPECT_EQ(KeysOf(sorted), c.after);
  }
  EXPECT_EQ(KeysOf(list).size(), 3u);
  // Index 3 is one past the last item. The exception is caught by hand because its name, which
  // carries the bad index, is checked too.
  try {
    list.GetItem(3);
    ADD_FAILURE() << "no exception";
  } catch (const CLocExc& e) {
    EXPECT_EQ(e.GetName(), "CLocExc_BadNum(3)");
  }
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(SymbolLists, OutputAllSeeksEachStaveOnceAndSkipsMissingStaves) {
  const struct {
    Keys items;
    int pageStaves;
    std::vector<int> seeks, written;
  } cases[] = {
      {{{2, 5}, {0, 10}, {0, 20}}, 3, {0, 2}, {0, 0, 2}},
      {{{0, 10}, {4, 20}, {4, 30}, {1, 5}}, 2, {0, 1, 4}, {0, 1}},  // stave 4 is not on the page
  };
  for (const auto& c : cases) {
    RecordingList list(c.pageStaves);
    for (auto [stave, left] : c.items) list.AddSignItem(stave, RECT{left, 0, left + 1, 1}, 0);
    // Prepare is not called first, so OutputAll has to bring the items into stave order itself. It
    // returns the number of items in the list: 4 in the second case, although two are written. The
    // null header is never used, as both overrides ignore it.
    EXPECT_EQ(list.OutputAll(nullptr, 0), static_cast<int>(c.items.size()));
    EXPECT_EQ(list.seeks, c.seeks);
    EXPECT_EQ(list.written, c.written);
  }
}

TEST(SymbolLists, KeySignatureKeepsEightParts) {
  CSymbolList list;
  ShortRect parts[10];
  for (int k = 0; k < 10; ++k) parts[k].Assign(10 * k, 20 + k, 10 * k + 6, 40 + k);
  // Stave 3, flats, and ten parts offered, two more than an item holds.
  list.AddKeySignatureItem(3, 1, 10, parts);
  const auto* key = dynamic_cast<const KeySignatureItem*>(list.GetItem(0));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->count, 8);
  EXPECT_EQ(key->flats, 1);
  // The box joins the eight kept parts: the last is k = 7, with right edge 70 + 6 = 76 and bottom
  // 40 + 7 = 47. All ten would give 96 and 49.
  EXPECT_EQ(key->rect, (RECT{0, 20, 76, 47}));
  EXPECT_EQ(key->parts[7], (RECT{70, 27, 76, 47}));
}

TEST(SymbolLists, TimeSignatureGrouping) {
  struct Part {
    int startNew, stave, value1, value2;
  };
  const struct {
    const char* what;
    std::vector<Part> parts;
    std::vector<int> counts;  // parts per group
  } cases[] = {
      {"no start on an empty list", {{0, 0, 3, 4}}, {}},
      {"same values join, even with a start flag", {{1, 0, 3, 4}, {0, 1, 3, 4}, {1, 2, 3, 4}}, {3}},
      {"other values without a start are dropped", {{1, 0, 3, 4}, {0, 1, 2, 4}}, {1}},
      {"other values with a start open a group", {{1, 0, 3, 4}, {1, 1, 2, 4}}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSymbolList list;
    // A part joins the group when its values match; the start flag matters only when they differ,
    // and then decides between a new group and dropping the part.
    for (const Part& p : c.parts)
      list.AddTimeSignaturePart(p.startNew, p.stave, RECT{10, 100 * p.stave, 20, 100 * p.stave + 30}, p.value1, p.value2);
    std::vector<int> counts;
    for (int i = 0; i < list.GetCount(); ++i) counts.push_back(dynamic_cast<const TimeSignatureItem&>(*list.GetItem(i)).count);
    EXPECT_EQ(counts, c.counts);
  }
  CSymbolList list;
  // One part more than a group holds. The 37th has matching values, yet it neither opens a second
  // group nor stretches the box, whose bottom stays at 10 * 35 + 5 = 355.
  for (int k = 0; k < 37; ++k) list.AddTimeSignaturePart(k == 0, k, RECT{10, 10 * k, 20, 10 * k + 5}, 4, 4);
  const auto& group = dynamic_cast<const TimeSignatureItem&>(*list.GetItem(0));
  EXPECT_EQ(group.count, 36);
  EXPECT_EQ(group.rect, (RECT{10, 0, 20, 355}));
}

TEST(SymbolLists, ClefMarkingGrowsGClefsOnly) {
  const struct {
    int value, top, bottom;  // the painted rows
  } cases[] = {{0x81, 12, 24}, {1, 10, 26}, {2, 12, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The page starts out all ink, so the marked area shows up as the rows where the ink is gone.
    TestPageImage image(32, 40, true);
    PageJobRecord job;
    job.image = image.Page();
    COccupancyMap map;
    map.Init(&job, StaffList(), 3);
    CClefList clefs;
    clefs.AddSignItem(0, RECT{4, 12, 8, 24}, c.value);
    clefs.MarkArea(map);
    // Column 5 lies inside the clef's box. For value 1 the box's rows 12 to 24 grow by 2 at both
    // ends to 10 to 26; the bottom row is exclusive.
    for (int y = 0; y < 40; ++y) EXPECT_EQ(image.Ink(5, y), !(y >= c.top && y < c.bottom)) << y;
  }
}

}  // namespace
