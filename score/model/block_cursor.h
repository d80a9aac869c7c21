// The four cursor rows of a score header: moving through the tree, queries and block insertion.
// Index arguments: a position, kNextIndex for the block after the current one, or a negative step
// back. Results are depth codes or 1 on success and 0 on failure.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// Gives callers a way to walk and edit a score through the cursor rows stored in
// ScoreHeader::rows. A row holds a depth and block indexes, and its staffSlots array keeps
// separate record offsets per staff. CursorRow checks the header and row number, and CursorSlot
// adds the depth and staff checks, so record-level code fetches its slot there and stops on
// nullptr. Rows let one header hold several places at once: StaffPitchPositionAtPoint copies row 0
// to row 3 and looks at the neighbouring staves from there.
constexpr int kNextIndex = 0x7FFF;

// Saved row position: indexes and the staff's slot offsets.
struct CursorPosition {
  // Block indexes from the outermost level to the innermost.
  int16_t part, page, system, staff;
  // Offsets count bytes from the start of the staff block, so they name the same records only
  // while the bytes before them keep their length. Being 16-bit signed, they reach at most 32767.
  int16_t previousItem, chord, stem, note, previousRecord, current;
  int16_t currentAgain;
};

// The row when header and row number are valid, else nullptr.
inline BlockCursor* CursorRow(ScoreHeader* header, int row) {
  // The header is tested first, so a null header never reaches the rows array.
  if (!header || row < 0 || row >= kScoreRows) return nullptr;
  return &header->rows[row];
}
// The slot of the row's current staff (nullptr above staff depth).
inline StaffSlot* CursorSlot(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  // The depth test comes before the staff index is used, and the bounds keep that index inside
  // staffSlots even when the row holds a bad value.
  if (!c || c->depth < kDepthStaff || c->staff < 0 || c->staff >= kMaxStaves) return nullptr;
  return &c->staffSlots[c->staff];
}

int CursorEnterPart(ScoreHeader* header, int row, int index);
int CursorEnterPage(ScoreHeader* header, int row, int index);
int CursorEnterSystem(ScoreHeader* header, int row, int index);
// An index of -1 asks for the staff before the current one; a 0 result tells the caller that there
// is none to use.
int CursorEnterStaff(ScoreHeader* header, int row, int index);
int CursorLeavePart(ScoreHeader* header, int row);
int CursorLeavePage(ScoreHeader* header, int row);
int CursorLeaveSystem(ScoreHeader* header, int row);
int CursorLeaveStaff(ScoreHeader* header, int row);
int CursorReset(ScoreHeader* header, int row);
uint8_t* CursorSeekStaff(ScoreHeader* header, int row, int part, int page, int system, int staff, int recordOffset,
                         bool byIdentifier);
int CursorStepSystem(ScoreHeader* header, int row, int direction);
int CursorCopyPosition(ScoreHeader* header, int fromRow, int toRow);
int CursorSavePosition(ScoreHeader* header, int row, CursorPosition* out);
int CursorRestorePosition(ScoreHeader* header, int row, const CursorPosition* position);

int CursorGetDepth(ScoreHeader* header, int row);
int ScoreGetPartCount(const ScoreHeader* header);
int CursorGetPageCount(ScoreHeader* header, int row);
int CursorGetSystemCount(ScoreHeader* header, int row);
// The count is an exclusive bound for CursorGetStaffIndex: a following staff exists only when
// index + 1 is less than it.
int CursorGetStaffCount(ScoreHeader* header, int row);
int CursorGetPartIndex(ScoreHeader* header, int row);
int CursorGetPageIndex(ScoreHeader* header, int row);
int CursorGetSystemIndex(ScoreHeader* header, int row);
int CursorGetStaffIndex(ScoreHeader* header, int row);
char* CursorGetPartName(ScoreHeader* header, int row);
char* CursorGetPartShortName(ScoreHeader* header, int row);
ShortRect* CursorGetSystemRect(ScoreHeader* header, int row);
ShortRect* CursorGetStaffRect(ScoreHeader* header, int row);
uint8_t* CursorGetStaffHeader(ScoreHeader* header, int row);
uint8_t* CursorGetPageFormatSlot(ScoreHeader* header, int row);
uint8_t* CursorGetPageFormat(ScoreHeader* header, int row);
uint8_t* CursorGetStaffTable(ScoreHeader* header, int row);
uint8_t* CursorGetActiveStaffTable(ScoreHeader* header, int row);

int CursorSetPageFormat(ScoreHeader* header, int row, const uint8_t* format);
int ScoreInsertPart(ScoreStore* store, ScoreHeader* header, int where, const char* name, const char* shortName);
int ScoreInsertPage(ScoreStore* store, ScoreHeader* header, int where);
int ScoreInsertSystem(ScoreStore* store, ScoreHeader* header, int where, const ShortRect* rect);
int CursorInsertStaff(ScoreHeader* header, int where, const ShortRect* rect);
int SystemSetStaffTable(ScoreStore* store, ScoreHeader* header, int row, const uint8_t* table);
int SystemSyncStaves(ScoreStore* store, ScoreHeader* header, uint8_t* systemTable, uint8_t* newTable);
int SystemBuildStaves(ScoreHeader* header);
int ScoreCopyPartFrom(ScoreStore* store, ScoreHeader* header, int where, ScoreHeader* other);
int ScoreCopyPageFrom(ScoreStore* store, ScoreHeader* header, int where, ScoreHeader* other);
int ScoreCopySystemFrom(ScoreStore* store, ScoreHeader* header, int where, ScoreHeader* other);
int ScoreMoveStaffFrom(ScoreHeader* header, int where, ScoreHeader* other);

uint32_t PackStaffAddress(int part, int page, int system, int staff);
