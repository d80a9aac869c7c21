/*
 * Checks how the walk over stems and barlines decides which stems are beamed together, with a
 * recording editor in place of a real stream. AutoBeamWalk gets a list of items and answers with
 * editor calls, whose text is compared in order; the byte counts those calls return shift the
 * offsets of later stems. In the masks 15 links a stem to the next one, 240 to the previous one
 * and 255 to both.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "score/engine/beam_notes.h"

namespace {

// Records the calls; every beam operation inserts no bytes unless told.
class FakeBeamEditor : public BeamEditor {
 public:
  int StartBeam(int stem, int mask, int) override {
    calls.push_back("start " + std::to_string(stem) + "/" + std::to_string(mask));
    // The offset remembered here stays valid for IsBeamLinked, because inserted bytes go behind
    // the stem and move only later ones.
    if (mask == kMaskStart) linked.insert(stem);
    return shift;
  }
  int ExtendBeam(int stem, int mask, int) override {
    calls.push_back("extend " + std::to_string(stem) + "/" + std::to_string(mask));
    if (mask == kMaskStart) linked.insert(stem);
    return shift;
  }
  bool IsBeamLinked(int stem, int, int) override { return linked.count(stem) != 0; }
  void SetGroupMark(int stem, int mark) override {
    calls.push_back("mark " + std::to_string(stem) + "/" + std::to_string(mark));
  }
  std::vector<std::string> calls;
  std::set<int> linked;
  int shift = 0;
};

constexpr int kEighth = 5, kQuarter = 4, kSixteenth = 6;

BeamWalkItem Stem(int offset, int code, bool grace = false, bool selected = true) {
  BeamWalkItem it;
  it.kind = BeamWalkItem::kStem;
  it.offset = offset;
  it.durationCode = code;
  it.grace = grace;
  it.selected = selected;
  return it;
}

BeamWalkItem Bar(int offset, bool selected = false) {
  BeamWalkItem it;
  it.kind = BeamWalkItem::kBarline;
  it.offset = offset;
  it.selected = selected;
  return it;
}

using Calls = std::vector<std::string>;

}  // namespace

TEST(BeamNotes, BeamCounts) {
  // Codes 5 to 10 give code - 4 beams; the codes below 5 and code 11 give none.
  const int expected[] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0};
  for (int code = 0; code < 12; ++code) EXPECT_EQ(GetBeamCount(code), expected[code]) << code;
}

TEST(BeamNotes, GroupsUpToBarlinesAndQuarterNotes) {
  const struct {
    const char* name;
    std::vector<BeamWalkItem> items;
    bool allStems;
    int operations;
    Calls calls;
  } cases[] = {
      {"two eighths", {Stem(0, kEighth), Stem(40, kEighth), Bar(80)}, false, 1, {"extend 0/15", "extend 40/240"}},
      {"three notes",
       {Stem(0, kEighth), Stem(40, kSixteenth), Stem(80, kEighth), Bar(120)},
       false,
       1,
       {"extend 0/15", "extend 40/255", "extend 80/240"}},
      {"a quarter interrupts",
       {Stem(0, kEighth), Stem(40, kEighth), Stem(80, kQuarter), Stem(120, kEighth), Stem(160, kEighth)},
       false,
       2,
       {"extend 0/15", "extend 40/240", "extend 120/15", "extend 160/240"}},
      {"grace notes among themselves",
       {Stem(0, kEighth), Stem(40, kEighth, true), Stem(60, kEighth, true), Stem(80, kEighth), Bar(120)},
       false,
       2,
       {"extend 40/15", "extend 0/15", "extend 80/240", "extend 60/240"}},
      {"a single eighth before a barline continues", {Stem(0, kEighth), Bar(40)}, false, 1, {"start 0/240"}},
      {"unselected stems stay", {Stem(0, kEighth, false, false), Stem(40, kEighth, false, false), Bar(80)}, false, 0,
       {}},
      {"all stems", {Stem(0, kEighth, false, false), Stem(40, kEighth, false, false), Bar(80)}, true, 1,
       {"extend 0/15", "extend 40/240"}},
      {"a selected barline ends the group with marks",
       {Stem(0, kEighth), Stem(40, kEighth), Bar(80, true), Stem(100, kEighth), Stem(140, kEighth)},
       false,
       2,
       {"extend 0/15", "extend 40/240", "mark 40/15", "mark 100/240", "extend 100/15", "extend 140/240"}},
  };
  // A stem is held back until the next one of its kind or a boundary settles its mask. In the
  // grace case 60 settles 40, then 80 settles 0, and the barline closes 80 before 60, which gives
  // the order of the calls.
  for (const auto& c : cases) {
    FakeBeamEditor editor;
    // The result counts groups, not calls: three notes make three calls but return 1, and marks
    // add nothing.
    EXPECT_EQ(AutoBeamWalk(c.items, c.allStems, editor), c.operations) << c.name;
    EXPECT_EQ(editor.calls, c.calls) << c.name;
  }
}

TEST(BeamNotes, InsertedBeamRecordsMoveLaterStems) {
  FakeBeamEditor editor;
  // The items carry the offsets from before any insertion, so the walk has to add up the shifts
  // itself.
  editor.shift = 24;
  AutoBeamWalk({Stem(0, kEighth), Stem(40, kEighth), Stem(80, kEighth), Bar(120)}, false, editor);
  // Each operation inserts 24 bytes behind its stem: 40 -> 64, 80 -> 104 -> 128.
  EXPECT_EQ(editor.calls, (Calls{"extend 0/15", "extend 64/255", "extend 128/240"}));
}
