// Staff groups of a staff table: bracket, brace and barline groups in the 16-bit group flags of each
// entry, three bits per kind (in 1, first 2, last 4: 3 opens a group, 1 continues it, 5 closes it,
// 7 is a group of one staff, 0 not grouped). The other bits of the field (0x0888, 0xF000) are never
// touched. Checks and repairs of a table, the copy of a part's groups into a system that may hide
// some of its staves, and the table edits of the Bracketing Options dialog. Every routine returns at
// once on an empty table.
#pragma once

#include <cstdint>
#include <vector>

namespace staff_group {
// The kinds by the shift of their three bits, and the masks of all three.
constexpr int kBarline = 0, kBracket = 4, kBrace = 8;
constexpr uint16_t kIn = 1, kFirst = 2, kLast = 4;
constexpr uint16_t kAllGroupBits = 0x777;
// The dialog's kind arguments (barline 1, bracket 16, brace 256) as shifts.
int ShiftOfKind(int kind);
}  // namespace staff_group

// Gives the system table the groups of its part table: part staves hidden from the system merge
// their marks into the next shown staff, and a group cut by hidden staves closes on the last shown
// one; 1.
int CopyBracketFlags(const uint8_t* partTable, uint8_t* systemTable);

// Bracket and brace groups checked staff by staff (a brace group is cut where a bracket group starts
// or ends). Without fix: the index of the first inconsistent staff, -1 when the table is sound.
// With fix: every inconsistency repaired, the index of the last one repaired or -1. A group still
// open after the last staff is inconsistent at that staff and closed there by the fix.
int CheckBracketBraceGroups(uint8_t* table, bool fix);
// The same rules for barline groups over every staff (no early stop); the last staff, when in a
// group, always gets last. The last inconsistent index or -1.
int CheckBarlineGroups(uint8_t* table, bool fix);
// Groups marked by their ends completed, bracket and brace groups repaired, then barline groups;
// the barline check's result. Run on a
// part's table after every change of its staves, before its groups go to the systems.
int UpdateStaffGroupFlags(uint8_t* table);

// The Bracketing Options dialog's edits (rows are staff indexes of the table, ascending).
// One kind's bits over the rows: a single row gets 7, else the first 3, the last 5 and the ones in
// between 1 (rows not selected keep theirs, whether or not the selection is contiguous).
void SetStaffGroup(uint8_t* table, int shift, const std::vector<int>& rows);
// Clears `mask` of the group bits of the rows.
void ClearStaffGroupBits(uint8_t* table, uint16_t mask, const std::vector<int>& rows);
// Every staff into a barline group, the groups already there kept.
void FillBarlineGroups(uint8_t* table);
// Barline groups as the runs of equal bracket and brace membership, cut where a bracket or brace
// group starts.
void RebuildBarlineGroupsFromBrackets(uint8_t* table);
// A kind's first and last marks are dropped where its in bit is missing.
void DropGroupMarksWithoutIn(uint8_t* table);
// Files may mark a group by its two ends alone, without the in bits (a brace over two staves as
// first and last): the staves from such a first mark to the next last mark of its kind, with no
// other mark of that kind between, become the group.
void CompleteGroupEnds(uint8_t* table);
