// One attribute of the object under the pointer: its hidden mark, the accidental of a trill and
// the accidental of a stem's ornament.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "score/engine/kind_table.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/span_cursors.h"

namespace {

// In this mode both accidental setters ignore the bits and write their value for no accidental
// choice.
constexpr int kAttrDeleteGroup = 0x40;

// The hidden bit of a record set (1) or cleared (0).
void PutHidden(uint8_t* rec, bool hidden) {
  rec[record::kFlags] = static_cast<uint8_t>(hidden ? rec[record::kFlags] | record::kHidden
                                                    : rec[record::kFlags] & ~record::kHidden);
}

// Action 2 flips the record's present state, 1 hides, and any other value shows.
bool WantHidden(const uint8_t* rec, int action) {
  if (action == 2) return !(rec[record::kFlags] & record::kHidden);
  return action == 1;
}

// The start and end tags of the two-record marks; null for other tags.
const char* PairPartner(const uint8_t* rec) {
  static constexpr const char* kPairs[][2] = {{"tieb", "tie-"}, {"slur", "slu-"}, {"dyna", "dyn-"}, {"tril", "tri-"}};
  for (const auto& pair : kPairs) {
    if (TagIs(rec, pair[0])) return pair[1];
    if (TagIs(rec, pair[1])) return pair[0];
  }
  return nullptr;
}

// The last record with the tag at or before an offset of the stream; -1 when none.
int LastTagAtOrBefore(uint8_t* stream, int offset, const char* tag) {
  int found = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (at > offset) return false;
    if (TagIs(rec, tag)) found = at;
    return true;
  });
  return found;
}

void HideStemWithNotes(uint8_t* stream, int stemOffset, bool hidden) {
  PutHidden(StreamRecordAt(stream, stemOffset), hidden);
  ForEachStemNote(stream, stemOffset, [&](int, uint8_t* note) {
    PutHidden(note, hidden);
    return true;
  });
}

// The result has to fit the low three bits that SetTrillAccidental replaces; 1 is also the
// fallback for unlisted bits.
int TrillValue(int mode, int bits) {
  if (mode == kAttrDeleteGroup) return 1;
  switch (bits) {
    case 0x80: return 2;
    case 0x20: return 4;
    case 0x08: return 6;
    default: return 1;
  }
}

}  // namespace

// Chooses by tag how far the mark spreads: a line, a start and end pair, a stem or beam group, or
// a chord column changes as one. Those paths return -1, the same as for a bad offset, so -1 is not
// a sign of failure; only the final single-record path passes on a cursor's result.
int CScoreEngine::SetObjectHidden(int row, int offset, int action) {
  uint8_t* stream = offset >= 0 ? CursorStream(Bind(), row) : nullptr;
  if (!stream || offset > StreamSendOffset(stream)) return -1;
  uint8_t* rec = StreamRecordAt(stream, offset);
  char tag[5] = {};
  std::memcpy(tag, rec, 4);
  if (KindTableAccents.FindByTag(tag, -1) >= 0) {
    CLineSpanCursor span(tag, this, row, offset);
    span.SetMarkFlag(action);
    return -1;
  }
  if (const char* partner = PairPartner(rec)) {
    // The state is read once from the addressed record, so a flip leaves both ends equal even if
    // they differed before.
    const bool hidden = WantHidden(rec, action);
    const uint16_t id = GetU16(rec, record::kId);
    // Starts at 0 because the partner may lie before the addressed record.
    ForEachRecord(stream, 0, [&](int, uint8_t* r) {
      if ((TagIs(r, tag) || TagIs(r, partner)) && GetU16(r, record::kId) == id) PutHidden(r, hidden);
      return true;
    });
    return -1;
  }
  if (TagIs(rec, "not~") || TagIs(rec, "stem")) {
    const int stemOffset = TagIs(rec, "stem") ? offset : LastTagAtOrBefore(stream, offset, "stem");
    if (stemOffset < 0) return -1;
    uint8_t* stem = StreamRecordAt(stream, stemOffset);
    // The stem decides, even when a note was addressed, so a flip gives the stem and its notes one
    // state.
    const bool hidden = WantHidden(stem, action);
    if (!(stem[stem::kFlags] & stem::kBeamed)) {
      HideStemWithNotes(stream, stemOffset, hidden);
      return -1;
    }
    CBeamSpanCursor beam(this, row, stemOffset, "beam");
    std::vector<int> stems;
    for (int i = 0; i < beam.GetCount(); ++i) {
      const int part = i == 0 ? beam.GetStartCursor()->offset() : beam.GetPartOffset(i);
      // Each beam part is mapped to the last stem at or before it, since the hidden mark is set
      // per stem.
      const int s = part >= 0 ? LastTagAtOrBefore(stream, part, "stem") : -1;
      if (s >= 0) stems.push_back(s);
    }
    // When no part leads to a stem, the addressed stem is still changed.
    if (stems.empty()) stems.push_back(stemOffset);
    for (int s : stems) HideStemWithNotes(stream, s, hidden);
    return -1;
  }
  if (TagIs(rec, "pedd")) {
    CPedalSpanCursor(this, row, offset).SetMarkFlag(action);
    return -1;
  }
  if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) {
    const bool hidden = WantHidden(rec, action);
    // Runs from the column's record up to the next column, barline or stream end, so only this
    // column's stems and notes change.
    ForEachRecord(stream, offset, [&](int at, uint8_t* r) {
      if (at != offset && (TagIs(r, "vrte") || TagIs(r, "grcn") || TagIs(r, "barl") || TagIs(r, "send"))) return false;
      if (TagIs(r, "vrte") || TagIs(r, "grcn") || TagIs(r, "stem") || TagIs(r, "not~")) PutHidden(r, hidden);
      return true;
    });
    return -1;
  }
  if (TagIs(rec, "tupl") || TagIs(rec, "beam")) {
    CBeamSpanCursor(this, row, offset, tag).SetMarkFlag(action);
    return -1;
  }
  return CRecordCursor(this, row, offset).SetHiddenFlag(action);
}

// Finds the trill under the point on row 0 and writes the accidental to both of its records, or to
// neither when one is not found. The result packs their offsets: start 0x120 and continuation
// 0x340 give 0x03400120.
int CScoreEngine::SetTrillAccidental(int mode, int bits, int x, int y) {
  ScoreHeader* header = Bind();
  CRecordCursor cursor(this, 0, 0);
  uint8_t* stream = CursorStream(header, 0);
  if (!stream) return -1;
  POINT p;
  cursor.ToStaffCoords(&p, x, y);
  const int trill = cursor.FindAtPoint(p.x, p.y, "tril");
  if (trill < 0) return -1;
  const uint16_t id = GetU16(StreamRecordAt(stream, trill), trill::kId);
  int continuation = -1;
  ForEachRecord(stream, trill, [&](int at, uint8_t* r) {
    if (TagIs(r, "tri-") && GetU16(r, trill::kId) == id) continuation = at;
    return continuation < 0;
  });
  if (continuation < 0) return -1;
  uint8_t* start = StreamRecordAt(stream, trill);
  // Only the low three bits change: 0x19 with value 4 becomes 0x1C.
  start[trill::kKind] = static_cast<uint8_t>((start[trill::kKind] & ~0x07) | TrillValue(mode, bits));
  StreamRecordAt(stream, continuation)[trill::kKind] = start[trill::kKind];
  NoticeStaffChanged(header, 0);
  return (continuation << 16) | trill;
}

// Finds the chord column under the point, picks the candidate stem nearest in height and sets the
// accidental in that stem's first non-zero ornament field. Returns the stem's offset, or -1 when
// the search fails.
int CScoreEngine::SetOrnamentAccidental(int mode, int bits, int x, int y) {
  uint8_t* stream = CursorStream(Bind(), 0);
  if (!stream) return -1;
  CRecordCursor cursor(this, 0, 0);
  POINT p;
  cursor.ToStaffCoords(&p, x, y);
  const int column = cursor.FindChordAtPoint(p.x, p.y);
  if (column < 0) return -1;
  const int count = StreamRecordAt(stream, column)[16] & 0x0F;
  int seen = 0, best = -1, bestDistance = 0;
  ForEachRecord(stream, column, [&](int at, uint8_t* r) {
    if (at == column) return true;
    if (seen >= count || TagIs(r, "vrte") || TagIs(r, "grcn") || TagIs(r, "send")) return false;
    if (!TagIs(r, "stem")) return true;
    ++seen;
    // A flag byte up to 15 has none of its upper four bits set; such a stem counts towards the
    // limit but is no candidate.
    if (r[stem::kFlags] <= 15) return true;
    const ShortRect* e = record::Extent(r);
    const int distance = std::abs((e->top + e->bottom) / 2 - p.y);
    // Strictly less, so the earlier stem wins a tie.
    if (best < 0 || distance < bestDistance) {
      best = at;
      bestDistance = distance;
    }
    return true;
  });
  if (best < 0) return -1;
  uint8_t* stem = StreamRecordAt(stream, best);
  for (size_t field : {stem::kTurn, stem::kMordent, stem::kInvertedMordent}) {
    if (stem[field] == 0) continue;
    int value = 0;
    if (mode != kAttrDeleteGroup) value = bits == 0x80 ? 2 : bits == 0x20 ? 4 : bits == 0x08 ? 8 : 0;
    // Bits 1 to 3 are replaced and the others kept: 0x11 with bits 0x20 becomes 0x15.
    stem[field] = static_cast<uint8_t>((stem[field] & ~0x0E) | value);
    break;
  }
  return best;
}
