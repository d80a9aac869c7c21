// The drum pattern: its editing operations as the dialog's list shows them, the limits of the
// Begin and End edits, the invariants kept over random edits, and the pattern in score files.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "score/document/drum_pattern.h"
#include "score/document/tests/enf_fixture.h"

namespace {

// The list text counts measures from 1 while the stored ranges count from 0, shows the open end as
// dots and leaves the name of a silence empty.
std::vector<std::string> Rows(const CDrumPattern& p) {
  std::vector<std::string> rows;
  for (const CDrumData& item : p.Items()) rows.push_back(item.FormatListText());
  return rows;
}

// The pattern silence 1-4, A 5-8, B from 9 (shown from 1).
CDrumPattern SilenceAB() {
  // Positions passed to InsertStyle count from 0, so 4 shows as measure 5. Each style runs to the
  // open end until the next one cuts it: A is 4 to the end, then 4-7 once B starts at 8.
  CDrumPattern p;
  p.Clear();
  p.InsertStyle("A", 4);
  p.InsertStyle("B", 8);
  return p;
}

// Gives the first match, so an empty name finds the first silence; -1 when no item has the name.
int IndexOf(const CDrumPattern& p, const std::string& name) {
  for (size_t i = 0; i < p.Items().size(); ++i)
    if (p.Items()[i].GetName() == name) return static_cast<int>(i);
  return -1;
}

// An edit of SilenceAB with the named item current (after `more` styles are inserted).
std::function<void(CDrumPattern&)> On(const std::string& name, const std::function<void(CDrumPattern&)>& edit,
                                      const std::function<void(CDrumPattern&)>& more = {}) {
  // Captures by value, because the returned function runs after the arguments it was built from
  // are gone.
  return [=](CDrumPattern& p) {
    p = SilenceAB();
    if (more) more(p);
    // The item is looked up after the extra edits, which may have shifted the indexes or changed
    // the selection.
    p.SelectIndex(IndexOf(p, name));
    edit(p);
  };
}

// Each case edits a fresh pattern and compares the whole list, so side effects on the neighbours
// show too. With A on 5-8, B on 9-12 and C from 13, moving A's begin to 8 puts A on measure 9
// alone and cuts B to 10-12: a style that is pushed keeps at least one measure.
TEST(DrumPatternTest, EditsAsTheListShowsThem) {
  const struct {
    const char* name;
    std::function<void(CDrumPattern&)> edit;
    std::vector<std::string> rows;
  } cases[] = {
      {"an empty pattern is one silence", [](CDrumPattern& p) { p.Normalize(true); }, {"  1 - ...\t"}},
      {"A at 5", [](CDrumPattern& p) { p.Clear(); p.InsertStyle("A", 4); }, {"  1 - 4  \t", "  5 - ...\tA"}},
      {"B at 9 after A", [](CDrumPattern& p) { p = SilenceAB(); }, {"  1 - 4  \t", "  5 - 8  \tA", "  9 - ...\tB"}},
      {"A at 9 merges with A",
       [](CDrumPattern& p) {
         // The second A falls inside the first, which already runs from 4 to the open end, so one
         // item must remain.
         p.Clear();
         p.InsertStyle("A", 4);
         p.InsertStyle("A", 8);
       },
       {"  1 - 4  \t", "  5 - ...\tA"}},
      {"a style at an item's start replaces it", [](CDrumPattern& p) { p = SilenceAB(); p.InsertStyle("C", 4); },
       {"  1 - 4  \t", "  5 - 8  \tC", "  9 - ...\tB"}},
      {"a silence inserted at a style's start replaces it", [](CDrumPattern& p) { p = SilenceAB(); p.InsertStyle("", 4); },
       {"  1 - 8  \t", "  9 - ...\tB"}},
      {"a refused name inserts a silence", [](CDrumPattern& p) { p = SilenceAB(); p.InsertStyle("../x", 8); },
       {"  1 - 4  \t", "  5 - 8  \tA", "  9 - ...\t"}},
      {"deleting the last named style gives the one before the open end", On("B", [](CDrumPattern& p) { p.DeleteCurrent(); }),
       {"  1 - 4  \t", "  5 - ...\tA"}},
      {"deleting a style in the middle leaves a silence", On("A", [](CDrumPattern& p) { p.DeleteCurrent(); }),
       {"  1 - 8  \t", "  9 - ...\tB"}},
      {"an earlier end leaves a gap that a silence fills", On("A", [](CDrumPattern& p) { p.MoveCurrentEnd(5); }),
       {"  1 - 4  \t", "  5 - 6  \tA", "  7 - 8  \t", "  9 - ...\tB"}},
      {"a later end pushes the next style's start", On("A", [](CDrumPattern& p) { p.MoveCurrentEnd(10); }),
       {"  1 - 4  \t", "  5 - 11 \tA", " 12 - ...\tB"}},
      {"a later end pushes past a silence into the next style",
       On("A", [](CDrumPattern& p) { p.MoveCurrentEnd(9); },
          [](CDrumPattern& p) {
            // Shortens A to measures 5-6 first, which leaves a silence on 7-8. Moving the end to 9
            // then swallows that silence and takes measures 9 and 10 from B, which starts at 11.
            p.SelectIndex(IndexOf(p, "A"));
            p.MoveCurrentEnd(5);
          }),
       {"  1 - 4  \t", "  5 - 10 \tA", " 11 - ...\tB"}},
      {"an earlier begin takes measures of the silence", On("A", [](CDrumPattern& p) { p.MoveCurrentBegin(1); }),
       {"  1 - 1  \t", "  2 - 8  \tA", "  9 - ...\tB"}},
      {"a begin at the next style's start takes one of its measures",
       On("A", [](CDrumPattern& p) { p.MoveCurrentBegin(8); }, [](CDrumPattern& p) { p.InsertStyle("C", 12); }),
       {"  1 - 8  \t", "  9 - 9  \tA", " 10 - 12 \tB", " 13 - ...\tC"}},
      {"a begin past the next style's start keeps the style",
       On("A", [](CDrumPattern& p) { p.MoveCurrentBegin(10); }, [](CDrumPattern& p) { p.InsertStyle("C", 12); }),
       {"  1 - 10 \t", " 11 - 11 \tA", " 12 - 12 \tB", " 13 - ...\tC"}},
      {"swap with next", On("A", [](CDrumPattern& p) { EXPECT_TRUE(p.SwapWithNext()); }),
       {"  1 - 4  \t", "  5 - 8  \tB", "  9 - ...\tA"}},
      {"swap with previous", On("A", [](CDrumPattern& p) { EXPECT_TRUE(p.SwapWithPrevious()); }),
       {"  1 - 4  \tA", "  5 - 8  \t", "  9 - ...\tB"}},
      {"no swap past the ends",
       On("B",
          [](CDrumPattern& p) {
            // B is the last item, index 0 has nothing before it, and -1 selects nothing; each
            // refusal must leave the pattern as it was.
            EXPECT_FALSE(p.SwapWithNext());
            p.SelectIndex(0);
            EXPECT_FALSE(p.SwapWithPrevious());
            p.SelectIndex(-1);
            EXPECT_FALSE(p.SwapWithNext());
          }),
       {"  1 - 4  \t", "  5 - 8  \tA", "  9 - ...\tB"}},
      {"append after Clear covers the whole score", [](CDrumPattern& p) { p.Clear(); p.AppendStyle("A"); },
       {"  1 - ...\tA"}},
      {"append after a style starts a measure after it",
       [](CDrumPattern& p) { p.Clear(); p.AppendStyle("A"); p.AppendStyle("B"); }, {"  1 - 1  \tA", "  2 - ...\tB"}},
      {"ranges arrive in order as a file is read",
       [](CDrumPattern& p) {
         // Both ends are inclusive: 0-12 shows as 1-13 and 20-30 as 21-31. The hole 13-19 and the
         // rest after 30 become silences, so the pattern still covers the whole score.
         p.Clear();
         p.InsertStyleRange("Rock", 0, 12);
         p.InsertStyleRange("Bossa", 20, 30);
       },
       {"  1 - 13 \tRock", " 14 - 20 \t", " 21 - 31 \tBossa", " 32 - ...\t"}},
      {"Delete all", [](CDrumPattern& p) { p = SilenceAB(); p.Clear(); }, {"  1 - ...\t"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDrumPattern p;
    c.edit(p);
    EXPECT_EQ(Rows(p), c.rows);
  }
}

// The limits leave a named neighbour at least one measure. B covers 8-11, so A may end at 10 at
// the latest; A starts at 4, so B may begin at 5 at the earliest.
TEST(DrumPatternTest, LimitsOfTheBeginAndEndEdits) {
  CDrumPattern p = SilenceAB();
  p.InsertStyle("C", 12);  // silence 1-4, A 5-8, B 9-12, C from 13
  const struct {
    const char* current;
    int32_t begin, end;
  } cases[] = {
      {"A", 0, 10},     // nothing named before A but the first item; B ends at 11 (0-based)
      {"B", 5, 998},    // A starts at 4; C has the open end
      {"C", 9, 998},
      {"", 0, 6},       // the first item: one before A's end
  };
  for (const auto& c : cases) {
    p.SelectIndex(IndexOf(p, c.current));
    EXPECT_EQ(p.GetBeginLimit(), c.begin) << c.current;
    EXPECT_EQ(p.GetEndLimit(), c.end) << c.current;
  }
  p.SelectIndex(IndexOf(p, "A"));
  EXPECT_TRUE(p.GetItemAfterCurrent() && p.GetItemAfterCurrent()->GetName() == "B");
  EXPECT_FALSE(p.IsCurrentFirst());
  p.SelectIndex(IndexOf(p, "C"));
  EXPECT_TRUE(p.IsCurrentLastOrNone());
  EXPECT_EQ(p.GetItemAfterCurrent(), nullptr);
  // Three of the four items count, as the silence has no name.
  EXPECT_EQ(p.CountNamedItems(), 3);
  // Position 9 lies in B's range 8-11, and 500 lies in the open range of C.
  EXPECT_EQ(p.FindItemAt(9)->GetName(), "B");
  EXPECT_EQ(p.FindItemAt(500)->GetName(), "C");
}

// The invariants of a normalised pattern; empty when they hold.
std::string BrokenInvariant(const CDrumPattern& p) {
  // Checks that the items cover every measure from 0 to the open end exactly once, in order, and
  // that touching items differ in name. Two silences in a row break the last rule as well, since
  // both names are empty.
  const auto& items = p.Items();
  if (items.empty()) return "empty";
  if (items.front().rangeStart != 0) return "does not start at 0";
  if (items.back().rangeEnd != CDrumPattern::kOpenEnd) return "no open end";
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].rangeEnd < items[i].rangeStart) return "ends before it starts at " + std::to_string(i);
    if (i + 1 == items.size()) break;
    // Widened to 64 bits so that adding 1 cannot overflow, whatever end a broken pattern holds.
    if (int64_t{items[i].rangeEnd} + 1 != items[i + 1].rangeStart) return "gap or overlap after " + std::to_string(i);
    if (items[i].GetName() == items[i + 1].GetName()) return "same name touching at " + std::to_string(i);
  }
  return {};
}

TEST(DrumPatternTest, RandomEditsKeepTheInvariants) {
  // A new seed for each run; the trace prints it with a failure, so that the run can be repeated
  // by putting it here.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Draws from 0 to n - 1, so n must be at least 1.
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* names[] = {"", "A", "B", "C"};
  for (int run = 0; run < 40; ++run) {
    CDrumPattern p;
    // Gives the one open silence to start from, so the first draw of an index has an item to pick.
    p.Normalize(true);
    for (int step = 0; step < 60; ++step) {
      const int count = static_cast<int>(p.Items().size());
      p.SelectIndex(pick(count));
      // The limits and the current item are read before the edit, as they describe the pattern
      // only until it changes.
      int32_t limitLow = p.GetBeginLimit(), limitHigh = p.GetEndLimit();
      const CDrumData* current = p.Current();
      const bool named = current && !current->GetName().empty();
      std::string op;
      switch (pick(8)) {
        case 0: case 1: op = "insert"; p.InsertStyle(names[pick(4)], pick(30)); break;
        case 2: op = "delete"; p.DeleteCurrent(); break;
        case 3: op = "swap previous"; p.SwapWithPrevious(); break;
        case 4: op = "swap next"; p.SwapWithNext(); break;
        case 5:
          // Silences are left alone here; the step then changes nothing and the invariants are
          // checked all the same.
          if (!named) break;
          op = "begin";
          // The cap of 60 keeps the edits near the styles, which are inserted in the first 30
          // measures. With limits 0 and 10 the draw is pick(11), giving 0 to 10. If the low limit
          // lies past 60 the difference is negative, and the 1 makes the low limit itself the new
          // begin.
          p.MoveCurrentBegin(limitLow + pick(std::max(1, std::min(limitHigh, 60) - limitLow + 1)));
          break;
        case 6:
          // An item that runs to the open end is skipped, so only closed ranges get a new end.
          if (!named || current->rangeEnd == CDrumPattern::kOpenEnd) break;
          op = "end";
          // Counts from the item's own start, so the item keeps at least one measure: from 4 with
          // a limit of 10 the draw is pick(7), giving 4 to 10.
          p.MoveCurrentEnd(current->rangeStart + pick(std::max(1, std::min(limitHigh, 60) - current->rangeStart + 1)));
          break;
        // Clears in only a quarter of these draws, so that patterns have time to grow between
        // clears.
        default: op = "clear"; if (pick(4) == 0) p.Clear(); break;
      }
      const std::string broken = BrokenInvariant(p);
      // Stops at the first broken step, before an empty pattern could reach pick with a count of
      // 0.
      ASSERT_EQ(broken, "") << "run " << run << " step " << step << " after " << op;
    }
  }
}

class DrumPatternFileTest : public EnfFixture {};

TEST_F(DrumPatternFileTest, BadRangesAreDroppedAndNamedItemsSurviveASave) {
  MiniEnf m;
  // Rock 1-5, a range that starts before the score, one that ends before it starts, Bossa from 11.
  m.drumPattern.W(4);
  // Each record holds the start, the end, the length of the name and its bytes. The count written
  // before them includes the two bad ranges.
  m.drumPattern.D(0).D(4).W(4).Tag("Rock");
  m.drumPattern.D(static_cast<uint32_t>(-3)).D(6).W(4).Tag("Neg.");
  m.drumPattern.D(8).D(7).W(4).Tag("Back");
  m.drumPattern.D(10).D(CDrumPattern::kOpenEnd).W(5).Raw("Bossa", 5);
  CEMFScore s(NewStore());
  // The bad ranges do not fail the read; only their records are left out.
  ASSERT_EQ(ReadBytes(m.Build().Data(), &s), 1) << LastMessage().toStdString();
  // Rock's 0-4 shows as 1-5 and Bossa starts at 10, so the hole 5-9 shows as a silence on 6-10.
  const std::vector<std::string> rows{"  1 - 5  \tRock", "  6 - 10 \t", " 11 - ...\tBossa"};
  EXPECT_EQ(Rows(s.DrumPattern()), rows);
  ASSERT_EQ(s.WriteEnf(dir.file("pattern.enf")), 1) << LastMessage().toStdString();
  CEMFScore back(NewStore());
  ASSERT_EQ(back.ReadEnf(dir.file("pattern.enf")), 1) << LastMessage().toStdString();
  // A second score reads the saved file, so the rows can come only from what was written.
  EXPECT_EQ(Rows(back.DrumPattern()), rows);
}

}  // namespace
