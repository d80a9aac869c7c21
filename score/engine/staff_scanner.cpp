/*
 * Answers questions about one cursor row of a score, either by walking the records of the staff it
 * stands on or by stepping the row through pages, systems and staves. Find is the scan with a
 * memory: it moves on from an offset and leaves the last column, stem, note and measure number it
 * passed in the public fields, so a caller can feed each result back as the next start.
 * GetStaffFirstKey and GetStaffFirstClef run through Find and change those fields too, while the
 * other look-ups leave them alone. Init has to supply the score first, because the look-ups all
 * reach their data through it.
 */
#include "score/engine/staff_scanner.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"

namespace {

// Stands for "no time signature found"; callers get this value, not -1.
constexpr int kNoTimeSignature = 1024;

// Folds type and count into one signed number: a count of 3 gives -3 for type 1 and 3 for other
// types.
int KeyOf(const uint8_t* rec) { return rec[key_sig::kType] == 1 ? -rec[key_sig::kCount] : rec[key_sig::kCount]; }

// Enters the staff with the identifier in the row's current system.
bool EnterStaffById(ScoreHeader* header, int row, int id) {
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  if (!table) return false;
  // The smaller count bounds the loop, so it neither reads past the table's entries nor tries a
  // staff the system does not have.
  const int count = std::min(CursorGetStaffCount(header, row), staff_table::Count(table));
  for (int i = 0; i < count; ++i)
    if (table[staff_table::kEntries + staff_table::kEntrySize * i + staff_table::kId] == id)
      return CursorEnterStaff(header, row, i) != 0;
  return false;
}

}  // namespace

int CScoreCursor::Init(CScoreEngine* score, int row) {
  score_ = score;
  row_ = row;
  chordOffset = stemOffset = noteOffset = measure = -1;
  return -1;
}

// Returns the offset of the next match after start, or -1. The record at start itself is passed
// over, so calling again with the last result advances instead of finding the same record. This
// holds for start 0 as well.
int CScoreCursor::Find(int start, const char* tag, int compare, bool rewind) {
  uint8_t* stream = CursorStream(score_->Header(), row_);
  if (!stream) return -1;
  // Only the three offsets are forgotten here; measure keeps its value until a barline is passed.
  if (rewind && start == 0) chordOffset = stemOffset = noteOffset = -1;
  // A null tag, or one whose compared bytes are all zero, matches whatever record comes next.
  const bool oneStep = tag == nullptr || std::memcmp(tag, "\0\0\0", compare == 4 ? 4 : 3) == 0;
  int found = -1;
  ForEachRecord(stream, start, [&](int at, uint8_t* rec) {
    if (at == start) return true;
    // The memory is updated before the match test, so the record found is itself remembered: after
    // a search for "stem", stemOffset equals the result.
    if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) chordOffset = at;
    else if (TagIs(rec, "stem")) stemOffset = at;
    else if (TagIs(rec, "not~")) noteOffset = at;
    else if (TagIs(rec, "barl")) measure = std::abs(Get16(rec, barline::kMeasure));
    if (oneStep || std::memcmp(rec, tag, compare) == 0) {
      found = at;
      return false;
    }
    return true;
  });
  return found;
}

int CScoreCursor::FindNextTag(int start, const char* tag) { return Find(start, tag, 4, true); }
// Compares three characters, so "tup" stops at both "tupl" and "tup~". It never resets the
// remembered offsets, even from 0.
int CScoreCursor::FindNextTagPrefix(int start, const char* tag) { return Find(start, tag, 3, false); }

// The limit is exclusive: a record starting exactly at it does not count.
int CScoreCursor::FindLastTagBefore(int limit, const char* tag) {
  uint8_t* stream = CursorStream(score_->Header(), row_);
  int found = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (at >= limit) return false;
    if (TagIs(rec, tag)) found = at;
    return true;
  });
  return found;
}

int CScoreCursor::GetTimeSignatureValue(int offset) {
  const int at = FindLastTagBefore(offset, "tmsg");
  return at < 0 ? kNoTimeSignature : GetU16(score_->RecordAt(row_, at), time_sig::kNumerator);
}

int CScoreCursor::GetKeyBefore(int offset) {
  const int at = FindLastTagBefore(offset, "kysg");
  return at < 0 ? 0 : KeyOf(score_->RecordAt(row_, at));
}

// Without an earlier clef the answer is 1. The mask drops the top bit of the stored byte, so 0x82
// reads as 2.
int CScoreCursor::GetClefBefore(int offset) {
  const int at = FindLastTagBefore(offset, "clef");
  return at < 0 ? 1 : (score_->RecordAt(row_, at)[clef::kValue] & 0x7F);
}

int CScoreCursor::GetStaffFirstKey() {
  const int at = FindNextTag(0, "kysg");
  return at < 0 ? 0 : KeyOf(score_->RecordAt(row_, at));
}

int CScoreCursor::GetStaffFirstClef() {
  const int at = FindNextTag(0, "clef");
  return at < 0 ? 1 : (score_->RecordAt(row_, at)[clef::kValue] & 0x7F);
}

// Walks the row's part from its first page, following the staff by identifier because its index
// may differ between systems. Each key or clef met replaces the result, which carries over from
// system to system; systems without the staff are skipped. With firstOnly the first one met ends
// the scan and target plays no role.
int CScoreCursor::ScanPart(int target, int staffId, bool key, bool firstOnly) {
  ScoreHeader* header = score_->Header();
  RowGuard guard(header, row_);
  int result = key ? 0 : 1;
  const int part = CursorGetPartIndex(header, row_);
  if (part < 0) return result;
  if (!CursorLeaveTo(header, row_, kDepthPart)) return result;
  const int limit = std::max(target, 1);
  const int pages = CursorGetPageCount(header, row_);
  for (int p = 0; p < pages; ++p) {
    if (!CursorEnterPage(header, row_, p)) break;
    const int systems = CursorGetSystemCount(header, row_);
    for (int s = 0; s < systems; ++s) {
      if (!CursorEnterSystem(header, row_, s)) break;
      if (EnterStaffById(header, row_, staffId)) {
        bool done = false;
        ForEachRecord(CursorStream(header, row_), 0, [&](int, uint8_t* rec) {
          if (key && TagIs(rec, "kysg")) {
            result = KeyOf(rec);
            done = firstOnly;
          } else if (!key && TagIs(rec, "clef")) {
            result = rec[clef::kValue] & 0x7F;
            // The scan ends at the first barline numbered above the limit, so for measure 5 a
            // change after barline 5 still counts and one after barline 6 does not.
            done = firstOnly;
          } else if (!firstOnly && TagIs(rec, "barl") && std::abs(Get16(rec, barline::kMeasure)) > limit) {
            done = true;
          }
          return !done;
        });
        // The staff must be left before its system, and the system before its page, or the next
        // enter call would start from the wrong depth.
        CursorLeaveStaff(header, row_);
        if (done) {
          CursorLeaveSystem(header, row_);
          CursorLeavePage(header, row_);
          return result;
        }
      }
      CursorLeaveSystem(header, row_);
    }
    CursorLeavePage(header, row_);
  }
  return result;
}

int CScoreCursor::GetKeyAtMeasure(int m, int staffId) { return ScanPart(m, staffId, true, false); }
int CScoreCursor::GetClefAtMeasure(int m, int staffId) { return ScanPart(m, staffId, false, false); }
int CScoreCursor::GetFirstKey(int staffId) { return ScanPart(0, staffId, true, true); }
int CScoreCursor::GetFirstClef(int staffId) { return ScanPart(0, staffId, false, true); }

int CScoreCursor::GetInitialTimeSignature() {
  ScoreHeader* header = score_->Header();
  RowGuard guard(header, row_);
  const int part = CursorGetPartIndex(header, row_);
  if (part < 0) return kNoTimeSignature;
  // The part index was read before this reset so that the same part can be entered again from the
  // top.
  CursorReset(header, row_);
  if (!CursorEnterPart(header, row_, part) || !CursorEnterPage(header, row_, 0) ||
      !CursorEnterSystem(header, row_, 0) || !CursorEnterStaff(header, row_, 0))
    return kNoTimeSignature;
  int value = kNoTimeSignature;
  ForEachRecord(CursorStream(header, row_), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "tmsg")) {
      value = GetU16(rec, time_sig::kNumerator);
      return false;
    }
    // Looks no further than the first stem or the first barline not numbered 1, so a later change
    // of time is not taken for the initial one.
    return !(TagIs(rec, "stem") || (TagIs(rec, "barl") && Get16(rec, barline::kMeasure) != 1));
  });
  return value;
}

int CScoreCursor::FindBarlineAtX(int x) {
  int found = -1;
  ForEachRecord(CursorStream(score_->Header(), row_), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "barl") && Get16(rec, barline::kX) == x) found = at;
    return found < 0;
  });
  return found;
}

int CScoreCursor::FindBarlineByMeasure(int m) {
  int found = -1;
  ForEachRecord(CursorStream(score_->Header(), row_), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "barl") && std::abs(Get16(rec, barline::kMeasure)) == m) found = at;
    return found < 0;
  });
  return found;
}

// Matches either a "tupl" or a "tup~" record with the identifier. Unlike Find, it also tests the
// record at start; a negative start means 0.
int CScoreCursor::FindTupletById(int start, int id) {
  int found = -1;
  ForEachRecord(CursorStream(score_->Header(), row_), std::max(start, 0), [&](int at, uint8_t* rec) {
    if (TagIs(rec, "tupl") && GetU16(rec, tuplet::kId) == id) found = at;
    if (TagIs(rec, "tup~") && GetU16(rec, tuplet_cont::kId) == id) found = at;
    return found < 0;
  });
  return found;
}

int CScoreCursor::FindChordColumnAtOrBefore(int offset) {
  int found = -1;
  ForEachRecord(CursorStream(score_->Header(), row_), 0, [&](int at, uint8_t* rec) {
    if (at > offset) return false;
    if (TagIs(rec, "vrte")) found = at;
    return true;
  });
  return found;
}

// Adds up the staves of each system, so two staves across three systems count as 6. A negative
// part means the row's own; -1 means the part could not be entered.
int CScoreCursor::CountPartStaves(int part) {
  ScoreHeader* header = score_->Header();
  RowGuard guard(header, row_);
  if (part < 0) part = CursorGetPartIndex(header, row_);
  CursorReset(header, row_);
  if (part < 0 || !CursorEnterPart(header, row_, part)) return -1;
  int total = 0;
  const int pages = CursorGetPageCount(header, row_);
  for (int p = 0; p < pages && CursorEnterPage(header, row_, p); ++p) {
    const int systems = CursorGetSystemCount(header, row_);
    for (int s = 0; s < systems && CursorEnterSystem(header, row_, s); ++s) {
      total += CursorGetStaffCount(header, row_);
      CursorLeaveSystem(header, row_);
    }
    CursorLeavePage(header, row_);
  }
  return total;
}

int CScoreCursor::CountAllStaves() {
  int total = 0;
  // The clamp keeps a part that returns -1 from lowering the total.
  for (int part = 0; part < ScoreGetPartCount(score_->Header()); ++part) total += std::max(CountPartStaves(part), 0);
  return total;
}

int CScoreCursor::CountAllPages() {
  ScoreHeader* header = score_->Header();
  RowGuard guard(header, row_);
  CursorReset(header, row_);
  int total = 0;
  for (int part = 0; part < ScoreGetPartCount(header) && CursorEnterPart(header, row_, part); ++part) {
    total += CursorGetPageCount(header, row_);
    CursorLeavePart(header, row_);
  }
  return total;
}

// Turns a zero-based page of the whole score into part (high 16 bits) and page within it (low 16
// bits). With parts of 3 and 4 pages, page 5 becomes part 1, page 2. Returns -1 past the last
// page.
int CScoreCursor::PageToPartPage(int page) {
  ScoreHeader* header = score_->Header();
  RowGuard guard(header, row_);
  CursorReset(header, row_);
  for (int part = 0; part < ScoreGetPartCount(header) && CursorEnterPart(header, row_, part); ++part) {
    const int pages = CursorGetPageCount(header, row_);
    CursorLeavePart(header, row_);
    if (page < pages) return (part << 16) | page;
    page -= pages;
  }
  return -1;
}

int CScoreCursor::FindStemAtPoint(int x, int y) {
  const POINT origin = score_->GetStaffOrigin(row_);
  // Extents are relative to the staff, so the origin comes off first: with the origin at (100,
  // 200), point (130, 210) is tested as (30, 10).
  const int sx = x - origin.x, sy = y - origin.y;
  int found = -1;
  ForEachRecord(CursorStream(score_->Header(), row_), 0, [&](int at, uint8_t* rec) {
    const ShortRect* e = record::Extent(rec);
    if (TagIs(rec, "stem") && e->left <= sx && sx <= e->right && e->top <= sy && sy <= e->bottom) found = at;
    return found < 0;
  });
  return found;
}
