/*
 * Ties palette tools to record tags, subtypes and drawing symbols in four constant tables, and
 * searches them by tool or by tag. The searches run through the virtual GetCount and GetEntries,
 * so they serve any table derived from KindTable. They stop at the first match, which makes the
 * row order matter wherever a tool or tag occurs more than once. The index they return leads back
 * to the entry through GetEntries.
 */
#include "score/engine/kind_table.h"

#include <cstring>

#include "score/engine/glyph_metrics.h"

namespace {

// The array type admits a literal of exactly four characters plus its terminator, and the
// terminator is dropped because the entry has room for four bytes only.
constexpr KindTableEntry E(const char (&tag)[5], uint16_t tool, uint16_t subtype, uint16_t symbol) {
  return KindTableEntry{{tag[0], tag[1], tag[2], tag[3]}, tool, subtype, symbol};
}

// Tool 16536 stands at index 5 with subtype 1 and again at index 15 with subtype 11, so
// FindByValue returns the number row. The letter rows are reached by tag and subtype.
constexpr KindTableEntry kPlaying[] = {
    E("bowg", 16549, 0, kGlyphDownBow), E("bowg", 16550, 1, kGlyphUpBow), E("brth", 16551, 0, kGlyphBreath),
    E("pedl", 16532, 1, kGlyphPedalDown), E("pedl", 16533, 0, kGlyphPedalUp),
    // Rehearsal numbers 1-10, then the same tools again for the letters.
    E("fing", 16536, 1, kGlyphRehearsal1), E("fing", 16537, 2, kGlyphRehearsal2), E("fing", 16538, 3, kGlyphRehearsal3),
    E("fing", 16539, 4, kGlyphRehearsal4), E("fing", 16540, 5, kGlyphRehearsal5), E("fing", 16541, 6, kGlyphRehearsal6),
    E("fing", 16542, 7, kGlyphRehearsal7), E("fing", 16543, 8, kGlyphRehearsal8), E("fing", 16544, 9, kGlyphRehearsal9),
    E("fing", 16545, 10, kGlyphRehearsal10),
    E("fing", 16536, 11, kGlyphRehearsalA), E("fing", 16537, 12, kGlyphRehearsalB), E("fing", 16538, 13, kGlyphRehearsalC),
    E("fing", 16539, 14, kGlyphRehearsalD), E("fing", 16540, 15, kGlyphRehearsalE), E("fing", 16541, 16, kGlyphRehearsalF),
    E("fing", 16542, 17, kGlyphRehearsalG), E("fing", 16543, 18, kGlyphRehearsalH), E("fing", 16544, 19, kGlyphRehearsalI),
    E("fing", 16545, 20, kGlyphRehearsalJ),
};

// Tools 16506 and 16507 also stand in kDynamics under another tag, so a tool id alone does not
// tell which table it belongs to.
constexpr KindTableEntry kAccents[] = {
    E("all8", 16546, 4096, 1033), E("all8", 16547, 8192, 1034), E("ritt", 16526, 16, 1008),
    E("acct", 16527, 4, 1009),    E("acct", 16552, 8, 1010),    E("cres", 16506, 1, 1013),
    E("cres", 16507, 2, 1014),
};

// The rows are not sorted by subtype: subtype 3 is at index 1, after subtype 13. An index must
// therefore not be used as a subtype.
constexpr KindTableEntry kDynamics[] = {
    E("dyns", 16554, 13, 1022), E("dyns", 16508, 3, 1023),  E("dyns", 16509, 4, 1024),
    E("dyns", 16510, 5, 1025),  E("dyns", 16511, 6, 1026),  E("dyns", 16558, 15, 1027),
    E("dyns", 16512, 7, 1028),  E("dyns", 16513, 8, 1029),  E("dyns", 16514, 9, 1030),
    E("dyns", 16515, 10, 1031), E("dyns", 16555, 14, 1032), E("dyns", 16506, 1, 1013),
    E("dyns", 16507, 2, 1014),  E("dyns", 16516, 11, 1011), E("dyns", 16517, 12, 1012),
};

constexpr KindTableEntry kRepeats[] = {
    E("repe", 16462, 1, 1015), E("repe", 16464, 2, 1016),  E("repe", 16463, 3, 1017),
    E("repe", 16465, 4, 1018), E("repe", 16466, 5, 1019),  E("repe", 16467, 6, kGlyphSegno),
    E("repe", 16470, 7, 1020), E("repe", 16471, 8, kGlyphCoda),   E("repe", 16472, 9, 1021),
    E("repe", 16473, 10, kGlyphMeasureRepeat), E("repe", 16559, 11, 1035), E("repe", 16560, 12, 1036),
};

template <size_t N>
constexpr int Count(const KindTableEntry (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

// Each table object keeps just a pointer and a count, so its array must live as long as the object
// does; both have static storage here.
const ConstKindTable KindTablePlaying(kPlaying, Count(kPlaying));
const ConstKindTable KindTableAccents(kAccents, Count(kAccents));
const ConstKindTable KindTableDynamics(kDynamics, Count(kDynamics));
const ConstKindTable KindTableRepeats(kRepeats, Count(kRepeats));

const KindTableEntry* ConstKindTable::GetEntries(int index) const {
  return index >= 0 && index < count_ ? &entries_[index] : nullptr;
}

int KindTable::FindByValue(int toolId) const {
  for (int i = 0; i < GetCount(); ++i) {
    // The loop bound keeps the index in range, so GetEntries of a ConstKindTable cannot return
    // null here.
    if (GetEntries(i)->toolId == toolId) return i;
  }
  return -1;
}

int KindTable::FindByTag(const char tag[4], int subtype) const {
  for (int i = 0; i < GetCount(); ++i) {
    const KindTableEntry* e = GetEntries(i);
    if (std::memcmp(e->tag, tag, 4) == 0 && (subtype == -1 || e->subtype == subtype)) return i;
  }
  return -1;
}

int KindTable::FindByTag24(const char tag[4], int subtype, char fourth) const {
  for (int i = 0; i < GetCount(); ++i) {
    const KindTableEntry* e = GetEntries(i);
    // With '^' as the fourth character, an entry tagged "cres" is compared as "cre^". The change
    // is made in a local copy, as the entries are constant.
    const char changed[4] = {e->tag[0], e->tag[1], e->tag[2], fourth};
    if (std::memcmp(changed, tag, 4) == 0 && (subtype == -1 || e->subtype == subtype)) return i;
  }
  return -1;
}
