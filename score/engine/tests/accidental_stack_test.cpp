/*
 * Checks how rectangles added to an accidental stack are pushed left until they clear the ones
 * added before them. Each test adds note bytes with a rectangle and a reference x, runs Layout,
 * and reads the result from Items. The stack keeps pointers to the notes and Layout writes into
 * them, so the notes must outlive it.
 */
#include <gtest/gtest.h>

#include <array>

#include "score/engine/accidental_stack.h"
#include "score/model/score_blocks.h"

namespace {

using Note = std::array<uint8_t, 18>;

Note MakeNote(int step, int accidental) {
  Note n{};
  n[9] = static_cast<uint8_t>(step);
  n[12] = static_cast<uint8_t>(accidental << 2);
  return n;
}

}  // namespace

TEST(AccidentalStack, CollidingAccidentalsMoveLeft) {
  Note a = MakeNote(4, 1), b = MakeNote(2, 1), c = MakeNote(8, 2);
  CAccidentalStack stack(0, false);
  stack.Add(a.data(), {90, 0, 100, 30}, 110);
  stack.Add(b.data(), {90, 20, 100, 50}, 110);   // collides with a
  stack.Add(c.data(), {90, 100, 100, 130}, 110); // clear of both
  RECT all;
  stack.Layout(&all);
  EXPECT_EQ(stack.Items()[1].rect, (RECT{80, 20, 90, 50}));
  EXPECT_EQ(stack.Items()[2].rect, (RECT{90, 100, 100, 130}));
  EXPECT_EQ(all, (RECT{80, 0, 100, 130}));
  // The word at 16 receives the reference x less the final left edge: 110 - 90 = 20, and 110 - 80
  // = 30 for the moved one.
  EXPECT_EQ(Get16(a.data(), 16), 20);
  EXPECT_EQ(Get16(b.data(), 16), 30);
}

TEST(AccidentalStack, MovingPastOneCanHitAnotherEarlierOne) {
  Note a = MakeNote(1, 1), b = MakeNote(2, 1), c = MakeNote(3, 1);
  CAccidentalStack stack(0, false);
  stack.Add(a.data(), {90, 0, 100, 20}, 100);
  stack.Add(b.data(), {80, 40, 90, 60}, 100);
  stack.Add(c.data(), {90, 10, 100, 50}, 100);  // hits a, then b after moving
  stack.Layout(nullptr);
  EXPECT_EQ(stack.Items()[2].rect, (RECT{70, 10, 80, 50}));
}

TEST(AccidentalStack, EqualSharpsOverlapWithTheOption) {
  for (bool overlap : {true, false}) {
    Note a = MakeNote(5, 1), b = MakeNote(5, 1);
    CAccidentalStack stack(0, overlap);
    stack.Add(a.data(), {90, 0, 100, 30}, 110);
    stack.Add(b.data(), {92, 5, 102, 35}, 112);
    stack.Layout(nullptr);
    // With the option, equal notes share the left edge 90; without it the second clears the first,
    // 90 - 10 = 80.
    EXPECT_EQ(stack.Items()[1].rect.left, overlap ? 90 : 80) << overlap;
  }
}

TEST(AccidentalStack, ZigZagExchangesEveryThirdPair) {
  std::array<Note, 7> notes;
  CAccidentalStack stack(CAccidentalStack::kZigZag, false);
  for (int i = 0; i < 7; ++i) {
    notes[i] = MakeNote(i, 1);
    stack.Add(notes[i].data(), {0, i * 100, 10, i * 100 + 10}, 20);  // no collisions
  }
  stack.Layout(nullptr);
  // Items 1 and 3 change places, then 4 and 6; the others stay.
  const int order[] = {0, 3, 2, 1, 6, 5, 4};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(stack.Items()[i].note, notes[order[i]].data()) << i;
}
