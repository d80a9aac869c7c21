// Arpeggios: layout from their member stems, insertion over a selection, deletion, and the
// passes that pair the copies of cross-staff arpeggios again.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "platform/geometry.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kArpeggioWidth = 16;
constexpr int kArpeggioHalfWave = 34;
constexpr int kScratchRow = 3;

// Playback byte given to arpeggios as they are inserted; the accessor hands out a reference, so
// callers can change it.
uint8_t g_arpeggioPlayback = 0;

bool IsTag(const uint8_t* rec, const char* tag) { return rec && std::memcmp(rec, tag, 4) == 0; }

// Saves a row's position and puts it back at the end of the scope.
class ArpeggioRowKeeper {
 public:
  // A null score leaves the header null and nothing saved, and the destructor then does nothing.
  ArpeggioRowKeeper(CScore* score, int row) : header_(score ? score->Bind() : nullptr), row_(row) {
    saved_ = header_ && CursorSavePosition(header_, row_, &position_) != 0;
  }
  ~ArpeggioRowKeeper() {
    if (saved_) CursorRestorePosition(header_, row_, &position_);
  }
  // A copy would restore the same position a second time, perhaps after the row had moved on for
  // good reason.
  ArpeggioRowKeeper(const ArpeggioRowKeeper&) = delete;
  ArpeggioRowKeeper& operator=(const ArpeggioRowKeeper&) = delete;

 private:
  ScoreHeader* header_;
  int row_;
  CursorPosition position_{};
  bool saved_ = false;
};

// Calls `visit` (offset, record) for the records of a stream in order; a visit returning true
// stops the walk. The offset it stopped at, or -1.
template <class Visit>
int WalkRecords(uint8_t* s, int from, Visit visit) {
  if (!s) return -1;
  const int end = StreamRecordsEnd(s);
  for (int at = std::max(from, 0); at + 6 <= end;) {
    uint8_t* rec = StreamRecordAt(s, at);
    const int length = rec[record::kLength];
    // A length below 6 could keep the walk on the spot, and one past the end would read outside
    // the records. Both end it with -1, the same answer as a walk that no visit stopped.
    if (length < 6 || at + length > end) return -1;
    if (visit(at, rec)) return at;
    at += length;
  }
  return -1;
}

// A chord's stems lie between its column record and the next record of these kinds, so the member
// walks stop here and don't reach into the following chord.
bool EndsChordGroup(const uint8_t* rec) {
  return IsTag(rec, "vrte") || IsTag(rec, "grcn") || IsTag(rec, "barl") || IsTag(rec, "send");
}

// The length is tested before the arpeggio byte is read, since a shorter stem record need not
// contain it.
bool IsMemberStem(const uint8_t* rec) {
  return IsTag(rec, "stem") && rec[record::kLength] >= stem::kSize && (rec[stem::kArpeggio] & stem::kInArpeggio);
}

// The first "arpg" of the row's stream with the identifier, from an offset on; -1 when none.
int FindArpeggioById(CScore* score, int row, int id, int from = 0) {
  return WalkRecords(CursorStream(score->Bind(), row), from, [&](int, uint8_t* rec) {
    return IsTag(rec, "arpg") && rec[record::kLength] >= arpeggio::kSize && GetU16(rec, arpeggio::kId) == id;
  });
}

}  // namespace

uint8_t& TheArpeggioPlaybackDefault() { return g_arpeggioPlayback; }

// False also when the cursor is not on an arpeggio, so this and IsCrossStaff are not opposites:
// both can be false at once.
bool CArpeggioCursor::IsSingleStaff() const {
  const uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  return rec && rec[arpeggio::kFirstStaff] == rec[arpeggio::kLastStaff];
}

bool CArpeggioCursor::IsCrossStaff() const {
  const uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  return rec && rec[arpeggio::kFirstStaff] != rec[arpeggio::kLastStaff];
}

int CArpeggioCursor::GetId() const {
  const uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  return rec ? GetU16(rec, arpeggio::kId) : 0;
}

void CArpeggioCursor::SetDirection(int value) {
  if (uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize)) rec[arpeggio::kDirection] = static_cast<uint8_t>(value);
}

// Takes the height from the member stems that follow the record and the horizontal place from the
// owning chord. False means that the group's end was not reached or the cursor can't be used; with
// no member stems or no chord found the extent stays as it was and the answer is true.
bool CArpeggioCursor::ComputeExtent() {
  uint8_t* s = GetStream();
  const uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  if (!s || !rec || private_) return false;
  ShortRect stems{};
  bool any = false;
  const int stop = WalkRecords(s, offset_ + arpeggio::kSize, [&](int, uint8_t* r) {
    if (EndsChordGroup(r)) return true;
    if (IsMemberStem(r)) {
      const ShortRect* e = record::Extent(r);
      if (!any) {
        stems = *e;
        any = true;
      } else {
        stems.Assign(std::min<int>(stems.left, e->left), std::min<int>(stems.top, e->top),
                     std::max<int>(stems.right, e->right), std::max<int>(stems.bottom, e->bottom));
      }
    }
    return false;
  });
  if (stop < 0) return false;
  if (!any) return true;
  const int column = FindOwningChord();
  const uint8_t* chord = column >= 0 ? StreamRecordAt(s, column) : nullptr;
  if (!chord) return true;
  const int c = record::Extent(chord)->left;
  const ShortRect* own = record::Extent(rec);
  int left = own->left, right = own->right;
  // Keeps the gap to the chord between 5 and 20 units without moving an arpeggio that already
  // fits. With the chord at 118 and the arpeggio at 100 to 116 the gap is 2, so it moves to 97 to
  // 113; with the chord at 150 the gap is 34 and it moves to 114 to 130. In between, the left edge
  // stays and only the width is set to 16.
  if (c - right < 5) {
    right = c - 5;
    left = right - kArpeggioWidth;
  } else if (c - right > 20) {
    right = c - 20;
    left = right - kArpeggioWidth;
  } else {
    right = left + kArpeggioWidth;
  }
  SetExtent(RECT{left, stems.top, right, stems.bottom}, c - left);
  return true;
}

// Gives both copies of a cross-staff arpeggio one common rectangle in page coordinates, since each
// staff has its own origin. The copy standing further left sets the horizontal place, and the top
// and bottom take in both.
void CArpeggioCursor::JoinExtents(CRecordCursor* partner) {
  if (!partner || !GetRecord() || !partner->GetRecord()) return;
  RECT mine, theirs;
  int myOffset = GetExtentOnPage(&mine);
  int theirOffset = partner->GetExtentOnPage(&theirs);
  RECT joined;
  if (mine.left <= theirs.left) {
    joined.left = mine.left;
    joined.right = mine.right;
    // The partner's left edge moves left, so its distance to the chord grows by as much. With left
    // edges at 100 and 106 and a partner offset of 20, the partner ends with 26.
    theirOffset += theirs.left - mine.left;
  } else {
    joined.left = theirs.left;
    joined.right = theirs.right;
    myOffset += mine.left - theirs.left;
  }
  joined.top = std::min(mine.top, theirs.top);
  joined.bottom = std::max(mine.bottom, theirs.bottom);
  joined.bottom += (joined.bottom - joined.top) % kArpeggioHalfWave;
  SetExtentFromPage(joined, myOffset);
  partner->SetExtentFromPage(joined, theirOffset);
}

// Computes this record's extent first, then for a cross-staff arpeggio the partner's, and joins
// the two. The result holds this record's offset in the low 16 bits and the partner's in the high
// 16, left at zero when no partner was laid out. A direction of -1 keeps the stored one.
int CArpeggioCursor::Layout(int direction) {
  if (!score_ || !GetRecordIf("arpg", arpeggio::kSize)) return -1;
  ArpeggioRowKeeper scratch(score_, kScratchRow);
  if (!ComputeExtent()) return -1;
  int result = offset_;
  if (direction != -1) SetDirection(direction);
  if (IsCrossStaff()) {
    CArpeggioCursor partner;
    if (LocateSpan(&partner, 0)) {
      if (partner.ComputeExtent()) {
        JoinExtents(&partner);
        if (direction != -1) partner.SetDirection(direction);
        result |= partner.offset() << 16;
      }
    } else if (uint8_t* rec = GetRecord()) {
      // With no partner to be found, the record becomes a single-staff arpeggio of the staff it
      // stands on, so later calls don't look for the partner again.
      const int staff = score_->GetStaffIndex(row_);
      rec[arpeggio::kFirstStaff] = rec[arpeggio::kLastStaff] = static_cast<uint8_t>(std::max(staff, 0));
    }
  }
  return result;
}

int CArpeggioCursor::LayoutAtPoint(int x, int y, int direction) {
  POINT p;
  ToStaffCoords(&p, x, y);
  if (FindAtPoint(p.x, p.y, "arpg") < 0) return -1;
  return Layout(direction);
}

// Starts behind the arpeggio record and goes on to the end of its chord group, so the cursor must
// still stand on the record. Returns how many stems were members.
int CArpeggioCursor::ClearStemMarks() {
  uint8_t* s = GetStream();
  if (!s || offset_ < 0 || private_) return 0;
  int cleared = 0;
  WalkRecords(s, offset_ + arpeggio::kSize, [&](int, uint8_t* r) {
    if (IsTag(r, "barl") || IsTag(r, "send") || IsTag(r, "vrte") || IsTag(r, "grcn")) return true;
    if (IsMemberStem(r)) {
      r[stem::kArpeggio] &= static_cast<uint8_t>(~stem::kInArpeggio);
      ++cleared;
    }
    return false;
  });
  return cleared;
}

bool CArpeggioCursor::RemoveAndRender() {
  if (!GetRecordIf("arpg", arpeggio::kSize) || private_) return false;
  const int at = offset_;
  if (!Remove()) return false;
  // The offset is set again after the removal so that the cursor points at whatever now follows;
  // the layout walk over a system relies on this place.
  offset_ = at;  // the place the record stood
  NoticeRecordChanged(score_->Bind(), row_, -at);
  return true;
}

bool CArpeggioCursor::Delete() {
  if (!GetRecordIf("arpg", arpeggio::kSize) || private_) return false;
  // The marks go first: their walk starts from the arpeggio record, which is gone after the
  // removal.
  ClearStemMarks();
  return RemoveAndRender();
}

// Returns -1 when nothing was deleted, 1 when only the record in this staff was, and 2 when the
// copy in the neighbouring staff went too. The copy is deleted only if it lies under the same page
// point and carries the same identifier.
int CArpeggioCursor::DeleteAtPoint(int x, int y) {
  POINT p;
  ToStaffCoords(&p, x, y);
  if (FindAtPoint(p.x, p.y, "arpg") < 0) return -1;
  const uint8_t* rec = GetRecord();
  // Identifier, first staff and span are read now because the deletion takes the record away.
  const int id = GetU16(rec, arpeggio::kId);
  const int first = rec[arpeggio::kFirstStaff];
  const bool cross = IsCrossStaff();
  if (!Delete()) return -1;
  if (!cross) return 1;
  CRecordPosGuard guard(score_, row_, true);
  const int staff = score_->GetStaffIndex(row_);
  // The two staves of a span are neighbours: from the first one the copy is one staff below, from
  // the other it is one above.
  const int other = staff == first ? staff + 1 : staff - 1;
  if (other < 0 || !score_->EnterStaff(row_, other)) return 1;
  CArpeggioCursor copy(score_, row_, -1);
  POINT q;
  copy.ToStaffCoords(&q, x, y);
  if (copy.FindAtPoint(q.x, q.y, "arpg") >= 0 && copy.GetId() == id && copy.Delete()) return 2;
  // The copy is elsewhere: it stays as a single-staff arpeggio of its own staff.
  const int at = FindArpeggioById(score_, row_, id);
  if (at >= 0) {
    uint8_t* survivor = StreamRecordAt(CursorStream(score_->Bind(), row_), at);
    survivor[arpeggio::kFirstStaff] = survivor[arpeggio::kLastStaff] = static_cast<uint8_t>(other);
  }
  return 1;
}

// Unlike deletion at a point, the copy is looked up by identifier alone, wherever it lies in the
// neighbouring staff. False can therefore also mean that this record was deleted but its copy was
// not found.
bool CArpeggioCursor::DeleteWithPartner() {
  const uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  if (!rec || private_) return false;
  const int id = GetU16(rec, arpeggio::kId);
  const int first = rec[arpeggio::kFirstStaff];
  const bool cross = IsCrossStaff();
  if (!Delete()) return false;
  if (!cross) return true;
  CRecordPosGuard guard(score_, row_, true);
  const int staff = score_->GetStaffIndex(row_);
  const int other = staff == first ? staff + 1 : staff - 1;
  if (other < 0 || !score_->EnterStaff(row_, other)) return false;
  const int at = FindArpeggioById(score_, row_, id);
  if (at < 0) return false;
  CArpeggioCursor copy(score_, row_, at);
  return copy.Delete();
}

// Only a lone member stem with a single note is too little. The note count is that of the last
// member met, which matters only when there is exactly one; two stems with one note each are
// enough. A cross-staff arpeggio passes without counting, and so does one without members.
bool CArpeggioCursor::HasEnoughNotes() {
  if (!GetRecordIf("arpg", arpeggio::kSize)) return false;
  if (IsCrossStaff()) return true;
  CChordCursor chord(score_, row_, FindOwningChord());
  int members = 0, notes = 0;
  for (uint8_t* stem = chord.FirstStem(); stem; stem = chord.NextGroupStem()) {
    if (!(stem[stem::kArpeggio] & stem::kInArpeggio)) continue;
    ++members;
    notes = StemNoteCount(stem);
  }
  return !(members == 1 && notes == 1);
}

// Turns a cross-staff arpeggio into two independent ones, each with its own new identifier and its
// own staff as both ends of the span. If the partner can't be located nothing has been written
// yet, and the pair stays as it was.
bool CArpeggioCursor::Split() {
  uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  if (!rec || private_) return false;
  const int s = score_->GetStaffIndex(row_);
  if (s < 0) return false;
  const int t = rec[arpeggio::kFirstStaff] == s ? rec[arpeggio::kLastStaff] : rec[arpeggio::kFirstStaff];
  ArpeggioRowKeeper scratch(score_, kScratchRow);
  CArpeggioCursor partner;
  if (!LocateSpan(&partner, 0)) return false;
  // The record is fetched again after the search and again after the partner's chord is laid out,
  // instead of keeping a pointer into the stream across those calls.
  rec = GetRecord();
  if (uint8_t* other = partner.GetRecord()) {
    Put16(other, arpeggio::kId, NewRecordId());
    other[arpeggio::kFirstStaff] = other[arpeggio::kLastStaff] = static_cast<uint8_t>(t);
    other[arpeggio::kDirection] = rec[arpeggio::kDirection];
    other[arpeggio::kPlayback] = rec[arpeggio::kPlayback];
    StoreLayout(score_->Bind()).RelayoutChord(score_->Bind(), partner.row(), partner.FindOwningChord());
  }
  rec = GetRecord();
  Put16(rec, arpeggio::kId, NewRecordId());
  rec[arpeggio::kFirstStaff] = rec[arpeggio::kLastStaff] = static_cast<uint8_t>(s);
  return ComputeExtent();
}

// Moves this record alone; a cross-staff partner is left where it is. The area to repaint grows by
// the union of the old and new extents, shifted by the staff origin because extents are relative
// to the staff.
void CArpeggioCursor::MoveBy(int dx, int dy, RECT* repaint) {
  uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  if (!rec) return;
  ShortRect* e = record::Extent(rec);
  RECT before;
  e->ToRect(&before);
  e->Move(dx, dy);
  RECT after;
  e->ToRect(&after);
  if (!repaint || !score_) return;
  RECT both;
  UnionRect(&both, before, after);
  const POINT origin = score_->GetStaffOrigin(row_);
  OffsetRect(&both, origin.x, origin.y);
  UnionRect(repaint, *repaint, both);
}

// The right limit is the chord's left edge, lowered further by the partner's chord in a
// cross-staff arpeggio, as both copies share one horizontal place. The result is true even when no
// limits could be found, and the caller's values then stand.
bool CArpeggioCursor::GetMoveLimits(int limits[2]) {
  if (!limits || !score_ || !GetRecordIf("arpg", arpeggio::kSize)) return true;
  const int column = FindOwningChord();
  if (column < 0) return true;
  CChordCursor chord(score_, row_, column);
  chord.GetMoveLimits(limits);
  if (const uint8_t* rec = chord.GetRecord()) limits[1] = record::Extent(rec)->left;
  if (IsCrossStaff()) {
    ArpeggioRowKeeper scratch(score_, kScratchRow);
    CArpeggioCursor partner;
    if (LocateSpan(&partner, 0)) {
      CChordCursor other;
      partner.AttachChord(&other);
      // Starts from the limits found so far; only the right one is taken over afterwards.
      int theirs[2] = {limits[0], limits[1]};
      other.GetMoveLimits(theirs);
      limits[1] = std::min(limits[1], theirs[1]);
      if (const uint8_t* rec = other.GetRecord()) limits[1] = std::min(limits[1], static_cast<int>(record::Extent(rec)->left));
    }
  }
  // Allows at most the arpeggio's width plus 20 units of travel. Limits of 0 and 200 become 164
  // and 200.
  if (kArpeggioWidth + 20 < limits[1] - limits[0]) limits[0] = limits[1] - kArpeggioWidth - 20;
  return true;
}

// Both limits are exclusive: the edges must lie strictly between them. When one is crossed, the
// correction brings the edge one unit inside, or back to the given left or right if that was
// itself not inside the limit. With a right limit of 200, an edge at 205 and a given right of 190,
// the correction is -6 and the edge lands on 199.
bool CArpeggioCursor::CheckMove(int left, int, int right, int* correction) {
  const uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  if (!rec) return false;
  // These stand when the limits can't be found, which leaves the move practically free.
  int limits[2] = {-32768, 32767};
  GetMoveLimits(limits);
  const int min = limits[0], max = limits[1];
  const ShortRect* e = record::Extent(rec);
  const int b = e->left, f = e->right;
  if (min < b && f < max) return true;
  int fix;
  if (min < b)
    fix = right < max ? max - f - 1 : right - f;
  else
    fix = min < left ? min - b + 1 : left - b;
  if (correction) *correction = fix;
  return false;
}

// Works in two passes. The first reads the selection in the scratch row and may refuse without
// having changed anything; the second makes or reuses one record for each column found and marks
// the selected stems as members. The result packs the offsets of the first two records, the first
// in the low 16 bits, or is -1 when refused.
int CArpeggioCursor::InsertOverSelection(int direction, bool hide) {
  if (!score_ || row_ < 0) return -1;
  ScoreHeader* header = score_->Bind();
  if (CursorGetDepth(header, row_) < kDepthPart) return -1;
  ArpeggioRowKeeper scratch(score_, kScratchRow);

  // A staff of the row's part and the column found in it.
  struct Found {
    int page = -1, system = -1, staff = -1, column = -1;
  };
  std::vector<Found> columns;
  int stems = 0, singleNoteStems = 0, members = 0, arpeggios = 0;
  int refX = 0, refWidth = 0, firstStaff = -1, lastStaff = -1;
  int oldDirection = -1, crossFirst = -1, crossLast = -1, crossId = 0;
  bool crossMet = false, anyStem = false, refused = false;
  ShortRect provisional{};

  if (score_->CopyCursorPosition(kScratchRow, row_, kDepthPart) < kDepthPart) return -1;
  const int pages = CursorGetPageCount(header, kScratchRow);
  // The search ends with the first system that has a selected stem, so an arpeggio does not spread
  // over systems; the staves of that system are still gone through.
  for (int page = 0; page < pages && !anyStem && !refused; ++page) {
    if (!score_->EnterPage(kScratchRow, page)) continue;
    const int systems = CursorGetSystemCount(header, kScratchRow);
    for (int system = 0; system < systems && !anyStem && !refused; ++system) {
      if (!score_->EnterSystem(kScratchRow, system)) continue;
      // A set high bit selects the whole system, and its staves, columns and stems then count as
      // selected without a look at their own marks.
      const bool systemSelected = header->rows[kScratchRow].systemBlock[0] & 0x80;
      const int staves = CursorGetStaffCount(header, kScratchRow);
      for (int staff = 0; staff < staves && !refused; ++staff) {
        if (!score_->EnterStaff(kScratchRow, staff)) continue;
        uint8_t* s = CursorStream(header, kScratchRow);
        if (!s || !(systemSelected || (s[0] & 0x80))) continue;
        WalkRecords(s, 0, [&](int at, uint8_t* rec) {
          if (!IsTag(rec, "vrte") || !(systemSelected || (rec[record::kFlags] & record::kSelected))) return false;
          const int next = WalkRecords(s, at + rec[record::kLength],
                                       [&](int, uint8_t* r) { return IsTag(r, "stem") || IsTag(r, "arpg"); });
          // Assigns and returns true in one step: the flag refuses the insertion, and the true
          // stops the record walk. Here a selected column has neither a stem nor an arpeggio after
          // it.
          if (next < 0) return refused = true;
          if (const uint8_t* a = StreamRecordAt(s, next); IsTag(a, "arpg") && a[record::kLength] >= arpeggio::kSize) {
            ++arpeggios;
            oldDirection = a[arpeggio::kDirection];
            if (a[arpeggio::kFirstStaff] != a[arpeggio::kLastStaff]) {
              crossMet = true;
              crossFirst = a[arpeggio::kFirstStaff];
              crossLast = a[arpeggio::kLastStaff];
              crossId = GetU16(a, arpeggio::kId);
            }
          }
          CChordCursor chord(score_, kScratchRow, at);
          bool columnUsed = false;
          for (int st = chord.NextStem(0); st >= 0; st = chord.ContinueStems()) {
            const uint8_t* stem = StreamRecordAt(s, st);
            if (!(systemSelected || (stem[record::kFlags] & record::kSelected))) continue;
            if (stem[stem::kFlags] < 16) return refused = true;  // a rest
            ++stems;
            if (StemNoteCount(stem) == 1) ++singleNoteStems;
            if (stem[stem::kArpeggio] & stem::kInArpeggio) ++members;
            const ShortRect* e = record::Extent(stem);
            // The first selected stem is the reference for the others. With its left edge at 300
            // the provisional rectangle runs from 276 to 292, 16 wide and 8 away from the stem.
            if (!anyStem) {
              anyStem = true;
              refX = e->left;
              refWidth = e->right - e->left;
              firstStaff = staff;
              provisional.Assign(e->left - 8 - kArpeggioWidth, e->top, e->left - 8, e->bottom);
            } else if (!columnUsed && std::abs(e->left - refX) > refWidth) {
              return refused = true;
            }
            if (!columnUsed) columns.push_back(Found{page, system, staff, at});
            columnUsed = true;
            lastStaff = std::max(lastStaff, staff);
          }
          return false;
        });
      }
    }
  }
  if (refused || !anyStem) return -1;
  // An arpeggio spans at most two neighbouring staves.
  if (lastStaff - firstStaff > 1) return -1;
  if (stems == 1 && singleNoteStems == 1) return -1;
  const bool singleStaff = firstStaff == lastStaff;
  // Nothing would change: the selected stems are all members already and the direction is the
  // same.
  if (members == stems && singleStaff && !crossMet && direction == oldDirection) return -1;
  // The column has an arpeggio, but none of the selected stems belongs to it.
  if (members == 0 && arpeggios > 0) return -1;

  int spanFirst = firstStaff, spanLast = lastStaff, id = 0;
  if (crossMet) {
    if (crossFirst != firstStaff && crossFirst != lastStaff && crossLast != firstStaff && crossLast != lastStaff)
      return -1;
    // With one staff of an existing pair selected, the old span and identifier are kept, so the
    // record stays paired with its copy in the other staff.
    if (singleStaff && (firstStaff == crossFirst || firstStaff == crossLast)) {
      spanFirst = crossFirst;
      spanLast = crossLast;
      id = crossId;
    }
  }

  // Making: one record at each column found, before its first stem.
  int result = -1, made = 0, firstOffset = -1;
  Found firstAt;
  for (const Found& f : columns) {
    score_->EnterPage(kScratchRow, f.page);
    score_->EnterSystem(kScratchRow, f.system);
    if (!score_->EnterStaff(kScratchRow, f.staff)) continue;
    uint8_t* s = CursorStream(header, kScratchRow);
    const uint8_t* column = StreamRecordAt(s, f.column);
    const int next = WalkRecords(s, f.column + column[record::kLength],
                                 [&](int, uint8_t* r) { return IsTag(r, "stem") || IsTag(r, "arpg"); });
    if (next < 0) continue;
    CArpeggioCursor a(score_, kScratchRow, next);
    // An arpeggio already standing before the stems is reused, so the column does not get a second
    // one.
    if (!IsTag(StreamRecordAt(s, next), "arpg")) {
      RECT page;
      provisional.ToRect(&page);
      a.RectToPageCoords(&page);
      if (a.InsertAtOffset(page, "arpg", arpeggio::kSize, kKindArpg) < 0) continue;
      // The insertion changed the stream, so its pointer is fetched again before the stems are
      // marked.
      s = CursorStream(header, kScratchRow);
    }
    uint8_t* rec = a.GetRecord();
    // Made once, for the first record; the later ones take the same identifier, and that is what
    // pairs the copies.
    if (!id) id = NewRecordId();
    RECT r;
    provisional.ToRect(&r);
    a.SetExtent(r, std::max(0, refX - static_cast<int>(provisional.left)));
    Put16(rec, arpeggio::kId, id);
    rec[arpeggio::kFirstStaff] = static_cast<uint8_t>(spanFirst);
    rec[arpeggio::kLastStaff] = static_cast<uint8_t>(spanLast);
    rec[arpeggio::kDirection] = static_cast<uint8_t>(direction);
    rec[arpeggio::kPlayback] = TheArpeggioPlaybackDefault();
    if (hide) a.SetHiddenFlag(1);
    // The selected stems of the column become members.
    const bool systemSelected = header->rows[kScratchRow].systemBlock[0] & 0x80;
    CChordCursor chord(score_, kScratchRow, f.column);
    for (int st = chord.NextStem(0); st >= 0; st = chord.ContinueStems()) {
      uint8_t* stem = StreamRecordAt(s, st);
      if (systemSelected || (stem[record::kFlags] & record::kSelected)) stem[stem::kArpeggio] |= stem::kInArpeggio;
    }
    if (made == 0) {
      firstOffset = a.offset();
      firstAt = f;
      result = a.offset() & 0xFFFF;
    } else if (made == 1) {
      result |= (a.offset() & 0xFFFF) << 16;
    }
    NoticeRecordChanged(header, kScratchRow, -a.offset());
    ++made;
  }
  if (!made) return -1;
  // The cursor goes to the first record and lays the arpeggio out.
  score_->CopyCursorPosition(row_, row_, kDepthPart);
  score_->EnterPage(row_, firstAt.page);
  score_->EnterSystem(row_, firstAt.system);
  score_->EnterStaff(row_, firstAt.staff);
  Attach(score_, row_, firstOffset);
  // Replaces the provisional rectangles by the extents computed from the member stems, now that
  // these are marked.
  Layout(direction);
  return result;
}

// Goes through the staves from top to bottom and pairs each arpeggio with one of the same
// identifier in the staff below. Stored spans are rewritten from what is found, so a copy whose
// partner has gone becomes a single-staff arpeggio, and is deleted if it has too few notes.
void CArpeggioCursor::LayoutSystem(CScore* score, int row) {
  if (!score || row < 0 || row >= kScoreRows) return;
  ScoreHeader* header = score->Bind();
  if (CursorGetDepth(header, row) < kDepthSystem) return;
  const int staves = CursorGetStaffCount(header, row);
  if (staves < 1) return;
  CRecordPosGuard guard(score, row, true);
  // The copies already paired in the staff below, by staff and identifier; the hidden bit stays
  // the user's.
  std::set<std::pair<int, int>> paired;
  for (int i = 0; i < staves; ++i) {
    if (!score->EnterStaff(row, i)) continue;
    for (int at = 0;;) {
      uint8_t* s = CursorStream(header, row);
      at = WalkRecords(s, at, [](int, uint8_t* rec) { return IsTag(rec, "arpg") && rec[record::kLength] >= 24; });
      if (at < 0) break;
      uint8_t* rec = StreamRecordAt(s, at);
      const int id = GetU16(rec, arpeggio::kId);
      // This record was handled together with the staff above. Its entry is used up, so another
      // record with the same identifier in this staff is treated on its own.
      if (paired.erase({i, id})) {
        at += arpeggio::kSize;
        continue;
      }
      int partner = -1;
      // An arpeggio already standing as it is laid out keeps its identifier, so that laying out
      // an unchanged score (after Undo and Redo) changes no byte.
      const auto spans = [i](const uint8_t* r, int last) {
        return r[arpeggio::kFirstStaff] == i && r[arpeggio::kLastStaff] == last;
      };
      const bool single = spans(rec, i), upper = spans(rec, i + 1);  // read before leaving the staff
      int newId = -1;
      if (i + 1 < staves) {
        // The guard's scope ends before the work on this staff goes on, which brings the row back
        // from the staff below.
        CRecordPosGuard below(score, row, true);
        if (score->EnterStaff(row, i + 1)) partner = FindArpeggioById(score, row, id);
        if (partner >= 0) {
          uint8_t* other = StreamRecordAt(CursorStream(header, row), partner);
          // The identifier survives only if both records already name this staff and the next. If
          // both carry 7 and span staves 0 and 1, they keep 7; if the lower one names staff 1
          // alone, both get one new identifier.
          newId = upper && spans(other, i + 1) ? id : NewRecordId();
          other[arpeggio::kFirstStaff] = static_cast<uint8_t>(i);
          other[arpeggio::kLastStaff] = static_cast<uint8_t>(i + 1);
          Put16(other, arpeggio::kId, newId);
          paired.insert({i + 1, newId});
        }
      }
      // Without a partner, a record that was already single keeps its identifier; one that
      // belonged to a pair gets a new one, so it can't be matched with a former copy.
      if (newId < 0) newId = single ? id : NewRecordId();
      rec = StreamRecordAt(CursorStream(header, row), at);
      Put16(rec, arpeggio::kId, newId);
      rec[arpeggio::kFirstStaff] = static_cast<uint8_t>(i);
      rec[arpeggio::kLastStaff] = static_cast<uint8_t>(partner >= 0 ? i + 1 : i);
      CArpeggioCursor cursor(score, row, at);
      if (partner >= 0) {
        cursor.Layout(-1);
        at += arpeggio::kSize;
        continue;
      }
      if (cursor.HasEnoughNotes()) {
        cursor.Layout(-1);
        at += arpeggio::kSize;
      } else {
        cursor.Delete();  // the walk goes on where the record stood
      }
    }
  }
}

// Visits each system of each part it can enter, using the given row for the walk; the keeper puts
// that row back at the end.
void CArpeggioCursor::LayoutAll(CScore* score, int row) {
  if (!score || row < 0 || row >= kScoreRows) return;
  ScoreHeader* header = score->Bind();
  ArpeggioRowKeeper keep(score, row);
  const int parts = ScoreGetPartCount(header);
  for (int part = 0; part < parts; ++part) {
    if (!score->EnterPart(row, part)) continue;
    const int pages = CursorGetPageCount(header, row);
    for (int page = 0; page < pages; ++page) {
      if (!score->EnterPage(row, page)) continue;
      const int systems = CursorGetSystemCount(header, row);
      for (int system = 0; system < systems; ++system)
        if (score->EnterSystem(row, system)) LayoutSystem(score, row);
    }
  }
}
