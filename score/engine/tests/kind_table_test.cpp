/*
 * Checks the lookups of the kind tables, which tie a four-character tag and a subtype to a tool
 * number and a symbol, against fixed entry indexes. The searches return an index or -1, and
 * GetEntries turns an index back into an entry or nullptr. The last test closes the circle by
 * finding each entry again from its own tag and subtype. The indexes expected here depend on the
 * order of the entries, so inserting one shifts those behind it.
 */
#include <gtest/gtest.h>

#include "score/engine/glyph_metrics.h"
#include "score/engine/kind_table.h"

// Where several entries match, the first one counts: tool 16545 is found at 14 although entry 24
// carries it too, and cres with subtype -1, which accepts any subtype, gives 5 while subtype 2
// gives 6. FindByTag24 wants three letters and the mark character, so cre^ finds cres, but the
// full tag cres is refused.
TEST(KindTable, Searches) {
  const struct {
    const char* name;
    const KindTable& table;
    int (*search)(const KindTable&);
    int expected;
  } cases[] = {
      {"first fing entry of a tool", KindTablePlaying, [](const KindTable& t) { return t.FindByValue(16536); }, 5},
      {"last tool", KindTablePlaying, [](const KindTable& t) { return t.FindByValue(16545); }, 14},
      {"unknown tool", KindTablePlaying, [](const KindTable& t) { return t.FindByValue(16400); }, -1},
      {"decel.", KindTableAccents, [](const KindTable& t) { return t.FindByValue(16552); }, 4},
      {"cres any subtype", KindTableAccents, [](const KindTable& t) { return t.FindByTag("cres", -1); }, 5},
      {"cres subtype 2", KindTableAccents, [](const KindTable& t) { return t.FindByTag("cres", 2); }, 6},
      {"cres is dyns in dynamics", KindTableDynamics, [](const KindTable& t) { return t.FindByTag("cres", -1); }, -1},
      {"dyns subtype 2", KindTableDynamics, [](const KindTable& t) { return t.FindByTag("dyns", 2); }, 12},
      {"dyns subtype 99", KindTableDynamics, [](const KindTable& t) { return t.FindByTag("dyns", 99); }, -1},
      {"fing letter", KindTablePlaying, [](const KindTable& t) { return t.FindByTag("fing", 11); }, 15},
      {"pedal down", KindTablePlaying, [](const KindTable& t) { return t.FindByTag("pedl", 0); }, 4},
      {"coda", KindTableRepeats, [](const KindTable& t) { return t.FindByTag("repe", 8); }, 7},
      {"cre^", KindTableAccents, [](const KindTable& t) { return t.FindByTag24("cre^", -1, '^'); }, 5},
      {"all^ basso", KindTableAccents, [](const KindTable& t) { return t.FindByTag24("all^", 8192, '^'); }, 1},
      {"acc^", KindTableAccents, [](const KindTable& t) { return t.FindByTag24("acc^", 8, '^'); }, 4},
      {"rit^", KindTableAccents, [](const KindTable& t) { return t.FindByTag24("rit^", -1, '^'); }, 2},
      {"sfz^", KindTableAccents, [](const KindTable& t) { return t.FindByTag24("sfz^", -1, '^'); }, -1},
      {"plain tag is no continuation", KindTableAccents, [](const KindTable& t) { return t.FindByTag24("cres", -1, '^'); }, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.search(c.table), c.expected) << c.name;
}

// A table without entries must answer -1 without reading its null pointer. The repeats table has
// 12 entries, so 12 is the first index past its end.
TEST(KindTable, EmptyTableAndBounds) {
  const ConstKindTable empty(nullptr, 0);
  EXPECT_EQ(empty.FindByValue(16536), -1);
  EXPECT_EQ(empty.FindByTag("dyns", -1), -1);
  EXPECT_EQ(empty.FindByTag24("cre^", -1, '^'), -1);
  EXPECT_EQ(KindTableRepeats.GetEntries(12), nullptr);
  EXPECT_EQ(KindTableRepeats.GetEntries(-1), nullptr);
}

// Every entry draws with a symbol that has a size, and a table never repeats a (tag, subtype).
TEST(KindTable, EntriesAreSound) {
  const struct {
    const char* name;
    const KindTable& table;
    int count;
  } tables[] = {{"marks", KindTablePlaying, 25},
                {"line marks", KindTableAccents, 7},
                {"dynamics", KindTableDynamics, 15},
                {"repeats", KindTableRepeats, 12}};
  for (const auto& t : tables) {
    // GetEntries gives nullptr outside the table, so a wrong count has to stop the test before the
    // loop dereferences e.
    ASSERT_EQ(t.table.GetCount(), t.count) << t.name;
    for (int i = 0; i < t.count; ++i) {
      const KindTableEntry* e = t.table.GetEntries(i);
      EXPECT_GT(GetGlyphWidth(e->symbol), 0) << t.name << " entry " << i;
      EXPECT_EQ(t.table.FindByTag(e->tag, e->subtype), i) << t.name << " entry " << i;
    }
  }
  const KindTableEntry* last = KindTablePlaying.GetEntries(24);
  // The tag is read as exactly four characters, so no terminator is relied on.
  EXPECT_EQ(std::string(last->tag, 4), "fing");
  EXPECT_EQ(last->toolId, 16545);
  EXPECT_EQ(last->subtype, 20);
  EXPECT_EQ(last->symbol, 138);
}
