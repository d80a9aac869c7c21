// The Score Structure tree: moving, joining, arranging, validating.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/tools/structure_tree.h"

namespace {

using namespace structure;

// Adds an item with the next id of its level.
int Add(StructureTree& t, int level, int parent, int order, const char* name = "", int link = -2) {
  StructureLevel& l = t.Level(level);
  StructureItem it;
  it.id = l.nextId++;
  it.link = static_cast<int16_t>(link == -2 ? it.id : link);
  it.parent = static_cast<int16_t>(parent);
  it.order = static_cast<int16_t>(order);
  it.name = name;
  l.items.push_back(it);
  t.UpdateNextOrder();
  return it.id;
}

// The names of a level from order 0 down ("-" for an empty row).
std::string Column(const StructureTree& t, int level) {
  std::string s;
  for (int o = 0; o < t.NextOrder(); ++o) {
    StructurePos p;
    s += t.FindItemAtOrder(level, o, &p) ? t.Item(p).name.toStdString() : std::string("-");
  }
  return s;
}

void Select(StructureTree& t, int level, std::initializer_list<int> ids) {
  for (int id : ids) t.FindItemById(level, id)->SetSelected(true);
}

TEST(StructureTree, MovesASelectedBlock) {
  struct Case {
    std::initializer_list<int> selected;
    int delta;
    const char* column;
  };
  const Case cases[] = {
      {{1, 2}, 3, "adefbcg"},  // two rows down three: the three below end above them
      {{1, 2}, 1, "adbcefg"},
      {{3, 4}, -9, "deabcfg"},  // up past order 0 stops at order 0
      {{6}, 2, "abcdef--g"},
  };
  for (const Case& c : cases) {
    StructureTree t;
    for (const char* n : {"a", "b", "c", "d", "e", "f", "g"}) Add(t, kDocument, -1, t.NextOrder(), n);
    Select(t, kDocument, c.selected);
    EXPECT_TRUE(t.MoveSelection(kDocument, c.delta));
    std::string col = Column(t, kDocument);
    while (!col.empty() && col.back() == '-') col.pop_back();
    EXPECT_EQ(col, c.column) << "delta " << c.delta;
  }
}

TEST(StructureTree, RefusesMovesOutsideTheShownLevels) {
  StructureTree t;
  Add(t, kVoice, -1, 0, "v");
  EXPECT_FALSE(t.MoveSelection(kVoice, 1));  // voices hidden
  EXPECT_FALSE(t.MoveSelection(kDocument, 0));
  EXPECT_FALSE(t.MoveSelection(kDocument, kMaxOrder));
  t.SetShownLevels(4);
  EXPECT_TRUE(t.MoveSelection(kVoice, 1));
}

TEST(StructureTree, OpenOrderPushesDownToTheFirstGap) {
  StructureTree t;
  for (int o : {0, 1, 3}) Add(t, kScorePart, -1, o, std::string(1, char('a' + o)).c_str());
  ASSERT_TRUE(t.OpenOrder(kScorePart, 0));
  EXPECT_EQ(Column(t, kScorePart), "-abd");
  const int index = t.InsertNewItem(kScorePart, 1);
  ASSERT_GE(index, 0);
  t.Level(kScorePart).items[index].name = "n";
  EXPECT_EQ(Column(t, kScorePart), "-nabd");
  EXPECT_FALSE(t.OpenOrder(kScorePart, kMaxOrder));
}

// Two documents, each with one score part of two parts with voices.
StructureTree TwoDocuments() {
  StructureTree t;
  t.SetShownLevels(4);
  for (const char* doc : {"A", "B"}) {
    const int d = Add(t, kDocument, -1, 0, doc);
    const int sp = Add(t, kScorePart, d, 0, (std::string(doc) + "s").c_str());
    for (int p = 0; p < 2; ++p) {
      const int part = Add(t, kPart, sp, 0, (std::string(doc) + char('0' + p)).c_str());
      Add(t, kVoice, part, 0, (std::string(doc) + char('0' + p) + "v").c_str());
    }
  }
  t.Arrange();
  return t;
}

TEST(StructureTree, ArrangeCentresParentsOnTheirChildren) {
  StructureTree t = TwoDocuments();
  // Voices 0-3, parts level with them, score parts at the means 0 and 2, documents at 0 and 2.
  EXPECT_EQ(Column(t, kVoice), "A0vA1vB0vB1v");
  EXPECT_EQ(Column(t, kPart), "A0A1B0B1");
  EXPECT_EQ(Column(t, kScorePart), "As-Bs-");
  EXPECT_EQ(Column(t, kDocument), "A-B-");
  // A childless document goes to the bottom.
  Add(t, kDocument, -1, 0, "C");
  t.Arrange();
  EXPECT_EQ(Column(t, kDocument), "A-BC");
}

TEST(StructureTree, DuplicatesAndRemovesSubtreesWithFreshIds) {
  StructureTree t = TwoDocuments();
  const StructurePos part{kPart, t.Level(kPart).FindIndexById(0)};
  const int dup = t.DuplicateWithChildren(part, kPart, 1);
  ASSERT_GE(dup, 0);
  const StructureItem copy = t.Level(kPart).items[dup];
  EXPECT_EQ(copy.id, 4);
  EXPECT_EQ(copy.link, 0);
  EXPECT_EQ(copy.name, "A0");
  // Its voice was copied under it, linked to the original voice.
  int children = 0;
  for (const StructureItem& v : t.Level(kVoice).items)
    if (v.parent == copy.id) {
      ++children;
      EXPECT_EQ(v.link, 0);
    }
  EXPECT_EQ(children, 1);
  EXPECT_EQ(copy.parent, -1);  // the caller gives the top copy its parent
  // Removing the document takes its score part, two parts and two voices; ids stay unused.
  EXPECT_EQ(t.RemoveWithChildren({kDocument, t.Level(kDocument).FindIndexById(0)}), 6);
  EXPECT_EQ(t.Level(kPart).Count(), 3);
  const int fresh = t.InsertNewItem(kPart, 0);
  EXPECT_EQ(t.Level(kPart).items[fresh].id, 5);
  EXPECT_EQ(t.Level(kPart).items[fresh].link, -1);
}

TEST(StructureTree, JoinsDocumentsUnderTheFirst) {
  StructureTree t = TwoDocuments();
  const int c = Add(t, kDocument, -1, 5, "C");
  Add(t, kScorePart, c, 5, "Cs");
  const int empty = Add(t, kDocument, -1, 6, "E");
  t.Arrange();
  Select(t, kDocument, {0, 1, c, empty});
  t.JoinSelected(kDocument);
  // A holds all three score parts; the document without score parts stays, unselected.
  ASSERT_EQ(t.Level(kDocument).Count(), 2);
  EXPECT_EQ(t.CountSelected(), 0);
  std::vector<std::string> under;
  for (const StructureItem& sp : t.Level(kScorePart).items) {
    EXPECT_EQ(sp.parent, 0);
    under.push_back(sp.name.toStdString());
  }
  EXPECT_EQ(under, (std::vector<std::string>{"As", "Bs", "Cs"}));
  EXPECT_EQ(t.Validate(), kNoChild);  // E
  EXPECT_EQ(t.FindItemById(kDocument, empty)->IsSelected(), true);
}

TEST(StructureTree, ValidationNamesTheFirstFaultAndSelectsIt) {
  struct Case {
    const char* what;
    void (*edit)(StructureTree&);
    int code;
    int level, id;  // the item selected
  };
  const Case cases[] = {
      {"sound", [](StructureTree&) {}, kOk, -1, -1},
      {"voice without parent", [](StructureTree& t) { t.FindItemById(kVoice, 2)->parent = -1; }, kNoParent, kVoice, 2},
      {"score part without parts",
       [](StructureTree& t) { Add(t, kScorePart, 0, 9, "x"); }, kNoChild, kScorePart, 2},
      {"33 score parts",
       [](StructureTree& t) {
         for (int i = 0; i < 32; ++i) Add(t, kPart, Add(t, kScorePart, 1, 9), 9);
       }, kTooManyScoreParts, kDocument, 1},
      {"four parts", [](StructureTree& t) { for (int i = 0; i < 2; ++i) Add(t, kPart, 0, 9); }, kTooManyParts, kScorePart, 0},
      {"five voices", [](StructureTree& t) { for (int i = 0; i < 4; ++i) Add(t, kVoice, 1, 9, "", 2); }, kTooManyVoices, kPart, 1},
  };
  for (const Case& c : cases) {
    StructureTree t = TwoDocuments();
    c.edit(t);
    EXPECT_EQ(t.Validate(), c.code) << c.what;
    StructurePos p;
    const bool any = t.FindFirstSelected(&p);
    EXPECT_EQ(any, c.level >= 0) << c.what;
    if (any && c.level >= 0) {
      EXPECT_EQ(p.level, c.level) << c.what;
      EXPECT_EQ(t.Item(p).id, c.id) << c.what;
      EXPECT_EQ(t.CountSelected(), 1) << c.what;
    }
  }
  StructureTree empty;
  EXPECT_EQ(empty.Validate(), kOk);
}

TEST(StructureTree, VoicesOfOnePartComeFromOneSourcePart) {
  StructureTree t = TwoDocuments();
  const StructureTree source = t;
  EXPECT_EQ(t.CheckVoiceSources(source), kOk);
  // Voice 3 (of B1) moves under part A0; an inserted part's voices from one source pass.
  t.FindItemById(kVoice, 3)->parent = 0;
  EXPECT_EQ(t.CheckVoiceSources(source), kMixedVoiceSources);
  EXPECT_TRUE(t.FindItemById(kPart, 0)->IsSelected());
  t.FindItemById(kVoice, 0)->parent = 3;
  t.FindItemById(kPart, 0)->SetSelected(false);
  EXPECT_EQ(t.CheckVoiceSources(source), kOk);
}

TEST(StructureTree, SelectionQueries) {
  StructureTree t = TwoDocuments();
  ASSERT_TRUE(t.SelectRange({kPart, 0}, {kPart, 2}));
  EXPECT_EQ(t.CountSelected(), 3);
  StructurePos p{kPart, 1};
  ASSERT_TRUE(t.FindNextSelected(&p));
  EXPECT_EQ(p.index, 1);
  StructurePos parent;
  ASSERT_TRUE(t.FindParent({kPart, 2}, &parent));
  EXPECT_EQ(t.Item(parent).name, "Bs");
  EXPECT_FALSE(t.FindParent({kDocument, 0}, &parent));
  t.ClearSelection(kPart);
  EXPECT_EQ(t.CountSelected(), 3);
  t.ClearSelection(-1);
  EXPECT_FALSE(t.FindFirstSelected(&p));
  EXPECT_FALSE(t.SelectRange({kPart, 0}, {kScorePart, 0}));
}

}  // namespace
