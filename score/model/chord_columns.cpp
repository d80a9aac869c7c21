/*
 * Navigates and edits the stems and notes inside a chord column of a staff's record stream.
 * Functions that take a header open the row's staff slot and block through Open, then find records
 * by adding up stored lengths: column, optional arpeggio records, stem groups, and notes within
 * each group. Results are mostly byte offsets, with the slot's offsets and record pointer as the
 * shared state. CursorNextStem needs a column in slot->chord, and the note functions need a stem
 * in slot->stem, so a column is chosen first, then a stem, then a note.
 */
#include "score/model/chord_columns.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

// Pairs a slot with its stream so that offsets can be resolved. It owns neither, and At does no
// bounds check.
struct Staff {
  StaffSlot* slot = nullptr;
  uint8_t* s = nullptr;
  uint8_t* At(int offset) const { return StreamRecordAt(s, offset); }
  // Returns -1 for a negative offset or one with fewer than 6 bytes left before the end of the
  // records. The record walks rely on this to stop at the end of the stream, because -1 matches no
  // kind they look for.
  int Kind(int offset) const {
    if (offset < 0 || offset + 6 > StreamRecordsEnd(s)) return -1;
    return RecordGetKind(At(offset));
  }
  int Available(int offset) const { return StreamRecordsEnd(s) - offset; }
};

// A non-null slot already proves that the header and row are valid, which is why the header can be
// dereferenced on the next line. Callers must give up on false, as st->s is then null.
bool Open(ScoreHeader* header, int row, Staff* st) {
  st->slot = CursorSlot(header, row);
  st->s = st->slot ? header->rows[row].staffBlock : nullptr;
  return st->s != nullptr;
}

bool IsColumn(int kind) { return kind == kKindVrte || kind == kKindGrcn; }

// Sets the offset and the pointer together so that both name the same record. The offset is not
// checked and may be the end of the records, as it is for an append position.
void SetCurrent(const Staff& st, int offset) {
  st.slot->current = static_cast<int16_t>(offset);
  st.slot->record = st.At(offset);
}

// Offsets of the stems of the column at `column`.
std::vector<int> StemsOf(const Staff& st, int column) {
  std::vector<int> stems;
  if (!IsColumn(st.Kind(column))) return stems;
  int at = column + st.At(column)[record::kLength];
  while (st.Kind(at) == kKindArpg) at += st.At(at)[record::kLength];
  while (st.Kind(at) == kKindStem && stems.size() < 8) {
    stems.push_back(at);
    const int length = StemGroupLength(st.At(at), st.Available(at));
    if (length == 0) break;
    at += length;
  }
  return stems;
}

// Offsets of the notes of the stem at `stem`, in stored order (highest first).
std::vector<int> NotesOf(const Staff& st, int stem) {
  std::vector<int> notes;
  if (st.Kind(stem) != kKindStem || StemNoteCount(st.At(stem)) == 0) return notes;
  const int end = stem + StemGroupLength(st.At(stem), st.Available(stem));
  int at = stem + st.At(stem)[record::kLength];
  // Other records, such as tuplets and beams, can stand between the stem and its first note. A
  // length below the record's minimum ends the search, because stepping by it could stall or land
  // inside a record.
  while (at < end && st.Kind(at) != kKindNote) {
    const int length = st.At(at)[record::kLength];
    if (length < RecordMinLength(st.At(at))) return notes;
    at += length;
  }
  while (at < end && st.Kind(at) == kKindNote && notes.size() < 16) {
    notes.push_back(at);
    const int length = NoteGroupLength(st.At(at), st.Available(at));
    if (length == 0) break;
    at += length;
  }
  return notes;
}

int StaffRectHeight(const uint8_t* s) {
  const ShortRect* r = StreamRect(s);
  return r->bottom - r->top;
}

// Converts a y measured down from the staff top into a step, where 128 is the bottom edge and each
// step is half a staff space. With height 32 the space is 8, so y 32 gives 128, y 28 gives 129 and
// y 0 gives 136. A staff too flat to have a space gives 128.
int StepAt(const uint8_t* s, int y) {
  const int height = StaffRectHeight(s);
  const int space = (height + 2) / 4;
  if (space <= 0) return 128;
  return 128 + static_cast<int>(std::lround(2.0 * (height - y) / space));
}

// Left and top are inside, right and bottom outside, so two staves that share an edge never both
// claim a point.
bool PageRectContains(const uint8_t* s, ShortPoint page) {
  const ShortRect* r = StreamRect(s);
  return r->left <= page.x && page.x < r->right && r->top <= page.y && page.y < r->bottom;
}

int Middle(const uint8_t* stem) {
  const ShortRect* e = record::Extent(stem);
  return (e->top + e->bottom) / 2;
}


// Only the low two bits of the voice pick one of four counters. A change that would go below zero
// is dropped, which keeps the unsigned counter from wrapping.
void AddToCounter(uint8_t* stream, int voice, int delta) {
  const size_t at = stream::kStemCounts + 2 * static_cast<size_t>(voice & 3);
  const int v = GetU16(stream, at) + delta;
  if (v >= 0) Put16(stream, at, v);
}

// Adds to a note's dot position within bits 0-3.
void ShiftDot(uint8_t* note, int delta) {
  const int pos = std::clamp((note[note::kFlags] & 0x0F) + delta, 0, 15);
  note[note::kFlags] = static_cast<uint8_t>((note[note::kFlags] & 0xF0) | pos);
}

// Dot positions of a run of k + 1 adjacent notes (run[0] the highest).
void NoteRunPlaceDots(const uint8_t* stem, const std::vector<uint8_t*>& run) {
  const int k = static_cast<int>(run.size()) - 1;
  const bool space = (run[0][note::kStep] & 1) != 0;
  const bool up = stem[stem::kFlags] & kStemUp, down = stem[stem::kFlags] & kStemDown;
  // Note numbers are 1-based here, so note(k + 1) is the lowest note of the run.
  auto note = [&](int n) { return run[static_cast<size_t>(n - 1)]; };
  // Adjusts notes first..last with the counter running from c down.
  auto apply = [&](int first, int last, int c, int odd, int even) {
    for (int n = first; n <= last; ++n, --c) ShiftDot(note(n), c % 2 ? odd : even);
  };
  if (k == 1) {
    if (space) ShiftDot(note(2), -4);
  } else if (k % 2 == 0) {
    if (space)
      apply(1, k, k + 1, +1, -1);
    else if (up)
      apply(2, k + 1, k, -1, +1);
    else if (down) {
      apply(1, k, k + 1, -3, -1);
      ShiftDot(note(k + 1), -4);
    }
  } else {
    if (space)
      apply(1, k + 1, k + 1, -1, +1);
    else if (up)
      apply(2, k, k, +1, -1);
    else if (down)
      apply(1, k + 1, k + 1, -1, -3);
  }
}

}  // namespace

// Moves notes drawn on a neighbouring staff into a separate range so that one comparison orders
// the whole chord. Step 130 becomes 194 on the staff above and 66 on the staff below.
int NoteEffectiveStep(const uint8_t* note) {
  int step = note[note::kStep];
  if (note[note::kFlags] & kNoteOnStaffAbove) step += 64;
  if (note[note::kFlags] & kNoteOnStaffBelow) step -= 64;
  return step;
}

// Mode 0 goes to the column's first stem and kNextIndex to the one after slot->stem; other modes
// fail. Returns the stem's offset or -1.
int CursorNextStem(ScoreHeader* header, int row, int mode) {
  Staff st;
  if (!Open(header, row, &st)) return -1;
  const int column = st.slot->chord;
  if (!IsColumn(st.Kind(column))) return -1;
  int stem;
  if (mode == 0) {
    stem = column;
  } else if (mode == kNextIndex) {
    stem = st.slot->stem;
    if (st.Kind(stem) != kKindStem) return -1;
  } else {
    return -1;
  }
  // This happens before the target stem is known to exist. A failed step therefore still leaves
  // current and record on the starting column or stem, while slot->stem keeps its old value.
  st.slot->previousRecord = static_cast<int16_t>(stem);
  SetCurrent(st, stem);
  if (stem == column) {
    // The first stem: past the column record and an arpeggio in front of the stems.
    int at = column + st.At(column)[record::kLength];
    st.slot->previousRecord = static_cast<int16_t>(column);
    while (st.Kind(at) == kKindArpg) {
      st.slot->previousRecord = static_cast<int16_t>(at);
      at += st.At(at)[record::kLength];
    }
    if (st.Kind(at) != kKindStem) return -1;
    stem = at;
  } else {
    const int length = StemGroupLength(st.At(stem), st.Available(stem));
    if (length == 0 || st.Kind(stem + length) != kKindStem) return -1;
    stem += length;
    st.slot->previousRecord = static_cast<int16_t>(stem);
  }
  st.slot->stem = static_cast<int16_t>(stem);
  SetCurrent(st, stem);
  // No note has offset 0, so after a change of stem CursorNextNote must be called with mode 0
  // before kNextIndex can work.
  st.slot->note = 0;
  return stem;
}

// Rebuilds the note list on every call and finds slot->note in it, so a stale offset fails instead
// of being followed. After the last note it returns -1 and the cursor stays on that note.
int CursorNextNote(ScoreHeader* header, int row, int mode) {
  Staff st;
  if (!Open(header, row, &st)) return -1;
  if (!IsColumn(st.Kind(st.slot->chord)) || st.Kind(st.slot->stem) != kKindStem) return -1;
  const std::vector<int> notes = NotesOf(st, st.slot->stem);
  if (notes.empty()) {
    st.slot->note = 0;
    return -1;
  }
  int note = -1;
  if (mode == 0) {
    note = notes.front();
  } else if (mode == kNextIndex) {
    const auto it = std::find(notes.begin(), notes.end(), st.slot->note);
    if (it == notes.end() || it + 1 == notes.end()) return -1;
    note = *(it + 1);
  } else {
    return -1;
  }
  st.slot->note = static_cast<int16_t>(note);
  st.slot->previousRecord = static_cast<int16_t>(note);
  SetCurrent(st, note);
  return note;
}

// Meant for a stem not yet counted: it adds to the new voice without taking anything from an old
// one. With a null stream only the stem's byte is written.
void StemAssignVoice(uint8_t* stream, uint8_t* stem, int voice) {
  if (!stem) return;
  stem[stem::kVoice] = static_cast<uint8_t>(voice);
  if (stream) AddToCounter(stream, voice, 1);
}

// Moves the stem's count from its old voice to the new one. The old voice is read from the stem,
// so the stem's byte has to be overwritten last. With counts 3 and 5 for voices 1 and 2, moving a
// stem from 1 to 2 leaves 2 and 6.
void StemReassignVoice(uint8_t* stream, uint8_t* stem, int voice) {
  if (!stem) return;
  if (stream) {
    if (GetU16(stream, stream::kStemCounts + 2 * static_cast<size_t>(stem[stem::kVoice] & 3)) > 0)
      AddToCounter(stream, stem[stem::kVoice], -1);
    AddToCounter(stream, voice, 1);
  }
  stem[stem::kVoice] = static_cast<uint8_t>(voice);
}

// The point must already be in staff coordinates, unlike the page point taken by
// StaffPitchPositionAtPoint.
int StaffPositionAtPoint(ScoreHeader* header, int row, ShortPoint point) {
  Staff st;
  if (!Open(header, row, &st)) return -1;
  return StepAt(st.s, point.y);
}

// Measures the point on row 0's staff or on a neighbour, and reports through crossFlags 0 for the
// own staff, 32 for the one above and 16 for the one below. The incoming value acts as a hint that
// keeps the earlier neighbour even when the point is outside its rectangle. Row 3 is used as
// scratch and loses its position.
int StaffPitchPositionAtPoint(ScoreHeader* header, ShortPoint page, int* crossFlags) {
  Staff st;
  if (!Open(header, 0, &st)) return -1;
  int flags = crossFlags ? *crossFlags : 0;
  if (flags != 16 && flags != 32) flags = 0;
  const int s = StepAt(st.s, StreamToStaff(st.s, page).y);
  int result = s;
  // Steps 128 to 136 lie within the staff itself, so the hint is dropped and no neighbour is
  // looked at.
  if (s >= 128 && s <= 136) {
    flags = 0;
  } else {
    // A hint is dropped once the point is on the opposite side of the staff, for example 16
    // (below) with step 140.
    if ((flags == 16 && s > 136) || (flags == 32 && s < 128)) flags = 0;
    bool done = false;
    if (CursorCopyPosition(header, 0, 3) == 1 && CursorEnterStaff(header, 3, -1)) {
      const uint8_t* above = header->rows[3].staffBlock;
      if (PageRectContains(above, page) || flags == 32) {
        result = StepAt(above, StreamToStaff(above, page).y);
        flags = 32;
        done = true;
      }
    }
    if (!done) {
      // Row 3 is copied again because the attempt on the staff above may have moved it.
      if (CursorCopyPosition(header, 0, 3) == 1 && CursorGetStaffIndex(header, 0) + 1 < CursorGetStaffCount(header, 0) &&
          CursorEnterStaff(header, 3, kNextIndex)) {
        const uint8_t* below = header->rows[3].staffBlock;
        if (PageRectContains(below, page) || flags == 16) {
          result = StepAt(below, StreamToStaff(below, page).y);
          flags = 16;
        } else {
          flags = 0;
        }
      } else {
        flags = 0;
      }
    }
  }
  if (crossFlags) *crossFlags = flags;
  return result;
}

// Walks the whole staff with the row's cursor, so a miss returns -1 with the cursor moved from
// where it was. When extents overlap, the last matching stem in stream order wins.
int StaffFindStemAtPoint(ScoreHeader* header, int row, ShortPoint page) {
  Staff st;
  if (!Open(header, row, &st)) return -1;
  const ShortPoint p = StreamToStaff(st.s, page);
  const int pageHeight = header->enteredPageHeight;
  int bestColumn = -1, bestStem = -1;
  for (uint8_t* rec = CursorRewindStaff(header, row); rec; rec = CursorNextItem(header, row)) {
    const int column = st.slot->current;
    if (!IsColumn(RecordGetKind(rec))) continue;
    ShortRect band = *record::Extent(rec);
    // The column's extent is copied and stretched vertically, so this first test depends on x
    // alone for points within a page height; the stems' own extents then decide.
    band.top = static_cast<int16_t>(-pageHeight);
    band.bottom = static_cast<int16_t>(pageHeight);
    if (!ShortRectContainsPoint(&band, p)) continue;
    for (int stem : StemsOf(st, column)) {
      if (ShortRectContainsPoint(record::Extent(st.At(stem)), p)) {
        bestColumn = column;
        bestStem = stem;
      }
    }
  }
  if (bestStem < 0) return -1;
  st.slot->chord = static_cast<int16_t>(bestColumn);
  st.slot->stem = static_cast<int16_t>(bestStem);
  SetCurrent(st, bestStem);
  return bestStem;
}

// Gives each stem a region larger than its extent and takes the first one that holds the point. A
// non-zero duration must also match the stem's, otherwise the search goes on with the next stem.
// The point is in staff coordinates.
int ChordFindStemAtPoint(ScoreHeader* header, int row, ShortPoint point, int duration) {
  Staff st;
  if (!Open(header, row, &st)) return -1;
  const std::vector<int> stems = StemsOf(st, st.slot->chord);
  if (stems.empty()) return -1;
  const int h = StaffRectHeight(st.s);
  // One and a half staff heights are added above the first stem and below the last, plus two more
  // for a stem without direction. With height 32 that is 48, or 112.
  const int reach = h + h / 2;
  auto flags = [&](size_t i) { return st.At(stems[i])[stem::kFlags]; };
  auto noDirection = [&](size_t i) { return (flags(i) & (kStemUp | kStemDown)) == 0; };
  auto test = [&](size_t i, const ShortRect& region) {
    if (!ShortRectContainsPoint(&region, point)) return false;
    return duration == 0 || (st.At(stems[i])[stem::kDuration] & 0x7F) == duration;
  };
  ShortRect region = *record::Extent(st.At(stems[0]));
  region.top = static_cast<int16_t>(region.top - reach - (noDirection(0) ? 2 * h : 0));
  for (size_t i = 1; i <= stems.size(); ++i) {
    if (i == stems.size()) {
      region.bottom = static_cast<int16_t>(region.bottom + reach + (noDirection(i - 1) ? 2 * h : 0));
    }
    ShortRect next{};
    if (i < stems.size()) {
      next = *record::Extent(st.At(stems[i]));
      // Divides the gap between the previous region's bottom v and the next stem's top w. Opposite
      // directions split it: v 10 and w 30 both become 20. Two up stems give it to the upper one.
      // Each rule needs v < w, so once a rule has closed the gap the later ones do nothing.
      int v = region.bottom, w = next.top;
      const bool prevUp = flags(i - 1) & kStemUp, prevDown = flags(i - 1) & kStemDown;
      const bool nextUp = flags(i) & kStemUp, nextDown = flags(i) & kStemDown;
      const bool prevNone = noDirection(i - 1), nextNone = noDirection(i);
      auto middle = [&] { v = w = v + (w - v) / 2; };
      if (v < w && ((prevUp && nextDown) || (prevDown && nextUp))) middle();
      if (v < w && prevUp && nextUp) v = w;
      // The lower region may now overlap the upper one, but the upper is tested first and so keeps
      // the points they share.
      if (v < w && prevDown && nextDown) w = std::min<int>(region.top, next.bottom);
      if (v < w && nextDown && prevNone) middle();
      if (v < w && nextUp && prevNone) v = w;
      if (w > v && prevDown && nextNone) w = v;
      if (v < w && prevUp && nextNone) v = w = (v + w) / 2;
      region.bottom = static_cast<int16_t>(v);
      next.top = static_cast<int16_t>(w);
    }
    if (test(i - 1, region)) {
      const int stem = stems[i - 1];
      st.slot->stem = static_cast<int16_t>(stem);
      st.slot->previousRecord = static_cast<int16_t>(stem);
      SetCurrent(st, stem);
      return stem;
    }
    region = next;
  }
  return -1;
}

// Works on row 0 and fills only left and right; the caller's top and bottom stay as they were.
int ChordGetHeadExtent(ScoreHeader* header, ShortRect* rect) {
  Staff st;
  if (!rect || !Open(header, 0, &st)) return -1;
  const std::vector<int> stems = StemsOf(st, st.slot->chord);
  if (stems.empty()) return -1;
  const ShortRect* first = record::Extent(st.At(stems[0]));
  const int width = first->right - first->left;
  int d = (width + 1) / 2;
  // Half the extent counts as one head width only if it is at least a staff space. With height 32
  // the space is 8: width 20 gives 10, but width 12 gives 6, so the full 12 is used.
  if (d < (StaffRectHeight(st.s) + 2) / 4) d = width;
  int right = first->left + d;
  for (int stem : stems) {
    const uint8_t f = st.At(stem)[stem::kFlags];
    for (int note : NotesOf(st, stem)) {
      const uint8_t side = st.At(note)[note::kFlags];
      if (((f & kStemUp) && (side & kNoteHeadRight)) || ((f & kStemDown) && (side & kNoteHeadLeft))) right += d;
    }
  }
  rect->left = first->left;
  rect->right = static_cast<int16_t>(right);
  return 1;
}

// Puts slot->stem just past the column's group, where a further stem would begin. Until one is
// inserted there, the offset need not name a stem.
int ChordSeekStemAppendPosition(ScoreHeader* header, int row) {
  Staff st;
  if (!Open(header, row, &st)) return -1;
  const int column = st.slot->chord;
  if (!IsColumn(st.Kind(column))) return -1;
  const int at = column + ChordGroupLength(st.At(column), st.Available(column));
  st.slot->stem = static_cast<int16_t>(at);
  SetCurrent(st, at);
  return at;
}

// Finds where a new stem belongs, keeping up stems before down stems and higher ones before lower
// ones. A zero noteFlag places it by height and direction alone. Only current and record move;
// slot->stem is not changed.
int ChordSeekStemInsertPosition(ScoreHeader* header, int row, ShortPoint point, int stemFlags, int noteFlag) {
  Staff st;
  if (!Open(header, row, &st)) return -1;
  const int column = st.slot->chord;
  if (!IsColumn(st.Kind(column))) return -1;
  const std::vector<int> stems = StemsOf(st, column);
  const int append = column + ChordGroupLength(st.At(column), st.Available(column));
  // Flags or a beam on a note need a stem direction, so this combination is refused.
  if (noteFlag && (stemFlags & (kStemFlagsDrawn | kStemBeamed)) && !(stemFlags & (kStemUp | kStemDown))) return -1;
  const int s = StepAt(st.s, point.y);
  int position = append;
  for (int stem : stems) {
    const uint8_t* rec = st.At(stem);
    const uint8_t f = rec[stem::kFlags];
    const bool up = f & kStemUp, down = f & kStemDown, none = !(f & (kStemUp | kStemDown));
    // y grows downward, so a larger middle means that the existing stem lies below the point.
    const bool below = Middle(rec) > point.y;
    const std::vector<int> notes = NotesOf(st, stem);
    const bool rest = notes.empty();
    auto hasStep = [&] {
      return std::any_of(notes.begin(), notes.end(), [&](int n) { return NoteEffectiveStep(st.At(n)) == s; });
    };
    bool stop = false;
    if (!noteFlag) {
      stop = (down && (stemFlags & kStemUp)) || below;
    } else if (stemFlags & kStemUp) {
      // A second up stem with a note on the same step is refused.
      if (up && hasStep()) return -1;
      if (!up)
        stop = down || (none && below) || (rest && below);
      else
        stop = !rest && NoteEffectiveStep(st.At(notes.back())) < s;
    } else if (stemFlags & kStemDown) {
      if (up) continue;
      if (down && hasStep()) return -1;
      stop = (none && below) || (rest && below) || (down && !rest && NoteEffectiveStep(st.At(notes.front())) < s);
    } else {
      stop = below;
    }
    if (stop) {
      position = stem;
      break;
    }
  }
  SetCurrent(st, position);
  return position;
}

// Finds where a note with this effective step belongs in the highest-first order. With notes 136,
// 132 and 128, step 134 returns the offset of 132; a step below them all, or a rest, returns the
// end of the stem group. A result of 0 means the step is already taken and leaves the cursor
// alone.
int StemSeekNotePosition(ScoreHeader* header, int row, int step) {
  Staff st;
  if (!Open(header, row, &st) || st.Kind(st.slot->stem) != kKindStem) return -1;
  const int stem = st.slot->stem;
  for (int note : NotesOf(st, stem)) {
    const int t = NoteEffectiveStep(st.At(note));
    if (t == step) return 0;
    if (t < step) {
      st.slot->note = static_cast<int16_t>(note);
      SetCurrent(st, note);
      return note;
    }
  }
  const int at = stem + StemGroupLength(st.At(stem), st.Available(stem));
  st.slot->note = static_cast<int16_t>(at);
  SetCurrent(st, at);
  return at;
}

// Only looks, without moving the cursor. Tuplet records come before the beam record and have to be
// skipped first.
int StemFindBeamRecord(ScoreHeader* header, int row) {
  Staff st;
  if (!Open(header, row, &st) || st.Kind(st.slot->stem) != kKindStem) return -1;
  int at = st.slot->stem + st.At(st.slot->stem)[record::kLength];
  while (st.Kind(at) == kKindTupl || st.Kind(at) == kKindTupCont) at += st.At(at)[record::kLength];
  return st.Kind(at) == kKindBeam || st.Kind(at) == kKindBeamCont ? at : -1;
}

int StemFindNoteAtPoint(ScoreHeader* header, int row, ShortPoint point) {
  Staff st;
  if (!Open(header, row, &st) || st.Kind(st.slot->stem) != kKindStem) return -1;
  const uint8_t* stem = st.At(st.slot->stem);
  const int step = StepAt(st.s, point.y);
  int line = RecordGetX(stem);
  // For an up stem the dividing line moves right by a quarter of a staff space, rounded: with
  // height 32, (8 + 2) / 4 gives 2.
  if (stem[stem::kFlags] & kStemUp) line += ((StaffRectHeight(st.s) + 2) / 4 + 2) / 4;
  const uint8_t side = point.x < line ? kNoteHeadLeft : kNoteHeadRight;
  for (int note : NotesOf(st, st.slot->stem)) {
    const uint8_t* n = st.At(note);
    if (n[note::kStep] == step && (n[note::kFlags] & 0xC0) == side) {
      st.slot->note = static_cast<int16_t>(note);
      SetCurrent(st, note);
      return note;
    }
  }
  return -1;
}

// Sets the head side of each note on the current stem and, for a dotted stem, the dot positions.
// Returns 0 for a rest.
int StemArrangeNoteHeads(ScoreHeader* header, int row) {
  Staff st;
  if (!Open(header, row, &st) || st.Kind(st.slot->stem) != kKindStem) return 0;
  uint8_t* stem = st.At(st.slot->stem);
  const std::vector<int> offsets = NotesOf(st, st.slot->stem);
  if (offsets.empty()) return 0;
  std::vector<uint8_t*> notes;
  for (int o : offsets) notes.push_back(st.At(o));

  const uint8_t f = stem[stem::kFlags];
  int preferred = 0, other = 0;
  if ((f & kStemDown) || (f & 0x0F) == 0) {
    preferred = kNoteHeadRight;
    other = kNoteHeadLeft;
  } else if (f & kStemUp) {
    preferred = kNoteHeadLeft;
    other = kNoteHeadRight;
  }
  std::vector<uint8_t*> order = notes;
  // Notes are stored highest first, which suits a down stem; otherwise the work starts from the
  // lowest note.
  if (!(f & kStemDown)) std::reverse(order.begin(), order.end());
  int last = 255;
  for (uint8_t* n : order) {
    const int t = NoteEffectiveStep(n);
    int side = preferred;
    // Notes less than two steps apart cannot share a side. last stays unchanged for a displaced
    // head, so sides alternate: on a down stem, 134 goes right, 133 left, and 132, two steps from
    // 134, right again.
    if (std::abs(t - last) < 2)
      side = other;
    else
      last = t;
    // Bits 4 and 5 survive, while the old side and the dot position are cleared.
    n[note::kFlags] = static_cast<uint8_t>((n[note::kFlags] & 0x30) | side);
  }

  if (stem[stem::kDots] & 0x0F) {
    // Setting the position outright, not adding to it, makes repeated calls give the same result.
    for (uint8_t* n : notes) n[note::kFlags] = static_cast<uint8_t>((n[note::kFlags] & 0xF0) | 6);
    std::vector<uint8_t*> run;
    for (uint8_t* n : notes) {
      // A gap of more than one step ends a run. A note alone in its run keeps position 6.
      if (!run.empty() && std::abs(NoteEffectiveStep(run.back()) - NoteEffectiveStep(n)) > 1) {
        if (run.size() > 1) NoteRunPlaceDots(stem, run);
        run.clear();
      }
      run.push_back(n);
    }
    if (run.size() > 1) NoteRunPlaceDots(stem, run);
  }
  return 1;
}

// Returns the counter's current value and then advances it, so the counter already holds the next
// identifier to hand out.
uint16_t TakeRecordId() {
  // 0 is never an identifier: a fresh counter gives 1.
  if (CurrentRecordId() == 0) NewRecordId();
  const uint16_t id = CurrentRecordId();
  NewRecordId();
  return id;
}

// The low seven bits are the duration code and bits 8 to 11 the number of dots. Code 4 is 16384
// ticks, and each code lower doubles this while each code higher halves it. Word 0x0204, a quarter
// with two dots, gives 16384 + 8192 + 4096 = 28672.
int32_t DurationTicks(uint16_t word) {
  // Codes outside 1..9 (a damaged file) are clamped; 0 is a quarter.
  int code = word & 0x7F;
  if (code == 0) code = 4;
  code = std::clamp(code, 1, 9);
  const int dots = (word >> 8) & 0x0F;
  const int32_t base = code <= 4 ? 0x4000 << (4 - code) : 0x4000 >> (code - 4);
  int32_t ticks = base;
  // Each dot adds half of the previous addition, so the total stays below twice the base and fits
  // 32 bits even with 15 dots.
  for (int i = 1; i <= dots; ++i) ticks += base >> i;
  return ticks;
}
