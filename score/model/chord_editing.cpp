/*
 * Edits the chords of row 0's staff, mainly at a page point: it inserts chords, rests and grace
 * notes, adds, moves and removes notes, and removes or changes stems. An edit finds the column and
 * stem under the point, changes their records, arranges the note heads and gives notice of the
 * change. The slot of row 0 is the shared state: searches leave their result in it and the seek
 * and layout helpers read it, so SetSlotStem comes before them. Inserting or removing records can
 * move the stream, so record pointers are taken again from offsets afterwards.
 */
#include "score/model/chord_editing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "score/model/barlines.h"
#include "score/model/beam_joining.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/chord_edit_support.h"
#include "score/model/glissando.h"
#include "score/model/measure_rests.h"
#include "score/model/model_services.h"
#include "score/model/page_clip.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/score.h"
#include "score/model/spans.h"

using namespace chord_edit;

namespace {

constexpr int kNoteLength = 18;
constexpr int kDirections = kStemUp | kStemDown;

uint8_t* Stream(ScoreHeader* header) { return CursorStream(header, 0); }

// Stem and column the slot of row 0 stands on after a stem search.
struct Found {
  int column = -1, stem = -1;
};

// The search leaves the column in the slot, so it is read right after. Both offsets are checked by
// kind, and the result holds either two usable offsets or two -1.
Found StemUnder(ScoreHeader* header, ShortPoint page) {
  Found f;
  f.stem = StaffFindStemAtPoint(header, 0, page);
  if (f.stem < 0) return Found{};
  f.column = CursorSlot(header, 0)->chord;
  if (!IsColumnKind(KindAt(header, 0, f.column)) || KindAt(header, 0, f.stem) != kKindStem) return Found{};
  return f;
}

bool Intersect(const ShortRect& a, const ShortRect& b) {
  ShortRect out;
  return ShortRectIntersect(&out, &a, &b) != 0;
}

// The column rectangle of a record: its left and right, -2h to 3h, narrowed to the head extent
// when the column has stems; `hasStems` tells which.
ShortRect ColumnRect(ScoreHeader* header, int offset, int h, bool* hasStems) {
  const uint8_t* rec = RecordAt(header, 0, offset);
  ShortRect r;
  r.Assign(record::Extent(rec)->left, -2 * h, record::Extent(rec)->right, 3 * h);
  StaffSlot* slot = CursorSlot(header, 0);
  // ChordGetHeadExtent takes its column from the slot, so the offset is lent to it and the
  // caller's column put back.
  const int16_t saved = slot->chord;
  slot->chord = static_cast<int16_t>(offset);
  *hasStems = IsColumnKind(RecordGetKind(rec)) && ChordGetHeadExtent(header, &r) == 1;
  slot->chord = saved;
  return r;
}

// Stem extent square of a half-size around a staff point.
void Square(uint8_t* rec, ShortPoint p, int half) {
  record::Extent(rec)->Assign(p.x - half, p.y - half, p.x + half, p.y + half);
}

// The note count is in the upper four bits of the flag byte, so 16 is one note: 0x21 raised by 1
// becomes 0x31, and the lower flag bits stay.
void RaiseNoteCount(uint8_t* stem, int delta) { stem[stem::kFlags] = static_cast<uint8_t>(stem[stem::kFlags] + 16 * delta); }

// Puts a new note of a step into the slot's stem; the note record, nullptr on failure.
uint8_t* InsertNote(ScoreHeader* header, int stem, int step, bool newNoteMark) {
  // The slot must already stand on the stem, because the position is looked up there from the step
  // alone.
  const int at = StemSeekNotePosition(header, 0, step);
  if (at <= 0) return nullptr;
  uint8_t* note = InsertAt(header, 0, at, kKindNote);
  if (!note) return nullptr;
  RaiseNoteCount(StreamRecordAt(Stream(header), stem), 1);
  note[note::kStep] = static_cast<uint8_t>(step);
  note[note::kByte13] = note[note::kVelocity] = note::kDefaultVelocity;
  if (newNoteMark) note[note::kMarks] |= note::kNewNoteMark;
  return note;
}

// Inserts a stem at the slot's current record of the column; its offset or -1.
int InsertStem(ScoreHeader* header, int column, int at, int duration, int dots, int stemFlags, int beamLines) {
  uint8_t* stem = InsertAt(header, 0, at, kKindStem);
  if (!stem) return -1;
  stem[stem::kDuration] = static_cast<uint8_t>(duration);
  stem[stem::kDots] = static_cast<uint8_t>(dots);
  // Only the low four bits are taken: the note count above them starts at 0 and InsertNote raises
  // it.
  stem[stem::kFlags] = static_cast<uint8_t>(stemFlags & 0x0F);
  stem[stem::kBeamLines] = static_cast<uint8_t>((stemFlags & kStemBeamed) ? beamLines : 0);
  uint8_t* col = StreamRecordAt(Stream(header), column);
  // The count is the low four bits and the upper four must survive, so 0x21 becomes 0x22.
  col[column::kStemCount] = static_cast<uint8_t>((col[column::kStemCount] & 0xF0) | ((col[column::kStemCount] + 1) & 0x0F));
  StemAssignVoice(Stream(header), StreamRecordAt(Stream(header), at), 0);
  SetSlotStem(header, 0, column, at);
  return at;
}

// Fills a new stem at `stem` of the column: rest square or note, beam attachment, heads. The
// beam continuation flag joins a note to its neighbours' beam.
bool FillStem(ScoreHeader* header, int column, int stem, ShortPoint p, int noteFlag, int beamLines,
              int beamContinuation, bool newNoteMark) {
  uint8_t* rec = StreamRecordAt(Stream(header), stem);
  Square(rec, p, 4);
  int attachment = -1;
  if (rec[stem::kFlags] & kStemBeamed) {
    // Lines in the upper four bits but none in the lower reach to the left only. With the
    // continuation flag, 0x20 therefore makes a continuation record, while 0x22 or 0x02 starts a
    // beam of its own.
    const bool leftOnly = (beamLines & 0xF0) && !(beamLines & 0x0F);
    const int kind = beamContinuation && leftOnly ? kKindBeamCont : kKindBeam;
    attachment = StemInsertAttachment(header, 0, Stream(header), stem, kind, 0, 0, 0, 3);
    if (attachment < 0) return false;
  }
  if (noteFlag) {
    SetSlotStem(header, 0, column, stem);
    if (!InsertNote(header, stem, StaffPositionAtPoint(header, 0, p), newNoteMark)) return false;
    rec = StreamRecordAt(Stream(header), stem);
    StemReassignVoice(Stream(header), rec, 0);
    SetSlotStem(header, 0, column, stem);
    StemArrangeNoteHeads(header, 0);
  }
  rec = StreamRecordAt(Stream(header), stem);
  rec[record::kFlags] |= record::kChanged;
  if (attachment >= 0 && beamContinuation && noteFlag) {
    // The square is flattened to the point's height before the beam is joined; a new beam then
    // looks forward and a continuation backward.
    record::Extent(rec)->top = record::Extent(rec)->bottom = p.y;
    if (KindAt(header, 0, attachment) == kKindBeam)
      StaffJoinBeamForward(header, 0, attachment, stem, true);
    else
      StaffJoinBeamBackward(header, 0, attachment, stem, true);
  }
  return true;
}

}  // namespace

// Callers must tell three answers apart: an offset is a column to join, -1 leaves room for a new
// column, and kNoColumnHere forbids both. The item found at the point's x is tried first, then the
// one before it, each by its head extent.
int StaffFindJoinColumn(ScoreHeader* header, ShortPoint page) {
  const int h = StaffHeight(header, 0);
  const ShortPoint p = ToStaff(header, 0, page);
  uint8_t* found = CursorFindChordAtX(header, 0, p.x);
  if (!found || RecordGetKind(found) < 0) return kNoColumnHere;
  StaffSlot* slot = CursorSlot(header, 0);
  const int record = slot->current;
  const int before = slot->previousItem;

  ShortRect q;
  // For a staff height of 40, a is 48/16 + 56/32 = 3 + 1 = 4 and b is 48/16 = 3, so the point
  // grows by 4 units left and right and 3 up and down. It is clipped in page coordinates and only
  // then shifted to the staff.
  const int a = ((h + 8) / 16) + ((h + 16) / 32), b = (h + 8) / 16;
  q.Assign(page.x, page.y, page.x, page.y);
  ShortRectInflateClipped(header, &q, a, b);
  q.Move(p.x - page.x, p.y - page.y);

  bool hasStems = false;
  ShortRect r = ColumnRect(header, record, h, &hasStems);
  // Touching the heads of a column that is not a "vrte" blocks the place, so this search does not
  // offer a grace column for joining.
  if (hasStems && Intersect(q, r)) return KindAt(header, 0, record) == kKindVrte ? record : kNoColumnHere;
  if (before > 0 && KindAt(header, 0, before) >= 0 && record::Extent(RecordAt(header, 0, before))->right >= p.x) {
    r = ColumnRect(header, before, h, &hasStems);
    if (hasStems && Intersect(q, r)) return KindAt(header, 0, before) == kKindVrte ? before : kNoColumnHere;
  }
  return -1;
}

int StaffInsertChordAtPoint(ScoreHeader* header, ShortPoint page, int duration, int dots, int stemFlags, int noteFlag,
                            int beamLines, int order, int beamContinuation) {
  if (!Stream(header) || !WithinSystem(header, page)) return -1;
  if (duration & kMeasureRestBit) {
    if (SystemInsertMeasureRest(header, page, duration, dots) < 0) return -1;
    return CursorSlot(header, 0)->chord;
  }
  if (StaffCheckMeasureRestAt(header, page) < 0 || StaffMeasureHasRepeatMark(header, page) < 0) return -1;
  const ShortPoint p = ToStaff(header, 0, page);
  int column = StaffFindJoinColumn(header, page);
  if (column == kNoColumnHere) return -1;
  if (column >= 0) {
    uint8_t* col = RecordAt(header, 0, column);
    const int stems = col[column::kStemCount] & 0x0F;
    if (stems >= 4) return kColumnFull;
    uint8_t* part = header->rows[0].partBlock;
    // This limit applies only when the part's flags equal 8. The low seven bits of the byte are
    // the limit and bit 7 records that it was hit: with 0x02 and two stems present, the byte
    // becomes 0x82 and the insertion is refused.
    if (part[part_block::kFlags] == 8 && stems >= (part[part_block::kVoiceLimit] & 0x7F)) {
      part[part_block::kVoiceLimit] |= 0x80;
      return -1;
    }
  } else {
    if (!CursorInsertRecordAtX(header, 0, p.x, RecordKindTable[kKindVrte].length, kKindVrte)) return -1;
    column = CursorGetRecordOffset(header, 0);
  }
  SetSlotStem(header, 0, column, 0);
  int at = -1;
  if (!(order & kOrderByPitch)) at = ChordSeekStemAppendPosition(header, 0);
  // The place by pitch is used when asked for, and also when no append position is found.
  if ((order & kOrderByPitch) || at < 0) at = ChordSeekStemInsertPosition(header, 0, p, stemFlags, noteFlag);
  if (at < 0) return -1;
  const int stem = InsertStem(header, column, at, duration, dots, stemFlags, beamLines);
  if (stem < 0 ||
      !FillStem(header, column, stem, p, noteFlag, beamLines, beamContinuation, StoreChordEditing(header).NewNoteMarkEnabled()))
    return -1;
  StoreChordEditing(header).UpdateLyricConnections(header, 0);
  NoticeRecordChanged(header, 0, column);
  return column;
}

int StaffFindChordForNote(ScoreHeader* header, ShortPoint page, int duration) {
  if (!Stream(header) || !WithinSystem(header, page)) return -1;
  const int h = StaffHeight(header, 0);
  const ShortPoint p = ToStaff(header, 0, page);
  // Duration 0 keeps the plain widening unless the extent is upside down by more than half a staff
  // height: with h 40, an extent of 10 to 30 becomes -30 to 70. Any other duration adds 40 more on
  // both sides, giving -70 to 110.
  auto widened = [&](int offset) {
    ShortRect e = *record::Extent(RecordAt(header, 0, offset));
    e.top = static_cast<int16_t>(e.top - h);
    e.bottom = static_cast<int16_t>(e.bottom + h);
    if (e.bottom - e.top < h + h / 2 || duration != 0) {
      const int more = (h + 1) / 2 * (duration != 0 ? 2 : 1);
      e.top = static_cast<int16_t>(e.top - more);
      e.bottom = static_cast<int16_t>(e.bottom + more);
    }
    return e;
  };
  const int item = CursorFindChordAtOffsetX(header, 0, page);
  if (item <= 0) return -1;
  StaffSlot* slot = CursorSlot(header, 0);
  int column = -1;
  ShortRect e = widened(item);
  if (ShortRectContainsPoint(&e, p)) {
    column = item;
  } else {
    const int before = slot->previousItem;
    // The item before gets one and a half staff heights both ways, 60 for h 40; continuation
    // records are passed over.
    if (before > 0 && KindAt(header, 0, before) >= 0 && !RecordIsContinuation(RecordAt(header, 0, before))) {
      e = *record::Extent(RecordAt(header, 0, before));
      e.top = static_cast<int16_t>(e.top - (h + h / 2));
      e.bottom = static_cast<int16_t>(e.bottom + (h + h / 2));
      if (ShortRectContainsPoint(&e, p)) column = before;
    }
    // A tag ending in '-' marks an end record, which can stand in front of the chord, so the
    // record after its group is tried.
    if (column < 0 && RecordAt(header, 0, item)[3] == '-') {
      const int next = AfterGroup(header, 0, item);
      if (KindAt(header, 0, next) >= 0) {
        e = widened(next);
        if (ShortRectContainsPoint(&e, p)) column = next;
      }
    }
  }
  if (column < 0 || !IsColumnKind(KindAt(header, 0, column))) return -1;
  SetSlotStem(header, 0, column, 0);
  slot->stem = 0;
  return ChordFindStemAtPoint(header, 0, p, duration);
}

int ChordAddNoteAtPoint(ScoreHeader* header, ShortPoint page, int duration) {
  const int stemOffset = StaffFindChordForNote(header, page, duration);
  if (stemOffset < 0) return -1;
  const int column = CursorSlot(header, 0)->chord;
  uint8_t* stem = RecordAt(header, 0, stemOffset, kKindStem);
  if (StemNoteCount(stem) >= 8) return -1;
  const ShortPoint p = ToStaff(header, 0, page);
  const int at = StemSeekNotePosition(header, 0, StaffPositionAtPoint(header, 0, p));
  if (at <= 0) return -1;
  // Duration 0 accepts any stem that has notes. Another value must equal the stem's code with or
  // without bit 7, so a stored 0x84 accepts both 4 and 0x84. A rest has no notes and takes none.
  if ((duration != 0 && duration != (stem[stem::kDuration] & 0x7F) && duration != stem[stem::kDuration]) || StemNoteCount(stem) == 0)
    return -1;
  int flags = 0;
  const int step = StaffPitchPositionAtPoint(header, page, &flags);
  uint8_t* note = InsertAt(header, 0, at, kKindNote);
  if (!note) return -1;
  stem = StreamRecordAt(Stream(header), stemOffset);
  RaiseNoteCount(stem, 1);
  note[note::kStep] = static_cast<uint8_t>(step);
  note[note::kFlags] = static_cast<uint8_t>((note[note::kFlags] & ~0x30) | (flags & 0x30));
  note[note::kByte13] = note[note::kVelocity] = note::kDefaultVelocity;
  if (StoreChordEditing(header).NewNoteMarkEnabled()) note[note::kMarks] |= note::kNewNoteMark;
  StaffNoteFlagsChanged(header, 0, 0, flags);
  // A staff height of 40 gives 44/8 = 5, a square of 10 units that the stem's extent must take in,
  // and the column's extent in turn.
  const int half = (StaffHeight(header, 0) + 4) / 8;
  ShortRect square;
  square.Assign(p.x - half, p.y - half, p.x + half, p.y + half);
  stem = StreamRecordAt(Stream(header), stemOffset);
  record::Extent(stem)->Include(square);
  stem[record::kFlags] |= record::kChanged;
  record::Extent(StreamRecordAt(Stream(header), column))->Include(*record::Extent(stem));
  SetSlotStem(header, 0, column, stemOffset);
  StemArrangeNoteHeads(header, 0);
  NoticeRecordChanged(header, 0, column);
  return column;
}

int StaffFindNoteAtPoint(ScoreHeader* header, ShortPoint page) {
  const Found f = StemUnder(header, page);
  if (f.stem < 0) return -1;
  return StemFindNoteAtPoint(header, 0, ToStaff(header, 0, page));
}

// A lone note is changed in place; a note of a larger chord is taken out and inserted again,
// because its place among the stem's notes depends on its step. Moving a note to the step it
// already has returns -1.
int StaffMoveNoteAtPoint(ScoreHeader* header, ShortPoint from, ShortPoint to) {
  const Found f = StemUnder(header, from);
  if (f.stem < 0) return -1;
  const int noteOffset = StemFindNoteAtPoint(header, 0, ToStaff(header, 0, from));
  if (noteOffset < 0) return -1;
  uint8_t* note = StreamRecordAt(Stream(header), noteOffset);
  const int oldFlags = note[note::kFlags] & 0x30;
  int newFlags = 0;
  const int step = StaffPitchPositionAtPoint(header, to, &newFlags);
  // Steps of different staves are made comparable by 64: step 3 counts as 67 on the staff above
  // and as -61 on the staff below.
  const int offsetBy = (newFlags & kNoteOnStaffAbove) ? 64 : (newFlags & kNoteOnStaffBelow) ? -64 : 0;
  if (NoteEffectiveStep(note) == step + offsetBy) return -1;
  std::vector<int> ties;
  // At most two tie records after the note are read. Their identifiers are kept now, because the
  // records may go with the note's group.
  for (int at = noteOffset + kNoteLength, i = 0; i < 2; ++i) {
    const int kind = KindAt(header, 0, at);
    if (kind != kKindTieb && kind != kKindTieEnd) break;
    ties.push_back(GetU16(StreamRecordAt(Stream(header), at), 16));
    at += StreamRecordAt(Stream(header), at)[record::kLength];
  }
  if (StoreChordEditing(header).NewNoteMarkEnabled()) note[note::kMarks] |= note::kNewNoteMark;
  uint8_t* stem = StreamRecordAt(Stream(header), f.stem);
  if (StemNoteCount(stem) == 1) {
    note[note::kStep] = static_cast<uint8_t>(step);
    note[note::kFlags] = static_cast<uint8_t>((note[note::kFlags] & ~0x30) | newFlags);
    StaffNoteFlagsChanged(header, 0, oldFlags, newFlags);
  } else {
    uint8_t copy[kNoteLength];
    std::memcpy(copy, note, kNoteLength);
    copy[note::kStep] = static_cast<uint8_t>(step);
    copy[note::kFlags] = static_cast<uint8_t>((copy[note::kFlags] & ~0x30) | newFlags);
    // The tie records are removed with the old group, so the copy must not claim to have any.
    copy[note::kTie] = 0;
    // Two notes of one stem may not share an effective step; testing before the removal means that
    // a refusal leaves the note in the stem.
    for (int other : StemNotes(header, 0, f.stem))
      if (other != noteOffset && NoteEffectiveStep(StreamRecordAt(Stream(header), other)) == step + offsetBy) return -1;
    if (!RemoveAt(header, 0, noteOffset, NoteGroupLength(note, StreamRecordsEnd(Stream(header)) - noteOffset)))
      return -1;
    RaiseNoteCount(StreamRecordAt(Stream(header), f.stem), -1);
    SetSlotStem(header, 0, f.column, f.stem);
    const int at = StemSeekNotePosition(header, 0, step + offsetBy);
    uint8_t* fresh = at > 0 ? InsertAt(header, 0, at, kKindNote) : nullptr;
    if (!fresh) return -1;
    std::memcpy(fresh, copy, kNoteLength);
    RaiseNoteCount(StreamRecordAt(Stream(header), f.stem), 1);
    StaffNoteFlagsChanged(header, 0, oldFlags, newFlags);
  }
  StreamRecordAt(Stream(header), f.stem)[record::kFlags] |= record::kChanged;
  SetSlotStem(header, 0, f.column, f.stem);
  StemArrangeNoteHeads(header, 0);
  for (int id : ties) StoreChordEditing(header).RelinkNoteTies(header, id);
  NoticeRecordChanged(header, 0, f.column);
  return f.column;
}

int StaffRemoveNoteAtPoint(ScoreHeader* header, ShortPoint page) {
  Found f = StemUnder(header, page);
  if (f.stem < 0) return -1;
  const uint8_t* stem = StreamRecordAt(Stream(header), f.stem);
  // Without a second note nothing would remain on the stem, so the stem goes as a whole, and the
  // column too when it has no other stem.
  if (StemNoteCount(stem) <= 1)
    return StaffRemoveChordAtPoint(header, page, stem[stem::kDuration], stem[stem::kDots], stem[stem::kFlags] & 0x0F, stem[stem::kFlags] & 0xF0, stem[stem::kBeamLines],
                                   KindAt(header, 0, f.column) == kKindGrcn, 0);
  const ShortPoint p = ToStaff(header, 0, page);
  int noteOffset = StemFindNoteAtPoint(header, 0, p);
  if (noteOffset < 0) return -1;
  uint8_t* note = StreamRecordAt(Stream(header), noteOffset);
  StaffNoteFlagsChanged(header, 0, note[note::kFlags] & 0x30, 0);
  if (note[note::kTie]) {
    // The identifiers are collected first, since relinking can change the records that this loop
    // walks over.
    std::vector<int> ties;
    for (int at = noteOffset + kNoteLength;
         KindAt(header, 0, at) == kKindTieb || KindAt(header, 0, at) == kKindTieEnd;
         at += StreamRecordAt(Stream(header), at)[record::kLength])
      ties.push_back(GetU16(StreamRecordAt(Stream(header), at), 16));
    for (int id : ties) {
      if (!StoreChordEditing(header).RelinkNoteTies(header, id)) continue;
      // Relinking may have shifted the records, so the stem and the note are found again from the
      // page point, which has not changed.
      f = StemUnder(header, page);
      if (f.stem < 0 || (noteOffset = StemFindNoteAtPoint(header, 0, p)) < 0) return -1;
    }
  }
  note = StreamRecordAt(Stream(header), noteOffset);
  if (!RemoveAt(header, 0, noteOffset, NoteGroupLength(note, StreamRecordsEnd(Stream(header)) - noteOffset)))
    return -1;
  uint8_t* rec = StreamRecordAt(Stream(header), f.stem);
  RaiseNoteCount(rec, -1);
  rec[record::kFlags] |= record::kChanged;
  SetSlotStem(header, 0, f.column, f.stem);
  StemArrangeNoteHeads(header, 0);
  NoticeRecordChanged(header, 0, f.column);
  return f.column;
}

namespace {

// The stem under the point that a removal or change may work on: its column must be a "grcn" for
// grace and a "vrte" otherwise, the stem a chord (byte 18 non-zero) or a rest (0) as asked.
Found EditableStem(ScoreHeader* header, ShortPoint page, int chordFlag, int grace) {
  const Found f = StemUnder(header, page);
  if (f.stem < 0) return Found{};
  if (KindAt(header, 0, f.column) != (grace ? kKindGrcn : kKindVrte)) return Found{};
  const uint8_t* stem = StreamRecordAt(Stream(header), f.stem);
  if (chordFlag ? stem[stem::kFlags] == 0 : stem[stem::kFlags] != 0) return Found{};
  return f;
}

int BeamIdOf(ScoreHeader* header, int beamOffset) {
  const uint8_t* rec = RecordAt(header, 0, beamOffset);
  if (!rec) return -1;
  return RecordGetKind(rec) == kKindBeam ? GetU16(rec, beam::kId) : GetU16(rec, beam_cont::kId);
}

// Offset of the "arpg" record between a column and its first stem; -1 when none.
int ColumnArpeggio(ScoreHeader* header, int column) {
  const int at = column + RecordKindTable[kKindVrte].length;
  return KindAt(header, 0, at) == kKindArpg ? at : -1;
}

// Removes a slur left empty at a former column position: a "slur" right before the position and
// its "slu-" at it, or both at the position.
void RemoveEmptySlur(ScoreHeader* header, int position) {
  uint8_t* s = Stream(header);
  int before = -1, at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at < position; rec = StreamStepRecord(s, &at)) before = at;
  auto pairAt = [&](int start) {
    const uint8_t* slur = RecordAt(header, 0, start, kKindSlur);
    if (!slur) return false;
    const int next = start + slur[record::kLength];
    const uint8_t* end = RecordAt(header, 0, next, kKindSlurEnd);
    return end && GetU16(end, slur::kId) == GetU16(slur, slur::kId);
  };
  int start = -1;
  if (before >= 0 && before + RecordAt(header, 0, before)[record::kLength] == position && pairAt(before))
    start = before;
  else if (pairAt(position))
    start = position;
  if (start < 0) return;
  const ShortRect* e = record::Extent(StreamRecordAt(s, start));
  const ShortRect* staff = StreamRect(s);
  // SpanMarkRemove is given a page rectangle of one unit at the middle of the slur: a staff left
  // of 100 and an extent of 20 to 60 give x 140.
  const int x = staff->left + (e->left + e->right) / 2, y = staff->top + (e->top + e->bottom) / 2;
  SpanMarkRemove(header, RECT{x, y, x + 1, y + 1}, kKindSlur);
}

// Offset of the first chord column of the staff whose stem carries a beam record with the id.
int ColumnOfBeam(ScoreHeader* header, int id) {
  uint8_t* s = Stream(header);
  int column = -1, at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at)) {
    const int kind = RecordGetKind(rec);
    if (IsColumnKind(kind)) column = at;
    if ((kind == kKindBeam || kind == kKindBeamCont) && BeamIdOf(header, at) == id) return column;
    if (kind == kKindSend) break;
  }
  return -1;
}

}  // namespace

// Removes one stem when the column has others, and otherwise the whole column with its arpeggio
// partner and a slur left empty. The result is the column's former offset, or for a beamed stem
// the first column that still carries the beam, if there is one. A removed measure rest gives 0.
int StaffRemoveChordAtPoint(ScoreHeader* header, ShortPoint page, int duration, int, int, int chordFlag, int,
                            int grace, int wholeStaff) {
  if (duration & kMeasureRestBit) return SystemSetMeasureRestAtPoint(header, page, duration, 1) < 0 ? -1 : 0;
  if (!Stream(header) || StaffCheckMeasureRestAt(header, page) < 0) return -1;
  Found f = EditableStem(header, page, chordFlag, grace);
  if (f.stem < 0) return -1;
  const uint8_t* stem = StreamRecordAt(Stream(header), f.stem);
  // These values are read now because the stem record is gone by the time the voice counter, the
  // beam and the notice need them.
  const int voice = stem[stem::kVoice];
  const int glissando = stem[stem::kGlissando];
  const int beamed = stem[stem::kFlags] & kStemBeamed;
  int beamId = -1;
  if (beamed) beamId = BeamIdOf(header, StemFindBeamRecord(header, 0));

  std::vector<int> ties;
  for (int note : StemNotes(header, 0, f.stem)) {
    if (!StreamRecordAt(Stream(header), note)[note::kTie]) continue;
    for (int at = note + kNoteLength; KindAt(header, 0, at) == kKindTieb || KindAt(header, 0, at) == kKindTieEnd;
         at += StreamRecordAt(Stream(header), at)[record::kLength])
      ties.push_back(GetU16(StreamRecordAt(Stream(header), at), 16));
  }
  for (int id : ties) {
    if (!StoreChordEditing(header).RelinkNoteTies(header, id)) continue;
    f = EditableStem(header, page, chordFlag, grace);
    if (f.stem < 0) return -1;
  }

  CScore score(HeaderStore(header), header);
  uint8_t* col = StreamRecordAt(Stream(header), f.column);
  int result = f.column;
  if ((col[column::kStemCount] & 0x0F) > 1) {
    col[column::kStemCount] = static_cast<uint8_t>((col[column::kStemCount] & 0xF0) | ((col[column::kStemCount] & 0x0F) - 1));
    // The glissando is cleared while the stem still exists; the stem pointer is fetched only
    // afterwards, since the stream may have changed.
    StemClearGlissando(&score, 0, f.stem);
    stem = StreamRecordAt(Stream(header), f.stem);
    const bool inArpeggio = stem[stem::kArpeggio] & 0x80;
    if (!RemoveAt(header, 0, f.stem, StemGroupLength(stem, StreamRecordsEnd(Stream(header)) - f.stem))) return -1;
    // The removed stem had been part of the arpeggio, so the remaining column is laid out again;
    // the slot is saved around this because the layout may move it.
    if (inArpeggio) {
      CursorPosition saved;
      CursorSavePosition(header, 0, &saved);
      StoreChordEditing(header).RelayoutChord(header, f.column);
      CursorRestorePosition(header, 0, &saved);
    }
  } else {
    if (const int arpeggio = ColumnArpeggio(header, f.column); arpeggio >= 0)
      StoreChordEditing(header).RemoveArpeggioPartner(header, arpeggio);
    StemClearGlissando(&score, 0, f.stem);
    col = StreamRecordAt(Stream(header), f.column);
    if (!RemoveAt(header, 0, f.column, ChordGroupLength(col, StreamRecordsEnd(Stream(header)) - f.column))) return -1;
    // Only now are the records that stood around the column direct neighbours, which is how an
    // empty slur is recognised.
    RemoveEmptySlur(header, f.column);
  }
  LowerVoiceCounter(Stream(header), voice);
  if (beamed && beamId > 0) {
    const int other = ColumnOfBeam(header, beamId);
    if (other >= 0) result = other;
  }
  // A glissando concerns more than this column, so the whole staff is reported. Otherwise the
  // nearest record is named, because the old offset may no longer start a record.
  if (wholeStaff || glissando)
    NoticeStaffChanged(header, 0);
  else
    NoticeRecordChanged(header, 0, StreamNearestRecordOffset(header, 0, f.column));
  return result;
}

namespace {

// The stem of a changed beam group whose chord must be laid out again with the changed one; -1
// when there is none.
int RelatedBeamStem(ScoreHeader* header, int stemOffset, int beamOffset) {
  uint8_t* s = Stream(header);
  const uint8_t* stem = StreamRecordAt(s, stemOffset);
  const uint8_t* beam = StreamRecordAt(s, beamOffset);
  const int id = BeamIdOf(header, beamOffset);
  std::vector<int> stems;
  // The stems are listed in stream order, so the neighbours of the changed stem are simply the
  // entries before and after its own index.
  int at = 0, self = -1;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at)) {
    if (RecordGetKind(rec) == kKindStem) {
      if (at == stemOffset) self = static_cast<int>(stems.size());
      stems.push_back(at);
    }
    if (RecordGetKind(rec) == kKindSend) break;
  }
  auto beamOf = [&](int st) {
    // StemFindBeamRecord reads the slot, so each probe moves it; the caller has to set the slot
    // again.
    SetSlotStem(header, 0, OwningColumn(header, 0, st), st);
    return StemFindBeamRecord(header, 0);
  };
  auto carriesId = [&](int st) {
    const int b = beamOf(st);
    return b >= 0 && BeamIdOf(header, b) == id;
  };
  auto matches = [&](int st) {
    const uint8_t* other = StreamRecordAt(s, st);
    return beamOf(st) >= 0 && (other[stem::kFlags] & kDirections) && other[stem::kFlags] == stem[stem::kFlags];
  };
  const int n = static_cast<int>(stems.size());
  if (RecordGetKind(beam) == kKindBeamCont) {
    const int index = beam[beam_cont::kIndex], count = beam[beam_cont::kStemCount];
    // For a count of 5, indexes 2 and 3 are in the middle, while 1 and 4 are not.
    const bool middle = index != 1 && index != count - 1;
    const int lines = stem[stem::kBeamLines];
    if (middle && !((lines & 0xF0) && (lines & 0x0F))) {
      // A stem with lines to the left only looks to the right for the next stem of the beam, and
      // otherwise the search goes left: 0x10 gives 1, 0x01 gives -1.
      const int step = (lines & 0xF0) ? 1 : -1;
      for (int i = self + step; i >= 0 && i < n; i += step)
        if (carriesId(stems[static_cast<size_t>(i)])) return stems[static_cast<size_t>(i)];
      return -1;
    }
    if (index == count - 1) {
      if (self > 0 && matches(stems[static_cast<size_t>(self - 1)])) return stems[static_cast<size_t>(self - 1)];
      return -1;
    }
  }
  if (self >= 0 && self + 1 < n && matches(stems[static_cast<size_t>(self + 1)]))
    return stems[static_cast<size_t>(self + 1)];
  return -1;
}

int FlipStemByHand(ScoreHeader* header, const Found& f) {
  uint8_t* stem = StreamRecordAt(Stream(header), f.stem);
  // The exclusive or swaps up and down when one of them is set; a stem without direction is left
  // alone.
  if (stem[stem::kFlags] & kDirections) stem[stem::kFlags] ^= kDirections;
  if (stem[stem::kFlags] & kStemBeamed) {
    SetSlotStem(header, 0, f.column, f.stem);
    const int beam = StemFindBeamRecord(header, 0);
    const uint8_t* b = beam >= 0 ? StreamRecordAt(Stream(header), beam) : nullptr;
    const int count = !b ? 1 : RecordGetKind(b) == kKindBeam ? b[beam::kStemCount] : b[beam_cont::kStemCount];
    // Bit 0x08 is toggled only for a beam of two or more stems, so a second flip takes it back;
    // otherwise it is cleared.
    if (count <= 1)
      stem[stem::kHandFlags] &= static_cast<uint8_t>(~0x08);
    else
      stem[stem::kHandFlags] ^= 0x08;
  }
  uint8_t kept[stem::kSize];
  // The direction service lays out the chord and its beam again and may change this stem, so its
  // bytes are kept here and written back afterwards.
  std::memcpy(kept, stem, sizeof kept);
  SetSlotStem(header, 0, f.column, f.stem);
  StemArrangeNoteHeads(header, 0);
  stem[record::kFlags] |= record::kChanged;
  NoticeRecordChanged(header, 0, f.column);
  if (kept[stem::kFlags] & kStemBeamed) {
    StoreChordEditing(header).SetChordStemDirection(header, f.stem, (kept[stem::kFlags] & kStemUp) ? 1 : -1);
    stem = RecordAt(header, 0, f.stem, kKindStem);
    if (!stem) return f.column;
    // The voice is changed back through StemReassignVoice, which also gets the stream, before the
    // copy overwrites the voice byte.
    if (stem[stem::kVoice] != kept[stem::kVoice]) StemReassignVoice(Stream(header), stem, kept[stem::kVoice]);
    std::memcpy(stem, kept, sizeof kept);
  }
  SetSlotStem(header, 0, f.column, f.stem);
  StemArrangeNoteHeads(header, 0);
  NoticeRecordChanged(header, 0, f.column);
  return f.column;
}

}  // namespace

// The right mouse button flips the stem and ignores the new values; otherwise duration, dots,
// flags and beam lines are replaced. When another stem of the beam must be laid out too, the
// result packs two columns.
int32_t StaffChangeStemAtPoint(ScoreHeader* header, ShortPoint page, int duration, int dots, int stemFlags,
                               int chordFlag, int beamLines, int grace) {
  if (duration & kMeasureRestBit) return SystemSetMeasureRestAtPoint(header, page, duration, 0);
  if (!Stream(header) || StaffCheckMeasureRestAt(header, page) < 0) return -1;
  const Found f = EditableStem(header, page, chordFlag, grace);
  if (f.stem < 0) return -1;
  uint8_t* stem = StreamRecordAt(Stream(header), f.stem);
  if (chordFlag && StemNoteCount(stem) == 0) return -1;
  if (!(stem[stem::kFlags] & kStemBeamed)) stem[stem::kHandFlags] &= static_cast<uint8_t>(~0x08);
  const int buttons = StoreChordEditing(header).MouseButtons();
  if (buttons & ChordEditService::kRightButton) return FlipStemByHand(header, f);

  stem[stem::kDuration] = static_cast<uint8_t>(duration);
  stem[stem::kDots] = static_cast<uint8_t>(dots);
  SetSlotStem(header, 0, f.column, f.stem);
  // Dropping the beam bit also removes the beam record, which is looked up while the old flag is
  // still set; the stem pointer is taken again after the removal.
  if ((stem[stem::kFlags] & kStemBeamed) && !(stemFlags & kStemBeamed)) {
    const int beam = StemFindBeamRecord(header, 0);
    if (beam >= 0) StemRemoveAttachment(header, 0, Stream(header), f.stem, beam, RecordGetKind(RecordAt(header, 0, beam)));
    stem = StreamRecordAt(Stream(header), f.stem);
  }
  const bool oldDirection = stem[stem::kFlags] & kDirections, newDirection = stemFlags & kDirections;
  // When only one side has a direction, all four low bits come from the caller. When both or
  // neither have one, just the lowest two do, and bits 2 and 3 keep their value. The note count in
  // the upper bits stays either way.
  if (oldDirection != newDirection)
    stem[stem::kFlags] = static_cast<uint8_t>((stem[stem::kFlags] & 0xF0) | (stemFlags & 0x0F));
  else
    stem[stem::kFlags] = static_cast<uint8_t>((stem[stem::kFlags] & ~0x03) | (stemFlags & 0x03));
  stem[stem::kBeamLines] = static_cast<uint8_t>((stem[stem::kFlags] & kStemBeamed) ? beamLines : 0);

  int related = -1;
  SetSlotStem(header, 0, f.column, f.stem);
  if (const int beam = StemFindBeamRecord(header, 0); beam >= 0) related = RelatedBeamStem(header, f.stem, beam);
  // The search for the related stem has moved the slot, so it goes back to the changed stem before
  // the heads are arranged.
  SetSlotStem(header, 0, f.column, f.stem);
  StemArrangeNoteHeads(header, 0);
  stem = StreamRecordAt(Stream(header), f.stem);
  stem[record::kFlags] |= record::kChanged;
  const bool leftOnly = (stem[stem::kBeamLines] & 0xF0) && !(stem[stem::kBeamLines] & 0x0F);
  // With the left button held, a stem whose lines reach left only and that has no beam record yet
  // gets a continuation, which is then joined backward.
  if ((buttons & ChordEditService::kLeftButton) && leftOnly) {
    SetSlotStem(header, 0, f.column, f.stem);
    if (StemFindBeamRecord(header, 0) < 0) {
      const int cont = StemInsertAttachment(header, 0, Stream(header), f.stem, kKindBeamCont, 0, 0, 0, 3);
      if (cont >= 0) StaffJoinBeamBackward(header, 0, cont, f.stem, false);
    }
  }
  NoticeRecordChanged(header, 0, f.column);
  const int column = StemFindChordColumn(header, 0, f.stem);
  if (related < 0) return column;
  const int relatedColumn = OwningColumn(header, 0, related);
  // The related column is in the upper 16 bits and the changed one in the lower: 0x0120 and 0x0200
  // give 0x01200200.
  return static_cast<int32_t>((static_cast<uint32_t>(relatedColumn) << 16) | (static_cast<uint32_t>(column) & 0xFFFF));
}

int StaffInsertGraceNote(ScoreHeader* header, ShortPoint page, int duration, int dots, int stemFlags, int noteFlag,
                         int beamLines) {
  if (!Stream(header)) return -1;
  const int h = StaffHeight(header, 0);
  const ShortPoint p = ToStaff(header, 0, page);
  if (!CursorFindRecordAtX(header, 0, p.x)) return -1;
  int at = CursorGetRecordOffset(header, 0), before = CursorSlot(header, 0)->previousItem;
  // Structural records are stepped over to reach the column that the grace note precedes; `before`
  // follows along, so that the record just passed can be tested for an existing grace column.
  while (KindAt(header, 0, at) >= kStructuralKinds) {
    before = at;
    at = AfterGroup(header, 0, at);
  }
  if (!IsColumnKind(KindAt(header, 0, at))) return -1;
  auto graceHolding = [&](int offset) {
    const uint8_t* rec = RecordAt(header, 0, offset, kKindGrcn);
    if (!rec) return false;
    ShortRect r = *record::Extent(rec);
    r.top = static_cast<int16_t>(-2 * h);
    r.bottom = static_cast<int16_t>(3 * h);
    return ShortRectContainsPoint(&r, p) != 0;
  };
  int column = -1;
  // An existing grace column at or just before the point takes the new stem as one more; a new
  // column is made only when neither holds the point.
  if (graceHolding(at))
    column = at;
  else if (before > 0 && graceHolding(before))
    column = before;
  else if (CursorInsertRecordAtX(header, 0, p.x, RecordKindTable[kKindGrcn].length, kKindGrcn))
    column = CursorGetRecordOffset(header, 0);
  if (column < 0) return -1;
  SetSlotStem(header, 0, column, 0);
  const int position = ChordSeekStemInsertPosition(header, 0, p, stemFlags, noteFlag);
  if (position < 0) return -1;
  const int stem = InsertStem(header, column, position, duration, dots, stemFlags, beamLines);
  if (stem < 0 || !FillStem(header, column, stem, p, noteFlag, beamLines, 0, false)) return -1;
  NoticeRecordChanged(header, 0, column);
  return column;
}

uint8_t* NoteInsertRecordAfter(ScoreHeader* header, int noteOffset, int length, int kind) {
  if (!RecordAt(header, 0, noteOffset, kKindNote) || kind < 0 || kind >= kRecordKindCount || length <= 0) return nullptr;
  // The group of a note includes its ties, so the new record goes in after them.
  const int at = AfterGroup(header, 0, noteOffset);
  StaffSlot* slot = CursorSlot(header, 0);
  slot->current = static_cast<int16_t>(at);
  slot->record = StreamRecordAt(Stream(header), at);
  uint8_t* rec = CursorInsertRecord(header, 0, length, kind);
  // The length asked for is written into the record itself; it is stored in one byte, so it has to
  // stay at or below 255.
  if (rec) rec[record::kLength] = static_cast<uint8_t>(length);
  return rec;
}

uint8_t* NoteInsertRecordAfterAtPoint(ScoreHeader* header, ShortPoint page, int length, int kind) {
  const int note = StaffFindNoteAtPoint(header, page);
  return note < 0 ? nullptr : NoteInsertRecordAfter(header, note, length, kind);
}
