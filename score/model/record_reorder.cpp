#include "score/model/record_reorder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/geometry.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

bool TagIs(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }
bool IsContinuationTag(const uint8_t* rec) { return rec[3] == '~' || rec[3] == '^'; }
bool IsColumn(const uint8_t* rec) { return TagIs(rec, "vrte") || TagIs(rec, "grcn"); }
// The records that follow a chord column as its group.
bool InColumnGroup(const uint8_t* rec) {
  static const char* const kGroup[] = {"stem", "not~", "beam", "bea~", "tupl", "tup~", "arpg", "tieb", "tie-"};
  return std::any_of(std::begin(kGroup), std::end(kGroup), [&](const char* tag) { return TagIs(rec, tag); });
}

// The record offsets of a stream in order; empty when a length is damaged.
std::vector<int> RecordOffsets(uint8_t* s) {
  std::vector<int> out;
  const int end = StreamRecordsEnd(s);
  for (int at = 0; at + 6 <= end;) {
    const int length = StreamRecordAt(s, at)[record::kLength];
    if (length < 6 || at + length > end) return {};
    out.push_back(at);
    at += length;
  }
  return out;
}

int LeftX(const uint8_t* rec) { return record::Extent(rec)->left + Get16(rec, record::kXOffset); }

// The x by which a record is ordered; `slur` when a slur is being placed (chord columns then use
// their right edge).
int OrderX(const uint8_t* rec, bool slur) {
  if ((rec[3] == '-' && !TagIs(rec, "slu-")) || (slur && IsColumn(rec))) return record::Extent(rec)->right;
  return LeftX(rec);
}

}  // namespace

bool StaffMoveRecords(ScoreHeader* header, int row, int from, int to, int count) {
  uint8_t* s = CursorStream(header, row);
  if (!s || count <= 0 || from < 0 || to <= 0) return false;
  const std::vector<int> offsets = RecordOffsets(s);
  const auto at = std::find(offsets.begin(), offsets.end(), from);
  const bool toIsRecord = to == StreamRecordsEnd(s) || std::binary_search(offsets.begin(), offsets.end(), to);
  if (at == offsets.end() || !toIsRecord || offsets.end() - at < count) return false;
  const int end = at + count == offsets.end() ? StreamRecordsEnd(s) : *(at + count);
  uint8_t* base = StreamRecordAt(s, 0);
  if (to < from)
    std::rotate(base + to, base + from, base + end);
  else if (to > end)
    std::rotate(base + from, base + end, base + to);
  else if (to != end && to != from)
    return false;  // inside the moved block
  return true;
}

int StaffReorderRecordByX(ScoreHeader* header, int row, int offset, bool render) {
  uint8_t* s = CursorStream(header, row);
  if (!s || offset < 0) return -1;
  const std::vector<int> offsets = RecordOffsets(s);
  if (!std::binary_search(offsets.begin(), offsets.end(), offset)) return -1;
  const uint8_t* rec = StreamRecordAt(s, offset);
  if (TagIs(rec, "arpg")) return -1;
  int x;
  if (IsContinuationTag(rec)) {
    // Only a pedal change point moves, by its own x from its pedal's.
    if (!TagIs(rec, "ped^") || rec[record::kLength] < pedal_cont::kSize) return -1;
    const uint16_t id = GetU16(rec, pedal_cont::kStartId);
    const auto start = std::find_if(offsets.begin(), offsets.end(), [&](int at) {
      const uint8_t* r = StreamRecordAt(s, at);
      return TagIs(r, "pedd") && r[record::kLength] >= pedal::kSize && GetU16(r, pedal::kId) == id;
    });
    if (start == offsets.end()) return -1;
    x = Get16(rec, pedal_cont::kX) + LeftX(StreamRecordAt(s, *start));
  } else {
    x = OrderX(rec, false);
  }
  const bool slur = TagIs(rec, "slur");

  // The staff's head: its markers, a barline before anything else, then a clef, a key and a time
  // signature in that order.
  size_t i = 0;
  while (i < offsets.size() && (TagIs(StreamRecordAt(s, offsets[i]), "sbeg") || TagIs(StreamRecordAt(s, offsets[i]), "send")))
    ++i;
  if (i < offsets.size() && TagIs(StreamRecordAt(s, offsets[i]), "barl")) ++i;
  for (const char* tag : {"clef", "kysg", "tmsg"})
    if (i < offsets.size() && TagIs(StreamRecordAt(s, offsets[i]), tag)) ++i;

  int place = 0;
  while (i < offsets.size()) {
    const int at = offsets[i];
    const uint8_t* item = StreamRecordAt(s, at);
    if (at == offset || IsContinuationTag(item) || TagIs(item, "send")) {
      ++i;
      continue;
    }
    size_t next = i + 1;
    // A chord column goes with its group; the record itself, standing inside it, is passed over.
    if (IsColumn(item))
      while (next < offsets.size() && (offsets[next] == offset || InColumnGroup(StreamRecordAt(s, offsets[next])))) ++next;
    if (OrderX(item, slur) > x) {
      if (offset > at) place = at;  // stands after it but belongs before
      break;
    }
    const int itemEnd = next < offsets.size() ? offsets[next] : StreamRecordsEnd(s);
    if (offset < itemEnd) place = itemEnd;  // stands before its end but belongs after it
    i = next;
  }
  if (place <= 0 || place == offset) return 0;
  if (place > offset && place == offset + rec[record::kLength]) return 0;
  if (!StaffMoveRecords(header, row, offset, place, 1)) return 0;
  if (render) NoticeStaffChanged(header, row);
  return place;
}
