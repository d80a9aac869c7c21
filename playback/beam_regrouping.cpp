/*
 * Works out which stems of a measure share a beam and writes the result back into the staff's
 * records. GroupMeasureBeams fills the beam fields of the playback table, and RewriteMeasureBeams
 * then relies on them to set each stem's beam counts and to add, remove or update its beam
 * records. Records change place in the process, so the offsets in the table, and in the following
 * measure's if given, are shifted after each change. Altered stems are marked in their flags, and
 * RelayoutChangedStems later clears the marks and sets those stems' directions again.
 */
#include "playback/beam_regrouping.h"

#include <algorithm>

#include "playback/score_rendering.h"
#include "score/model/beam_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_store.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"

namespace {

constexpr uint8_t kStemBeamChangedMark = 0x10;  // record flags bit 4
constexpr uint8_t kNoBeamColumn = 255;

// Record kinds that may stand among a stem's notes without ending its run.
bool IsStemAttachment(int kind) {
  return kind == kKindBeam || kind == kKindBeamCont || kind == kKindTupl || kind == kKindTupCont;
}

// The beam record among the stem's attachments (before or after its notes): its offset and kind,
// or -1 and 0.
int FindStemBeamRecord(const uint8_t* records, int stem, int end, int* kind) {
  *kind = 0;
  // The stem's own record is skipped; its attachments and notes follow it.
  int at = stem + records[stem + record::kLength];
  while (at < end && records[at + record::kLength] > 0) {
    const int k = RecordGetKind(records + at);
    // Anything else, such as the next stem, ends the search, so a neighbour's beam is not taken
    // for this stem's.
    if (!IsStemAttachment(k) && k != kKindNote && k != kKindTieb && k != kKindTieEnd) break;
    if (k == kKindBeam || k == kKindBeamCont) {
      *kind = k;
      return at;
    }
    at += records[at + record::kLength];
  }
  return -1;
}

// The two kinds keep the identifier in different fields; 0 stands for none.
int BeamRecordId(const uint8_t* rec, int kind) {
  return kind == kKindBeam ? GetU16(rec, beam::kId) : kind == kKindBeamCont ? GetU16(rec, beam_cont::kId) : 0;
}

// The identifier a new group takes: the stem's own beam's, so that groups keep their records; a
// stem with a group mark goes on with the group its continuation names, from its place (`place`).
uint16_t GroupIdentifier(const uint8_t* records, int end, int stem, uint8_t* place) {
  int kind = 0;
  const int at = FindStemBeamRecord(records, stem, end, &kind);
  *place = 0;
  // A continuation counts as the stem's own only with a group mark. Without one the stem starts a
  // new group and needs a new identifier, or two groups would share one.
  const bool goesOn = kind == kKindBeamCont && records[stem + stem::kBeamBreaks];
  if (goesOn) *place = records[at + beam_cont::kIndex];
  const int id = at >= 0 && (kind == kKindBeam || goesOn) ? BeamRecordId(records + at, kind) : 0;
  return id ? static_cast<uint16_t>(id) : NewRecordId();
}

// An offset of 0 means no record and stays 0. Inserting 8 bytes at 100 moves the record at 100 to
// 108. Removing 8 bytes at 100 moves 108 back to 100 but leaves an offset of 100 itself alone, as
// that was the removed record.
void ShiftOffset(uint16_t& value, int offset, int delta) {
  if (!value) return;
  if (delta > 0 ? value >= offset : value > offset) value = static_cast<uint16_t>(value + delta);
}

// The mark offsets a column and a table both keep.
template <typename Marks>
void ShiftMarkOffsets(Marks& m, int offset, int delta) {
  for (uint16_t* v : {&m.tempoMark, &m.dynamicSign, &m.pedal, &m.crescendoWord}) ShiftOffset(*v, offset, delta);
  for (auto* list : {&m.hairpinStart, &m.hairpinEnd})
    for (uint16_t& v : *list) ShiftOffset(v, offset, delta);
}

void ShiftOneTable(MeasurePlaybackTable& t, int offset, int delta) {
  // The columns at the end of the count may be taken over from the next measure; only those before
  // them are this measure's own.
  const int own = t.columnCount - t.takenOver;
  for (int i = 0; i < render::kMaxColumns; ++i) {
    PlaybackColumn& col = t.columns[static_cast<size_t>(i)];
    if (i >= own && i < t.columnCount) continue;  // borrowed from the next measure's records
    ShiftOffset(col.record, offset, delta);
    ShiftMarkOffsets(col, offset, delta);
    for (PlaybackVoiceSlot& slot : col.voiceSlots) {
      ShiftOffset(slot.stem, offset, delta);
      ShiftOffset(slot.arpeggio, offset, delta);
    }
  }
  ShiftOffset(t.endRecord, offset, delta);
  // The start moves only when it lies beyond the change, so a record inserted exactly at the start
  // becomes part of the measure.
  if (t.startRecord > offset) t.startRecord = static_cast<uint16_t>(t.startRecord + delta);
  ShiftMarkOffsets(t, offset, delta);
}

}  // namespace

// The flag is tested before counting, so a stem changed several times counts once. Nothing happens
// while marking is off.
void StemChangeMarks::Mark(uint8_t* stem) {
  if (!stem || !on || (stem[record::kFlags] & kStemBeamChangedMark)) return;
  stem[record::kFlags] |= kStemBeamChangedMark;
  ++count;
}

// Walks the whole stream of the row and returns how many marked stems it found; 0 when the row has
// no staff.
int RelayoutChangedStems(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock) return 0;
  int laid = 0, column = -1;
  const int send = StreamSendOffset(c->staffBlock);
  for (int at = 0; at <= send;) {
    // The stream is looked up through the cursor in every turn, because the layout call below may
    // have put it elsewhere.
    uint8_t* r = StreamRecordAt(CursorRow(header, row)->staffBlock, at);
    const int kind = RecordGetKind(r);
    // The column or grace record last passed is what the layout call takes to find the chord.
    if (kind == kKindVrte || kind == kKindGrcn) column = at;
    if (kind == kKindStem && (r[record::kFlags] & kStemBeamChangedMark)) {
      // Cleared before the layout, so a second walk does not handle the stem again.
      r[record::kFlags] &= static_cast<uint8_t>(~kStemBeamChangedMark);
      if (column >= 0) RenderingShell().SetChordStemDirection(header, column, 0);
      ++laid;
    }
    // Read again after the layout call, as the step to the next record depends on its present
    // length.
    r = StreamRecordAt(CursorRow(header, row)->staffBlock, at);
    if (r[record::kLength] == 0 || kind == kKindSend) break;
    at += r[record::kLength];
  }
  return laid;
}

void ShiftTableOffsets(MeasurePlaybackTable& t, MeasurePlaybackTable* following, int offset, int delta) {
  ShiftOneTable(t, offset, delta);
  if (following) ShiftOneTable(*following, offset, delta);
}

// Stores the beams to the right of the stem in the low four bits and those to the left in the high
// four. Note that right comes before left in the parameters. An offset that is not a stem's is
// ignored, and a negative voice keeps the written one.
void UpdateStemBeamCounts(int stemOffset, int right, int flagCount, uint8_t* stream, int voice, int left,
                          StemChangeMarks& marks) {
  uint8_t* rec = StreamRecordAt(stream, stemOffset);
  if (!rec || RecordGetKind(rec) != kKindStem) return;
  const uint8_t old = rec[stem::kBeamLines];
  int l = 0, r = 0;
  if (rec[stem::kFlags] & stem::kBeamed) {
    // The side with more beams gets the stem's full flag count, the other at most that many. With
    // 2 flags, left 1 and right 2 the byte is 0x12; with left 3 and right 1 it is 0x21. When both
    // sides are equal the old byte decides, so a short beam stays on its side.
    const bool rightward = left < right || (left == right && (old >> 4) <= (old & 0x0F));
    if (rightward) {
      r = flagCount;
      l = std::min(left, flagCount);
    } else {
      l = flagCount;
      r = std::min(right, flagCount);
    }
  }
  uint8_t lines = static_cast<uint8_t>((r & 0x0F) | (l & 0x0F) << 4);
  // A group mark: the beam goes on over the barline with the left side's beams.
  if ((rec[stem::kBeamBreaks] & 0x0F) && !(lines & 0x0F)) lines = static_cast<uint8_t>(lines | lines >> 4);
  // Compared with the old byte, so an unchanged stem is not laid out again.
  if (old != lines) marks.Mark(rec);
  rec[stem::kBeamLines] = lines;
  // A short value left without beams shows its flags.
  if (lines == 0 && (rec[stem::kDuration] & 0x0F) > 4 && (rec[stem::kFlags] & 0x0F))
    rec[stem::kFlags] = static_cast<uint8_t>((rec[stem::kFlags] & ~stem::kBeamed) | stem::kFlagsDrawn);
  if (voice >= 0 && rec[stem::kVoice] != voice) StemReassignVoice(stream, rec, voice);
}

// Reads the beam flags of each slot and gives the stems of a group a common identifier, their
// place and the beam counts of their neighbours. The records themselves are only read.
void GroupMeasureBeams(MeasurePlaybackTable& t, const uint8_t* records) {
  const int own = std::max(0, t.columnCount - t.takenOver);
  const int end = t.endRecord;
  // Main and grace columns are grouped in separate runs, so grace notes between two beamed notes
  // neither join nor break their beam.
  for (int graceRun = 0; graceRun < 2; ++graceRun)
    for (int s = 0; s < render::kMaxSlots; ++s) {
      // The column where the current group began, -1 when none is open, and the column of its
      // latest stem.
      int open = -1, previous = -1;
      for (int i = 0; i < own; ++i) {
        PlaybackColumn& col = t.columns[static_cast<size_t>(i)];
        if ((col.grace != 0) != (graceRun != 0)) continue;
        PlaybackVoiceSlot& slot = col.voiceSlots[static_cast<size_t>(s)];
        if (!slot.stem) continue;
        // Old results are cleared before the rest test, so rests do not keep a group from an
        // earlier pass.
        slot.beamGroup = 0;
        slot.beamFirstColumn = kNoBeamColumn;
        slot.beamColumnCount = slot.beamPosition = slot.beamsLeft = slot.beamsRight = 0;
        if (slot.flags & kSlotRest) continue;  // rests do not break a group
        const uint8_t* rec = records + slot.stem;
        if (slot.flags & (kSlotBeamNext | kSlotBeamPrevious)) {
          // A stem tied to a previous one also starts a group when none is open, as at the start
          // of the measure.
          if (!(slot.flags & kSlotBeamPrevious) || open < 0) {
            slot.beamGroup = GroupIdentifier(records, end, slot.stem, &slot.beamPosition);
            slot.beamFirstColumn = static_cast<uint8_t>(i);
            // A group continued from place 2 starts with a count of 3, so that its next stem gets
            // place 3.
            slot.beamColumnCount = static_cast<uint8_t>(slot.beamPosition + 1);
            open = i;
          } else {
            PlaybackVoiceSlot& first = t.columns[static_cast<size_t>(open)].voiceSlots[static_cast<size_t>(s)];
            PlaybackVoiceSlot& before = t.columns[static_cast<size_t>(previous)].voiceSlots[static_cast<size_t>(s)];
            slot.beamGroup = first.beamGroup;
            slot.beamFirstColumn = static_cast<uint8_t>(open);
            // The old count is the new stem's place, and the first slot's count grows: the second
            // stem gets place 1 and the count becomes 2.
            slot.beamPosition = first.beamColumnCount++;
            // Each neighbour's flag count is passed on uncut; UpdateStemBeamCounts limits it. For
            // 1 flag followed by 2, the first stem gets right 2, cut to 1 and stored as 0x01, the
            // second left 1, raised to its own 2 and stored as 0x20.
            slot.beamsLeft = before.flagCount;
            before.beamsRight = slot.flagCount;
          }
          previous = i;
          if (!(slot.flags & kSlotBeamNext)) open = -1;
        } else {
          // An unbeamed stem closes the group, so a later one cannot join across it.
          open = -1;
          if ((rec[stem::kFlags] & stem::kBeamed) && rec[stem::kBeamLines]) {  // beamed beyond the measure
            slot.beamGroup = GroupIdentifier(records, end, slot.stem, &slot.beamPosition);
            slot.beamFirstColumn = static_cast<uint8_t>(i);
            slot.beamColumnCount = static_cast<uint8_t>(slot.beamPosition + 1);
          }
        }
      }
    }
}

// Needs the fields GroupMeasureBeams has set. Both tables must describe this row's stream, since
// their offsets are moved along with its records.
void RewriteMeasureBeams(ScoreHeader* header, int row, MeasurePlaybackTable& t, MeasurePlaybackTable* following,
                         StemChangeMarks& marks) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock) return;
  const int own = std::max(0, t.columnCount - t.takenOver);
  bool changed = false;
  for (int i = own - 1; i >= 0; --i)
    for (int s = render::kMaxSlots - 1; s >= 0; --s) {
      PlaybackVoiceSlot& slot = t.columns[static_cast<size_t>(i)].voiceSlots[static_cast<size_t>(s)];
      // Fetched again for every stem, as an insertion for an earlier one may have moved the
      // stream.
      uint8_t* stream = CursorRow(header, row)->staffBlock;
      uint8_t* records = StreamRecordAt(stream, 0);
      if (!slot.stem || RecordGetKind(records + slot.stem) != kKindStem) continue;
      // The stem keeps its written voice: the layout's slot is not always the voice it was given.
      UpdateStemBeamCounts(slot.stem, slot.beamsRight, slot.flagCount, stream, -1, slot.beamsLeft, marks);
      if (records[slot.stem + stem::kBeamBreaks]) continue;  // a group mark keeps its records
      int present = 0;
      const int at = FindStemBeamRecord(records, slot.stem, t.endRecord, &present);
      // The first stem of a group needs a beam record, later ones a continuation. A stem without a
      // group may keep its beam record, but a leftover continuation is removed.
      int wanted = 0;
      if (slot.beamGroup)
        wanted = (slot.flags & kSlotBeamPrevious) && slot.beamPosition ? kKindBeamCont : kKindBeam;
      else if (present == kKindBeam)
        wanted = kKindBeam;
      const PlaybackVoiceSlot* first =
          slot.beamFirstColumn < own ? &t.columns[slot.beamFirstColumn].voiceSlots[static_cast<size_t>(s)] : nullptr;
      // The count is kept in the slot of the group's first stem; without such a slot the stem
      // counts as a group of 1.
      const int count = first && first->beamColumnCount ? first->beamColumnCount : 1;
      // The right kind of record is already there, so its fields are updated in place and no
      // offset moves.
      if (present == wanted) {
        if (!present || !slot.beamGroup) continue;
        uint8_t* rec = records + at;
        if (present == kKindBeam) {
          Put16(rec, beam::kId, slot.beamGroup);
          rec[beam::kStemCount] = static_cast<uint8_t>(count);
        } else {
          Put16(rec, beam_cont::kId, slot.beamGroup);
          rec[beam_cont::kStemCount] = static_cast<uint8_t>(count);
          rec[beam_cont::kIndex] = slot.beamPosition;
        }
        continue;
      }
      if (present) {
        // Read before the removal, after which another record stands at this offset.
        const int length = records[at + record::kLength];
        // If the old record cannot be removed none is inserted, so the stem does not end up with
        // two.
        if (!StemRemoveAttachment(header, row, stream, slot.stem, at, present)) continue;
        marks.Mark(StreamRecordAt(stream, slot.stem));
        // Must be done before the insertion below, which uses slot.stem, and before the next stem
        // is looked up.
        ShiftTableOffsets(t, following, at, -length);
      }
      if (wanted) {
        const uint16_t id = slot.beamGroup ? slot.beamGroup : NewRecordId();
        const int pos = StemInsertAttachment(header, row, stream, slot.stem, wanted, id, count, slot.beamPosition, 3);
        if (pos >= 0) {
          // The insertion may have moved the stream, so the old pointer must not be used for the
          // mark.
          stream = CursorRow(header, row)->staffBlock;
          marks.Mark(StreamRecordAt(stream, slot.stem));
          ShiftTableOffsets(t, following, pos, RecordKindTable[wanted].length);
        }
      }
      changed = true;
    }
  // Runs after all stems are rewritten, so that it sees complete groups.
  if (NormalizeBeamGroups(header, row)) {
    UpdateChordsOfMarkedStems(header, row);
    changed = true;
  }
  if (!changed) return;
  t.flags |= kMeasureBeamsChanged;
  uint8_t* records = StreamRecordAt(CursorRow(header, row)->staffBlock, 0);
  // The table also holds direct pointers. They are rebuilt from the shifted offsets and the
  // stream's present address.
  t.startPtr = records + t.startRecord;
  t.endPtr = records + t.endRecord;
}
