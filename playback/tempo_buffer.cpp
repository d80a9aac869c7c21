/*
 * Keeps a score's tempo changes as one list ordered by measure and position, and draws the part
 * under one stave as an editable graph. User entries come from the score header's table and go
 * back there; the marks and gradual changes are derived from the stave records and stay in memory.
 * AttachScore loads the list, AttachStave picks a stave and fills the graph, and ApplyStaveEdits
 * turns the edited graph back into entries. Code that changes the list must rebuild the measure
 * index afterwards, because insertion and removal leave it alone.
 */
#include "playback/tempo_buffer.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "playback/score_rendering.h"
#include "score/model/block_cursor.h"
#include "score/model/live_scores.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score.h"
#include "score/model/score_header_copy.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

using namespace tempo_entry;

constexpr size_t kBarlineLength = 26;  // 32-bit measure length written by the rendering
constexpr int kDumpRow = 0;

int KindOf(const TempoEntry& e) { return e.bFlags & kKindMask; }
int StaffOf(const TempoEntry& e) { return (e.bFlags & kStaffMask) >> kStaffShift; }
// The staff shares the byte with the kind, so its number is cut to four bits: staff 18 is stored
// as 2.
uint8_t DerivedFlags(int kind, int staffId) {
  return static_cast<uint8_t>(kind | ((staffId & 0x0F) << kStaffShift));
}

int RecordLength(const uint8_t* rec) { return rec[record::kLength]; }
int Left(const uint8_t* rec) { return Get16(rec, record::kLeft); }
int Right(const uint8_t* rec) { return Get16(rec, record::kRight); }
bool HasExtent(const uint8_t* rec) { return rec[3] != '~' && rec[3] != '^'; }

// The quarter tempo of a "temk" record.
int MarkTempo(const uint8_t* rec) {
  const int bpm = GetU16(rec, tempo_mark::kBpm);
  return TempoToQuarterTempo(bpm ? bpm : 120, GetU16(rec, tempo_mark::kBeatDuration));
}

// Walks a stave's records in stream order up to its end record.
template <typename F>
void ForRecords(const uint8_t* stave, F f) {
  if (!stave) return;
  const uint8_t* records = StreamRecordAt(const_cast<uint8_t*>(stave), 0);
  const int send = StreamSendOffset(stave);
  const int end = GetU16(stave, stream::kRecordsEnd);
  // The test is <= so that the end record itself is visited too. A length of 0 would keep the walk
  // on one record for good, which is why it ends the loop below.
  for (int at = 0; at <= send && at < end;) {
    const uint8_t* r = records + at;
    if (!f(at, r)) return;
    const int length = RecordLength(r);
    if (length <= 0) return;
    at += length;
  }
}

// A layout point of a stave walk.
struct LayoutPoint {
  int offset = -1;
  int measure = 0;
  // `total` is the time from the stave's start to the opening barline of the measure, `position`
  // the time inside the measure, `length` the full length of that measure.
  int64_t position = 0, total = 0, length = 0;
  int x = 0;
};

// The barlines, columns and staff end of a stave with their measure, position, running total and x
// (the middle of the record, from the stave's left, within its width); the lengths of the measures
// they close go into the map when one is given.
std::vector<LayoutPoint> StaveLayout(const uint8_t* stave, int firstMeasure, int lastBar,
                                     std::map<int, int64_t>* lengths) {
  std::vector<LayoutPoint> layout;
  const int width = std::max(0, Get16(stave, stream::kRect + 4) - Get16(stave, stream::kRect));
  LayoutPoint at;
  at.measure = firstMeasure;
  ForRecords(stave, [&](int offset, const uint8_t* r) {
    const int kind = RecordGetKind(r);
    if (kind == kKindBarl || kind == kKindSend) {
      const int next = kind == kKindBarl ? std::abs(Get16(r, barline::kMeasure)) : lastBar;
      // Runs before the number moves on, so the length goes to the measure being closed; the staff
      // end closes the last one in the same way.
      if (lengths) (*lengths)[at.measure] = at.length;
      // One barline can close several measures of equal length: going from measure 4 to 7 with a
      // length of 384 adds 3 * 384 = 1152.
      at.total += static_cast<int64_t>(next - at.measure) * at.length;
      at.measure = next;
      at.position = 0;
      // This is the length of the measure the barline opens. Before the first barline it is 0, so
      // an opening stretch adds nothing to the total.
      if (kind == kKindBarl) at.length = GetLE32(r, kBarlineLength);
    } else if (kind == kKindVrte) {
      at.position = GetLE32(r, column::kTime);
    } else {
      return true;
    }
    at.offset = offset;
    at.x = std::clamp((Left(r) + Right(r)) / 2, 0, width);  // record x is staff-relative
    layout.push_back(at);
    return true;
  });
  return layout;
}

}  // namespace

// An absent table counts as an empty one and gives true. False means that the table can't be read
// or breaks its rules, and `out` is then empty too.
bool ReadTempoTable(const ScoreHeader* header, std::vector<TempoEntry>* out) {
  out->clear();
  if (!header || !header->tempoDataHandle || header->tempoDataLength == 0) return true;
  const size_t length = header->tempoDataLength;
  const size_t block = MemSize(header->tempoDataHandle);
  if (length % sizeof(TempoEntry) != 0 || length > block) return false;
  MemLockGuard lock(header->tempoDataHandle);
  // StoreEntries leaves the block locked with its address in the header, so that address is used
  // first; the guard's lock serves a header without one.
  const uint8_t* p = header->tempoData ? header->tempoData : lock.data();
  if (!p) return false;
  const size_t count = length / sizeof(TempoEntry);
  out->reserve(count);
  for (size_t i = 0; i < count; ++i, p += sizeof(TempoEntry)) {
    TempoEntry e{};
    e.nMeasure = GetLE16s(p, 0);
    e.dX = GetLE32(p, 2);
    e.nValue = GetLE16s(p, 6);
    e.bFlags = p[8];
    e.spare = p[9];
    // A stored entry is a user point of a real measure, in order.
    if (e.nMeasure < 0 || (e.bFlags & kKindMask) != kUser ||
        (!out->empty() && (out->back().nMeasure > e.nMeasure ||
                           (out->back().nMeasure == e.nMeasure && out->back().dX > e.dX)))) {
      // One bad entry drops those already read as well, so the caller gets the whole table or
      // nothing.
      out->clear();
      return false;
    }
    out->push_back(e);
  }
  return true;
}

CGrCtTempoBuffer::CGrCtTempoBuffer(CScore* score) {
  if (score) AttachScore(score, 1);
}

CGrCtTempoBuffer::~CGrCtTempoBuffer() { ResetStaveRange(); }

void CGrCtTempoBuffer::AttachScore(CScore* score, int derive) {
  score_ = score;
  // The stave, its bar range and the graph belong to the score being left, so they go before the
  // new list is loaded.
  if (stave_) ResetStaveRange();
  ClearEntries();
  // Cleared first, so that a null score or a failed Bind leaves an empty buffer without a header
  // instead of the previous one.
  header_ = nullptr;
  if (!score) return;
  ScoreHeader* header = score->Bind();
  if (!header) return;
  header_ = header;
  defaultTempo_ = std::abs(static_cast<int>(header->tempo));
  if (defaultTempo_ == 0) defaultTempo_ = 120;
  LoadEntries(derive);
}

void CGrCtTempoBuffer::ClearEntries() {
  entries_.clear();
  measureIndex_.clear();
  measureLengths_.clear();
}

// The user entries are loaded before any are derived, because a gradual change takes its base
// tempo from the entries already in the list.
void CGrCtTempoBuffer::LoadEntries(int derive) {
  entries_.clear();
  if (!ReadTempoTable(header_, &entries_)) entries_.clear();
  if (derive && header_) {
    CursorPosition saved{};
    // The walk below moves cursor row 0, so its position is saved here and put back at the end.
    const bool restore = CursorSavePosition(header_, 0, &saved) != 0;
    for (int part = 0; CursorEnterPart(header_, 0, part) > 0; ++part)
      for (int page = 0; CursorEnterPage(header_, 0, page) > 0; ++page)
        for (int system = 0; CursorEnterSystem(header_, 0, system) > 0; ++system)
          for (int staff = 0; CursorEnterStaff(header_, 0, staff) > 0; ++staff) {
            uint8_t* stave = header_->rows[0].staffBlock;
            const BarRange range = GetStaveBarRange(stave);
            // BuildStaveGraph uses lastBar_ as the number after the stave's last measure, so the
            // range has to be set for each stave before the call.
            firstBar_ = range.first, lastBar_ = range.last >= 0 ? range.last : range.first + 1;
            row_ = 0;
            BuildStaveGraph(stave, 0, kWrite, -1, -1);
          }
    firstBar_ = lastBar_ = -1;
    if (restore) RestoreCursorRow(header_, 0, saved);
  }
  RebuildMeasureIndex();
}

// Writes the user entries to the header in list order. Derived entries are left out, since
// LoadEntries can make them again from the stave records.
void CGrCtTempoBuffer::StoreEntries() {
  if (!header_) return;
  std::vector<const TempoEntry*> user;
  for (const TempoEntry& e : entries_)
    if (KindOf(e) == kUser) user.push_back(&e);
  // The header's length field has 16 bits, so a longer list is cut at its end.
  const size_t max = 0xFFFF / sizeof(TempoEntry);
  if (user.size() > max) user.resize(max);
  const size_t bytes = user.size() * sizeof(TempoEntry);
  if (bytes == 0) {
    ScoreFreeTempoTable(header_);
    return;
  }
  // The header keeps the block locked, its address beside the handle.
  HMEM handle = header_->tempoDataHandle;
  if (handle && MemSize(handle) != bytes) {
    // The block is unlocked for the resize and its address cleared, because the block may move.
    if (header_->tempoData) MemUnlock(handle);
    header_->tempoData = nullptr;
    const HMEM grown = MemReAlloc(handle, bytes, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!grown) {  // the previous block and length stay
      header_->tempoData = static_cast<uint8_t*>(MemLock(handle));
      return;
    }
    handle = grown;
  } else if (!handle) {
    handle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, bytes);
    if (!handle) return;
    header_->tempoData = nullptr;
  }
  if (!header_->tempoData) header_->tempoData = static_cast<uint8_t*>(MemLock(handle));
  uint8_t* p = header_->tempoData;
  if (!p) return;
  header_->tempoDataHandle = handle;
  header_->tempoDataLength = static_cast<uint16_t>(bytes);
  for (const TempoEntry* e : user) {
    Put16(p, 0, e->nMeasure);
    PutLE32(p + 2, 0, e->dX);
    Put16(p, 6, e->nValue);
    // The edited bit is dropped, so a point loaded again doesn't count as freshly edited.
    p[8] = static_cast<uint8_t>(e->bFlags & ~kEdited);
    p[9] = 0;
    p += sizeof(TempoEntry);
  }
}

// Changes the list only: the measure index and the header's table are behind until
// RebuildMeasureIndex and StoreEntries run.
int CGrCtTempoBuffer::InsertUserEntry(int measure, uint32_t dX, int value) {
  TempoEntry e{};
  e.nMeasure = static_cast<int16_t>(measure);
  e.dX = dX;
  e.nValue = static_cast<int16_t>(value);
  e.bFlags = kUser;
  return InsertEntry(e, false);
}

// Returns the index of the new entry, or -1 when it took the place of an existing one. `adjust`
// keeps entryCursor_ on the entry it pointed to when the insertion falls at or before it.
int CGrCtTempoBuffer::InsertEntry(const TempoEntry& entry, bool adjust) {
  size_t i = 0;
  for (; i < entries_.size(); ++i) {
    TempoEntry& e = entries_[i];
    if (e.nMeasure == entry.nMeasure) {
      // Taken in 64 bits because dX is unsigned: a 32-bit difference would wrap when the new entry
      // lies later.
      const int64_t d = static_cast<int64_t>(e.dX) - static_cast<int64_t>(entry.dX);
      // Places within the tolerance count as one, and the new entry takes the slot with its own
      // position, value and flags. If the tolerance were 5, an entry at 100 would be replaced by
      // one at 104 but not by one at 106.
      if (std::llabs(d) <= static_cast<int64_t>(tolerance)) {
        e.nMeasure = entry.nMeasure, e.dX = entry.dX, e.nValue = entry.nValue, e.bFlags = entry.bFlags;
        return -1;
      }
    }
    if (e.nMeasure > entry.nMeasure ||
        (e.nMeasure == entry.nMeasure && static_cast<int64_t>(e.dX) > static_cast<int64_t>(entry.dX) + tolerance))
      break;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i), entry);
  if (adjust && entryCursor_ >= static_cast<int>(i)) ++entryCursor_;
  return static_cast<int>(i);
}

// Works on measures from firstMeasure up to, not including, endMeasure, and returns the index of
// the first remaining entry at or after firstMeasure, or -1. With derivedOnly the user entries
// stay, and `mark` chooses between derived entries with and without kFurther. A staffId of -1
// takes any staff; other values are compared with the stored four bits, so they must lie in 0 to
// 15.
int CGrCtTempoBuffer::RemoveEntries(int firstMeasure, int endMeasure, bool derivedOnly, int staffId, int mark) {
  int first = -1;
  for (size_t i = 0; i < entries_.size();) {
    const TempoEntry& e = entries_[i];
    const bool inRange = e.nMeasure >= firstMeasure && e.nMeasure < endMeasure;
    bool remove = inRange;
    if (remove && derivedOnly) remove = KindOf(e) != kUser && ((e.bFlags & kFurther) != 0) == (mark != 0);
    if (remove && staffId != -1) remove = StaffOf(e) == staffId;
    if (remove) {
      // The next entry moves into this index, so i must not advance.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].nMeasure >= firstMeasure) {
      first = static_cast<int>(i);
      break;
    }
  return first;
}

// Maps a measure to the index of its first entry. One ascending pass is enough because the list is
// ordered; measures without entries get no key.
void CGrCtTempoBuffer::RebuildMeasureIndex() {
  measureIndex_.clear();
  int highest = INT32_MIN;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].nMeasure > highest) {
      highest = entries_[i].nMeasure;
      measureIndex_[highest] = static_cast<int>(i);
    }
}

// The last entry at or before the place wins, whatever its kind or staff, and one up to the
// tolerance later still counts. With 100 at measure 1 and 80 at measure 5, measure 4 gives 100; a
// place before the first entry gives the default tempo.
int CGrCtTempoBuffer::GetTempoAt(int measure, uint32_t dX) const {
  int value = defaultTempo_;
  const int64_t limit = static_cast<int64_t>(dX) + tolerance;
  for (const TempoEntry& e : entries_) {
    if (e.nMeasure > measure || (e.nMeasure == measure && static_cast<int64_t>(e.dX) > limit)) break;
    value = e.nValue;
  }
  return value;
}

// Works as an iterator whose state the caller keeps. A call with *atStart set gives the opening
// tempo and writes neither *dX nor *atStart, so the caller clears the flag itself. Later calls
// pass the same *index back and get the next entry before endMeasure, or 0 when there is none.
int CGrCtTempoBuffer::GetNextTempoEntry(int staffId, int firstMeasure, int endMeasure, int* index, uint32_t* dX,
                                        int* value, int* atStart) const {
  if (entries_.empty() || !index || !dX || !value || !atStart) return 0;
  if (*atStart) {
    const TempoEntry& first = entries_.front();
    // Measure 1 opens at the default tempo unless the first entry sits exactly at its start.
    // *index is then left as it was, so that entry is still to come.
    if (firstMeasure == 1 && (first.nMeasure > 1 || first.dX != 0)) {
      *value = defaultTempo_;
    } else {
      *value = first.nValue;
      *index = 0;
    }
    return 1;
  }
  if (*index == -1) {
    // The stored index is one less than the measure's first entry, because the scan below begins
    // at *index + 1.
    auto it = measureIndex_.find(firstMeasure);
    *index = it == measureIndex_.end() ? -1 : it->second - 1;
    if (it == measureIndex_.end()) return 0;
  }
  for (size_t i = static_cast<size_t>(*index + 1); i < entries_.size(); ++i) {
    const TempoEntry& e = entries_[i];
    if (e.nMeasure >= endMeasure) break;
    if (e.nMeasure < firstMeasure) continue;
    // User entries hold for all staves, derived ones just for the staff whose records gave them.
    if (KindOf(e) == kUser || StaffOf(e) == staffId) {
      *dX = e.dX;
      *value = e.nValue;
      *index = static_cast<int>(i);
      return 1;
    }
  }
  return 0;
}

// Draws the values toward the middle of the lowest and the highest. With 60, 120 and a fraction of
// 0.5 the middle is 90: before clamping, 60 becomes 60 + trunc(15.5) = 75 and 120 becomes 120 +
// trunc(-14.5) = 106. The header's table is not touched.
int CGrCtTempoBuffer::NormalizeTempo(double fraction) {
  // Written as a negated test so that a NaN is refused too.
  if (!(fraction > 0 && fraction < 1)) return 0;
  // The bounds start crossed, so an empty list ends with low >= high, as does one holding a single
  // value throughout, and both are left alone.
  int low = kMaxTempo, high = kMinTempo;
  for (const TempoEntry& e : entries_) low = std::min<int>(low, e.nValue), high = std::max<int>(high, e.nValue);
  if (low >= high) return 0;
  const int mid = (low + high) / 2;
  for (TempoEntry& e : entries_) {
    const int v = e.nValue;
    const int next = v + static_cast<int>(std::trunc(fraction * (mid - v) + 0.5));
    e.nValue = static_cast<int16_t>(std::clamp(next, kMinTempo, kMaxTempo));
  }
  return 1;
}

// 1 to 9 tenths can have an effect; other values fall outside the open range and give 0.
int CGrCtTempoBuffer::ApplyValue(int tenths) { return NormalizeTempo(tenths / 10.0); }

// Keeps the present header when the score has none, and does not reload the entries.
void CGrCtTempoBuffer::FollowCurrentVersion() {
  if (score_ && score_->GetScoreHeader()) header_ = score_->GetScoreHeader();
}

// Runs as a pair around a renumbering. The call with `before` set notes the number of each
// barline; the second one looks up the number now found at the same staff address and record
// offset. Barlines must therefore keep their offsets between the two calls, and one that isn't
// found again moves nothing.
void CGrCtTempoBuffer::RenumberFromScore(int part, int before) {
  FollowCurrentVersion();
  if (!header_ || part < 0) return;
  const int row = 3;
  CursorPosition saved{};
  const bool restore = CursorSavePosition(header_, row, &saved) != 0;
  if (before) renumbering_.clear();
  std::map<int, int> moves;  // old number -> new number, from the numbers before the renumbering
  if (CursorEnterPart(header_, row, part) > 0) {
    for (int page = 0; CursorEnterPage(header_, row, page) > 0; ++page)
      for (int system = 0; CursorEnterSystem(header_, row, system) > 0; ++system)
        for (int staff = 0; CursorEnterStaff(header_, row, staff) > 0; ++staff) {
          const uint64_t address = PackStaffAddress(part, page, system, staff);
          ForRecords(header_->rows[row].staffBlock, [&](int at, const uint8_t* r) {
            if (RecordGetKind(r) != kKindBarl) return true;
            const int number = Get16(r, barline::kMeasure);
            if (number <= 0) return true;
            // The offset is below the 16-bit end of the records, so it fits under the shifted
            // address.
            const uint64_t key = (address << 16) | static_cast<uint64_t>(at);
            if (before) {
              // The old number goes into the high half and the new one later into the low half: 5
              // becoming 6 ends as 0x00050006. A low half still 0 marks a barline the second call
              // didn't meet, and that pair is skipped.
              renumbering_[key] = static_cast<uint32_t>(number) << 16;
            } else if (auto it = renumbering_.find(key); it != renumbering_.end()) {
              it->second = (it->second & 0xFFFF0000u) | static_cast<uint32_t>(number);
            }
            return true;
          });
        }
  }
  if (restore) RestoreCursorRow(header_, row, saved);
  if (before) return;
  for (const auto& [key, value] : renumbering_) {
    const int oldNumber = static_cast<int>(value >> 16), newNumber = static_cast<int>(value & 0xFFFF);
    // Several staves can carry a barline of the same number; emplace keeps the first pair for each
    // old number.
    if (oldNumber && newNumber && oldNumber != newNumber) moves.emplace(oldNumber, newNumber);
  }
  renumbering_.clear();
  if (moves.empty()) return;
  // Every entry follows its measure, up or down, all moved from the old numbers at once; the
  // order (measure, position) is then made whole again.
  for (TempoEntry& e : entries_)
    if (auto it = moves.find(e.nMeasure); it != moves.end()) e.nMeasure = static_cast<int16_t>(it->second);
  std::stable_sort(entries_.begin(), entries_.end(), [](const TempoEntry& a, const TempoEntry& b) {
    return a.nMeasure != b.nMeasure ? a.nMeasure < b.nMeasure : a.dX < b.dX;
  });
  RebuildMeasureIndex();
  StoreEntries();
}

// Copies the list, its index and the stave range. The score, header, graph, default tempo and
// measure lengths of this buffer stay its own.
void CGrCtTempoBuffer::Assign(const CGrCtTempoBuffer& other) {
  xMin_ = other.xMin_, xMax_ = other.xMax_;
  currentValue_ = other.currentValue_;
  stave_ = other.stave_, scorePos_ = other.scorePos_, row_ = other.row_;
  firstBar_ = other.firstBar_, lastBar_ = other.lastBar_, entryCursor_ = other.entryCursor_;
  entries_ = other.entries_;
  measureIndex_ = other.measureIndex_;
}

void CGrCtTempoBuffer::ShowDump() {
  QString text = QString::asprintf(
      "CGrCtTempoBuffer:\n  m_hBuffer = %X\n  m_pBuffer = %X\n  m_pScore = %X\n  m_lpStave = %X\n  m_dwScorePos = %X\n"
      "  m_nFirstBarLn = %d    m_nLastBarLn = %d\n",
      header_ ? static_cast<unsigned>(header_->tempoDataHandle) : 0u,
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(header_ ? header_->tempoData : nullptr)),
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(score_)),
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(stave_)), scorePos_, firstBar_, lastBar_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TempoEntry& e = entries_[i];
    text += QString::asprintf("[%d] nMeasure=%d  dX=%lu  nValue=%d  bFlags=%d\n", static_cast<int>(i), e.nMeasure,
                              static_cast<unsigned long>(e.dX), e.nValue, e.bFlags & 0xFF);
  }
  ShowProgramMessage(text, ScoreMessageService::kOk);
}

// ---- The stave side ----

CGrCtTempoBuffer::BarRange CGrCtTempoBuffer::GetStaveBarRange(const uint8_t* stave) {
  // The result is half-open: `first` is the first measure with content on the stave, `last` the
  // number after its final one. Both stay negative without a numbered barline.
  BarRange range;
  bool columnBefore = false, columnAfter = false;
  ForRecords(stave, [&](int, const uint8_t* r) {
    const int kind = RecordGetKind(r);
    if (kind == kKindBarl) {
      const int n = Get16(r, barline::kMeasure);
      if (n > 0) {
        if (range.first < 0) range.first = n;
        range.last = n;
      } else if (n < 0) {
        range.last = -n;
        if (range.first < 0) range.first = -n;
      }
      columnAfter = false;
    } else if (kind == kKindVrte) {
      if (range.first < 0) columnBefore = true;
      columnAfter = true;
    } else if (kind == kKindRitt || kind == kKindAcct) {
      range.gradual = true;
    }
    return true;
  });
  // Columns before the first barline belong to the measure before it, and columns after the last
  // barline to the measure it opens. Columns, barline 5, columns, barline 6 give 4 and 6; more
  // columns after barline 6 make the end 7.
  if (range.first >= 0 && columnBefore) --range.first;
  if (range.last >= 0 && columnAfter) ++range.last;
  return range;
}

int CGrCtTempoBuffer::StaveWidth() const {
  if (!stave_ && !header_) return 0;
  const uint8_t* s = stave_;
  return s ? std::max(0, Get16(s, stream::kRect + 4) - Get16(s, stream::kRect)) : 0;
}

int CGrCtTempoBuffer::StaffIdOf(int row) const {
  if (!header_) return 0;
  const int staff = CursorGetStaffIndex(header_, row);
  uint8_t* table = CursorGetActiveStaffTable(header_, row);
  if (staff < 0 || !table || staff >= staff_table::Count(table)) return 0;
  return staff_table::Entry(table, staff)[staff_table::kId] & 0x0F;
}

CGrCtTempoBuffer::Position CGrCtTempoBuffer::InterpolatePosition(int64_t prevTotal, int b, int64_t c, int prevX,
                                                                 int64_t e, int64_t f, int g, int64_t h, int nextX,
                                                                 int x) const {
  // Here b, c, prevX and e are the measure, position, x and measure length of the earlier layout
  // point; g, h, nextX and f are the measure, position, x and running total of the later one.
  const int64_t dx = nextX - prevX;
  // Two points that don't advance in time or in x give the earlier place, which also keeps dx from
  // dividing by zero below.
  if (g < b || (g == b && h <= c + tolerance) || dx == 0) return {b, static_cast<uint32_t>(c)};
  if (g == b) {
    const int64_t span = std::max(x - prevX, 0);
    // Adding dx / 2 rounds a forward step to the nearest unit: from 0 at x 100 to 96 at x 200, x
    // 150 gives (96 * 50 + 50) / 100 = 48.
    return {b, static_cast<uint32_t>(c + ((h - c) * span + dx / 2) / dx)};
  }
  if (e == 0) return {b, static_cast<uint32_t>(c)};
  // Across a barline the running totals are interpolated and the result is cut into measures of
  // length e. From measure 3 at 288 of 384, x 100, to measure 4 at 0, x 200: x 150 gives 336 in
  // measure 3, and x 200 gives 384, which is measure 4 at 0.
  const int64_t t = prevTotal + c + ((f + h - prevTotal - c) * (x - prevX) + dx / 2) / dx;
  return {b + static_cast<int>((t - prevTotal) / e), static_cast<uint32_t>((t - prevTotal) % e)};
}

// Breaks a gradual change into ten steps and a return to the tempo in force at its start. In
// kDisplay the steps are graph points spread over the start record's width. Otherwise they are
// entries spread over the time between the two places, for which measureLengths_ must already hold
// the measures involved.
void CGrCtTempoBuffer::AddGradualChange(int staffId, int startMeasure, uint32_t startDX, const uint8_t* startRecord,
                                        int endMeasure, uint32_t endDX, const uint8_t* endRecord, Mode mode) {
  const int t0 = GetTempoAt(startMeasure, startDX);
  int startValue = t0, endValue = t0;
  const int kind = startRecord ? RecordGetKind(startRecord) : -1;
  if (kind == kKindRitt || kind == kKindAcct) {
    // The records hold percentages of the tempo at the start: 80 at a tempo of 120 gives 96.
    startValue = std::max(kMinTempo, t0 * Get16(startRecord, line_mark::kStartValue) / 100);
    endValue = endRecord ? std::min(kMaxTempo, t0 * Get16(endRecord, line_mark_cont::kEndValue) / 100) : t0;
  }
  const double ninth = 1.0 / 9;
  auto valueAt = [&](int s) {
    // Step 0 is the start value and step 9 the end value: from 100 to 190 the steps are 100, 110
    // and so on up to 190.
    return startValue + static_cast<int>(std::trunc(s * ninth * (endValue - startValue) + 0.5));
  };
  if (mode == kDisplay) {
    if (!startRecord || !graph_) return;
    const int left = Left(startRecord), width = Right(startRecord) - left;
    if (width <= 0) return;
    for (int s = 0; s < 10; ++s)
      graph_->SetPoint(left + std::trunc(s * ninth * width + 0.5), valueAt(s), DerivedFlags(kGradual, staffId));
    graph_->SetPoint(Right(startRecord), t0, DerivedFlags(kMark, staffId));
    return;
  }
  auto lengthOf = [&](int m) {
    auto it = measureLengths_.find(m);
    return it == measureLengths_.end() ? int64_t{0} : it->second;
  };
  int64_t duration;
  if (endMeasure == startMeasure) {
    duration = static_cast<int64_t>(endDX) - startDX;
    if (duration < 0) return;
  } else {
    // The rest of the start measure, the measures between and the used part of the end measure:
    // from 288 of 384 to 96 two measures later is 96 + 384 + 96 = 576.
    duration = lengthOf(startMeasure) - startDX;
    for (int m = startMeasure + 1; m < endMeasure; ++m) duration += lengthOf(m);
    duration += endDX;
  }
  if (duration <= 0) return;
  // The time goes in tenths although the values go in ninths, so the end value is held for the
  // last tenth. A duration of 1000 puts the steps at 0, 100 and so on up to 900.
  const int64_t step = duration / 10;
  for (int s = 0; s < 10; ++s) {
    int measure = startMeasure;
    int64_t at = startDX + s * step;
    // Carries the position over barlines into the measure it falls in. The carry stops at
    // endMeasure or at a measure of unknown length, which counts as 0.
    for (int64_t len = lengthOf(measure); len > 0 && at >= len && measure < endMeasure; len = lengthOf(measure)) {
      at -= len;
      ++measure;
    }
    TempoEntry e{static_cast<int16_t>(measure), static_cast<uint32_t>(at), static_cast<int16_t>(valueAt(s)),
                 DerivedFlags(kGradual, staffId), 0};
    InsertEntry(e, true);
  }
  // The change is over at this place, so the tempo it started from comes back.
  TempoEntry last{static_cast<int16_t>(endMeasure), endDX, static_cast<int16_t>(t0), DerivedFlags(kMark, staffId), 0};
  InsertEntry(last, true);
}

// Works out the layout and the measure lengths first, then places each tempo record between the
// layout points around it. kWrite inserts derived entries, kDisplay sets graph points and adds the
// user entries. A negative firstMeasure takes the whole stave. lastBar_ must already belong to
// this stave, because the staff end closes its last measure with that number.
void CGrCtTempoBuffer::BuildStaveGraph(uint8_t* stave, int row, Mode mode, int firstMeasure, int endMeasure) {
  if (!stave) return;
  const int width = std::max(0, Get16(stave, stream::kRect + 4) - Get16(stave, stream::kRect));
  const int staffId = StaffIdOf(row);
  auto clampX = [&](int x) { return std::clamp(x, 0, width); };  // record x is staff-relative
  int firstNumber = 0;
  bool startsWithBarline = false;
  {
    int seen = 0;
    ForRecords(stave, [&](int, const uint8_t* r) {
      const int kind = RecordGetKind(r);
      // The stave's second record decides: if it is a barline the first measure starts here,
      // otherwise the stave opens inside the measure before the first numbered barline.
      if (seen == 1) startsWithBarline = kind == kKindBarl;
      ++seen;
      if (kind == kKindBarl && !firstNumber) firstNumber = std::abs(Get16(r, barline::kMeasure));
      return true;
    });
  }
  if (!firstNumber) return;  // a stave without barline is left alone
  // The layout points of the stave, in stream order.
  const std::vector<LayoutPoint> layout = StaveLayout(stave, startsWithBarline ? firstNumber : firstNumber - 1, lastBar_, &measureLengths_);
  auto around = [&](int offset, LayoutPoint* before, LayoutPoint* after) {
    *before = LayoutPoint{};
    before->measure = startsWithBarline ? firstNumber : firstNumber - 1;
    *after = *before;
    bool found = false;
    // Layout offsets ascend, so the last point before the record and the first one at or after it
    // enclose it. Past the last point both are that point, and the record gets its position.
    for (const LayoutPoint& p : layout) {
      if (p.offset < offset) {
        *before = p;
      } else {
        *after = p;
        found = true;
        break;
      }
    }
    if (!found) *after = *before;
  };
  auto position = [&](int offset, int x) {
    LayoutPoint b, a;
    around(offset, &b, &a);
    return InterpolatePosition(b.total, b.measure, b.position, b.x, b.length, a.total, a.measure, a.position, a.x, x);
  };
  // Gradual change starts by their identifier.
  std::map<int, std::pair<Position, const uint8_t*>> starts;
  ForRecords(stave, [&](int offset, const uint8_t* r) {
    const int kind = RecordGetKind(r);
    const bool tempoRecord = kind == kKindTemp || kind == kKindTemk;
    const bool start = kind == kKindRitt || kind == kKindAcct;
    const bool end = kind == kKindRittEnd || kind == kKindAcctEnd;
    if (!tempoRecord && !start && !end) return true;
    int x = 0;
    // An end record is placed at the right edge of the record that started the change, or at 0 if
    // no start was kept.
    if (end) {
      const int id = GetU16(r, line_mark_cont::kStartId);
      auto it = starts.find(id);
      x = it != starts.end() ? clampX(Right(it->second.second)) : 0;
    } else if (HasExtent(r)) {
      x = clampX(Left(r));
    }
    const Position pos = position(offset, x);
    // Starts outside the range aren't kept either, so an end whose start was left out finds
    // nothing and is ignored.
    if (firstMeasure >= 0 && (pos.measure < firstMeasure || pos.measure >= endMeasure)) return true;
    if (tempoRecord) {
      const int value = kind == kKindTemp ? std::clamp<int>(static_cast<int>(GetLE32(r, tempo::kBpm)), 20, 400)
                                          : MarkTempo(r);
      if (mode == kWrite) {
        InsertEntry({static_cast<int16_t>(pos.measure), pos.dX, static_cast<int16_t>(value), DerivedFlags(kMark, staffId), 0},
                    true);
      } else if (graph_) {
        graph_->SetPoint(x, value, DerivedFlags(kMark, staffId));
      }
    } else if (start) {
      starts[GetU16(r, line_mark::kId)] = {pos, r};
    } else if (auto it = starts.find(GetU16(r, line_mark_cont::kStartId)); it != starts.end()) {
      if (mode == kWrite) measureLengths_[pos.measure] = pos.dX;
      AddGradualChange(staffId, it->second.first.measure, it->second.first.dX, it->second.second, pos.measure, pos.dX,
                       r, mode);
    }
    return true;
  });
  if (mode != kDisplay || !graph_) return;
  // The user entries of the stave's measures at their x.
  for (int i = std::max(entryCursor_, 0); i < static_cast<int>(entries_.size()); ++i) {
    const TempoEntry& e = entries_[static_cast<size_t>(i)];
    if (KindOf(e) != kUser || e.nMeasure < firstBar_) continue;
    if (e.nMeasure >= lastBar_) break;
    for (size_t k = 1; k < layout.size(); ++k) {
      const LayoutPoint& u = layout[k - 1];
      const LayoutPoint& t = layout[k];
      // The entry's time on the scale of the layout totals: the total at u, the full measures from
      // there to the entry's own, and its position in that one.
      int64_t total = u.total;
      for (int m = u.measure; m < e.nMeasure; ++m) total += measureLengths_.count(m) ? measureLengths_[m] : 0;
      total += e.dX;
      if (e.nMeasure < u.measure || total < u.total + u.position || total > t.total + t.position) continue;
      const int64_t lo = u.total + u.position, hi = t.total + t.position;
      // Linear between the two points: with time 0 at x 100 and time 96 at x 200, an entry at time
      // 24 lands at 125. Equal times would divide by zero, so they take the x of u.
      const int x = hi == lo ? u.x : static_cast<int>(u.x + (total - lo) * (t.x - u.x) / (hi - lo));
      if (x >= 0 && x <= width) graph_->SetPoint(x, e.nValue, e.bFlags);
      break;
    }
  }
}

CGrCtGraphData& CGrCtTempoBuffer::EnsureGraph() {
  if (!graph_) graph_ = std::make_unique<CGrCtGraphData>();
  return *graph_;
}

// Does nothing once the graph has points, so it must run after RemoveAll and before
// BuildStaveGraph, which needs the cursor set here.
void CGrCtTempoBuffer::ComputeStaveStartValue() {
  CGrCtGraphData& g = EnsureGraph();
  if (g.GetCount()) return;
  g.defaultValue = defaultTempo_;
  entryCursor_ = -1;
  // The stave opens with the value of the last entry before its first measure; without one the
  // default tempo stays and the cursor is -1.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].nMeasure >= firstBar_) break;
    g.defaultValue = entries_[i].nValue;
    entryCursor_ = static_cast<int>(i);
  }
}

void CGrCtTempoBuffer::AttachStaveRow(uint8_t* stave, int row, uint32_t scorePos) {
  row_ = row;
  AttachStave(stave, scorePos);
}

void CGrCtTempoBuffer::AttachStave(uint8_t* stave, uint32_t scorePos) {
  if (!header_ && score_) AttachScore(score_, 1);
  // Attaching the same stave at the same place again does nothing. ResetStaveRange clears stave_,
  // which makes the next call build the graph anew.
  if (!stave || (stave == stave_ && scorePos == scorePos_)) return;
  stave_ = stave;
  scorePos_ = scorePos;
  const BarRange range = GetStaveBarRange(stave);
  firstBar_ = range.first, lastBar_ = range.last;
  if (firstBar_ < 0 && header_) {
    // The measure continues from an earlier system: the nearest one with barlines numbers it.
    firstBar_ = 1;
    CursorPosition saved{};
    const int row = 3;
    const bool restore = CursorSavePosition(header_, row, &saved) != 0;
    // The place is packed as one byte each for part, page, system and staff: 0x01020304 is part 1,
    // page 2, system 3, staff 4.
    const int part = static_cast<int>(scorePos >> 24), page = static_cast<int>((scorePos >> 16) & 0xFF);
    int system = static_cast<int>((scorePos >> 8) & 0xFF);
    const int staff = static_cast<int>(scorePos & 0xFF);
    // Looks back through the systems of the same page, at the same staff. If none has a barline,
    // the first measure stays 1.
    for (int back = 1; system - back >= 0; ++back) {
      if (!CursorSeekStaff(header_, row, part, page, system - back, staff, 0, false)) break;
      uint8_t* earlier = CursorRow(header_, row)->staffBlock;
      const BarRange r = GetStaveBarRange(earlier);
      if (r.first >= 0) {
        firstBar_ = (r.last >= 0 ? r.last : r.first) + back;
        break;
      }
    }
    if (restore) RestoreCursorRow(header_, row, saved);
  }
  if (lastBar_ < 0) lastBar_ = firstBar_ + 1;
  xMin_ = 0;
  xMax_ = StaveWidth();
  CGrCtGraphData& g = EnsureGraph();
  g.RemoveAll();
  g.SetRanges(xMin_, xMax_, kMinTempo, kMaxTempo);
  ComputeStaveStartValue();
  BuildStaveGraph(stave, row_, kDisplay, -1, -1);
}

// Forgets the stave and its points but keeps the entries, their index and the header, so another
// stave can be attached without loading again.
void CGrCtTempoBuffer::ResetStaveRange() {
  if (graph_) graph_->RemoveAll();
  firstBar_ = lastBar_ = entryCursor_ = -1;
  scorePos_ = 0xFFFFFFFFu;
  stave_ = nullptr;
  currentValue_ = kUnknown;
}

void CGrCtTempoBuffer::CopyGraphTo(CGrCtGraphData& list) const {
  if (!graph_) return;
  list.Assign(*graph_);
  list.defaultValue = graph_->defaultValue;
}

// Turns the user points of an edited graph back into entries and stores them, then detaches the
// stave, so that the next AttachStave draws from the new list. Without an attached stave nothing
// happens.
void CGrCtTempoBuffer::ApplyStaveEdits(const CGrCtGraphData& list) {
  if (!stave_) return;
  CGrCtGraphData& own = EnsureGraph();
  own.CopyRescaled(list);
  // Every entry of the stave's measures goes; the user points come back in order.
  size_t k = entries_.size();
  for (size_t i = 0; i < entries_.size();) {
    if (entries_[i].nMeasure >= firstBar_ && entries_[i].nMeasure < lastBar_) {
      // k is where the new entries go: the place of the first removed entry, else that of the
      // first one past the stave, else the end of the list.
      k = std::min(k, i);
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (entries_[i].nMeasure >= lastBar_ && k == entries_.size()) k = i;
    ++i;
  }
  k = std::min(k, entries_.size());
  const std::vector<LayoutPoint> layout = StaveLayout(stave_, firstBar_, lastBar_, nullptr);
  for (int i = 0; i < own.GetCount(); ++i) {
    const GraphPoint p = own.GetPoint(i);
    if ((p.flags & graph_point::kKindMask) != graph_point::kUser) continue;
    const int x = static_cast<int>(p.x);
    LayoutPoint before, after;
    before.measure = firstBar_;
    after = before;
    // The enclosing points are found by x here, not by record offset as in BuildStaveGraph. A
    // graph point right of them all takes the last layout point for both and so gets its position.
    for (const LayoutPoint& l : layout) {
      after = l;
      if (l.x > x) break;
      before = l;
    }
    const Position pos = InterpolatePosition(before.total, before.measure, before.position, before.x, before.length,
                                             after.total, after.measure, after.position, after.x, x);
    const uint8_t flags = static_cast<uint8_t>(p.flags & ~graph_point::kEdited);
    auto same = [&](size_t at) {
      return at < entries_.size() && entries_[at].nMeasure == pos.measure && entries_[at].dX == pos.dX;
    };
    // Two graph points can fall on one position, and k - 1 is then the entry just inserted. No
    // second entry is made, and the value changes only if the later point was edited.
    size_t hit = same(k) ? k : (k > 0 && same(k - 1)) ? k - 1 : entries_.size();
    if (hit < entries_.size()) {
      if (p.flags & graph_point::kEdited) entries_[hit].nValue = static_cast<int16_t>(p.value), entries_[hit].bFlags = flags;
      continue;
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(k),
                    TempoEntry{static_cast<int16_t>(pos.measure), pos.dX, static_cast<int16_t>(p.value), flags, 0});
    // Each new entry goes right behind the one before without a search, so the order holds as long
    // as the points come with ascending x.
    ++k;
  }
  RebuildMeasureIndex();
  StoreEntries();
  own.RemoveAll();
  ResetStaveRange();
}

void CGrCtTempoBuffer::UpdateFromStave(uint8_t* stave, int staffId, int row, int firstMeasure, int endMeasure,
                                       int mark) {
  if (!stave) return;
  const BarRange range = GetStaveBarRange(stave);
  // A gradual change can reach past the requested measures, so its stave is redone as a whole;
  // otherwise some of its steps would be replaced and others left.
  if (range.gradual && range.first >= 0) {
    firstMeasure = range.first;
    endMeasure = range.last >= 0 ? range.last : range.first + 1;
  }
  // The stave being updated need not be the attached one, so BuildStaveGraph gets the range on
  // loan and the attached stave's own is put back below.
  const int savedFirst = firstBar_, savedLast = lastBar_;
  firstBar_ = range.first, lastBar_ = range.last >= 0 ? range.last : range.first + 1;
  // The old derived entries must go before the rebuild, because a gradual change reads its base
  // tempo from the list.
  RemoveEntries(firstMeasure, endMeasure, true, staffId, mark);
  BuildStaveGraph(stave, row, kWrite, firstMeasure, endMeasure);
  firstBar_ = savedFirst, lastBar_ = savedLast;
  RebuildMeasureIndex();
}

int CGrCtTempoBuffer::CurrentValueAt(double x) {
  if (autoBuild_ && graph_ && graph_->GetCount()) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const double at = std::clamp(x, graph_->xMin, std::max(graph_->xMin, graph_->xMax));
    currentValue_ = graph_->ValueAt(at, defaultTempo_);
  } else {
    currentValue_ = defaultTempo_;
  }
  return currentValue_;
}

// ---- Entry points over a score header ----

CGrCtTempoBuffer* ScoreTempoBuffer(ScoreHeader* header) {
  // The result is null when the header belongs to no live score, the score's controller is of
  // another type or the buffer is switched off; the functions below then return 0.
  CScore* score = header ? FindLiveScore(header) : nullptr;
  auto* buffer = score ? dynamic_cast<CGrCtTempoBuffer*>(score->Controllers().TempoBuffer()) : nullptr;
  if (!buffer || !buffer->enabled) return nullptr;
  // Undo, redo and commits give the score another version, and the one the buffer was attached to
  // may be freed since (a dropped redo version): the buffer follows the score's current version.
  buffer->FollowCurrentVersion();
  return buffer;
}

int HasTempoBuffer(ScoreHeader* header) { return ScoreTempoBuffer(header) ? 1 : 0; }

int ScoreReloadTempoBuffer(ScoreHeader* header) {
  CGrCtTempoBuffer* buffer = ScoreTempoBuffer(header);
  if (!buffer) return 0;
  buffer->ClearEntries();
  // With derive 0 just the user entries are read; derived ones come back stave by stave through
  // ScoreUpdateTempoFromStave.
  buffer->AttachScore(FindLiveScore(header), 0);
  return 1;
}

// Replaces the stave's derived entries in memory; the header's table stays as it is.
int ScoreUpdateTempoFromStave(ScoreHeader* header, uint8_t* stave, int staffId, int row, int firstMeasure,
                              int endMeasure, int mark) {
  CGrCtTempoBuffer* buffer = ScoreTempoBuffer(header);
  if (!buffer) return 0;
  buffer->UpdateFromStave(stave, staffId, row, firstMeasure, endMeasure, mark);
  return 1;
}

int ScoreGetNextTempoEntry(ScoreHeader* header, int staffId, int firstMeasure, int endMeasure, int* index,
                           uint32_t* dX, int* value, int* atStart) {
  CGrCtTempoBuffer* buffer = ScoreTempoBuffer(header);
  return buffer ? buffer->GetNextTempoEntry(staffId, firstMeasure, endMeasure, index, dX, value, atStart) : 0;
}

int ScoreRenumberTempo(ScoreHeader* header, int part, int before) {
  CGrCtTempoBuffer* buffer = ScoreTempoBuffer(header);
  if (!buffer) return 0;
  buffer->RenumberFromScore(part, before);
  return 1;
}

// The caller owns the new buffer, which stays without entries until AttachScore runs.
std::unique_ptr<ControllerTempoBuffer> TempoBufferGraphs::CreateTempoBuffer(CScore*) {
  // Attached by the score object once it is whole.
  return std::make_unique<CGrCtTempoBuffer>();
}

// `state` is passed on as `before`: nonzero ahead of the renumbering, 0 after it, when the entries
// are moved and stored.
void TempoBufferGraphs::NotifyTempoGraphRenumbering(ScoreHeader* header, int part, int state) {
  ScoreRenumberTempo(header, part, state);
}

namespace {
TempoBufferGraphs g_tempoGraphs;
}  // namespace

ControllerGraphService& PlaybackControllerGraphs() { return g_tempoGraphs; }
