/*
 * Marks, finds and deletes selected material by walking the score tree with cursor row 0, and
 * moves rows between systems. Most walks first note the row's place and return to it afterwards,
 * so callers keep their position. Selection lives in two layers: a mark bit on blocks and a
 * selected flag on stream records. Deletion runs through StaffDeleteRecords, which keeps stem
 * counts, column counts and stream offsets in step. The level arguments are cursor depth codes, a
 * smaller code covering more of the tree.
 */
#include "score/model/selection_marks.h"

#include <cstring>
#include <optional>

#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_search_hint.h"
#include "score/model/staff_stream.h"

namespace {

// The mark is the top bit of a block's first byte; the other seven bits belong to other data and
// must survive marking.
constexpr uint8_t kBlockMark = 0x80;

// A row's indexes and depth, to come back to after a walk.
struct MarksRowPlace {
  // -1 means the row was not that deep, and ReturnToRowPlace skips such a level.
  int part = -1, page = -1, system = -1, staff = -1, depth = 0;
};

// Indexes are copied only down to the row's depth, since those below it may be left over from an
// earlier position.
MarksRowPlace NoteRowPlace(ScoreHeader* header, int row) {
  MarksRowPlace p;
  const BlockCursor* c = CursorRow(header, row);
  if (!c) return p;
  p.depth = c->depth;
  if (c->depth >= kDepthPart) p.part = c->part;
  if (c->depth >= kDepthPage) p.page = c->page;
  if (c->depth >= kDepthSystem) p.system = c->system;
  if (c->depth >= kDepthStaff) p.staff = c->staff;
  return p;
}

// Re-enters the saved levels from the top down, then leaves deeper ones from the bottom up. A row
// saved at score depth 16 but now on a staff leaves staff, system, page and part in turn. The
// depth is read again before each step, because leaving a level changes it.
void ReturnToRowPlace(ScoreHeader* header, int row, const MarksRowPlace& p) {
  if (p.part >= 0) CursorEnterPart(header, row, p.part);
  if (p.page >= 0) CursorEnterPage(header, row, p.page);
  if (p.system >= 0) CursorEnterSystem(header, row, p.system);
  if (p.staff >= 0) CursorEnterStaff(header, row, p.staff);
  const BlockCursor* c = CursorRow(header, row);
  if (!c) return;
  if (c->depth > p.depth && p.depth <= kDepthSystem) CursorLeaveStaff(header, row);
  if (c->depth > p.depth && p.depth <= kDepthPage) CursorLeaveSystem(header, row);
  if (c->depth > p.depth && p.depth <= kDepthPart) CursorLeavePage(header, row);
  if (c->depth > p.depth && p.depth <= kDepthScore) CursorLeavePart(header, row);
}

void Mark(uint8_t* block, int on) {
  if (!block) return;
  if (on)
    block[0] |= kBlockMark;
  else
    block[0] &= static_cast<uint8_t>(~kBlockMark);
}

// Visits the staves of row 0's system at or below the level (every staff from 128 up, else the
// current one), calling fn with each stream; false when fn asks to stop.
template <typename Fn>
bool ForEachMarkedLevelStaff(ScoreHeader* header, int level, const MarksRowPlace& at, Fn fn) {
  if (level <= kDepthSystem) {
    const int staves = CursorGetStaffCount(header, 0);
    for (int i = 0; i < staves; ++i) {
      // A staff that cannot be entered is passed over without ending the walk.
      if (!CursorEnterStaff(header, 0, i)) continue;
      if (!fn(CursorStream(header, 0))) return false;
    }
    return true;
  }
  if (at.staff < 0 || !CursorEnterStaff(header, 0, at.staff)) return true;
  return fn(CursorStream(header, 0));
}

// Walks row 0 over the level as ScoreSetSelection does: onBlock(block, depth) for every part,
// page and system block at or below the level, onStream for every staff.
template <typename BlockFn, typename StreamFn>
void WalkMarkLevel(ScoreHeader* header, int level, const MarksRowPlace& at, BlockFn onBlock, StreamFn onStream) {
  // Loops above the level run once on the row's own position. For level 128 the part stays, the
  // saved page and system are entered, the system block is visited and then all its staves; the
  // part and page blocks are not.
  const int parts = level <= kDepthScore ? ScoreGetPartCount(header) : 1;
  for (int p = 0; p < parts; ++p) {
    if (level <= kDepthScore && !CursorEnterPart(header, 0, p)) continue;
    BlockCursor* c = CursorRow(header, 0);
    if (level <= kDepthPart) onBlock(c->partBlock, kDepthPart);
    const int pages = level <= kDepthPart ? CursorGetPageCount(header, 0) : 1;
    for (int g = 0; g < pages; ++g) {
      // Below part level the saved page is entered again by its index, as the walk itself moves
      // the row.
      if (level <= kDepthPart ? !CursorEnterPage(header, 0, g) : !CursorEnterPage(header, 0, at.page)) continue;
      if (level <= kDepthPage) onBlock(c->pageBlock, kDepthPage);
      const int systems = level <= kDepthPage ? CursorGetSystemCount(header, 0) : 1;
      for (int y = 0; y < systems; ++y) {
        if (level <= kDepthPage ? !CursorEnterSystem(header, 0, y) : !CursorEnterSystem(header, 0, at.system))
          continue;
        if (level <= kDepthSystem) onBlock(c->systemBlock, kDepthSystem);
        ForEachMarkedLevelStaff(header, level, at, [&](uint8_t* s) {
          onStream(s);
          return true;
        });
      }
    }
  }
}

bool IsKnownRecord(const uint8_t* rec) { return RecordGetKind(rec) >= 0 && RecordGetKind(rec) < kRecordKindCount; }

// Removes n bytes at an offset of a stream's records.
void RemoveStreamSpan(uint8_t* s, int offset, int n) {
  // The end covers everything in the record area, so the closing SEND record slides down along
  // with the records after the cut.
  const int end = StreamRecordsEnd(s);
  uint8_t* at = StreamRecordAt(s, offset);
  StreamSearchHintEdited(s, offset, -n);
  std::memmove(at, at + n, static_cast<size_t>(end - offset - n));
  // The n bytes freed at the end are cleared so that no stale record remains behind the new end.
  std::memset(StreamRecordAt(s, end - n), 0, static_cast<size_t>(n));
  Put16(s, stream::kRecordsEnd, end - n);
  Put16(s, stream::kSendOffset, StreamSendOffset(s) - n);
  // The three header fields move together: cutting 20 bytes lowers the records' end and the SEND
  // offset by 20 and raises the free count by 20. The cut must therefore lie before SEND.
  Put16(s, stream::kFree, GetU16(s, stream::kFree) + n);
}

bool GroupHasCrossStaffNote(uint8_t* s, int offset, int length) {
  for (int at = offset; at < offset + length;) {
    const uint8_t* rec = StreamRecordAt(s, at);
    // A zero length would never advance the walk, so it ends the search.
    if (rec[record::kLength] == 0) break;
    if (RecordGetKind(rec) == kKindNote && (rec[note::kFlags] & 0x30)) return true;
    at += rec[record::kLength];
  }
  return false;
}

}  // namespace

void ScoreSetSelection(ScoreHeader* header, int level, int on) {
  const BlockCursor* c = CursorRow(header, 0);
  // A row that stands less deep than the level has no block of that level to mark, and nothing
  // happens.
  if (!c || c->depth < level) return;
  const MarksRowPlace at = NoteRowPlace(header, 0);
  WalkMarkLevel(header, level, at, [&](uint8_t* block, int) { Mark(block, on); },
                [&](uint8_t* s) {
                  if (!s) return;
                  // Both layers are set here: the mark on the stream block and the flags of its
                  // records.
                  Mark(s, on);
                  StreamSelectAll(s, on != 0);
                });
  ReturnToRowPlace(header, 0, at);
}

int ScoreHasSelection(ScoreHeader* header) {
  const BlockCursor* c = CursorRow(header, 0);
  // Only the part on which row 0 stands is searched, so the row must be at least that deep.
  if (!c || c->depth < kDepthPart) return 0;
  const MarksRowPlace at = NoteRowPlace(header, 0);
  int answer = 0;
  bool stop = false;
  const int pages = CursorGetPageCount(header, 0);
  for (int g = 0; g < pages && !stop; ++g) {
    if (!CursorEnterPage(header, 0, g)) continue;
    const int systems = CursorGetSystemCount(header, 0);
    for (int y = 0; y < systems && !stop; ++y) {
      if (!CursorEnterSystem(header, 0, y)) continue;
      // A marked system covers all its staves: any stem in it then counts, whatever the staff's
      // mark or the stem's own flag says.
      const bool systemMarked = CursorRow(header, 0)->systemBlock[0] & kBlockMark;
      const int staves = CursorGetStaffCount(header, 0);
      for (int i = 0; i < staves && !stop; ++i) {
        if (!CursorEnterStaff(header, 0, i)) continue;
        const uint8_t* s = CursorStream(header, 0);
        if (!s || (!systemMarked && !(s[0] & kBlockMark))) continue;
        uint8_t* rec = CursorRewindStaff(header, 0);
        if (!rec) {
          // A staff that cannot be rewound ends the whole search with the answer 0.
          stop = true;
          break;
        }
        for (; rec; rec = CursorNextRecord(header, 0)) {
          if (!IsKnownRecord(rec) || RecordGetKind(rec) == kKindSend) break;
          if (RecordGetKind(rec) == kKindStem && (systemMarked || (rec[record::kFlags] & record::kSelected))) {
            answer = 1;
            stop = true;
            break;
          }
        }
      }
    }
  }
  ReturnToRowPlace(header, 0, at);
  return answer;
}

int StreamRemoveRecord(uint8_t* s, int offset) {
  // SEND itself and anything after it are refused, as is a record whose length reaches past SEND,
  // so the stream keeps its terminator.
  if (!s || offset < 0 || offset >= StreamSendOffset(s)) return 0;
  const int length = StreamRecordAt(s, offset)[record::kLength];
  if (length <= 0 || offset + length > StreamSendOffset(s)) return 0;
  RemoveStreamSpan(s, offset, length);
  return length;
}

// Walks one staff and removes either selected records or, when selectedOnly is 0, the stems of
// flagged voices. Stems take their notes with them, and a column goes with its last stem. Row 0
// must stand on the staff of `s`, because edits go through that row and the pointer is fetched
// from it again afterwards. Returns the bytes removed here.
int StaffDeleteRecords(ScoreHeader* header, uint8_t* s, int selectedOnly, const uint32_t* voiceFlags, int* changed) {
  if (!s || StreamSendOffset(s) <= 0) return 0;
  CScore score(HeaderStore(header), header);
  int removed = 0, column = -1, lastNote = -1;
  bool crossNote = false;
  int offset = 0;
  // The SEND offset is read anew on each pass, because removals pull it towards the start.
  while (offset <= StreamSendOffset(s)) {
    uint8_t* rec = StreamRecordAt(s, offset);
    const int kind = RecordGetKind(rec);
    if (rec[record::kLength] == 0 || kind < 0 || kind >= kRecordKindCount) break;
    const bool candidate = selectedOnly ? (rec[record::kFlags] & record::kSelected) != 0
                                        : (kind == kKindStem || kind == kKindVrte);
    // Remembers the column that owns the stems that follow; its low count of stems decides how
    // much a deletion takes.
    if (kind == kKindVrte || kind == kKindGrcn) column = offset;
    // A note goes only with its stem's group: alone it would leave the stem's note count wrong.
    if (!candidate || kind == kKindNote) {
      if (kind == kKindNote) lastNote = offset;
      if (kind == kKindSend) break;
      StreamStepRecord(s, &offset);
      continue;
    }
    switch (kind) {
      // These kinds stay in the stream even when selected.
      case kKindBarl:
      case kKindBeam:
      case kKindBeamCont:
      case kKindKysg:
      case kKindSbeg:
      case kKindTmsg:
        StreamStepRecord(s, &offset);
        continue;
      case kKindSend:
        // Moving past SEND is what ends the loop.
        offset = StreamSendOffset(s) + 1;
        continue;
      case kKindClef:
        // A selected clef is removed only when bit 0x80 of its byte 16 is set.
        if (!(rec[16] & 0x80)) {
          StreamStepRecord(s, &offset);
          continue;
        }
        break;
      case kKindGrcn:
      case kKindVrte:
        // The column record is only deselected; it leaves the stream later, if its last stem is
        // deleted.
        rec[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
        column = offset;
        StreamStepRecord(s, &offset);
        continue;
      case kKindArpg: {
        CArpeggioCursor arpeggio(&score, 0, offset);
        // The stems' arpeggio marks are cleared while the arpeggio record still exists; the record
        // itself is removed below.
        arpeggio.ClearStemMarks();
        s = CursorStream(header, 0) ? CursorStream(header, 0) : s;
        break;
      }
      case kKindStem: {
        const int voice = rec[stem::kVoice] & 3;
        // With null voice flags no stem is removed in this mode.
        if (!selectedOnly && !(voiceFlags && voiceFlags[voice])) {
          StreamStepRecord(s, &offset);
          continue;
        }
        // The test for a positive count keeps the unsigned field from wrapping.
        if (GetU16(s, stream::kStemCounts + 2 * static_cast<size_t>(voice)) > 0)
          Put16(s, stream::kStemCounts + 2 * static_cast<size_t>(voice),
                GetU16(s, stream::kStemCounts + 2 * static_cast<size_t>(voice)) - 1);
        // The output is only ever set to 1, never cleared, so the caller must initialise it.
        if ((rec[stem::kFlags] >> 4) == 0 && ((rec[stem::kDuration] & 0x0F) == 1 || (rec[stem::kDuration] & 0x80)) &&
            changed)
          *changed = 1;
        if (column < 0) {
          StreamStepRecord(s, &offset);
          continue;
        }
        // Row 0 is placed on this chord before the calls below that work through the row.
        CursorSetChordPosition(header, 0, column, offset, 0);
        const int available = StreamRecordsEnd(s) - offset;
        uint8_t* columnRec = StreamRecordAt(s, column);
        const int stems = columnRec[16] & 0x0F;
        // Other stems share the column, so only this stem's group goes and the low four bits drop
        // by one: 0x23 becomes 0x22.
        if (stems > 1) {
          const int length = StemGroupLength(rec, available);
          // Cross-staff notes are looked for before the cut, while the group can still be read;
          // the staff gaps are updated once at the end.
          crossNote = crossNote || GroupHasCrossStaffNote(s, offset, length);
          score.RemoveStemGlissando(0, offset);
          s = CursorStream(header, 0);
          RemoveStreamSpan(s, offset, length);
          removed += length;
          columnRec = StreamRecordAt(s, column);
          columnRec[16] = static_cast<uint8_t>((columnRec[16] & 0xF0) | (stems - 1));
          // The remaining stems are laid out again, since the column has lost one of its members.
          StoreLayout(header).RelayoutChord(header, 0, column);
        } else {
          // A cross-staff arpeggio over the column goes on in the other staff alone.
          if ((rec[stem::kArpeggio] & 0x80) && IsKnownRecord(columnRec) && RecordGetKind(columnRec) == kKindVrte) {
            // The arpeggio is split only when its first and last staff differ. The pointers are
            // fetched again afterwards, because the split edits the score.
            CChordCursor chord(&score, 0, column);
            CArpeggioCursor arpeggio;
            if (chord.GetArpeggio(&arpeggio)) {
              const uint8_t* a = arpeggio.GetRecord();
              if (a && a[arpeggio::kFirstStaff] != a[arpeggio::kLastStaff]) {
                CArpeggioCursor(&score, 0, arpeggio.offset()).Split();
                s = CursorStream(header, 0);
                columnRec = StreamRecordAt(s, column);
              }
            }
          }
          // This was the last stem, so the whole group goes, starting at the column record and not
          // at the stem.
          const int length = ChordGroupLength(columnRec, StreamRecordsEnd(s) - column);
          crossNote = crossNote || GroupHasCrossStaffNote(s, column, length);
          score.RemoveStemGlissando(0, offset);
          s = CursorStream(header, 0);
          RemoveStreamSpan(s, column, length);
          removed += length;
        }
        // Resumes at the column's offset, which now holds either the same column with fewer stems
        // or the record that slid into its place.
        offset = column;
        column = -1;
        continue;
      }
      case kKindTieb:
      case kKindTieEnd:
        // Removing a tie record also clears its half of the preceding note's tie byte: TIEB clears
        // the high four bits, TIEEND the low four. A byte 0x53 becomes 0x03 or 0x50.
        if (lastNote >= 0)
          StreamRecordAt(s, lastNote)[note::kTie] &= kind == kKindTieb ? 0x0F : 0xF0;
        break;
      default: break;
    }
    // The offset is not advanced, since the next record has moved to it; a length of 0 ends the
    // loop, which would otherwise repeat forever.
    const int length = StreamRemoveRecord(s, offset);
    if (length == 0) break;
    removed += length;
  }
  if (crossNote) SystemUpdateStaffGaps(header, 0);
  // Positions held by the row from before the cuts no longer match the stream, so it starts again
  // at the beginning.
  CursorRewindStaff(header, 0);
  return removed;
}

int StaffDeleteSelection(ScoreHeader* header, uint8_t* stream, int* changed) {
  return StaffDeleteRecords(header, stream, 1, nullptr, changed);
}

int StaffDeleteVoiceStems(ScoreHeader* header, uint8_t* stream, const uint32_t* voiceFlags) {
  int ignored = 0;
  return StaffDeleteRecords(header, stream, 0, voiceFlags, &ignored);
}

// Each entry of voiceMasks holds four voice flags for one staff id. Level 4 is a special value
// meaning from the current system to the end of the part; other values are depth codes. Returns
// the total of bytes removed.
int ScoreDeleteVoices(ScoreHeader* header, int level, const uint32_t (*voiceMasks)[4]) {
  const BlockCursor* c = CursorRow(header, 0);
  if (!c || !voiceMasks) return 0;
  const int needed = level == 4 ? kDepthSystem : level;
  if (c->depth < needed) return 0;
  const MarksRowPlace at = NoteRowPlace(header, 0);
  int removed = 0;
  // Held in an optional so that the quiet period can end before the function does: the walk's own
  // notices are held back, while the one sent at the end is not.
  std::optional<QuietScore> quiet(std::in_place, HeaderStore(header));
  auto deleteIn = [&](uint8_t* s) {
    const uint8_t* table = CursorGetActiveStaffTable(header, 0);
    const int index = CursorGetStaffIndex(header, 0);
    if (!s || !table || index < 0) return;
    // The mask is chosen by the id in the active staff table, not by the staff's position in the
    // system, which need not be the same.
    const int id = staff_table::Entry(const_cast<uint8_t*>(table), index)[staff_table::kId];
    if (id < 0 || id >= kMaxStaves) return;
    removed += StaffDeleteVoiceStems(header, s, voiceMasks[id]);
  };
  if (level == 4) {
    // From row 0's system to the end of its part.
    bool more = true;
    while (more) {
      const int staves = CursorGetStaffCount(header, 0);
      for (int i = 0; i < staves; ++i)
        if (CursorEnterStaff(header, 0, i)) deleteIn(CursorStream(header, 0));
      more = CursorNextSystemInPart(header, 0, kNextIndex) == 1;
    }
  } else {
    WalkMarkLevel(header, level, at, [](uint8_t*, int) {}, deleteIn);
  }
  quiet.reset();
  ReturnToRowPlace(header, 0, at);
  // One notice stands for the whole walk, sent after the row is back in place; at staff level none
  // is sent from here.
  if (level != kDepthStaff) NoticeStaffChanged(header, 0);
  return removed;
}

// Enters the same indexes on the other row level by level, so that row takes its own hold on the
// blocks. The source must stand on a staff. A failure partway returns 0 and leaves the target row
// where it got to.
int CursorMoveRowTo(ScoreHeader* header, int row, int fromRow) {
  const BlockCursor* from = CursorRow(header, fromRow);
  if (!from || !CursorRow(header, row)) return 0;
  const MarksRowPlace p = NoteRowPlace(header, fromRow);
  if (p.part < 0 || p.page < 0 || p.system < 0 || p.staff < 0) return 0;
  return CursorEnterPart(header, row, p.part) && CursorEnterPage(header, row, p.page) &&
                 CursorEnterSystem(header, row, p.system) && CursorEnterStaff(header, row, p.staff)
             ? 1
             : 0;
}

// Levels already entered are kept and only the missing ones are filled with index 0: a row on page
// 3 goes to that page's first system and staff.
int CursorDescendToFirstStaff(ScoreHeader* header, int row) {
  const BlockCursor* c = CursorRow(header, row);
  if (!c) return 0;
  if (c->depth < kDepthPart && !CursorEnterPart(header, row, 0)) return 0;
  if (c->depth < kDepthPage && !CursorEnterPage(header, row, 0)) return 0;
  if (c->depth < kDepthSystem && !CursorEnterSystem(header, row, 0)) return 0;
  if (c->depth < kDepthStaff && !CursorEnterStaff(header, row, 0)) return 0;
  return 1;
}

// Mode 0 goes to the part's first system; kNextIndex goes one system on, crossing to the next page
// when needed. The row ends at system depth, so callers must enter a staff themselves. 0 means
// there was nothing further in the part or an entry failed.
int CursorNextSystemInPart(ScoreHeader* header, int row, int mode) {
  const BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthPart) return 0;
  if (mode == 0) return CursorEnterPage(header, row, 0) && CursorEnterSystem(header, row, 0) ? 1 : 0;
  if (mode != kNextIndex || c->depth < kDepthSystem) return 0;
  if (c->system + 1 < CursorGetSystemCount(header, row)) return CursorEnterSystem(header, row, c->system + 1) ? 1 : 0;
  if (c->page + 1 >= CursorGetPageCount(header, row)) return 0;
  return CursorEnterPage(header, row, c->page + 1) && CursorEnterSystem(header, row, 0) ? 1 : 0;
}

// Counts the systems before row 0's, using row 3 so that row 0 does not move. For part 1, page 2,
// system 1, where part 0 has two pages of 4 systems and the earlier pages of part 1 have 3 each,
// the number is 8 + 6 + 1 = 15.
int CursorGetSystemNumber(ScoreHeader* header) {
  if (!CursorMoveRowTo(header, 3, 0)) return -1;
  const MarksRowPlace p = NoteRowPlace(header, 3);
  int number = p.system;
  for (int part = 0; part <= p.part; ++part) {
    if (!CursorEnterPart(header, 3, part)) break;
    // Earlier parts count in full; the row's own part counts only the pages before its page.
    const int pages = part < p.part ? CursorGetPageCount(header, 3) : p.page;
    for (int g = 0; g < pages; ++g)
      if (CursorEnterPage(header, 3, g)) number += CursorGetSystemCount(header, 3);
  }
  ReturnToRowPlace(header, 3, p);
  return number;
}

// The inverse of CursorGetSystemNumber: each page's count is subtracted until n falls inside a
// page. With the same score, 15 less 4, 4, 3 and 3 leaves system 1 of part 1, page 2. When n is
// too large the result is 0 and row 0 stays where the search ended.
int CursorGoToSystemNumber(ScoreHeader* header, int n) {
  if (n < 0 || !CursorRow(header, 0)) return 0;
  const int parts = ScoreGetPartCount(header);
  for (int part = 0; part < parts; ++part) {
    if (!CursorEnterPart(header, 0, part)) return 0;
    const int pages = CursorGetPageCount(header, 0);
    for (int g = 0; g < pages; ++g) {
      if (!CursorEnterPage(header, 0, g)) return 0;
      const int systems = CursorGetSystemCount(header, 0);
      if (n < systems) return CursorEnterSystem(header, 0, n) && CursorEnterStaff(header, 0, 0) ? 1 : 0;
      n -= systems;
    }
  }
  return 0;
}
