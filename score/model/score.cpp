/*
 * Gives the rest of the program one object over a score header, its cursor rows and its undo
 * steps. Most methods pass a row to the block cursor functions, where part, page, system and staff
 * are entered in that order, each inside the one before. Staff addresses pack those four indexes
 * into one number, to be stored, compared or entered again. BeginUndoStep and EndUndoStep bracket
 * a change, and a hold can put off the end. The guards at the bottom save row positions and put
 * them back, so helpers can borrow a row.
 */
#include "score/model/score.h"

#include <cstring>

#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/score_removal.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score/model/undo_kinds.h"

namespace {

// Turns a depth into an index of the arrays ordered part, page, system, staff; any depth not
// listed counts as staff, the deepest.
int DepthLevel(int depth) {
  switch (depth) {
    case kDepthPart: return 0;
    case kDepthPage: return 1;
    case kDepthSystem: return 2;
    default: return 3;
  }
}

void ToRect(const ShortRect* r, RECT* out) {
  if (r)
    r->ToRect(out);
  else
    *out = RECT{};
}

}  // namespace

CScore::CScore(ScoreStore* store, ScoreHeader* header) : store_(store), header_(header) {
  AdoptHeader();
  InitControllers();
}

CScore::~CScore() = default;

ScoreHeader* CScore::Bind() const { return header_; }

void CScore::AdoptHeader() {
  // A header that already names a store keeps it; only an empty link is filled in.
  if (header_ && store_ && !header_->store) header_->store = store_;
}

void CScore::SetScoreHeader(ScoreHeader* header) {
  header_ = header;
  AdoptHeader();
}

ScoreHeader* CScore::GetScoreHeader() { return Bind(); }

int CScore::EnterPart(int row, int n) { return CursorEnterPart(Bind(), row, n); }
int CScore::EnterPage(int row, int n) { return CursorEnterPage(Bind(), row, n); }
int CScore::EnterSystem(int row, int n) { return CursorEnterSystem(Bind(), row, n); }
int CScore::EnterStaff(int row, int n) { return CursorEnterStaff(Bind(), row, n); }
int CScore::GetPartIndex(int row) { return CursorGetPartIndex(Bind(), row); }

// systemNumber counts from 0 through the whole score, not within the part: if part 0 has 5
// systems, the second system of part 1 is number 6. The part searched is the one row 0 stands in.
bool CScore::IsStaffUsedElsewhere(int id, int systemNumber) {
  ScoreHeader* h = Bind();
  const int part = CursorGetPartIndex(h, 0);
  if (part < 0 || !CursorRow(h, 3)) return false;
  // Row 3 does the walking, so row 0 stays where it is; the guard puts row 3 back on every way
  // out.
  CCursorGuard keep(this, 3, false);
  int number = 0;
  // Adds up the systems of the earlier parts, so that number is right for the first system of this
  // part.
  for (int p = 0; p < part; ++p)
    if (CursorEnterPart(h, 3, p))
      for (int g = 0; g < CursorGetPageCount(h, 3); ++g)
        if (CursorEnterPage(h, 3, g)) number += CursorGetSystemCount(h, 3);
  if (!CursorEnterPart(h, 3, part)) return false;
  for (int g = 0; g < CursorGetPageCount(h, 3); ++g) {
    if (!CursorEnterPage(h, 3, g)) continue;
    for (int y = 0; y < CursorGetSystemCount(h, 3); ++y, ++number) {
      // number goes up in the loop header, so skipping the system asked about still counts it.
      if (number == systemNumber || !CursorEnterSystem(h, 3, y)) continue;
      const uint8_t* t = CursorRow(h, 3)->systemBlock + system_block::kStaffTable;
      for (int k = 0; k < staff_table::Count(t); ++k)
        if (staff_table::Entry(const_cast<uint8_t*>(t), k)[staff_table::kId] == id) return true;
    }
  }
  return false;
}
int CScore::GetPageIndex(int row) { return CursorGetPageIndex(Bind(), row); }
int CScore::GetSystemIndex(int row) { return CursorGetSystemIndex(Bind(), row); }
int CScore::GetStaffIndex(int row) { return CursorGetStaffIndex(Bind(), row); }
int CScore::GetPageCount(int row) { return CursorGetPageCount(Bind(), row); }
uint8_t* CScore::GetActiveStaffTable(int row) { return CursorGetActiveStaffTable(Bind(), row); }
uint8_t* CScore::GetStaffKindTable() { return ScoreGetStaffKindTable(Bind()); }
uint8_t* CScore::GetStaffHeader(int row) { return CursorGetStaffHeader(Bind(), row); }
int CScore::SeekRecord(int row, int offset) { return CursorSeekRecord(Bind(), row, offset); }

// Leaves the level just below the depth asked for: to stand at page depth, the system is left.
// Staff depth has nothing below it and gives 0.
int CScore::LeaveToDepth(int row, int depth) {
  ScoreHeader* h = Bind();
  switch (depth) {
    case kDepthScore: return CursorLeavePart(h, row);
    case kDepthPart: return CursorLeavePage(h, row);
    case kDepthPage: return CursorLeaveSystem(h, row);
    case kDepthSystem: return CursorLeaveStaff(h, row);
    default: return 0;
  }
}

uint8_t* CScore::GetPageBlock(int row) {
  BlockCursor* c = CursorRow(Bind(), row);
  return c ? c->pageBlock : nullptr;
}

uint8_t* CScore::GetPartStaffTable(int row) {
  BlockCursor* c = CursorRow(Bind(), row);
  return c && c->partBlock ? c->partBlock + part_block::kStaffTable : nullptr;
}

int CScore::IsPartSelected(int row) {
  BlockCursor* c = CursorRow(Bind(), row);
  return c && c->partBlock ? (c->partBlock[part_block::kFlags] & 0x80) != 0 : 0;
}

int CScore::GetSystemRect(int row, RECT* rect) {
  if (!rect) return 0;
  const ShortRect* r = CursorGetSystemRect(Bind(), row);
  ToRect(r, rect);
  return r != nullptr;
}

int CScore::GetStaffRect(int row, RECT* rect) {
  if (!rect) return 0;
  const ShortRect* r = CursorGetStaffRect(Bind(), row);
  ToRect(r, rect);
  return r != nullptr;
}

POINT CScore::GetStaffOrigin(int row) {
  const ShortRect* r = CursorGetStaffRect(Bind(), row);
  // Without a staff the origin is 0,0, which a staff at the corner gives as well; GetStaffRect
  // tells the two apart.
  return r ? POINT{r->left, r->top} : POINT{};
}

void CScore::SetSystemRect(int row, const RECT& rect) {
  if (ShortRect* r = CursorGetSystemRect(Bind(), row)) r->FromRect(rect);
}

void CScore::SetStaffRect(int row, const RECT& rect) {
  if (ShortRect* r = CursorGetStaffRect(Bind(), row)) r->FromRect(rect);
}

// Replaces row 0's whole slot at once, so the offsets and the record pointer stay in step. The
// pointer is worked out from current, which must therefore be an offset in the staff block the row
// has now.
int CScore::SetStaffSlot(int previousItem, int chord, int stem, int note, int previousRecord, int current) {
  ScoreHeader* h = Bind();
  StaffSlot* slot = CursorSlot(h, 0);
  if (!slot) return 0;
  *slot = StaffSlot{static_cast<int16_t>(previousItem), static_cast<int16_t>(chord), static_cast<int16_t>(stem),
                    static_cast<int16_t>(note), static_cast<int16_t>(previousRecord), static_cast<int16_t>(current),
                    StreamRecordAt(h->rows[0].staffBlock, current)};
  return 1;
}

int CScore::GetStaffId(int row, int n) {
  uint8_t* table = GetActiveStaffTable(row);
  if (!table || n < 0 || n >= staff_table::Count(table) || n >= kMaxStaves) return -1;
  return staff_table::Entry(table, n)[staff_table::kId];
}

int CScore::FindStaffById(int row, int id) { return CursorFindStaffById(Bind(), row, id); }

int CScore::EnterStaffById(int row, int id) {
  // Identifiers are looked up in the active system's staves, so a system must have been entered.
  if (CursorGetDepth(Bind(), row) < kDepthSystem) return -1;
  const int index = FindStaffById(row, id);
  if (index < 0 || !EnterStaff(row, index)) return -1;
  return index;
}

uint32_t CScore::GetStaffAddress(int row) {
  return PackStaffAddress(GetPartIndex(row), GetPageIndex(row), GetSystemIndex(row), GetStaffIndex(row));
}

// The row goes into the top two bits. Decoding masks the part to five bits, so an address with a
// row still decodes to the same staff.
uint32_t CScore::GetRowStaffAddress(int row) {
  return GetStaffAddress(row) | (static_cast<uint32_t>(row & 3) << 30);
}

// Address 0x01020304 is part 1, page 2, system 3, staff 4. Row -1 only splits the address and
// moves nothing; the four outputs may each be null.
int CScore::DecodeStaffAddress(uint32_t address, int row, int* part, int* page, int* system, int* staff) {
  const int p = (address >> 24) & 0x1F, pg = (address >> 16) & 0xFF, sy = (address >> 8) & 0xFF, st = address & 0xFF;
  if (part) *part = p;
  if (page) *page = pg;
  if (system) *system = sy;
  if (staff) *staff = st;
  if (row == -1) return 1;
  return EnterPart(row, p) && EnterPage(row, pg) && EnterSystem(row, sy) && EnterStaff(row, st) ? 1 : 0;
}

int CScore::SeekAddress(uint32_t address, int row) {
  return DecodeStaffAddress(address, row, nullptr, nullptr, nullptr, nullptr);
}

// Moves only as far as needed and returns which levels were entered, one bit for each, or 0 when
// the row already stood there. Result 0x8000 means failure, or an address outside the part being
// viewed.
int CScore::SeekStaffAddress(int row, uint32_t address) {
  const int wanted[] = {static_cast<int>((address >> 24) & 0x1F), static_cast<int>((address >> 16) & 0xFF),
                        static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF)};
  if (wanted[0] != viewState_.CurrentPart()) return 0x8000;
  int moves = 0;
  bool entered = false;
  for (int level = 0; level < 4; ++level) {
    const int current[] = {GetPartIndex(row), GetPageIndex(row), GetSystemIndex(row), GetStaffIndex(row)};
    // Levels that already match are skipped until the first change. If only the system differs,
    // system and staff are entered, and the result is (kDepthPart << 2) + (kDepthPart << 3).
    if (!entered && current[level] == wanted[level]) continue;
    int result = 0;
    switch (level) {
      case 0: result = EnterPart(row, wanted[0]); break;
      case 1: result = EnterPage(row, wanted[1]); break;
      case 2: result = EnterSystem(row, wanted[2]); break;
      default: result = EnterStaff(row, wanted[3]); break;
    }
    if (!result) return 0x8000;
    moves += kDepthPart << level;
    entered = true;  // deeper levels were left and must be entered again
  }
  return moves;
}

// Moves nothing. The outermost level that differs decides the result, which has one bit for it and
// one for each level below: staff 256, system 256 + 128 = 384, page 448, part 480.
int CScore::CompareStaffAddress(int row, uint32_t address) {
  if (static_cast<int>((address >> 24) & 0x1F) != viewState_.CurrentPart()) return 0x8000;
  if (GetPartIndex(row) != static_cast<int>((address >> 24) & 0x1F)) return 480;
  if (GetPageIndex(row) != static_cast<int>((address >> 16) & 0xFF)) return 448;
  if (GetSystemIndex(row) != static_cast<int>((address >> 8) & 0xFF)) return 384;
  if (GetStaffIndex(row) != static_cast<int>(address & 0xFF)) return 256;
  return 0;
}

// Row -1 means the caller has no row to spare, so row 3 is borrowed; with any other row, that row
// is left on the staff found.
int CScore::FindStaffInSystem(uint32_t address, uint32_t* out, bool byIdentifier, int row, bool next) {
  const bool borrowed = row == -1;
  const int r = borrowed ? 3 : row;
  CursorPosition saved{};
  if (borrowed) CursorSavePosition(Bind(), 3, &saved);
  int found = 0;
  if (SeekAddress(address, r)) {
    const int staff = GetStaffIndex(r);
    // The identifier must be read before moving, as it comes from the staff table of the system
    // being left.
    const int id = GetStaffId(r, staff);
    if (id >= 0) {
      const int moved = next ? EnterNextSystem(r) : EnterPreviousSystem(r);
      if (moved) {
        // By identifier the staff may stand at another index in the neighbouring system. By index,
        // it counts as missing when that system has too few staves.
        const int index = byIdentifier ? FindStaffById(r, id) : (staff < CursorGetStaffCount(Bind(), r) ? staff : -1);
        if (index >= 0 && EnterStaff(r, index)) {
          if (out) *out = PackStaffAddress(GetPartIndex(r), GetPageIndex(r), GetSystemIndex(r), index);
          found = 1;
        }
      }
    }
  }
  if (borrowed) {
    CursorEnterPage(Bind(), 3, saved.page);
    CursorEnterSystem(Bind(), 3, saved.system);
    CursorEnterStaff(Bind(), 3, saved.staff);
  }
  return found;
}

int CScore::FindStaffInPreviousSystem(uint32_t address, uint32_t* out, bool byIdentifier, int row) {
  return FindStaffInSystem(address, out, byIdentifier, row, false);
}

int CScore::FindStaffInNextSystem(uint32_t address, uint32_t* out, bool byIdentifier, int row) {
  return FindStaffInSystem(address, out, byIdentifier, row, true);
}

// Each byte is a number of steps from the first part, page, system or staff. Row -1 has nothing to
// move and succeeds.
int CScore::SeekByCounts(uint32_t counts, int row) {
  if (row == -1) return 1;
  const int parts = (counts >> 24) & 0xFF, pages = (counts >> 16) & 0xFF, systems = (counts >> 8) & 0xFF,
            staves = counts & 0xFF;
  if (!EnterPart(row, 0)) return 0;
  for (int i = 0; i < parts; ++i)
    if (!EnterPart(row, kNextIndex)) return 0;
  if (!EnterPage(row, 0)) return 0;
  for (int i = 0; i < pages; ++i)
    if (!EnterPage(row, kNextIndex)) return 0;
  if (!EnterSystem(row, 0)) return 0;
  for (int i = 0; i < systems; ++i)
    if (!EnterNextSystem(row)) return 0;
  if (!EnterStaff(row, 0)) return 0;
  for (int i = 0; i < staves; ++i)
    if (!EnterStaff(row, kNextIndex)) return 0;
  return 1;
}

int CScore::CopyCursorPosition(int row, int sourceRow, int depth) {
  if (depth < kDepthPart) return depth;
  ScoreHeader* h = Bind();
  const int part = CursorGetPartIndex(h, sourceRow);
  // A part that the source has not entered, or that cannot be entered, is replaced by the first;
  // the deeper levels have no such substitute and give 0.
  if (part < 0 || !EnterPart(row, part)) {
    if (!EnterPart(row, 0)) return 0;
  }
  if (depth >= kDepthPage && !EnterPage(row, CursorGetPageIndex(h, sourceRow))) return 0;
  if (depth >= kDepthSystem && !EnterSystem(row, CursorGetSystemIndex(h, sourceRow))) return 0;
  if (depth >= kDepthStaff && !EnterStaff(row, CursorGetStaffIndex(h, sourceRow))) return 0;
  return depth;
}

// Compares as a reading order: the first level that differs gives the sign. Page 2, system 0
// against page 1, system 5 gives 1, whatever the staves are.
int CScore::CompareCursorPositions(int row, int otherRow, int depth) {
  if (depth < kDepthPart) return 0;
  int (CScore::*index[])(int) = {&CScore::GetPartIndex, &CScore::GetPageIndex, &CScore::GetSystemIndex,
                                 &CScore::GetStaffIndex};
  int difference = 0;
  for (int level = 0; level <= DepthLevel(depth); ++level) {
    difference = (this->*index[level])(row) - (this->*index[level])(otherRow);
    if (difference != 0) break;
  }
  return difference;
}

int CScore::IsAtLastSystem(int row) {
  ScoreHeader* h = Bind();
  if (CursorGetDepth(h, row) < kDepthSystem) return 0;
  return GetPageIndex(row) + 1 == CursorGetPageCount(h, row) &&
         GetSystemIndex(row) + 1 == CursorGetSystemCount(h, row);
}

int CScore::IsAtLastStaff(int row) {
  ScoreHeader* h = Bind();
  return CursorGetDepth(h, row) >= kDepthStaff && GetStaffIndex(row) + 1 == CursorGetStaffCount(h, row);
}

bool CScore::HasPartName(int row) {
  const char* name = CursorGetPartName(Bind(), row);
  return name && name[0] != 0;
}

int CScore::EnterNextSystem(int row) {
  ScoreHeader* h = Bind();
  // On the page's last system the walk goes on with the first system of the next page; it does not
  // go on into another part, and gives 0 when there is no next page.
  if (CursorGetSystemCount(h, row) == GetSystemIndex(row) + 1) {
    if (!EnterPage(row, kNextIndex)) return 0;
    return EnterSystem(row, 0);
  }
  return EnterSystem(row, kNextIndex);
}

int CScore::EnterPreviousSystem(int row) {
  if (GetSystemIndex(row) != 0) return EnterSystem(row, -1);
  if (!EnterPage(row, -1)) return 0;
  // A page entered backwards must end on its last system, so the row enters the first and steps
  // forward until none is left.
  int result = EnterSystem(row, 0);
  while (result && GetSystemIndex(row) + 1 < CursorGetSystemCount(Bind(), row)) result = EnterSystem(row, kNextIndex);
  return result;
}

int CScore::CountPartSystems(int row) {
  // Counting enters every page of the part and so loses the row's place; the indexes are read
  // first, and entered again from page to staff afterwards.
  const int staff = GetStaffIndex(row), system = GetSystemIndex(row), page = GetPageIndex(row);
  int count = 0;
  for (int ok = EnterPage(row, 0); ok; ok = EnterPage(row, kNextIndex))
    count += CursorGetSystemCount(Bind(), row);
  if (page >= 0) EnterPage(row, page);
  if (system >= 0) EnterSystem(row, system);
  if (staff >= 0) EnterStaff(row, staff);
  return count;
}

int CScore::SetPageNumberValue(int row, int value) { return PageSetNumberValue(Bind(), row, value); }

int CScore::ToDisplayMeasure(int n) const { return header_ ? n + header_->firstMeasure : n; }
int CScore::FromDisplayMeasure(int n) const { return header_ ? n - header_->firstMeasure : n; }

// Returns the level opened, 0 for a level it does not know, or the engine's busy code, in which
// case no step was begun.
int CScore::BeginUndoStep(int level) {
  if (const int busy = EngineBusy()) return busy;
  // The end of the previous step is still waiting, and must be written before a new step starts.
  // The hold count is set to 0 meanwhile, or EndUndoStep would only hold it back again, and is
  // then put back.
  if (heldCommit_ >= 0) {
    const int hold = undoHold_;
    undoHold_ = 0;
    ReleaseUndoEnd();
    undoHold_ = hold;
  }
  Bind();
  undoLevel_ = 0;
  switch (level) {
    case kUndoWholeScore:
      undoLevel_ = kUndoWholeScore;
      UndoRecordScoreFile(store_);
      break;
    case kUndoSystem:
    case kUndoTwoSystems:
    case kUndoStaff:
      undoLevel_ = level;
      if (store_) store_->recordingMode = 1;
      UndoBeginRecord(store_, level);
      if (store_) store_->recordingMode = 0;
      break;
    default: break;
  }
  return undoLevel_;
}

void CScore::ReleaseUndoEnd() {
  // Holds nest: with a count of 2, the first release only lowers it to 1, and the second runs the
  // end that was waiting.
  if (undoHold_ > 0 && --undoHold_ > 0) return;
  if (heldCommit_ < 0) return;
  const int commit = heldCommit_;
  // Cleared before the call, so the end being run no longer counts as waiting. The values are -1
  // for none, 0 for cancel and 1 for commit.
  heldCommit_ = -1;
  EndUndoStep(commit);
}

int CScore::EndUndoStep(int commit) {
  if (const int busy = EngineBusy()) return busy;
  if (undoLevel_ == 0) return 0;
  // While held, the end is only noted and the step stays open, so later changes still belong to
  // it. If the step is ended again meanwhile, the latest commit value counts.
  if (undoHold_ > 0) {
    heldCommit_ = commit ? 1 : 0;
    return undoLevel_;
  }
  Bind();
  const int level = undoLevel_;
  // The step is closed before anything is written, so a second end finds level 0 and does nothing.
  undoLevel_ = 0;
  if (!commit) {
    UndoCancelStep(store_);
    return level;
  }
  if (level == 32) {
    UndoRecordScoreFile(store_);
    return level;
  }
  // The store is marked as recording only while the journal functions run, as in BeginUndoStep.
  if (store_) store_->recordingMode = 1;
  if (level == 512)
    UndoEndCurrentStaff(store_);
  else
    UndoEndStaffGroups(store_, level);
  if (store_) store_->recordingMode = 0;
  return level;
}

CCursorGuard::CCursorGuard(CScore* s, int r, bool f) : fallback(f ? 1 : 0), score(s), row(r) { Save(); }

void CCursorGuard::Clear() {
  score = nullptr;
  fallback = 0;
  row = -1;
  for (int32_t& i : index) i = -1;
}

int CCursorGuard::Save() {
  if (!score || row < 0) return 0;
  // A level the row has not entered is kept as a negative index, which Restore skips.
  index[0] = score->GetPartIndex(row);
  index[1] = score->GetPageIndex(row);
  index[2] = score->GetSystemIndex(row);
  index[3] = score->GetStaffIndex(row);
  return 1;
}

int CCursorGuard::Restore() {
  if (!score || row < 0) return 0;
  // Starting from score depth makes the result depend only on the saved indexes, not on where the
  // row was left.
  CursorLeavePart(score->Bind(), row);
  int (CScore::*enter[])(int, int) = {&CScore::EnterPart, &CScore::EnterPage, &CScore::EnterSystem,
                                      &CScore::EnterStaff};
  for (int level = 0; level < 4; ++level) {
    if (index[level] < 0) continue;
    if ((score->*enter[level])(row, index[level])) continue;
    // The saved block may have been removed meanwhile. Without fallback the row stays at the last
    // level entered; with it, the first block of that level is entered and the descent goes on.
    if (!fallback) return 0;
    (score->*enter[level])(row, 0);
  }
  return 1;
}

CCursorGuardSet::CCursorGuardSet(CScore* score) {
  for (int r = 0; r < kScoreRows; ++r) {
    guards_[r].score = score;
    guards_[r].row = r;
    guards_[r].Save();
  }
  // Only row 0 falls back to the first block where its own is gone; the other rows may end at a
  // shallower depth.
  guards_[0].fallback = 1;
}

CCursorGuardSet::~CCursorGuardSet() {
  for (int r = kScoreRows - 1; r >= 0; --r) {
    guards_[r].Restore();
    guards_[r].Clear();  // the member destructors then restore nothing
  }
}

CRecordPosGuard::CRecordPosGuard(CScore* s, int r, bool restoreFlag) { Take(s, r, restoreFlag); }

// Saves the whole CursorPosition, not just the four indexes that CCursorGuard keeps. A null score
// makes the guard do nothing, here and in the destructor.
void CRecordPosGuard::Take(CScore* s, int r, bool restoreFlag) {
  score = s;
  row = static_cast<int16_t>(r);
  restore = restoreFlag ? 1 : 0;
  if (score) CursorSavePosition(score->Bind(), row, &position);
}

CRecordPosGuard::~CRecordPosGuard() {
  if (score && restore) CursorRestorePosition(score->Bind(), row, &position);
}
