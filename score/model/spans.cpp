/*
 * Edits two sorts of linked records inside a staff's packed record stream: span marks, whose start
 * and end records share an identifier, and beam or tuplet attachments, which are inserted directly
 * behind a stem record. Page rectangles are first made relative to the staff, then records are
 * found by walking the stream or through the cursor of a row. Records are addressed by byte
 * offset, because an insertion or removal moves everything behind it; pointers are therefore taken
 * again from offsets after an insertion. Groups are changed from the last record back, so that the
 * offsets still to be used remain valid. Searches leave the row's cursor where they stopped, and
 * attachment edits also correct the stored positions of every row on the same stream.
 */
#include "score/model/spans.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/staff_search_hint.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kTrill = kKindTril, kSlur = kKindSlur, kHairpin = kKindDyna;

bool IsAttachment(int kind) {
  return kind == kKindBeam || kind == kKindBeamCont || kind == kKindTupl || kind == kKindTupCont;
}

// Packs two offsets into one result, the end in the upper 16 bits and the start in the lower: end
// 0x0120 and start 0x0100 give 0x01200100. Callers compare the whole value with -1 for failure
// before they split it.
int32_t Pair(int end, int start) { return static_cast<int32_t>((static_cast<uint32_t>(end) << 16) | (start & 0xFFFF)); }

// The staff's top left corner becomes the origin, as in the record extents: page x 500 on a staff
// whose left is 120 becomes 380.
ShortRect ToStaffRect(const uint8_t* s, const RECT& page) {
  const ShortRect* staff = StreamRect(s);
  ShortRect r;
  r.Assign(page.left - staff->left, page.top - staff->top, page.right - staff->left, page.bottom - staff->top);
  return r;
}

// Identifier of a pair record: byte 10 of "^" continuations, else byte 16.
int PairId(const uint8_t* rec) { return RecordIsSpanEnd(rec) ? GetU16(rec, span_end::kStartId) : GetU16(rec, record::kId); }

// Starts from the record under row 0's cursor. The kinds of a pair are neighbours, the end being
// the start's kind plus one, so the kind and the identifier together name the partner. On success
// the cursor stands on the partner, not on the record it started from.
int32_t FindPairOf(ScoreHeader* header) {
  uint8_t* rec = CursorGetCurrentRecord(header, 0);
  const int kind = RecordGetKind(rec);
  if (!rec || kind <= 18) return -1;
  const int self = CursorGetRecordOffset(header, 0);
  const int id = PairId(rec);
  // A '-' end looks backwards for its start. The current offset was read before the loop because
  // stepping moves the cursor.
  if (rec[3] == '-') {
    for (uint8_t* r = CursorPreviousRecord(header, 0); r; r = CursorPreviousRecord(header, 0))
      if (RecordGetKind(r) == kind - 1 && GetU16(r, record::kId) == id) return Pair(self, CursorGetRecordOffset(header, 0));
    return -1;
  }
  for (uint8_t* r = CursorNextRecord(header, 0); r; r = CursorNextRecord(header, 0))
    if (RecordGetKind(r) == kind + 1 && PairId(r) == id) return Pair(CursorGetRecordOffset(header, 0), self);
  return -1;
}

// Gives the first pair, in stream order, whose record of this kind touches the rectangle. If that
// record has no partner the result is -1, and later candidates are not tried.
int32_t FindIn(ScoreHeader* header, const RECT& page, int kind) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  // With left, top and right all -1, the bottom is no coordinate but the offset of a record, which
  // must be of the given kind.
  if (page.left == -1 && page.top == -1 && page.right == -1 && page.bottom != -1) {
    if (CursorSeekRecord(header, 0, page.bottom) < 0 || RecordGetKind(CursorGetCurrentRecord(header, 0)) != kind)
      return -1;
    return FindPairOf(header);
  }
  const ShortRect r = ToStaffRect(s, page);
  for (uint8_t* rec = CursorRewindStaff(header, 0); rec; rec = CursorNextRecord(header, 0))
    if (RecordGetKind(rec) == kind && ShortRectsTouch(record::Extent(rec), &r)) return FindPairOf(header);
  return -1;
}

// Extent and voice of a mark drawn over the selected chord columns; false when fewer than two.
bool FromSelection(ScoreHeader* header, const ShortRect& r, int* startX, int* endX, int* voice) {
  int columns = 0;
  bool voiceSet = false, columnHasNotes = false;
  const ShortRect* column = nullptr;
  bool selected = false;
  for (uint8_t* rec = CursorRewindStaff(header, 0); rec; rec = CursorNextRecord(header, 0)) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindVrte || kind == kKindGrcn) {
      // The column head's selected bit governs the stems that follow it. The column is counted
      // here, before it is known whether its stems carry notes.
      selected = rec[record::kFlags] & record::kSelected;
      column = record::Extent(rec);
      columnHasNotes = false;
      if (selected) ++columns;
      continue;
    }
    const bool inGroup = kind == kKindStem || kind == kKindNote || kind == kKindTieb || kind == kKindTieEnd ||
                         IsAttachment(kind) || kind == kKindArpg;
    if (!inGroup) selected = false;  // the column's group has ended
    if (kind != kKindStem || !selected || StemNoteCount(rec) == 0) continue;
    if (rec[record::kFlags] & record::kSelected) {
      const int v = rec[stem::kVoice] & 0x3F;
      // Only the first selected column can set the voice. Once a later selected stem differs it
      // becomes -1, which no masked value of 0 to 63 can equal, so it stays mixed.
      if (!voiceSet && columns == 1) {
        *voice = v;
        voiceSet = true;
      } else if (voiceSet && v != *voice) {
        *voice = -1;
      }
    }
    // The first stem with notes lets the column extend the mark, but only if the column begins at
    // or before the rectangle's right edge. Selected columns at 10-20, 40-50 and 90-100 with a
    // right edge of 60 give the extent 10 to 50, though three columns are counted.
    if (!columnHasNotes && column->left <= r.right) {
      *endX = column->right;
      if (columns == 1) *startX = column->left;
    }
    columnHasNotes = true;
  }
  return columns >= 2;
}

void RemoveAt(ScoreHeader* header, int offset) {
  if (CursorSeekRecord(header, 0, offset) < 0) return;
  StreamRemoveBytes(header, 0, CursorGetCurrentRecord(header, 0)[record::kLength]);
}

// Rows standing on `stream` move their positions at or after `from` by `delta`.
void ShiftRows(ScoreHeader* header, const uint8_t* stream, uint8_t* fresh, int from, int delta, bool strictlyAfter) {
  for (int row = 0; row < kScoreRows; ++row) {
    BlockCursor& c = header->rows[row];
    if (c.depth < kDepthStaff || (c.staffBlock != stream && c.staffBlock != fresh)) continue;
    StaffSlot& slot = c.staffSlots[c.staff];
    // An insertion moves a position standing exactly on the edit, a removal leaves it. Inserting
    // 20 bytes at 100 turns 100 into 120; removing them again turns 120 into 100 and keeps 100.
    for (int16_t* p : {&slot.previousItem, &slot.chord, &slot.stem, &slot.note, &slot.previousRecord, &slot.current})
      if (strictlyAfter ? *p > from : *p >= from) *p = static_cast<int16_t>(*p + delta);
    // The cached pointer must be derived anew from the corrected offset, since the bytes under the
    // old one have moved.
    slot.record = StreamRecordAt(c.staffBlock, slot.current);
  }
}

}  // namespace

// Inserts the start, then the end, and ties them with a fresh identifier. Returns both offsets as
// packed by Pair, or -1 when the kind is outside 19 to 47, the place is taken or no extent can be
// found.
int32_t SpanMarkInsert(ScoreHeader* header, const RECT& page, int kind, int value, bool render, bool selection,
                       bool above) {
  if (kind < 19 || kind > 47) return -1;
  // A second mark of the same kind on the same place is refused; slurs are exempt and may overlap.
  if (kind != kSlur && FindIn(header, page, kind) != -1) return -1;
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  ShortRect r = ToStaffRect(s, page);
  // A rectangle without width is widened by one unit, so 40-40 becomes 40-41.
  if (r.right == r.left) r.right = static_cast<int16_t>(r.right + 1);
  int startX = r.left, endX = r.right, voice = -1;
  const bool recognition = header->rows[0].partBlock[part_block::kFlags] & 0x08;
  // Outside recognition, slurs and hairpins take their horizontal extent from the selected columns
  // and trills do so on request. The other kinds keep the rectangle's own edges.
  if (!recognition && (kind == kSlur || kind == kHairpin || (kind == kTrill && selection))) {
    if (!FromSelection(header, r, &startX, &endX, &voice)) return -1;
  }
  if (endX < startX) return -1;

  uint8_t* start = CursorInsertRecordAtX(header, 0, startX, RecordKindTable[kind].length, kind);
  if (!start) return -1;
  int startOffset = CursorGetRecordOffset(header, 0);
  record::Extent(start)->Assign(startX, r.top, endX, r.bottom);
  Put16(start, record::kXOffset, 0);

  int endAt = endX + (recognition ? 2 * ScoreRecognitionUnit(header) : 0);
  // When the end would land on the closing record of the stream with a barline just before it, it
  // is placed one unit left of that barline and so stays inside the last bar.
  if (uint8_t* there = CursorSeekX(header, 0, endAt); there && RecordGetKind(there) == kKindSend) {
    if (uint8_t* before = CursorPreviousRecord(header, 0); before && RecordGetKind(before) == kKindBarl)
      endAt = record::Extent(before)->left - 1;
  }
  uint8_t* end = CursorInsertRecordAtX(header, 0, endAt, RecordKindTable[kind + 1].length, kind + 1);
  if (!end) {
    RemoveAt(header, startOffset);  // no place for the end: the start goes again
    return -1;
  }
  const int endOffset = CursorGetRecordOffset(header, 0);
  // If the end record was inserted at or before the start, it has pushed the start back by its own
  // length.
  if (endOffset <= startOffset) startOffset += end[record::kLength];
  // The second insertion may have moved the start, so the earlier pointer must not be used any
  // more.
  start = StreamRecordAt(CursorStream(header, 0), startOffset);

  const uint16_t id = TakeRecordId();
  Put16(start, record::kId, id);
  start[span::kValue] = static_cast<uint8_t>(value);
  // A "^" end holds only the start's identifier, in its own field. Other ends are full twins of
  // the start, with the same extent, identifier and value.
  if (RecordIsSpanEnd(end)) {
    Put16(end, span_end::kStartId, id);
  } else {
    record::Extent(end)->Assign(startX, r.top, endX, r.bottom);
    Put16(end, record::kXOffset, 0);
    Put16(end, record::kId, id);
    end[span::kValue] = static_cast<uint8_t>(value);
  }
  if (kind == kHairpin) {
    // A quarter of the opening height, rounded, is the vertical step. A height of 32 gives 8, so a
    // hairpin above runs from -40 to -24 and one below from 56 to 72, replacing the rectangle's
    // top and bottom.
    const int line = (StreamOpeningHeight(CursorStream(header, 0)) + 2) / 4;
    for (uint8_t* rec : {start, end}) {
      ShortRect* e = record::Extent(rec);
      e->top = static_cast<int16_t>(above ? -5 * line : 7 * line);
      e->bottom = static_cast<int16_t>(above ? -3 * line : 9 * line);
    }
  }
  if (kind == kSlur || kind == kHairpin) {
    start[span::kValue19] = end[span::kValue19] = static_cast<uint8_t>(StoreLayout(header).CurrentSlurExtension());
  }
  if (kind == kTrill || kind == kSlur || kind == kHairpin) {
    // The voice remains -1 when the selected stems disagree or when no selection was consulted.
    Put16(start, span::kVoice, voice);
    Put16(end, span::kVoice, voice);
  }
  if (render) NoticeRecordChanged(header, 0, startOffset);
  return Pair(endOffset, startOffset);
}

int32_t SpanMarkFind(ScoreHeader* header, const RECT& page, int kind) { return FindIn(header, page, kind); }

int32_t SpanMarkFindPair(ScoreHeader* header) { return FindPairOf(header); }

// The returned pair holds the offsets from before the removal, so they no longer name these
// records.
int32_t SpanMarkRemove(ScoreHeader* header, const RECT& page, int kind) {
  if (kind < 19 || kind > 47 || !CursorStream(header, 0)) return -1;
  const int32_t pair = FindIn(header, page, kind);
  if (pair == -1) return -1;
  // The end goes first: FindPairOf yields an end behind its start, so the start's offset is still
  // valid for the second removal.
  RemoveAt(header, (pair >> 16) & 0xFFFF);
  RemoveAt(header, pair & 0xFFFF);
  NoticeRecordChanged(header, 0, pair & 0xFFFF);
  return pair;
}

// The new mark is inserted without a selection request and not above, so a hairpin moves below the
// staff. The result -1 means either that nothing was found or that the insertion failed after the
// removal.
int32_t SpanMarkReplace(ScoreHeader* header, const RECT& page, int kind, int value, bool render) {
  if (SpanMarkRemove(header, page, kind) == -1) return -1;
  return SpanMarkInsert(header, page, kind, value, render, false, false);
}

void AttachmentSetValues(uint8_t* s, int offset, int kind, int identifier, int count, int index, int levelSource) {
  uint8_t* rec = StreamRecordAt(s, offset);
  const int own = RecordGetKind(rec);
  // The kind stored in the record decides which fields are written; the argument gives way, since
  // the layouts differ.
  if (own != kind) kind = own;
  switch (kind) {
    case kKindBeam:
      Put16(rec, beam::kId, identifier);
      rec[beam::kStemCount] = static_cast<uint8_t>(count);
      // Only the low four bits take the level, reduced by 3; the high four are kept. A byte of
      // 0xA0 with a level source of 5 becomes 0xA2.
      rec[beam::kLevelSlope] = static_cast<uint8_t>((rec[beam::kLevelSlope] & 0xF0) | ((levelSource - 3) & 0x0F));
      break;
    case kKindTupl:
      Put16(rec, tuplet::kId, identifier);
      rec[tuplet::kStemCount] = static_cast<uint8_t>(count);
      break;
    case kKindBeamCont:
    case kKindTupCont:
      Put16(rec, attachment_cont::kId, identifier);
      rec[attachment_cont::kStemCount] = static_cast<uint8_t>(count);
      rec[attachment_cont::kIndex] = static_cast<uint8_t>(index);
      break;
    default: break;
  }
}

int AttachmentGetIdentifier(const uint8_t* s, int offset, int kind) {
  const uint8_t* rec = s + stream::kRecords + offset;
  // Tuplet starts are read through the beam's field as well, so both start layouts must keep the
  // identifier at the same position.
  if (kind == kKindBeam || kind == kKindTupl) return GetU16(rec, beam::kId);
  if (kind == kKindBeamCont || kind == kKindTupCont) return GetU16(rec, attachment_cont::kId);
  return 0;
}

// Opens a gap right behind the stem and fills it with the new record, so a later attachment stands
// before the earlier ones of that stem. Returns the record's offset; the stem must lie in the
// row's current stream.
int StemInsertAttachment(ScoreHeader* header, int row, uint8_t* s, int stem, int kind, int identifier, int count,
                         int index, int levelSource) {
  if (!s || CursorStream(header, row) != s || stem < 0 || RecordGetKind(StreamRecordAt(s, stem)) != kKindStem) return -1;
  if (!IsAttachment(kind)) return -1;
  const int length = RecordKindTable[kind].length;
  // Room is made before any pointer into the records is taken, because growing can give the row
  // another block.
  if (GetU16(s, stream::kFree) < 256) {
    if (!StreamGrow(header, row)) return -1;
    s = CursorStream(header, row);
  }
  uint8_t* stemRec = StreamRecordAt(s, stem);
  const int pos = stem + stemRec[record::kLength];
  const int end = StreamRecordsEnd(s);
  if (end + length > stream::kMaxRecordsEnd || pos > end) return -1;
  uint8_t* at = StreamRecordAt(s, pos);
  StreamSearchHintEdited(s, pos, length);
  std::memmove(at + length, at, static_cast<size_t>(end - pos));
  std::memset(at, 0, static_cast<size_t>(length));
  // These three fields must change together: the records' end and the closing record move back by
  // the length, and the free space shrinks by it.
  Put16(s, stream::kRecordsEnd, end + length);
  Put16(s, stream::kSendOffset, StreamSendOffset(s) + length);
  Put16(s, stream::kFree, GetU16(s, stream::kFree) - length);
  RecordInitHeader(at, kind);
  if (kind == kKindBeam || kind == kKindBeamCont) stemRec[stem::kFlags] |= kStemBeamed;
  AttachmentSetValues(s, pos, kind, identifier, count, index, levelSource);
  if (kind == kKindBeam) {
    ShortRect* e = record::Extent(at);
    *e = *record::Extent(stemRec);
    // A new beam covers the quarter of the stem's height at its far end and reaches 50 units
    // further right. For a stem from 100 to 180, that is 100 to 120 when it points up and 160 to
    // 180 when it points down.
    const int height = e->bottom - e->top;
    e->right = static_cast<int16_t>(e->right + 50);
    if (stemRec[stem::kFlags] & kStemUp)
      e->bottom = static_cast<int16_t>(e->top + height / 4);
    else
      e->top = static_cast<int16_t>(e->bottom - height / 4);
  }
  ShiftRows(header, s, s, pos, length, false);
  return pos;
}

// Closes the gap left by the attachment and returns 1, or 0 when the offset does not name one. The
// record's own kind decides, not the argument; a stem of -1 skips the flag change.
int StemRemoveAttachment(ScoreHeader* header, int row, uint8_t* s, int stem, int offset, int kind) {
  (void)kind;
  if (!s || CursorStream(header, row) != s || offset < 0 || offset + 6 > StreamRecordsEnd(s)) return 0;
  uint8_t* rec = StreamRecordAt(s, offset);
  const int own = RecordGetKind(rec);
  if (!IsAttachment(own)) return 0;
  // Only beam records own the stem's beamed flag, so removing a tuplet leaves it set.
  if ((own == kKindBeam || own == kKindBeamCont) && stem >= 0 && RecordGetKind(StreamRecordAt(s, stem)) == kKindStem)
    StreamRecordAt(s, stem)[stem::kFlags] &= static_cast<uint8_t>(~kStemBeamed);
  const int length = rec[record::kLength];
  const int end = StreamRecordsEnd(s);
  StreamSearchHintEdited(s, offset, -length);
  std::memmove(rec, rec + length, static_cast<size_t>(end - offset - length));
  std::memset(StreamRecordAt(s, end - length), 0, static_cast<size_t>(length));
  Put16(s, stream::kRecordsEnd, end - length);
  Put16(s, stream::kSendOffset, StreamSendOffset(s) - length);
  Put16(s, stream::kFree, GetU16(s, stream::kFree) + length);
  // A position on the removed record stays: it now names what followed.
  ShiftRows(header, s, s, offset, -length, true);
  return 1;
}

// Fills each pair with the offset of the stem and that of its attachment, in stream order, and
// returns their number. The walk should begin at the stem itself: started on the attachment, the
// first pair would have -1 as its stem.
int StreamCollectTupletStems(uint8_t* s, int offset, int kind, int identifier, int (*pairs)[2], int limit) {
  if (!s || offset < 0) return 0;
  int found = 0, lastStem = -1, at = offset;
  for (uint8_t* rec = StreamRecordAt(s, at); rec && at < StreamRecordsEnd(s) && found < limit;
       rec = StreamStepRecord(s, &at)) {
    const int k = RecordGetKind(rec);
    if (k == kKindStem) lastStem = at;
    if (k == kind && AttachmentGetIdentifier(s, at, k) == identifier) {
      pairs[found][0] = lastStem;
      pairs[found][1] = at;
      ++found;
      // After the start is found only continuations with the same identifier match, so one call
      // gathers a single group.
      if (kind == kKindTupl) kind = kKindTupCont;
      if (kind == kKindBeam) kind = kKindBeamCont;
    }
    // A barline ends the search only once something was found, so bars before the group are passed
    // over.
    if (k == kKindBarl && found > 0) break;
    if (k == kKindSend) break;
  }
  return found;
}

// Runs in three steps: test the rectangle against existing tuplets, choose the joining stems, then
// attach the records. Nothing is changed before the first two have succeeded. Returns the offset
// of the new start record, or -1.
int StaffApplyTupletInRect(ScoreHeader* header, const RECT& page, int number, int normal) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  ShortRect r = ToStaffRect(s, page);
  r.Normalize();

  // Stems of normal columns: inside R or not, and the tuplets each carries.
  struct Stem {
    int offset;
    bool inside;
    std::set<int> tuplets;
  };
  std::vector<Stem> stems;
  bool grace = false;
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at)) {
    const int k = RecordGetKind(rec);
    if (k == kKindVrte || k == kKindGrcn) grace = k == kKindGrcn;
    if (k == kKindStem && !grace) stems.push_back({at, ShortRectsTouch(record::Extent(rec), &r) != 0, {}});
    if ((k == kKindTupl || k == kKindTupCont) && !stems.empty() && !grace)
      stems.back().tuplets.insert(AttachmentGetIdentifier(s, at, k));
    if (k == kKindSend) break;
  }
  std::map<int, std::pair<bool, bool>> seen;  // tuplet: stems inside, stems outside
  for (const Stem& st : stems)
    for (int id : st.tuplets) (st.inside ? seen[id].first : seen[id].second) = true;
  // A tuplet that is only partly inside is allowed if every stem inside belongs to it, which makes
  // the new one nested. With a tuplet on stems A, B and C, a rectangle over B and C passes, while
  // one over C and D fails because D is not a member.
  for (const auto& [id, inOut] : seen) {
    if (!inOut.first || !inOut.second) continue;
    for (const Stem& st : stems)
      if (st.inside && !st.tuplets.count(id)) return -1;  // cuts across this tuplet
  }

  // The first stem of every normal column that touches R joins, up to the next barline.
  std::vector<int> joining;
  grace = false;
  bool columnTaken = false;
  at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at)) {
    const int k = RecordGetKind(rec);
    if (k == kKindVrte || k == kKindGrcn) {
      grace = k == kKindGrcn;
      columnTaken = false;
    }
    if (k == kKindBarl && !joining.empty()) break;
    if (k == kKindSend) break;
    // Only a touching stem takes the column, so a second voice can join when the first stem lies
    // outside the rectangle.
    if (k == kKindStem && !grace && !columnTaken && ShortRectsTouch(record::Extent(rec), &r)) {
      joining.push_back(at);
      columnTaken = true;
    }
  }
  if (joining.empty()) return -1;
  const int id = TakeRecordId();
  const int n = static_cast<int>(joining.size());
  // From the last stem back, so that the offsets still to be used stay valid.
  for (int i = n - 1; i >= 0; --i) {
    // The first stem carries the start record and the others continuations numbered by their
    // place: three stems receive indices 2 and 1, then the start.
    const int kind = i == 0 ? kKindTupl : kKindTupCont;
    const int pos = StemInsertAttachment(header, 0, CursorStream(header, 0), joining[static_cast<size_t>(i)], kind, id,
                                         n, i, 0);
    if (pos < 0) return -1;
    uint8_t* rec = StreamRecordAt(CursorStream(header, 0), pos);
    if (i == 0) {
      rec[tuplet::kNumber] = static_cast<uint8_t>(number);
      rec[tuplet::kNormal] = static_cast<uint8_t>(normal);
      *record::Extent(rec) = r;
      std::memset(rec + tuplet::kLeftY, 0, 4);
      std::memset(rec + tuplet::kUnused26, 0, 4);
    } else {
      rec[tuplet_cont::kNumber] = static_cast<uint8_t>(number);
      rec[tuplet_cont::kNormal] = static_cast<uint8_t>(normal);
      rec[tuplet_cont::kUnused14] = rec[tuplet_cont::kUnused15] = 0;
    }
  }
  // The start was inserted last and directly behind the first stem, so no later insertion has
  // moved it.
  const int tupl = joining[0] + RecordKindTable[kKindStem].length;
  NoticeRecordChanged(header, 0, tupl);
  return tupl;
}

// Takes the first tuplet start whose extent contains the point and removes its whole group.
// Returns the offset of the first stem, which stays valid because all removed records lie behind
// it.
int StaffRemoveTupletAtPoint(ScoreHeader* header, POINT page) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  const ShortRect* staff = StreamRect(s);
  const ShortPoint p{static_cast<int16_t>(page.x - staff->left), static_cast<int16_t>(page.y - staff->top)};
  int lastStem = -1, id = -1, at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at)) {
    const int k = RecordGetKind(rec);
    if (k == kKindStem) lastStem = at;
    if (k == kKindTupl && lastStem >= 0 && ShortRectContainsPoint(record::Extent(rec), p)) {
      id = GetU16(rec, tuplet::kId);
      break;
    }
    if (k == kKindSend) break;
  }
  if (id < 0) return -1;
  int pairs[128][2];
  // The collection begins at the stem before the start record, so that the first pair has its stem
  // too.
  const int n = StreamCollectTupletStems(s, lastStem, kKindTupl, id, pairs, 128);
  for (int i = n - 1; i >= 0; --i) StemRemoveAttachment(header, 0, s, pairs[i][0], pairs[i][1], kKindTupCont);
  NoticeRecordChanged(header, 0, lastStem);
  return lastStem;
}
