// The stem passes of CScore over row 0's staff or over every worked staff of its part.
#include <functional>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/glissando.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"
#include "score/model/stem_editing.h"

namespace {

// Every record of row 0's staff up to "send"; false when the records end without it.
bool WalkToSend(ScoreHeader* header, const std::function<void(int, uint8_t*)>& fn) {
  uint8_t* s = CursorStream(header, 0);
  // Rewinding also moves row 0's own cursor to the start of the staff; the loop itself runs on a
  // separate offset.
  if (!s || !CursorRewindStaff(header, 0)) return false;
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at < StreamRecordsEnd(s); rec = StreamStepRecord(s, &at)) {
    if (RecordGetKind(rec) == kKindSend) return true;
    // The callback must leave the record's position and length alone, because the next step starts
    // from this same offset. It is not called for "send".
    fn(at, rec);
  }
  return false;
}

// The stems of a stream that carry a glissando mark.
std::vector<int> GlissandoStems(uint8_t* s) {
  // Returns offsets rather than pointers, so that callers can finish the scan before they work on
  // the stems.
  std::vector<int> stems;
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at < StreamSendOffset(s); rec = StreamStepRecord(s, &at))
    if (RecordGetKind(rec) == kKindStem &&
        (rec[stem::kGlissando] == stem::kGlissandoStart || rec[stem::kGlissando] == stem::kGlissandoEnd))
      stems.push_back(at);
  return stems;
}

// With `all` set, as when the whole system is selected, the stem's own selection bit is ignored.
bool StemTaken(const uint8_t* rec, bool all) {
  return RecordGetKind(rec) == kKindStem && (all || (rec[record::kFlags] & record::kSelected));
}

}  // namespace

int CScore::StemStartBeam(int offset, int request, int direction) {
  return StaffStemStartBeam(Bind(), 0, offset, request, direction);
}
int CScore::StemJoinBeam(int offset, int request, int direction) {
  return StaffStemJoinBeam(Bind(), 0, offset, request, direction);
}
int CScore::StemUnbeam(int offset) { return StaffStemUnbeam(Bind(), 0, offset); }
int CScore::StemChangeBeam(int offset, int request, int direction) {
  return StaffStemChangeBeam(Bind(), 0, offset, request, direction);
}
int CScore::OrderColumnStems(int columnOffset) { return StaffOrderColumnStems(Bind(), 0, columnOffset); }

// Swaps the first unbroken run of taken "vrte" columns and returns how many were swapped. It
// returns -1 when row 0 is not on a staff, a swap fails or the records end before "send".
int CScore::SwapStaffStems(bool all) {
  ScoreHeader* header = Bind();
  if (CursorGetDepth(header, 0) < kDepthStaff) return -1;
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  int count = 0, at = 0;
  bool started = false;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at < StreamRecordsEnd(s); rec = StreamStepRecord(s, &at)) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindSend) return count;
    if (kind != kKindVrte && kind != kKindGrcn) continue;
    const bool taken = all || (rec[record::kFlags] & record::kSelected);
    if (!taken) {
      // Once the run has begun, the first column not taken ends it, a grace column included.
      if (started) return count;
      continue;
    }
    // A taken grace column neither starts the run nor breaks it, and its stems are not swapped.
    if (kind == kKindGrcn) continue;
    started = true;
    // The swap stays within the column, so `at` still points to the column record when the loop
    // steps on. Without force, columns of other than two stems add 0.
    const int swapped = SwapColumnStems(header, 0, false, at);
    if (swapped < 0) return -1;
    count += swapped;
  }
  return -1;
}

int CScore::SwapSelectedStems() {
  ScoreHeader* header = Bind();
  int total = 0, last = 0;
  ForEachSelectedStaff(header, [&](bool systemSelected) {
    last = SwapStaffStems(systemSelected);
    // A staff where nothing was swapped gets no change notice.
    if (last > 0) {
      NoticeStaffChanged(header, 0);
      total += last;
    }
    return true;
  });
  return last < 0 ? -1 : total;
}

int CScore::AssignSelectedStemsVoice(int voice) {
  ScoreHeader* header = Bind();
  int count = 0;
  const bool ok = ForEachSelectedStaff(header, [&](bool systemSelected) {
    uint8_t* s = CursorStream(header, 0);
    return WalkToSend(header, [&](int, uint8_t* rec) {
      if (!StemTaken(rec, systemSelected)) return;
      // Bit 0x40 marks the voice as explicitly assigned; SetDefaultVoices takes it away again. The
      // count covers each taken stem, even one that already had this voice.
      StemReassignVoice(s, rec, (voice & stem::kVoiceCounterMask) | 0x40);
      ++count;
    });
  });
  return ok ? count : -1;
}

// Removes the assigned-voice marker from the taken stems and returns the number of measures
// touched, not stems. The voice bits themselves are not rewritten here; a change notice goes to
// the first affected stem of each measure.
int CScore::SetDefaultVoices() {
  ScoreHeader* header = Bind();
  int measures = 0;
  const bool ok = ForEachSelectedStaff(header, [&](bool systemSelected) {
    int first = -1;
    std::vector<int> starts;
    const bool read = WalkToSend(header, [&](int at, uint8_t* rec) {
      if (StemTaken(rec, systemSelected) && (rec[stem::kVoice] & 0x40)) {
        rec[stem::kVoice] = static_cast<uint8_t>(rec[stem::kVoice] & ~0x40);
        if (first < 0) first = at;
      } else if (RecordGetKind(rec) == kKindBarl && first >= 0) {
        starts.push_back(first);
        first = -1;
      }
    });
    // Covers a last measure that has no bar line after it.
    if (first >= 0) starts.push_back(first);
    // Notices go out only when the walk is over, so the walk does not continue through a stream
    // that a notice has touched.
    for (int offset : starts) {
      NoticeRecordChanged(header, 0, offset);
      ++measures;
    }
    return read;
  });
  return ok ? measures : -1;
}

int CScore::CountSelectedStems() {
  ScoreHeader* header = Bind();
  int count = 0;
  WalkToSend(header, [&](int, uint8_t* rec) { count += StemTaken(rec, false) ? 1 : 0; });
  return count;
}

void CScore::CheckStaffGlissandos(int row) {
  ScoreHeader* header = Bind();
  uint8_t* s = CursorStream(header, row);
  if (!s) return;
  // The offsets are collected in full before the first check runs.
  const std::vector<int> stems = GlissandoStems(s);
  for (int offset : stems) StemCheckGlissando(this, row, offset);
}

int CScore::RemoveStemGlissando(int row, int stemOffset) { return StemClearGlissando(this, row, stemOffset); }

// Returns the smallest positive reach from a single-note glissando stem to its partner, or 0 when
// there is none, capped at 256. Reaches of 300 and 120 give 120; 300 alone gives 256.
int CScore::GetGlissandoPartnerMinimum(int row) {
  ScoreHeader* header = Bind();
  uint8_t* s = CursorStream(header, row);
  if (!s) return 0;
  const std::vector<int> stems = GlissandoStems(s);
  int best = 0;
  for (int offset : stems) {
    if (!StemIsSingleNote(header, row, offset)) continue;
    const int reach = StemFindGlissandoPartner(this, row, offset);
    if (reach > 0 && (best == 0 || reach < best)) best = reach;
  }
  return best > 256 ? 256 : best;
}
