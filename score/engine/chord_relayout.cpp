// Chord columns laid out again after a change: stems placed, extents built from heads, dots and
// marks, beams and tuplets of the stems placed again, accidentals set into columns, and the
// column's arpeggio kept consistent with its notes.
#include <algorithm>
#include <cstring>

#include "score/engine/accidental_stack.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/slur_tracking.h"
#include "score/engine/staff_context.h"
#include "score/model/block_cursor.h"
#include "score/model/layout_options.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kRelayoutUnit = CStaffContext::kScore;
// How far after a stem its tuplet record may stand, in bytes.
constexpr int kTupletReach = 60;

bool IsChordColumn(const uint8_t* rec) {
  const int kind = RecordGetKind(rec);
  return kind == kKindVrte || kind == kKindGrcn;
}

// Offsets of the stems of the column at `column`, in stream order.
std::vector<int> ColumnStems(uint8_t* stream, int column) {
  std::vector<int> stems;
  ForEachRecord(stream, column, [&](int at, uint8_t* rec) {
    if (at == column) return true;
    if (IsChordColumn(rec) || RecordGetKind(rec) == kKindSend) return false;
    if (RecordGetKind(rec) == kKindStem) stems.push_back(at);
    return true;
  });
  return stems;
}

void IncludeInRect(ShortRect* into, const RECT& r) { into->IncludeRect(r); }

// An accidental of the column while the stems are walked; its note is found by offset once the
// beams (which may lay out other columns) are done.
struct PendingAccidental {
  int note;
  RECT rect;
  int stemX;
};

// The accidental's rectangle left of its head: centred on the head, flats raised by a quarter of
// their height, a sixth of a line space clear of the head beyond the line thickness.
RECT AccidentalRect(const RECT& head, int symbol, int staffHeight, int t, int s) {
  const SIZE size = GetScaledGlyphSize(symbol, staffHeight);
  const bool raised = (symbol >= kGlyphFlat && symbol <= kGlyphDoubleFlatParenthesised) ||
                      symbol == kGlyphSmallFlat || symbol == kGlyphSmallDoubleFlat;
  RECT r;
  r.left = head.left - t - size.cx - s / 6;
  r.top = (head.top + head.bottom - size.cy) / 2 - (raised ? size.cy / 4 : 0);
  r.right = head.left - t;
  r.bottom = r.top + size.cy;
  return r;
}

// The "tupl" head of the tuplet whose record follows a stem within 60 bytes; -1 when none.
int StemTupletHead(uint8_t* stream, int stemOffset) {
  int id = -1;
  ForEachRecord(stream, stemOffset, [&](int at, uint8_t* rec) {
    if (at - stemOffset > kTupletReach || RecordGetKind(rec) == kKindSend) return false;
    if (at == stemOffset || std::memcmp(rec, "tup", 3) != 0) return true;
    id = RecordIsContinuation(rec) ? GetU16(rec, tuplet_cont::kId) : GetU16(rec, tuplet::kId);
    return false;
  });
  if (id < 0) return -1;
  int head = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (RecordGetKind(rec) == kKindTupl && GetU16(rec, tuplet::kId) == id) head = at;
    return head < 0;
  });
  return head;
}

// What the arpeggio pass needs to know of the column's stems.
struct ArpeggioCounts {
  int stems = 0;
  int members = 0;        // stems the arpeggio covers
  int lastMemberNotes = 0;
  int singleNote = 0;     // stems with exactly one note
  bool anyNotes = false;
};

// Clears the arpeggio bit of the column's stems.
void ClearArpeggioMembers(uint8_t* stream, const std::vector<int>& stems) {
  for (int at : stems) StreamRecordAt(stream, at)[stem::kArpeggio] &= static_cast<uint8_t>(~stem::kInArpeggio);
}

// The column's arpeggio after its stems changed: one that covers a single note within one staff
// is removed, any other is laid out again. A single stem with a single note keeps only an arpeggio
// that spans staves.
void KeepArpeggioConsistent(CScoreEngine& engine, int row, int column, const std::vector<int>& stems,
                            const ArpeggioCounts& c) {
  ScoreHeader* header = engine.Header();
  uint8_t* stream = CursorStream(header, row);
  const uint8_t* col = StreamRecordAt(stream, column);
  const int at = column + col[record::kLength];
  if (at >= StreamSendOffset(stream)) return;
  const uint8_t* arpeggioRecord = StreamRecordAt(stream, at);
  if (RecordGetKind(arpeggioRecord) != kKindArpg || (arpeggioRecord[arpeggio::kOptions] & arpeggio::kKeepLayout))
    return;
  const bool oneStaff = arpeggioRecord[arpeggio::kFirstStaff] == arpeggioRecord[arpeggio::kLastStaff];
  const bool singleNote = c.stems == 1 && c.singleNote == 1;
  bool remove = false, relayout = false;
  if (c.members > 0 && !singleNote) {
    remove = oneStaff && c.members == 1 && c.lastMemberNotes == 1;
    relayout = !remove;
  } else if ((c.members == 0 && c.anyNotes) || singleNote) {
    remove = oneStaff;
    relayout = singleNote && !oneStaff;
  }
  CArpeggioCursor cursor(&engine, row, at);
  if (relayout) cursor.Layout(-1);
  if (!remove) return;
  ClearArpeggioMembers(stream, stems);
  if (cursor.Remove()) NoticeRecordChanged(header, row, column);
}

}  // namespace

int SlurSide(const uint8_t* slur) {
  const int x1 = Get16(slur, slur::kCurve), y1 = Get16(slur, slur::kCurve + 2);
  const int x2 = Get16(slur, slur::kCurve + 4), y2 = Get16(slur, slur::kCurve + 6);
  const int x3 = Get16(slur, slur::kCurve + 12), y3 = Get16(slur, slur::kCurve + 14);
  const int64_t cross = static_cast<int64_t>(y3 - y1) * (x2 - x1) - static_cast<int64_t>(y2 - y1) * (x3 - x1);
  return cross < 0 ? 1 : -1;
}

// The slur's curve over a rectangle of chords: its ends at the rectangle's left and right on the
// side it bends to, the inner points bulging away from the chords.
void ShapeSlurOver(uint8_t* slur, const ShortRect& r, int side) {
  const int y = side < 0 ? r.top : r.bottom;
  POINT p1, p2;
  ComputeSlurControls(r.left, y, r.right, y, side > 0, &p1, &p2, false);
  // The inner points stand on the slur's side of its ends.
  if ((side < 0) != (p1.y < y)) p1.y = 2 * y - p1.y, p2.y = 2 * y - p2.y;
  const int points[8] = {r.left, y, p1.x, p1.y, p2.x, p2.y, r.right, y};
  for (int i = 0; i < 8; ++i) Put16(slur, slur::kCurve + 2 * static_cast<size_t>(i), points[i]);
  record::Extent(slur)->Assign(r.left, std::min<int>({y, p1.y, p2.y}), r.right, std::max<int>({y, p1.y, p2.y}));
}


int CScoreEngine::RelayoutChord(int chordOffset, int mode, int row, int extra) {
  if (chordOffset < 0) return -1;
  ScoreHeader* header = Header();
  CStaffContext ctx;
  uint8_t* column = RecordAt(row, chordOffset);
  if (!column || !IsChordColumn(column) || !ctx.Setup(*this, row, nullptr)) return -1;
  const bool grace = RecordGetKind(column) == kKindGrcn;
  StaffSlot* slot = CursorSlot(header, row);
  if (slot) slot->chord = static_cast<int16_t>(chordOffset), slot->stem = -1;
  record::Extent(column)->ResetForUnion();
  Put16(column, record::kXOffset, 0);
  uint8_t* stream = CursorStream(header, row);
  const std::vector<int> stems = ColumnStems(stream, chordOffset);
  if (stems.empty()) return -1;

  // Stems in stream order at their own x.
  for (int at : stems) {
    const uint8_t* stem = StreamRecordAt(CursorStream(header, row), at);
    const int x = record::Extent(stem)->left + Get16(stem, record::kXOffset);
    CStemCursor cursor(this, row, at);
    cursor.LayoutStem(x, mode, chordOffset, -1);
  }

  // Stems of several voices side by side.
  if (mode != 5 && stems.size() > 1) {
    CRecordPosGuard keep(this, row, true);
    CChordCursor chord(this, row, chordOffset);
    chord.ArrangeStems(mode, extra);
  }

  // Extents: marks, dots and heads.
  const int h = ctx.height[kRelayoutUnit], s = ctx.lineSpacing[kRelayoutUnit];
  const int t = ctx.lineThickness[kRelayoutUnit];
  stream = CursorStream(header, row);
  column = StreamRecordAt(stream, chordOffset);
  ShortRect columnRect = *record::Extent(column);
  std::vector<PendingAccidental> accidentals;
  ArpeggioCounts counts;
  for (int at : stems) {
    uint8_t* stem = StreamRecordAt(stream, at);
    const int notes = (stem[stem::kFlags] & stem::kNoteCountMask) >> stem::kNoteCountShift;
    ++counts.stems;
    if (stem[stem::kArpeggio] & stem::kInArpeggio) ++counts.members, counts.lastMemberNotes = notes;
    if (notes == 1) ++counts.singleNote;
    counts.anyNotes = counts.anyNotes || notes > 0;
    ShortRect e = *record::Extent(stem);
    if (StemHasMarks(stem)) {
      e.Assign(e.left - s, e.top - 4 * s, e.right + s, e.bottom + 4 * s);
      if (stem[stem::kArticulations + 4] & 0x03) {
        e.top = static_cast<int16_t>(std::min<int>(e.top, -2 * s));
        e.bottom = static_cast<int16_t>(std::max<int>(e.bottom, h + 2 * s));
      }
    }
    const int dots = stem[stem::kDots] & stem::kDotMask;
    int dotRoom = 0;
    if (dots > 0) {
      const int g = (16 * h + 50) / 100;
      dotRoom = (10 * h + 50) / 100 + dots * g;
      e.top = static_cast<int16_t>(std::min<int>(e.top, record::Extent(stem)->top - g));
      e.bottom = static_cast<int16_t>(std::max<int>(e.bottom, record::Extent(stem)->bottom + g));
    }
    if (notes > 0) {
      int values[5] = {};
      LookupSymbolColumn(stem[stem::kDuration] & stem::kDurationMask, NoteSymbolTable, values);
      const int symbol = grace ? values[2] : values[0];
      const SIZE size = GetScaledGlyphSize(symbol, h);
      RECT heads{0x7FFF, 0x7FFF, -0x8000, -0x8000};
      const int headX = StemGetX(stem, size.cx, nullptr);
      const int stemX = record::Extent(stem)->left + Get16(stem, record::kXOffset);
      ForEachStemNote(stream, at, [&](int noteAt, uint8_t* note) {
        RECT head{headX, 0, 0, 0};
        CalcNoteHeadRect(note, symbol, &head, ctx);
        heads.left = std::min(heads.left, head.left);
        heads.top = std::min(heads.top, head.top);
        heads.right = std::max(heads.right, head.right);
        heads.bottom = std::max(heads.bottom, head.bottom);
        const int accidental = note[note::kAccidental] ? AccidentalSymbol(note[note::kAccidental], grace) : -1;
        if (accidental >= 0)
          accidentals.push_back({noteAt, AccidentalRect(head, accidental, h, t, s), stemX});
        return true;
      });
      if (heads.left <= heads.right) {
        IncludeInRect(&columnRect, heads);
        if (dotRoom) e.right = static_cast<int16_t>(std::max<int>(e.right, heads.right + dotRoom));
      }
    } else if (dotRoom) {
      e.right = static_cast<int16_t>(e.right + dotRoom);
    }
    IncludeInRect(&columnRect, RECT{e.left, e.top, e.right, e.bottom});
    if (mode != 5 && (stem[stem::kFlags] & stem::kBeamed)) {
      if (slot) slot->chord = static_cast<int16_t>(chordOffset), slot->stem = static_cast<int16_t>(at);
      LayoutBeam(at, mode, row);
      stream = CursorStream(header, row);
    }
    if (mode != 5 && row == 0) {
      const int tuplet = StemTupletHead(stream, at);
      if (tuplet >= 0) {
        PlaceTupletRecord(tuplet);
        PlaceAllTupletBrackets();
        stream = CursorStream(header, row);
      }
    }
    if (slot) slot->chord = static_cast<int16_t>(chordOffset), slot->stem = static_cast<int16_t>(at);
  }

  // Accidentals side by side in columns left of the heads.
  stream = CursorStream(header, row);
  if (!accidentals.empty()) {
    CAccidentalStack stack(GetAccidentalStackingRule(), GetScoreLayoutOptions() & kOverlapAccidentals);
    for (const PendingAccidental& a : accidentals) stack.Add(StreamRecordAt(stream, a.note), a.rect, a.stemX);
    IncludeInRect(&columnRect, stack.Layout(nullptr));
  }
  *record::Extent(StreamRecordAt(stream, chordOffset)) = columnRect;
  // From a beam's own layout the arpeggio is left alone: removing a record there would move the
  // columns the beam layout still walks.
  if (mode != 4) KeepArpeggioConsistent(*this, row, chordOffset, stems, counts);
  return chordOffset;
}

int CScoreEngine::RelayoutStaffChords(bool all, int mode, int extra) {
  ScoreHeader* header = Header();
  if (!CursorStream(header, 0)) return 0xFFFF;
  // Every slur of the staff is followed, however many there are.
  std::vector<SlurEntry> slurs;
  int count = 0;
  bool failed = false;
  int at = 0;
  while (!failed) {
    uint8_t* stream = CursorStream(header, 0);
    if (at > StreamSendOffset(stream)) break;
    uint8_t* rec = StreamRecordAt(stream, at);
    const int kind = RecordGetKind(rec);
    if (kind == kKindSend) break;
    if (IsChordColumn(rec)) {
      const bool chosen = all || (rec[record::kFlags] & record::kSelected);
      if (chosen) {
        if (StaffSlot* slot = CursorSlot(header, 0)) slot->chord = static_cast<int16_t>(at);
        if (RelayoutChord(at, mode, 0, extra) < 0) {
          failed = true;
          break;
        }
        ++count;
      }
      const ShortRect column = *record::Extent(StreamRecordAt(CursorStream(header, 0), at));
      for (SlurEntry& slur : slurs) {
        if (slur.endOffset >= 0) continue;
        if (slur.unset)
          slur.rect = column, slur.unset = false;
        else
          slur.rect.IncludeRect(RECT{column.left, column.top, column.right, column.bottom});
        slur.changed = slur.changed || chosen;
      }
    } else if (kind == kKindSlur) {
      SlurEntry slur;
      slur.offset = at;
      slur.id = GetU16(rec, slur::kId);
      slur.side = SlurSide(rec);
      slurs.push_back(slur);
    } else if (kind == kKindSlurEnd) {
      const uint16_t id = GetU16(rec, slur::kId);
      for (SlurEntry& slur : slurs)
        if (slur.endOffset < 0 && slur.id == id) {
          slur.endOffset = at;
          break;
        }
    }
    if (!StreamStepRecord(stream, &at)) break;
  }
  if (failed) return 0xFFFF;
  for (const SlurEntry& slur : slurs) {
    if (!slur.changed || slur.unset) continue;
    if (slur.endOffset < 0) {
      // Its end lies in a later system: only the start is shaped here.
      ShapeSlurOver(StreamRecordAt(CursorStream(header, 0), slur.offset), slur.rect, slur.side);
      continue;
    }
    // Level ends on the slur's side of the chords, placed as a drawn slur is: the end record
    // follows the start and both x offsets reach the chords under it.
    const int y = slur.side < 0 ? slur.rect.top : slur.rect.bottom;
    const RECT ends{slur.rect.left, y, slur.rect.right, y};
    if (ShapeSlur(slur.offset, slur.endOffset, &ends, slur.side, nullptr) < 0) return 0xFFFF;
  }
  return count & 0xFFFF;
}
