/*
 * Copies music between staves of unequal width by inserting source records into the target's
 * stream and mapping their x positions measure by measure. MeasureStart finds where a measure's
 * music begins, MeasureSpan gives its start and width on each staff, and RescaleRecordX applies
 * the resulting mapping. Positions are carried as stream offsets, and stream pointers are fetched
 * again after a gap is opened. The merge checks only count barlines on two systems and compare
 * them.
 */
#include "score/document/staff_restructure.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/message_box.h"
#include "platform/resources.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"

namespace {

constexpr unsigned kRestructureTitle = 57344;
constexpr unsigned kMsgBarlinesDiffer = 61471;

bool IsEndRecord(const uint8_t* rec) { return RecordIsContinuation(rec) || RecordIsSpanEnd(rec); }

// Records with these tags have both edges mapped, so they stretch with the measure; the others
// keep their width.
bool IsRescaledSpanner(const uint8_t* rec) {
  for (const char* tag : {"cres", "acct", "riff", "tril", "slur", "tupl", "pedd", "all8", "dyna", "tieb", "tie-",
                          "tri-", "slu-", "dyn-"})
    if (TagIs(rec, tag)) return true;
  return false;
}

// The product is taken in 64 bits and the division truncates. With s0 100, ws 200, t0 40 and wt
// 100, x 150 becomes 40 + 50 * 100 / 200 = 65. The caller must rule out ws 0.
int MapX(int x, int s0, int ws, int t0, int wt) {
  return t0 + static_cast<int>(static_cast<int64_t>(x - s0) * wt / ws);
}

// The offset of the first record after the count-th "barl"/"sbeg" and the signs behind it (the
// next border when the measure is empty), -1 when the staff has no such border.
int MeasureStart(uint8_t* s, int count, bool skipOpening) {
  // The count starts at 1, and "sbeg" counts like a barline. In sbeg, clef, note, barl, send,
  // count 1 finds the note, count 2 the "send", and count 3 gives -1.
  int seen = 0, found = -1;
  bool opening = false;
  ForEachRecord(s, 0, [&](int offset, uint8_t* rec) {
    const bool measureBorder = TagIs(rec, "barl") || TagIs(rec, "sbeg") || TagIs(rec, "send");
    if (opening && measureBorder) {
      found = offset;
      return false;
    }
    if (measureBorder && !TagIs(rec, "send")) {
      if (++seen == count) opening = true;
      return true;
    }
    if (opening) {
      // Passing over the signs puts copied music behind the target's own clef and signatures and
      // leaves the source's uncopied.
      if (skipOpening && (TagIs(rec, "clef") || TagIs(rec, "kysg") || TagIs(rec, "tmsg"))) return true;
      found = offset;
      return false;
    }
    return !TagIs(rec, "send");
  });
  return found;
}

void CopyLyricAndText(CScore& score, int targetRow, int targetOffset, int sourceRow, int sourceOffset,
                      uint8_t* copy) {
  if (TagIs(copy, "vrte")) {
    // The byte copy brought the source's value along, so it is cleared before the target gets its
    // own text; it stays 0 when the source lyric is empty.
    Put16(copy, 22, 0);
    CChordCursor source(&score, sourceRow, sourceOffset);
    const char* lyric = source.GetLyricText();
    if (lyric && *lyric) {
      const std::string text(lyric);
      CChordCursor(&score, targetRow, targetOffset).SetLyricText(text.c_str());
    }
  } else if (TagIs(copy, "text")) {
    Put16(copy, 16, 0);
    CTextCursor source(&score, sourceRow, sourceOffset);
    const char* string = source.GetString();
    if (string && *string) {
      const std::string text(string);
      CTextCursor(&score, targetRow, targetOffset).SetString(text.c_str());
    }
  }
}

int MergeCheck(CScore& score, int row, bool next) {
  CCursorGuardSet guards(&score);
  // Counted before the move, because the same row stands for the neighbouring system's staff
  // afterwards.
  const int n = restructure::CountStaffBarlines(score, row);
  if (!(next ? score.EnterNextSystem(row) : score.EnterPreviousSystem(row))) return 0;
  if (!score.EnterStaff(row, 0)) return 0;
  if (n > 0 && restructure::CountStaffBarlines(score, row) == n) return 1;
  ShowMessageBoxCaption(kRestructureTitle, LoadResString(kMsgBarlinesDiffer), 0, MB_ICONSTOP, nullptr);
  return 0;
}

}  // namespace

namespace restructure {

void RescaleRecordX(uint8_t* rec, int s0, int ws, int t0, int wt) {
  if (!rec || ws == 0) return;
  const int left = Get16(rec, record::kLeft), right = Get16(rec, record::kRight);
  const int newLeft = MapX(left, s0, ws, t0, wt);
  Put16(rec, record::kLeft, newLeft);
  // With the mapping 100/200 to 40/100, edges 150 and 160 become 65 and 70 for a stretching
  // record, but 65 and 75 for one that keeps its width.
  Put16(rec, record::kRight, IsRescaledSpanner(rec) ? MapX(right, s0, ws, t0, wt) : newLeft + (right - left));
  if (TagIs(rec, "slur") || TagIs(rec, "slu-") || TagIs(rec, "tieb") || TagIs(rec, "tie-"))
    for (size_t at : {22u, 26u, 30u, 34u}) Put16(rec, at, MapX(Get16(rec, at), s0, ws, t0, wt));
}

int MeasureSpan(CScore& score, int row, int offset, int* startX) {
  ScoreHeader* header = score.Bind();
  uint8_t* s = CursorStream(header, row);
  if (!s) return 0;
  int start = 0, limit = 0;
  bool limitFound = false;
  ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
    if (at < offset) {
      // End records don't move the start, so it stays at the right edge of the last ordinary
      // record before the offset.
      if (!IsEndRecord(rec)) start = Get16(rec, record::kRight);
      return true;
    }
    if (TagIs(rec, "send") || TagIs(rec, "barl")) {
      limit = Get16(rec, record::kLeft);
      limitFound = true;
      return false;
    }
    return true;
  });
  if (!limitFound) limit = 0;
  const ShortRect* r = StreamRect(s);
  if (startX) *startX = start;
  // The staff's width caps the limit: start 100, barline at 300 and width 250 give 150. The result
  // can be zero or negative, which the copy loop treats as a measure to skip.
  return std::min(r->right - r->left, limit) - start;
}

void CopyStaffByMeasures(CScore& score, int targetRow, int sourceRow) {
  ScoreHeader* header = score.Bind();
  for (int measure = 1;; ++measure) {
    uint8_t* source = CursorStream(header, sourceRow);
    uint8_t* target = CursorStream(header, targetRow);
    if (!source || !target) return;
    const int from = MeasureStart(source, measure, true);
    if (from < 0 || TagIs(StreamRecordAt(source, from), "send")) break;
    int at = MeasureStart(target, measure, true);
    if (at < 0) break;
    int s0 = 0, t0 = 0;
    const int ws = MeasureSpan(score, sourceRow, from, &s0);
    // Both spans are taken before anything is inserted, so the new records can't alter the mapping
    // halfway through a measure.
    const int wt = MeasureSpan(score, targetRow, at, &t0);
    if (ws <= 0 || wt <= 0) continue;
    int offset = from;
    for (;;) {
      source = CursorStream(header, sourceRow);
      uint8_t* rec = StreamRecordAt(source, offset);
      if (TagIs(rec, "barl") || TagIs(rec, "send") || offset >= StreamSendOffset(source)) break;
      const int length = rec[record::kLength];
      if (length <= 0) break;
      CursorSeekRecord(header, targetRow, at);
      // The gap opens at the record just sought, so the copy lands ahead of what the target
      // measure already holds. A refusal ends the whole copy, keeping the records inserted so far.
      if (!StreamOpenGap(header, targetRow, length)) return;
      source = CursorStream(header, sourceRow);
      rec = StreamRecordAt(source, offset);
      uint8_t* copy = StreamRecordAt(CursorStream(header, targetRow), at);
      std::memcpy(copy, rec, static_cast<size_t>(length));
      // The copy must not arrive selected just because its source was.
      copy[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
      if (!IsEndRecord(copy)) {
        RescaleRecordX(copy, s0, ws, t0, wt);
      } else if (TagIs(copy, "all^") || TagIs(copy, "rit^") || TagIs(copy, "cre^") || TagIs(copy, "acc^") ||
                 TagIs(copy, "ped^")) {
        Put16(copy, record::kLeft, MapX(Get16(copy, record::kLeft), s0, ws, t0, wt));
      }
      CopyLyricAndText(score, targetRow, at, sourceRow, offset, copy);
      at += length;
      offset += length;
    }
  }
  uint8_t* source = CursorStream(header, sourceRow);
  uint8_t* target = CursorStream(header, targetRow);
  if (source && target) std::memcpy(target + stream::kStemCounts, source + stream::kStemCounts, 8);
}

void CopyOpeningKeyAndTime(ScoreHeader* source, int sourceRow, ScoreHeader* target, int targetRow) {
  uint8_t* s = CursorStream(source, sourceRow);
  uint8_t* t = CursorStream(target, targetRow);
  if (!s || !t) return;
  // Finds the first record that is not a staff start, barline or clef, which is where signatures
  // would stand.
  auto openingEnd = [](uint8_t* stream) {
    int end = -1;
    ForEachRecord(stream, 0, [&](int offset, uint8_t* rec) {
      if (TagIs(rec, "sbeg") || TagIs(rec, "barl") || TagIs(rec, "clef")) return true;
      end = offset;
      return false;
    });
    return end;
  };
  const int from = openingEnd(s);
  const int at = openingEnd(t);
  if (from < 0 || at < 0) return;
  // Takes a key signature with a time signature directly behind it, or a time signature alone;
  // anything else leaves 0 and the target untouched.
  int length = 0;
  uint8_t* rec = StreamRecordAt(s, from);
  if (TagIs(rec, "kysg")) {
    length += rec[record::kLength];
    uint8_t* next = StreamRecordAt(s, from + length);
    if (TagIs(next, "tmsg")) length += next[record::kLength];
  } else if (TagIs(rec, "tmsg")) {
    length += rec[record::kLength];
  }
  if (length == 0) return;
  // The bytes are saved first because source and target may share a score, where opening the gap
  // could shift them.
  std::string bytes(reinterpret_cast<const char*>(StreamRecordAt(s, from)), static_cast<size_t>(length));
  CursorSeekRecord(target, targetRow, at);
  if (!StreamOpenGap(target, targetRow, length)) return;
  std::memcpy(StreamRecordAt(CursorStream(target, targetRow), at), bytes.data(), bytes.size());
}

int CountStaffBarlines(CScore& score, int row) {
  int n = 0;
  ForEachRecord(CursorStream(score.Bind(), row), 0, [&](int, uint8_t* rec) {
    n += TagIs(rec, "barl");
    return true;
  });
  return n;
}

int CanMergeWithNextSystem(CScore& score, int row) { return MergeCheck(score, row, true); }
int CanMergeWithPreviousSystem(CScore& score, int row) { return MergeCheck(score, row, false); }

}  // namespace restructure
