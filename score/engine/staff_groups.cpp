/*
 * Checks, repairs and edits the three-bit group marks that each staff entry holds per kind of
 * group. A small table wrapper does all reading and writing of those bits, so the other bits of
 * the word survive. The checks walk the staves downward with one open-group state per kind, and
 * closing a group usually means adding the last mark to the staff before. Copying from a part to a
 * system walks both tables side by side, once per kind.
 */
#include "score/engine/staff_groups.h"

#include <algorithm>

#include "score/engine/score_setup_tables.h"
#include "score/model/score_blocks.h"

namespace staff_group {
namespace {

// The group bits of one table, kind by kind.
class GroupTable {
 public:
  // A null table counts as empty, so the loops over it do nothing; a stored count out of range is
  // clamped.
  explicit GroupTable(uint8_t* table)
      : table_(table), count_(table ? std::clamp<int>(staff_table::Count(table), 0, staff_table::kMaxEntries) : 0) {}
  int Count() const { return count_; }
  int Bits(int i, int shift) const { return (Word(i) >> shift) & 7; }
  // Replaces just the three bits at the shift: word 0x0853 with shift 4 and bits 7 becomes 0x0873.
  void SetBits(int i, int shift, int bits) {
    Put16(staff_table::Entry(table_, i), staff_table::kGroups,
          static_cast<uint16_t>((Word(i) & ~(7 << shift)) | ((bits & 7) << shift)));
  }
  void AddBits(int i, int shift, int bits) { SetBits(i, shift, Bits(i, shift) | bits); }
  uint16_t Word(int i) const { return GetU16(staff_table::Entry(table_, i), staff_table::kGroups); }
  void SetWord(int i, uint16_t w) { Put16(staff_table::Entry(table_, i), staff_table::kGroups, w); }

 private:
  uint8_t* table_;
  int count_;
};

// One staff's bits of one kind against the walk's open group; true when inconsistent (repaired with
// fix).
bool CheckGroupStaff(GroupTable& t, int i, int shift, bool fix, bool& open) {
  const int bits = t.Bits(i, shift);
  bool bad = false;
  switch (bits) {
    case kIn:  // inner
      if (!open) {
        // With fix the staff opens a group, so the inner staves after it are sound. Without fix
        // the state stays closed and each of them is reported in turn.
        bad = true;
        if (fix) {
          t.AddBits(i, shift, kFirst);
          open = true;
        }
      }
      break;
    case kIn | kFirst:
      if (open) {
        bad = true;  // the group before it never closed; this one starts anew
        // Adding last turns an inner staff 1 into 5, and a lone first 3 into 7.
        if (fix && i > 0) t.AddBits(i - 1, shift, kLast);
      }
      open = true;
      break;
    case kIn | kLast:
      if (open) {
        open = false;
      } else {
        // A last staff with no group before it becomes a group of its own, closed.
        bad = true;
        if (fix) t.AddBits(i, shift, kFirst);
      }
      break;
    default:  // not grouped, a group of one, or marks without in
      if (open) {
        bad = true;
        if (fix && i > 0) t.AddBits(i - 1, shift, kLast);
        open = false;
      }
      break;
  }
  return bad;
}

}  // namespace
}  // namespace staff_group

int staff_group::ShiftOfKind(int kind) { return kind == 16 ? kBracket : kind == 256 ? kBrace : kBarline; }

int CopyBracketFlags(const uint8_t* partTable, uint8_t* systemTable) {
  using namespace staff_group;
  using namespace staff_table;
  const int parts = std::clamp<int>(Count(partTable), 0, kMaxEntries);
  GroupTable system(systemTable);
  const int staves = system.Count();
  // Clears the old groups of every kind at once and leaves the other bits of the word alone.
  for (int j = 0; j < staves; ++j) system.SetWord(j, system.Word(j) & ~staff_group::kAllGroupBits);
  for (int shift : {kBracket, kBrace, kBarline}) {
    auto closePrevious = [&](int j) {
      if (j > 0 && (system.Bits(j - 1, shift) & kIn)) system.AddBits(j - 1, shift, kLast);
    };
    // This index is not reset between system staves, so every part staff is merged once; the
    // system must show its staves in part order.
    int i = 0;
    for (int j = 0; j < staves; ++j) {
      // The part staff the system staff shows, found by its identifier (identifiers may start at 1).
      const int id = Entry(systemTable, j)[kId];
      const int place = StaffTableFindById(partTable, id);
      // An identifier that the part table lacks is taken as the position itself.
      const int ordinal = place >= 0 ? place : id;
      int a = 0;
      // Merges the hidden staves before the shown one, then the shown one. Part marks 3, 1, 5 with
      // the first staff hidden give 3, 5.
      for (; i <= ordinal && i < parts; ++i) {
        const int p = (GetU16(partTable + kEntries + kEntrySize * i, kGroups) >> shift) & 7;
        if (p == kIn) {
          a |= kIn;
        } else if (p == (kIn | kFirst)) {
          closePrevious(j);
          // A last mark collected from a hidden group is dropped, because the group starting here
          // is another one.
          a = (a & ~kLast) | kIn | kFirst;
        } else if (p == (kIn | kLast)) {
          a |= kIn | kLast;
        } else if (p == 7) {
          closePrevious(j);
          a |= 7;
        } else {
          // An ungrouped staff also wipes what hidden staves before it had collected.
          closePrevious(j);
          a = 0;
        }
      }
      system.SetBits(j, shift, a);
    }
    if (staves > 0 && (system.Bits(staves - 1, shift) & kIn)) system.AddBits(staves - 1, shift, kLast);
  }
  return 1;
}

int CheckBracketBraceGroups(uint8_t* table, bool fix) {
  using namespace staff_group;
  GroupTable t(table);
  const int n = t.Count();
  bool bracketOpen = false, braceOpen = false;
  int last = -1;
  for (int i = 0; i < n; ++i) {
    // The bracket is repaired before the brace is looked at, since its first and last marks decide
    // where the brace is cut.
    bool bad = CheckGroupStaff(t, i, kBracket, fix, bracketOpen);
    // A bracket's first and last staves cut the brace group they stand in.
    const int bracket = t.Bits(i, kBracket), brace = t.Bits(i, kBrace);
    // Bracket 0, 3, 5 beside brace 3, 1, 5 makes the middle brace staff a first; the brace check
    // below then closes the staff above, giving 7, 3, 5.
    if ((bracket & (kIn | kFirst)) == (kIn | kFirst) && (brace & kIn) && !(brace & kFirst)) {
      bad = true;
      if (fix) t.AddBits(i, kBrace, kFirst);
    }
    // The brace bits are read again because the step above may have changed them.
    if ((bracket & (kIn | kLast)) == (kIn | kLast) && (t.Bits(i, kBrace) & kIn) && !(t.Bits(i, kBrace) & kLast)) {
      bad = true;
      if (fix) t.AddBits(i, kBrace, kLast);
    }
    bad = CheckGroupStaff(t, i, kBrace, fix, braceOpen) || bad;
    if (bad) {
      if (!fix) return i;
      last = i;
    }
  }
  // A group still open at the end closes on the last staff.
  if (n > 0 && (bracketOpen || braceOpen)) {
    if (!fix) return n - 1;
    if (bracketOpen) t.AddBits(n - 1, kBracket, kLast);
    if (braceOpen) t.AddBits(n - 1, kBrace, kLast);
    last = n - 1;
  }
  return last;
}

int CheckBarlineGroups(uint8_t* table, bool fix) {
  using namespace staff_group;
  GroupTable t(table);
  const int n = t.Count();
  bool open = false;
  int last = -1;
  for (int i = 0; i < n; ++i)
    if (CheckGroupStaff(t, i, kBarline, fix, open)) last = i;
  // Written whatever fix says, and not counted in the result.
  if (n > 0 && (t.Bits(n - 1, kBarline) & kIn)) t.AddBits(n - 1, kBarline, kLast);
  return last;
}

// The ends are completed first because the checks treat a first or last mark without its in bit as
// ungrouped.
int UpdateStaffGroupFlags(uint8_t* table) {
  CompleteGroupEnds(table);
  CheckBracketBraceGroups(table, true);
  return CheckBarlineGroups(table, true);
}

void SetStaffGroup(uint8_t* table, int shift, const std::vector<int>& rows) {
  using namespace staff_group;
  GroupTable t(table);
  // Rows outside the table are dropped before the ends are chosen, so they can't take the first or
  // last mark.
  std::vector<int> valid;
  for (int r : rows)
    if (r >= 0 && r < t.Count()) valid.push_back(r);
  if (valid.empty()) return;
  if (valid.size() == 1) {
    t.SetBits(valid.front(), shift, 7);
    return;
  }
  // Rows 2, 4 and 5 get 3, 1 and 5; row 3 is left as it was.
  for (size_t k = 0; k < valid.size(); ++k)
    t.SetBits(valid[k], shift, k == 0 ? kIn | kFirst : k + 1 == valid.size() ? kIn | kLast : kIn);
}

void ClearStaffGroupBits(uint8_t* table, uint16_t mask, const std::vector<int>& rows) {
  using namespace staff_group;
  GroupTable t(table);
  for (int r : rows)
    if (r >= 0 && r < t.Count()) t.SetWord(r, t.Word(r) & ~(mask & staff_group::kAllGroupBits));
}

void FillBarlineGroups(uint8_t* table) {
  using namespace staff_group;
  GroupTable t(table);
  const int n = t.Count();
  for (int i = 0; i < n; ++i) {
    const int bits = t.Bits(i, kBarline);
    const int previous = i > 0 ? t.Bits(i - 1, kBarline) : 0;
    switch (bits) {
      case 2: case 4: case 6:  // a mark without in stays
        break;
      case 3: case 7:
        if (i > 0 && (previous & kIn)) t.AddBits(i - 1, kBarline, kLast);
        break;
      default: {  // 0, 1, 5
        int a = bits | kIn;
        // Continues the group above unless that one is closed or absent. Marks 0, 0, 3, 5, 0 end
        // up as 3, 5, 3, 5, 7.
        if (i == 0 || !(previous & kIn) || (previous & kLast)) a |= kFirst;
        t.SetBits(i, kBarline, a);
        break;
      }
    }
  }
  if (n > 0 && (t.Bits(n - 1, kBarline) & kIn)) t.AddBits(n - 1, kBarline, kLast);
}

void RebuildBarlineGroupsFromBrackets(uint8_t* table) {
  using namespace staff_group;
  GroupTable t(table);
  const int n = t.Count();
  // Compares only the two in bits, so first and last marks do not count as a change of membership.
  auto membership = [&](int i) { return t.Word(i) & ((kIn << kBracket) | (kIn << kBrace)); };
  for (int i = 0; i < n; ++i) {
    // Two adjacent groups have equal membership, so only the first mark shows the cut between
    // them.
    const bool starts = i == 0 || membership(i) != membership(i - 1) || (t.Bits(i, kBracket) & kFirst) ||
                        (t.Bits(i, kBrace) & kFirst);
    if (starts) {
      t.SetBits(i, kBarline, kIn | kFirst);
      if (i > 0) t.AddBits(i - 1, kBarline, kLast);
    } else {
      t.SetBits(i, kBarline, kIn);
    }
  }
  if (n > 0) t.AddBits(n - 1, kBarline, kLast);
}

void DropGroupMarksWithoutIn(uint8_t* table) {
  using namespace staff_group;
  GroupTable t(table);
  for (int i = 0; i < t.Count(); ++i)
    for (int shift : {kBarline, kBracket, kBrace})
      if (!(t.Bits(i, shift) & kIn)) t.SetBits(i, shift, 0);
}

void CompleteGroupEnds(uint8_t* table) {
  using namespace staff_group;
  GroupTable t(table);
  const int n = t.Count();
  for (int shift : {kBarline, kBracket, kBrace})
    for (int i = 0; i < n; ++i) {
      // Only a bare first mark starts the search, and only a bare last mark ends it: 2, 0, 4
      // becomes 3, 1, 5, while 2, 0, 3 stays.
      if (t.Bits(i, shift) != kFirst) continue;
      int j = i + 1;
      while (j < n && t.Bits(j, shift) == 0) ++j;
      if (j >= n || t.Bits(j, shift) != kLast) continue;
      t.SetBits(i, shift, kIn | kFirst);
      for (int k = i + 1; k < j; ++k) t.SetBits(k, shift, kIn);
      t.SetBits(j, shift, kIn | kLast);
      // The search goes on after the completed group.
      i = j;
    }
}
