/*
 * Changes the voice of the stem under a page point and keeps the rest of its column consistent.
 * The stem search sets row 0's slot, from which the column is read; the column's stems are then
 * listed, voices exchanged and ties updated. Voices must be written before the ties, since the tie
 * step reads each voice back from the stem record. The change notice comes last.
 */
#include "score/model/stem_voice_point.h"

#include <vector>

#include "score/model/chord_columns.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kTieKind = 19;

// The stems of the column at `column`.
struct StemVoiceColumn {
  std::vector<int> stems;
};

// Stepping begins after the column record and stops at the next column, bar line or "send", so
// stems of a neighbouring column are not included.
StemVoiceColumn ReadStemVoiceColumn(uint8_t* s, int column) {
  StemVoiceColumn out;
  const int send = StreamSendOffset(s);
  int at = column;
  while (StreamStepRecord(s, &at) && at <= send) {
    const int kind = RecordGetKind(StreamRecordAt(s, at));
    if (kind == kKindVrte || kind == kKindGrcn || kind == kKindSend || kind == kKindBarl) break;
    if (kind == kKindStem) out.stems.push_back(at);
  }
  return out;
}

}  // namespace

int RetargetNoteTies(ScoreHeader* header, int stemOffset) {
  uint8_t* s = CursorStream(header, 0);
  if (!s || stemOffset < 0 || stemOffset >= StreamSendOffset(s) || RecordGetKind(StreamRecordAt(s, stemOffset)) != kKindStem)
    return 0;
  // The mask drops the marker bit, so ties receive the bare voice number.
  const int stemVoice = StreamRecordAt(s, stemOffset)[stem::kVoice] & 0x3F;
  std::vector<int> ties;
  const int send = StreamSendOffset(s);
  for (int at = stemOffset; StreamStepRecord(s, &at) && at <= send;) {
    const int kind = RecordGetKind(StreamRecordAt(s, at));
    if (kind == kKindStem || kind == kKindVrte || kind == kKindGrcn || kind == kKindSend || kind == kKindBarl) break;
    if (kind == kKindTieb) ties.push_back(at);
  }
  for (int tie : ties) {
    // The result packs the offsets of both tie ends: 0x01200040 means 0x0040 and 0x0120. The
    // stream pointer is fetched again after each search instead of reusing the earlier one.
    const int32_t pair = SpanMarkFind(header, RECT{-1, -1, -1, tie}, kTieKind);
    uint8_t* now = CursorStream(header, 0);
    if (pair == -1 || !now) continue;
    Put16(StreamRecordAt(now, pair & 0xFFFF), tie::kVoice, stemVoice);
    Put16(StreamRecordAt(now, (pair >> 16) & 0xFFFF), tie::kVoice, stemVoice);
  }
  return static_cast<int>(ties.size());
}

int StaffSetStemVoiceAtPoint(ScoreHeader* header, ShortPoint page, int voice) {
  if (voice < 1 || voice > 4) return -1;
  const int stemOffset = StaffFindStemAtPoint(header, 0, page);
  uint8_t* s = CursorStream(header, 0);
  // Valid only after the stem search, which places the slot on the chord.
  const StaffSlot* slot = CursorSlot(header, 0);
  if (stemOffset < 0 || !s || !slot) return -1;
  const int column = slot->chord;
  if (column < 0 || column > StreamSendOffset(s)) return -1;
  const int columnKind = RecordGetKind(StreamRecordAt(s, column));
  uint8_t* stemRec = StreamRecordAt(s, stemOffset);
  if ((columnKind != kKindVrte && columnKind != kKindGrcn) || RecordGetKind(stemRec) != kKindStem) return -1;

  const int newVoice = voice - 1;
  // Read before any write, because the other stem takes over this voice. With voice 2 requested
  // for a stem in voice 0, a stem holding 1 gets 0, then the chosen one gets 0x41.
  const int oldVoice = stemRec[stem::kVoice] & 0x3F;
  StemVoiceColumn group = ReadStemVoiceColumn(s, column);
  for (int other : group.stems) {
    uint8_t* rec = StreamRecordAt(s, other);
    if (other != stemOffset && (rec[stem::kVoice] & 0x3F) == newVoice) StemReassignVoice(s, rec, oldVoice & 3);
  }
  StemReassignVoice(s, stemRec, newVoice | 0x40);
  // The ties that start at the column's notes carry their stem's voice, at both ends.
  for (int other : group.stems) RetargetNoteTies(header, other);
  NoticeRecordChanged(header, 0, column);
  return column & 0xFFFF;
}

bool CScore::SetStemVoiceAtPoint(int x, int y, int voice) {
  const ShortPoint p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  const int result = StaffSetStemVoiceAtPoint(Bind(), p, voice);
  return result >= 0 && static_cast<int16_t>(result & 0xFFFF) >= 0;
}
