// The stem and chord commands of the Edit menu on the selected stems and chord columns of row 0's
// part: Flip Stem, Vertical Alignment (merging or splitting chord columns) and Split Voices.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/slur_tracking.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/layout_options.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/stem_editing.h"
#include "score/model/staff_stream.h"

namespace {

constexpr uint8_t kHandFlip = 0x08;  // stem +29: the direction was chosen by hand

bool Selected(const uint8_t* rec) { return rec[record::kFlags] & record::kSelected; }

// The first rectangle replaces the target instead of being united with it, because a zero-filled
// start would otherwise stretch the union to the origin.
void Include(ShortRect* r, bool* unset, const ShortRect& add) {
  if (*unset)
    *r = add, *unset = false;
  else
    r->IncludeRect(RECT{add.left, add.top, add.right, add.bottom});
}

// Steps from a record of row 0's staff; -1 at "send" or a damaged length.
int NextOffset(ScoreHeader* header, int at) {
  // The stream is fetched again on each step, so a loop may insert or remove records between steps
  // as long as its offset is kept on a record start.
  uint8_t* stream = CursorStream(header, 0);
  if (!stream || at >= StreamSendOffset(stream)) return -1;
  return StreamStepRecord(stream, &at) ? at : -1;
}

}  // namespace

// Shifts one column's group of records, beginning at the column record itself. Notes, ties and
// continuation records are passed over untouched, and the first record that does not belong to the
// group, such as the next column, ends the walk. Its kind is returned, kKindSend when the walk
// runs out, and -1 for a missing stream or an offset outside it.
int CScoreEngine::MoveColumnBy(int columnOffset, int dx, int dy, RECT* repaint) {
  ScoreHeader* header = Bind();
  uint8_t* stream = CursorStream(header, 0);
  if (!stream || columnOffset < 0 || columnOffset > StreamSendOffset(stream)) return -1;
  const POINT origin = GetStaffOrigin(0);
  // Extents are relative to the staff, so the staff origin is added before they are united into
  // the repaint rectangle. A rectangle without width counts as empty and is replaced.
  const auto join = [&](const ShortRect& r) {
    if (!repaint) return;
    const RECT page{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
    if (repaint->right <= repaint->left) *repaint = page;
    else repaint->left = std::min(repaint->left, page.left), repaint->top = std::min(repaint->top, page.top),
         repaint->right = std::max(repaint->right, page.right),
         repaint->bottom = std::max(repaint->bottom, page.bottom);
  };
  int endKind = kKindSend;
  ForEachRecord(stream, columnOffset, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "not~") || TagIs(rec, "tieb") || TagIs(rec, "tie-") || TagIs(rec, "bea~") ||
        TagIs(rec, "tup~"))
      return true;
    ShortRect* e = record::Extent(rec);
    if ((at == columnOffset && IsColumnRecordTag(rec)) || TagIs(rec, "stem") || TagIs(rec, "arpg")) {
      join(*e);
      e->Move(dx, dy);
    } else if (TagIs(rec, "beam") || TagIs(rec, "tupl")) {
      join(*e);
      // Only the left edge of beams and tuplets follows dx; their other three edges stay, and dy
      // has no effect on them.
      e->left = static_cast<int16_t>(e->left + dx);
    } else {
      endKind = RecordGetKind(rec);
      return false;
    }
    // Joined once before and once after the move, so the repaint area covers both the old and the
    // new place.
    join(*e);
    return true;
  });
  return endKind;
}

// Turns the selected stems in one pass over each staff. A stem record sets the state that the beam
// and note records behind it use, and the next column or the "send" record closes the column.
// Returns the number of stems turned, or -1 if a column could not be laid out again; stems already
// turned stay turned in that case.
int CScoreEngine::FlipSelectedStems() {
  ScoreHeader* header = Bind();
  int turned = 0;
  bool failed = false;
  ForEachSelectedStaff(header, [&](bool systemSelected) {
    // Every slur of the staff is followed and shaped again, however many there are.
    std::vector<SlurEntry> slurs;
    int lastTurned = -1, turnedHere = 0, column = -1;
    // The hand flags of the last turned stem as they were before kHandFlip is cleared, so that the
    // bit can later be toggled from its old state.
    uint8_t remembered = 0;
    bool afterTurned = false, columnTurned = false;
    // Runs when the walk has passed the whole column, since only then is it known whether one of
    // its stems turned. The layout comes first because the slurs below need the column's new
    // extent.
    const auto closeColumn = [&] {
      if (column < 0) return;
      if (columnTurned) {
        CursorSetChordPosition(header, 0, column, 0, 0);
        if (RelayoutChord(column, 0, 0, 0) < 0) failed = true;
      }
      const uint8_t* col = RecordAt(0, column);
      const ShortRect r = *record::Extent(col);
      for (SlurEntry& slur : slurs) {
        // The slurs over the column: opened before it, not closed before it.
        if (slur.offset > column || (slur.endOffset >= 0 && slur.endOffset < column)) continue;
        // The side is settled at the first column under the slur, while slur.rect still holds the
        // slur's own extent: -1 if its top lies above the column's top, else 1. The Include that
        // follows replaces that extent with the column's, so this order matters.
        if (slur.unset) slur.side = slur.rect.top < r.top ? -1 : 1;
        Include(&slur.rect, &slur.unset, r);
        // A slur is shaped again as soon as one column beneath it is selected, but its rectangle
        // gathers the unselected columns as well.
        if (systemSelected || Selected(col)) slur.changed = true;
      }
      columnTurned = false;
    };
    for (int at = 0; at >= 0; at = NextOffset(header, at)) {
      uint8_t* rec = RecordAt(0, at);
      if (TagIs(rec, "stem")) {
        afterTurned = false;
        const bool takesPart = systemSelected || Selected(rec);
        // Stems with a note count of zero are not turned and not counted.
        if (takesPart && (rec[stem::kFlags] >> stem::kNoteCountShift) > 0) {
          const uint8_t dir = rec[stem::kFlags] & stem::kDirectionMask;
          // A direction that is neither up nor down is kept as it is.
          const uint8_t flipped = dir == stem::kUp ? stem::kDown : dir == stem::kDown ? stem::kUp : dir;
          rec[stem::kFlags] = static_cast<uint8_t>((rec[stem::kFlags] & ~stem::kDirectionMask) | flipped);
          lastTurned = at;
          remembered = rec[stem::kHandFlags];
          afterTurned = columnTurned = true;
          ++turnedHere;
        }
        // Each selected unbeamed stem loses its mark here, turned or not. If it proves to be the
        // only one turned on the staff, it gets the toggled mark after the walk.
        if (takesPart && !(rec[stem::kFlags] & stem::kBeamed)) rec[stem::kHandFlags] &= static_cast<uint8_t>(~kHandFlip);
      } else if ((TagIs(rec, "beam") || TagIs(rec, "bea~")) && afterTurned) {
        const int stems = TagIs(rec, "beam") ? rec[beam::kStemCount] : rec[beam_cont::kStemCount];
        uint8_t* stem = RecordAt(0, lastTurned);
        // A beam record with fewer than two stems is not laid out, and its stem loses the hand
        // mark. From two stems on, the mark is toggled from its remembered state and the beam is
        // laid out for the new direction.
        if (stems < 2) {
          stem[stem::kHandFlags] &= static_cast<uint8_t>(~kHandFlip);
        } else {
          stem[stem::kHandFlags] = remembered ^ kHandFlip;
          const bool up = stem[stem::kFlags] & stem::kUp;
          CRecordPosGuard keep(this, 0, true);
          LayoutBeam(lastTurned, up ? 3 : 2, 0);
        }
        // Only the first beam record behind a turned stem is handled. Clearing the state also
        // means that heads following a beam record are not swapped in the note branch.
        afterTurned = false;
      } else if (TagIs(rec, "not~")) {
        if (afterTurned) {
          const uint8_t side = rec[note::kFlags] & note::kHeadSideMask;
          // Exchanges the two head side bits: left moves up one bit and right moves down one,
          // which relies on right being the bit directly above left. A note with neither bit set
          // keeps neither.
          const uint8_t swapped = static_cast<uint8_t>(((side & note::kHeadLeft) << 1) | ((side & note::kHeadRight) >> 1));
          rec[note::kFlags] = static_cast<uint8_t>((rec[note::kFlags] & ~note::kHeadSideMask) | swapped);
        }
      } else if (IsColumnRecordTag(rec) || TagIs(rec, "send")) {
        afterTurned = false;
        // The finished column must be closed before `column` takes the new offset. At "send" it
        // becomes -1, so nothing is closed twice.
        closeColumn();
        column = TagIs(rec, "send") ? -1 : at;
      } else if (TagIs(rec, "slur")) {
        SlurEntry slur;
        slur.offset = at;
        slur.id = GetU16(rec, slur::kId);
        slur.rect = *record::Extent(rec);
        slurs.push_back(slur);
      } else if (TagIs(rec, "slu-")) {
        // An end record closes the earliest slur with its id that is still open, so an id can be
        // used again later on the same staff.
        for (SlurEntry& slur : slurs)
          if (slur.endOffset < 0 && slur.id == GetU16(rec, slur::kId)) {
            slur.endOffset = at;
            break;
          }
      }
    }
    // Shaping waits for the end of the walk, when each rectangle holds all the columns its slur
    // covers.
    for (const SlurEntry& slur : slurs)
      if (slur.changed && !slur.unset) ShapeSlurOver(RecordAt(0, slur.offset), slur.rect, slur.side);
    // A single unbeamed stem turned alone counts as a choice by hand, so its mark is toggled from
    // the remembered state: turning it twice restores the mark. With several stems turned, the
    // marks stay cleared.
    if (turnedHere == 1 && lastTurned >= 0) {
      uint8_t* stem = RecordAt(0, lastTurned);
      if (!(stem[stem::kFlags] & stem::kBeamed)) stem[stem::kHandFlags] = remembered ^ kHandFlip;
    }
    if (turnedHere > 0) NoticeStaffChanged(header, 0);
    turned += turnedHere;
    return true;
  });
  return failed ? -1 : turned;
}

// Joins neighbouring selected columns of the same kind. The walk keeps a pair, `previous` and
// `current`, and tests it whenever the next column or "send" shows that `current` is complete. A
// positive tolerance is the widest gap that still joins, while zero or less derives the distance
// from the stem widths. Returns the number of joins, or -1 if a later layout step failed.
int CScoreEngine::MergeSelectedChords(int tolerance) {
  ScoreHeader* header = Bind();
  int joined = 0;
  bool failed = false;
  const bool align = GetScoreLayoutOptions() & kAlignJoinedVoices;
  ForEachSelectedStaff(header, [&](bool systemSelected) {
    struct Column {
      int offset = -1;
      bool grace = false, chosen = false, unset = true;
      ShortRect stems{};
      int minWidth = INT_MAX;
      ShortRect removed{};  // the extents of the columns joined into it
      bool joinedAny = false;
    };
    Column previous, current;
    int joinsHere = 0;
    // Completes a column that has taken in others. With kAlignJoinedVoices it is laid out and its
    // stems are ordered; otherwise the stems stay where they are and only the chord rectangle
    // grows over the removed columns.
    const auto finish = [&](Column& c) {
      if (c.offset < 0 || !c.joinedAny) return;
      if (align) {
        CursorSetChordPosition(header, 0, c.offset, 0, 0);
        if (RelayoutChord(c.offset, 1, 0, 0) < 0) failed = true;
        if (StaffOrderColumnStems(header, 0, c.offset) < 0) failed = true;
      } else {
        UnionIntoChordRect(RecordAt(0, c.offset), RECT{c.removed.left, c.removed.top, c.removed.right, c.removed.bottom});
      }
    };
    // Tests the column just finished against the one before it, joining them when they stand together.
    const auto test = [&](int at) {
      // Both columns need at least one selected stem as well as being selected themselves. This
      // also ensures that minWidth holds a real width and not INT_MAX.
      const bool fits = previous.offset >= 0 && current.offset >= 0 && !previous.unset && !current.unset &&
                        previous.grace == current.grace && previous.chosen && current.chosen;
      bool join = false;
      if (fits && tolerance <= 0) {
        const int w = std::min(previous.minWidth, current.minWidth);
        // The reach is two and a quarter times the narrower stem extent. With w = 20, d is 5 + 40
        // = 45: stems at 100..120 and 160..180 join because 160 < 165, while a left edge of 165
        // would not.
        const int d = w / 4 + 2 * w;
        join = previous.stems.left - d < current.stems.right && current.stems.left < previous.stems.right + d;
      } else if (fits) {
        // Overlapping stems give a negative gap and so always join. With a tolerance of 10, a
        // right edge at 120 and a next left edge at 130 still join.
        join = tolerance >= current.stems.left - previous.stems.right;
      }
      if (!join) {
        finish(previous);
        // Without a join the pair slides on by one column. On the first call both are empty, and
        // finish does nothing for an offset of -1.
        previous = current;
        return at;
      }
      uint8_t* prev = RecordAt(0, previous.offset);
      uint8_t* cur = RecordAt(0, current.offset);
      prev[column::kStemCount] = static_cast<uint8_t>(prev[column::kStemCount] + cur[column::kStemCount]);
      const ShortRect gone = *record::Extent(cur);
      // On the first join the removed rectangle is still the zero default, so it has to be
      // replaced and not united.
      bool removedUnset = !previous.joinedAny;
      Include(&previous.removed, &removedUnset, gone);
      // Records between the two columns' groups (a clef, a text) go in front of the joined column.
      int scan = NextOffset(header, previous.offset);
      while (scan >= 0 && scan < current.offset) {
        uint8_t* r = RecordAt(0, scan);
        const int length = r[record::kLength];
        if (!IsColumnGroupRecord(r) && length > 0) {
          RotateByteRanges(RecordAt(0, previous.offset), scan - previous.offset, length);
          previous.offset += length;
        }
        scan = NextOffset(header, scan);
      }
      // Rotating records in front of this column does not change how many bytes precede it, so its
      // offset still holds. Only the column record is removed; its stems then follow the previous
      // column's.
      CursorSeekRecord(header, 0, current.offset);
      StreamRemoveBytes(header, 0, column::kSize);
      previous.stems.IncludeRect(RECT{current.stems.left, current.stems.top, current.stems.right, current.stems.bottom});
      previous.minWidth = std::min(previous.minWidth, current.minWidth);
      previous.joinedAny = true;
      ++joinsHere;
      // The record the caller stands on has moved forward by the size of the removed column, so
      // its offset is corrected before it is read again.
      return at - static_cast<int>(column::kSize);
    };
    for (int at = 0; at >= 0; at = NextOffset(header, at)) {
      uint8_t* rec = RecordAt(0, at);
      if (IsColumnRecordTag(rec) || TagIs(rec, "send")) {
        // The test may remove bytes or lay out a column, so both the offset and the record pointer
        // are taken afresh afterwards.
        at = test(at);
        rec = RecordAt(0, at);
        current = Column{};
        if (IsColumnRecordTag(rec)) {
          current.offset = at;
          current.grace = TagIs(rec, "grcn");
          current.chosen = systemSelected || Selected(rec);
        }
      } else if (TagIs(rec, "stem") && current.offset >= 0 && (systemSelected || Selected(rec))) {
        const ShortRect e = *record::Extent(rec);
        Include(&current.stems, &current.unset, e);
        current.minWidth = std::min(current.minWidth, e.right - e.left);
      }
    }
    // The last column is never followed by another test, so it is finished here.
    finish(previous);
    if (joinsHere > 0) NoticeStaffChanged(header, 0);
    joined += joinsHere;
    return true;
  });
  return failed ? -1 : joined;
}

// Makes each selected stem, except the first of its column, begin a new column. Nothing is changed
// if any system is selected: a first walk over all systems looks for the 0x80 bit in the system
// block, and 0xFFFF is returned if it is found. Otherwise a second walk splits, and the number of
// new columns is returned.
int CScoreEngine::SplitSelectedChords() {
  ScoreHeader* header = Bind();
  const BlockCursor* row0 = CursorRow(header, 0);
  if (!row0 || row0->depth < kDepthPart) return 0;
  bool systemSelected = false;
  {
    CCursorGuard guard(this, 0, true);
    const int pages = CursorGetPageCount(header, 0);
    for (int p = 0; p < pages && !systemSelected; ++p) {
      if (!CursorEnterPage(header, 0, p)) continue;
      const int systems = CursorGetSystemCount(header, 0);
      for (int s = 0; s < systems; ++s)
        if (CursorEnterSystem(header, 0, s) && row0->systemBlock && (row0->systemBlock[0] & 0x80)) systemSelected = true;
    }
  }
  if (systemSelected) return 0xFFFF;
  int made = 0;
  CCursorGuard guard(this, 0, true);
  const int pages = CursorGetPageCount(header, 0);
  for (int p = 0; p < pages; ++p) {
    if (!CursorEnterPage(header, 0, p)) continue;
    const int systems = CursorGetSystemCount(header, 0);
    for (int s = 0; s < systems; ++s) {
      if (!CursorEnterSystem(header, 0, s)) continue;
      const int staves = CursorGetStaffCount(header, 0);
      for (int t = 0; t < staves; ++t) {
        if (!CursorEnterStaff(header, 0, t)) continue;
        int column = -1, stemIndex = 0, madeHere = 0;
        for (int at = 0; at >= 0; at = NextOffset(header, at)) {
          uint8_t* rec = RecordAt(0, at);
          if (IsColumnRecordTag(rec)) {
            column = at;
            stemIndex = 0;
            continue;
          }
          if (!TagIs(rec, "stem") || column < 0) continue;
          // The first stem cannot open a new column, as the old one would be left without stems.
          // Unselected stems are counted too, because stemIndex later gives the number that stay
          // behind.
          if (stemIndex++ == 0 || !Selected(rec)) continue;
          // The selected stem opens a column of its own with the stems after it.
          const bool grace = TagIs(RecordAt(0, column), "grcn");
          const int total = RecordAt(0, column)[column::kStemCount];
          const int before = record::Extent(RecordAt(0, column))->left;
          CursorSeekRecord(header, 0, at);
          // Inserted at the stem's own offset, so the stem and everything after it fall behind the
          // new column. The old column lies before that point and keeps its offset.
          uint8_t* fresh = CursorInsertRecord(header, 0, column::kSize, grace ? kKindGrcn : kKindVrte);
          if (!fresh) break;
          fresh[record::kLength] = column::kSize;
          // Fetched after the insertion, which may have moved the stream's memory.
          uint8_t* old = RecordAt(0, column);
          std::memcpy(fresh + record::kExtent, old + record::kExtent, sizeof(ShortRect));
          PutLE32(fresh, column::kTime, GetLE32(old, column::kTime));
          // stemIndex already includes the selected stem. Of four stems with the third selected,
          // it is 3, so 2 stay in the old column and 4 - 2 = 2 go to the new one, which is given
          // at least 1.
          old[column::kStemCount] = static_cast<uint8_t>(stemIndex - 1);
          fresh[column::kStemCount] = static_cast<uint8_t>(std::max(1, total - (stemIndex - 1)));
          CursorSetChordPosition(header, 0, column, 0, 0);
          RelayoutChord(column, 1, 0, 0);
          // The new column begins with a copy of the old extent, so this shift places its left
          // edge at the old column's new right edge. If the column stood at 100..140 and now ends
          // at 120, the shift is 20 and the new column starts at 120.
          const int shift = record::Extent(RecordAt(0, column))->right - before;
          MoveColumnBy(at, shift, 0, nullptr);
          CursorSetChordPosition(header, 0, at, 0, 0);
          RelayoutChord(at, 1, 0, 0);
          ++madeHere;
          // The walk goes on inside the new column with the moved stem counted as its first.
          // Stepping onto that stem here lets the loop pass it, and a later selected stem can
          // split the column again.
          column = at;
          stemIndex = 1;
          at = NextOffset(header, at);  // the moved stem
          if (at < 0) break;
        }
        if (madeHere > 0) NoticeStaffChanged(header, 0);
        made += madeHere;
      }
    }
  }
  return made & 0xFFFF;
}

// Divides each selected stem with exactly two notes into two stems of one note each. A copy of the
// stem, with its beam record if there is one, is inserted before the second note, giving the order
// stem, beam, note, stem, beam, note. Grace columns are left alone. Returns the number of splits,
// or -1 if a stem had fewer note records than its count says.
int CScoreEngine::SplitSelectedVoices() {
  ScoreHeader* header = Bind();
  int split = 0;
  bool ranOut = false;
  ForEachSelectedStaff(header, [&](bool systemSelected) {
    int column = -1, lastSplit = -1, splitsHere = 0;
    bool normalColumn = false;
    for (int at = 0; at >= 0; at = NextOffset(header, at)) {
      uint8_t* rec = RecordAt(0, at);
      if (IsColumnRecordTag(rec)) {
        column = at;
        normalColumn = TagIs(rec, "vrte");
        continue;
      }
      if (!TagIs(rec, "stem") || !normalColumn || !(systemSelected || Selected(rec))) continue;
      if ((rec[stem::kFlags] >> stem::kNoteCountShift) != 2) continue;
      // The stem's two notes and the beam record right after it.
      int notes[2] = {-1, -1}, found = 0, beamRecord = -1;
      for (int n = NextOffset(header, at); n >= 0 && found < 2; n = NextOffset(header, n)) {
        uint8_t* r = RecordAt(0, n);
        if (TagIs(r, "send") || TagIs(r, "stem") || IsColumnRecordTag(r)) break;
        if (TagIs(r, "not~")) notes[found++] = n;
        else if (found == 0 && beamRecord < 0 && (TagIs(r, "beam") || TagIs(r, "bea~"))) beamRecord = n;
      }
      if (found < 2) {
        // Another stem, a column or "send" came before the second note. The walk ends here, but
        // splits already made on this staff are kept and still laid out.
        ranOut = true;
        break;
      }
      RecordAt(0, notes[0])[note::kFlags] = static_cast<uint8_t>((RecordAt(0, notes[0])[note::kFlags] & ~note::kHeadSideMask) | note::kHeadLeft);
      RecordAt(0, notes[1])[note::kFlags] = static_cast<uint8_t>((RecordAt(0, notes[1])[note::kFlags] & ~note::kHeadSideMask) | note::kHeadRight);
      // Copied into local memory because the insertions below may move the stream and make
      // pointers into it stale.
      uint8_t copy[stem::kSize];
      std::memcpy(copy, RecordAt(0, at), stem::kSize);
      std::vector<uint8_t> beamCopy;
      if (copy[stem::kBeamLines] && beamRecord >= 0) {
        const uint8_t* b = RecordAt(0, beamRecord);
        beamCopy.assign(b, b + b[record::kLength]);
      }
      CursorSeekRecord(header, 0, notes[1]);
      uint8_t* fresh = CursorInsertRecord(header, 0, stem::kSize, kKindStem);
      if (!fresh) break;
      std::memcpy(fresh, copy, stem::kSize);
      const int freshOffset = notes[1];
      if (!beamCopy.empty()) {
        // The new stem now occupies the second note's former offset, so the beam copy goes
        // directly behind it and in front of the note.
        CursorSeekRecord(header, 0, freshOffset + static_cast<int>(stem::kSize));
        uint8_t* b = CursorInsertRecord(header, 0, static_cast<int>(beamCopy.size()), RecordGetKind(beamCopy.data()));
        if (b) std::memcpy(b, beamCopy.data(), beamCopy.size());
      }
      uint8_t* first = RecordAt(0, at);
      uint8_t* second = RecordAt(0, freshOffset);
      // Both stems keep the two lowest flag bits and have the rest replaced. Low bits of 01 give
      // 0x19 for the first stem and 0x15 for the second.
      first[stem::kFlags] = static_cast<uint8_t>((first[stem::kFlags] & 0x03) | 0x18);
      second[stem::kFlags] = static_cast<uint8_t>((copy[stem::kFlags] & 0x03) | 0x14);
      first[stem::kVoice] &= static_cast<uint8_t>(~0x40);
      second[stem::kVoice] &= static_cast<uint8_t>(~0x40);
      StemAssignVoice(CursorStream(header, 0), second, second[stem::kVoice] & stem::kVoiceCounterMask);
      if (column >= 0) {
        uint8_t* col = RecordAt(0, column);
        col[column::kStemCount] = static_cast<uint8_t>(col[column::kStemCount] + 1);
        col[record::kFlags] |= record::kSelected;
      }
      lastSplit = column;
      ++splitsHere;
      // Continuing from the new stem makes the loop step past it, so the copy is not examined for
      // another split.
      at = freshOffset;
    }
    if (lastSplit >= 0) {
      // The insertions all lie behind this column record, so its offset is still valid.
      CursorSetChordPosition(header, 0, lastSplit, 0, 0);
      RelayoutChord(lastSplit, 1, 0, 0);
    }
    if (splitsHere > 0) {
      NoticeStaffChanged(header, 0);
      RelayoutStaffChords(false, 1, 0);
    }
    split += splitsHere;
    return !ranOut;
  });
  return ranOut ? -1 : split;
}

// Sets a stem's direction without touching its hand mark and lays out its column only if the
// direction changed. The result is 1 in each case, including when the offset holds no stem, so it
// tells the caller nothing about a change.
int CScoreEngine::ForceStemDirection(int row, int stemOffset, bool up) {
  uint8_t* stem = RecordAt(row, stemOffset);
  if (!stem || !TagIs(stem, "stem")) return 1;
  const uint8_t wanted = up ? stem::kUp : stem::kDown;
  if ((stem[stem::kFlags] & stem::kDirectionMask) == wanted) return 1;
  stem[stem::kFlags] = static_cast<uint8_t>((stem[stem::kFlags] & ~stem::kDirectionMask) | wanted);
  const int column = StemFindChordColumn(Bind(), row, stemOffset);
  if (column >= 0) {
    CursorSetChordPosition(Bind(), row, column, stemOffset, 0);
    RelayoutChord(column, 1, row, 0);
  }
  return 1;
}
