/*
 * Creates and removes ties, shapes slurs, gives spans a voice and selects the chords under a tie
 * or slur. A tie is a start and an end record with one identifier, plus bits in its notes' tie
 * bytes: the high four for a tie that starts there, the low four for one that arrives. TieNotes
 * seeks a partner in the staff, then in the next system, sets the bits, inserts and shapes the
 * records, and undoes these steps if one fails. Offsets are stream positions, so an insertion or
 * removal shifts the records behind it.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "score/engine/draw_primitives.h"
#include "score/engine/note_address.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/tie_shape.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/span_cursors.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"
#include "score/model/tie_links.h"

namespace {

// Positions below this count as low; 132 itself does not.
constexpr int kTieMiddleStep = 132;

// Removes the record at an offset of row 0's staff.
void RemoveTieRecord(ScoreHeader* header, int offset) {
  // A negative offset, as left by a failed insertion, is ignored, so the undo paths can call this
  // without a check. The seek matters because the bytes are removed at the row's cursor.
  if (offset < 0 || CursorSeekRecord(header, 0, offset) < 0) return;
  StreamRemoveBytes(header, 0, tie::kSize);
}

// Both records of a tie must get the same identifier, by which they are paired later. The flag is
// set here but not cleared.
void SetTieIdentity(uint8_t* rec, int identifier, int voice, bool acrossSystems) {
  Put16(rec, tie::kId, identifier);
  Put16(rec, tie::kVoice, voice);
  if (acrossSystems) rec[tie::kFlags] |= tie::kAcrossSystems;
}

// The x where a tie's second piece starts in row 0's staff: the staff's left, or one line
// spacing after the opening clef, key and time signatures that stand before the tie.
int ContinuationStartX(CScoreEngine& engine, int tieOffset, int lineSpacing) {
  uint8_t* s = CursorStream(engine.Header(), 0);
  int right = -1;
  bool head = true;
  ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
    if (at >= tieOffset) return false;
    const int kind = RecordGetKind(rec);
    // The staff's opening record is passed over without ending the run of signatures.
    if (kind == kKindSbeg) return true;
    if (head && (kind == kKindClef || kind == kKindKysg || kind == kKindTmsg)) {
      // The last signature wins: right edges 30, 50 and 70 with a line spacing of 10 give 80 from
      // the staff's left.
      right = record::Extent(rec)->right;
      return true;
    }
    head = false;
    return false;
  });
  const POINT origin = engine.GetStaffOrigin(0);
  return origin.x + (right >= 0 ? right + lineSpacing : 0);
}

// True when no chord column of the note's voice follows it in its staff.
bool LastOfVoiceInStaff(CScoreEngine& engine, const CNoteAddress& note) {
  bool later = false;
  uint8_t* s = CursorStream(engine.Header(), 0);
  ForEachRecord(s, note.stemOffset, [&](int at, uint8_t* rec) {
    // The walk begins at the note's own stem, which the offset test leaves out. The voice is in
    // the low six bits of its byte.
    if (at > note.stemOffset && TagIs(rec, "stem") && (rec[stem::kVoice] & 0x3F) == note.voice) later = true;
    return !later;
  });
  return !later;
}

}  // namespace

// Walks forward over at most 32 notes, column by column, for one of the same position. A match in
// the same voice is taken at once. A match in another voice is kept until its column ends, so that
// a same-voice note further on in that column still wins. Returns 1 and fills `out`, or returns 0
// and leaves `out` alone.
int CScoreEngine::FindTiePartnerNote(const CNoteAddress& from, CNoteAddress* out, int counters[4], bool sameVoice) {
  CNoteAddress s = from, remembered;
  bool have = false, firstInVoice = false;
  int column = -1;
  for (int i = 0; i < 32 && s.Next(); ++i) {
    if (s.chordOffset == from.chordOffset) continue;
    if (s.chordOffset != column) {
      if (column >= 0 && have) break;
      // The column began with a note of the tie's own voice and held no match, so the voice has
      // moved on to another pitch and the search ends.
      if (column >= 0 && firstInVoice) return 0;
      column = s.chordOffset;
      firstInVoice = s.voice == from.voice;
    }
    if (sameVoice && s.voice != from.voice) continue;
    // A tie reaches into the next measure at most: from measure 4, a note in 5 is accepted and one
    // in 6 ends the search. Negative measure numbers switch the test off.
    if (from.measure >= 0 && s.measure >= 0 && s.measure > from.measure + 1) break;
    if (s.position != from.position || s.noteOffset < 0) continue;
    if (s.voice == from.voice) {
      *out = s;
      return 1;
    }
    // A nonzero counter for either voice makes a foreign-voice match be counted instead of kept.
    // With the zeroed counters TieNotes passes, this branch is not reached.
    if (counters[from.voice & 3] != 0 || counters[s.voice & 3] != 0)
      ++counters[s.voice & 3];
    else {
      remembered = s;
      have = true;
    }
  }
  if (!have) return 0;
  *out = remembered;
  return 1;
}

// Returns 1 with the record offsets in out[0] and out[1]; out[2] is set just for a tie into the
// next system, to the end's staff index there. A note that already starts a tie gives 1 with `out`
// left at -1. The insertions are undone before 0 is returned.
int CScoreEngine::TieNotes(const CNoteAddress& first, const CNoteAddress* second, int hint, int out[3],
                           bool automatic) {
  ScoreHeader* header = Header();
  out[0] = out[1] = out[2] = -1;
  const uint8_t* stemRecord = first.stemOffset >= 0 ? RecordAt(0, first.stemOffset) : nullptr;
  if (!stemRecord || !TagIs(stemRecord, "stem") || first.noteOffset < 0) return 0;
  CCursorGuard guard(this, 0, true);
  CStaffContext ctx;
  if (!ctx.Setup(*this, 0, nullptr)) return 0;
  // Looks the record up afresh for each use, because a reference would not survive an insertion
  // into the stream.
  auto marker = [&](int offset) -> uint8_t& { return RecordAt(0, offset)[note::kTie]; };
  // 16 or more means that a bit of the high half is set.
  if (marker(first.noteOffset) >= 16) return 1;

  CNoteAddress partner;
  int counters[4] = {};
  // A second note given by the caller is used as it stands; the comma expression copies it and
  // yields true without a search.
  const bool inSystem = (second && second->noteOffset >= 0) ? (partner = *second, true)
                                                            : FindTiePartnerNote(first, &partner, counters, false) == 1;
  const bool low = first.position < kTieMiddleStep;
  if (inSystem) {
    // In automatic mode a hint of zero or more gives a low note true and a high one false, and a
    // negative hint reverses both. Otherwise the sign of the hint alone decides.
    const bool side = automatic ? ((hint < 0) != low) : hint >= 0;
    const uint8_t keepFirst = marker(first.noteOffset), keepSecond = marker(partner.noteOffset);
    // The new bits are added to the old ones, so a note in a chain of ties keeps both halves: one
    // that ends a tie with 0x0C and then starts one with 0xC0 holds 0xCC.
    marker(first.noteOffset) = static_cast<uint8_t>(keepFirst | 0x80 | (side ? 0x40 : 0));
    marker(partner.noteOffset) = static_cast<uint8_t>(keepSecond | 0x08 | (side ? 0x04 : 0));
    // Clears just the half this call set. The second offset is a parameter because the partner
    // moves once the start record is inserted.
    auto undoMarkers = [&](int secondOffset) {
      marker(first.noteOffset) = static_cast<uint8_t>(marker(first.noteOffset) & 0x0F);
      marker(secondOffset) = static_cast<uint8_t>(marker(secondOffset) & 0xF0);
    };
    const int start = StaffAddTieAfterNote(header, 0, first.noteOffset, 0xF0);
    if (start < 0) {
      undoMarkers(partner.noteOffset);
      return 0;
    }
    // The start record pushed the notes behind it back by its own size: with the record at 200, a
    // partner at 260 is now at 260 + tie::kSize.
    const int secondNote = partner.noteOffset + (partner.noteOffset > start ? tie::kSize : 0);
    const int end = StaffAddTieAfterNote(header, 0, secondNote, 0x0F);
    if (end < 0) {
      RemoveTieRecord(header, start);
      undoMarkers(secondNote);
      return 0;
    }
    // New ties take a program-wide identifier, so that two ties never share one.
    const int identifier = NewRecordId();
    SetTieIdentity(RecordAt(0, start), identifier, first.voice, false);
    SetTieIdentity(RecordAt(0, end), identifier, first.voice, false);
    if (ShapeTie(*this, start, end, first.x, first.y, partner.x, partner.y, side) < 0) {
      // The end goes first: it lies behind the start, so removing it leaves the start's offset
      // valid.
      RemoveTieRecord(header, end);
      RemoveTieRecord(header, start);
      undoMarkers(secondNote);
      return 0;
    }
    NoticeRecordChanged(header, 0, start);
    NoticeRecordChanged(header, 0, end);
    out[0] = start;
    out[1] = end;
    return 1;
  }

  // Into the next system: the staff of the same identifier, its first note of the same step.
  if (!LastOfVoiceInStaff(*this, first)) return 0;
  // Here the hint has no part in automatic mode; a low note gives true.
  const bool side = automatic ? low : hint >= 0;
  // A tie across systems uses other side bits than one within a staff: true gives 0x90 here and
  // 0x09 at the far note, false 0xA0 and 0x0A.
  marker(first.noteOffset) = static_cast<uint8_t>(marker(first.noteOffset) | 0x80 | (side ? 0x10 : 0x20));
  const int start = StaffAddTieAfterNote(header, 0, first.noteOffset, 0xF0);
  auto undoFirst = [&]() {
    RemoveTieRecord(header, start);
    marker(first.noteOffset) = static_cast<uint8_t>(marker(first.noteOffset) & 0x0F);
  };
  if (start < 0) {
    undoFirst();
    return 0;
  }
  const int identifier = NewRecordId();
  SetTieIdentity(RecordAt(0, start), identifier, first.voice, true);
  const ShortRect* staffRect = CursorGetStaffRect(header, 0);
  // The first piece runs level from the note to the right edge of the staff.
  const int staffRight = staffRect ? staffRect->right : first.x;
  if (ShapeTie(*this, start, -1, first.x, first.y, staffRight, first.y, side) < 0) {
    undoFirst();
    return 0;
  }
  NoticeRecordChanged(header, 0, start);
  out[0] = start;

  // The partner search moves row 0 into the next system, so the present staff is remembered for
  // the way back.
  const uint32_t here = GetStaffAddress(0);
  int end = -1, secondNote = -1;
  CNoteAddress next;
  int acrossCounters[4] = {};
  bool ok = FindTiePartnerAcrossSystem(first, &next, acrossCounters, false) == 1;
  if (ok) {
    secondNote = next.noteOffset;
    // From here to the seek below, offsets in row 0 belong to the next system's staff.
    RecordAt(0, secondNote)[note::kTie] =
        static_cast<uint8_t>(RecordAt(0, secondNote)[note::kTie] | 0x08 | (side ? 0x01 : 0x02));
    end = StaffAddTieAfterNote(header, 0, secondNote, 0x0F);
    ok = end >= 0;
    if (ok) {
      SetTieIdentity(RecordAt(0, end), identifier, first.voice, true);
      CStaffContext second;
      // The second piece begins after the opening signatures, or at the note's own x if the
      // staff's context cannot be set up.
      const int from = second.Setup(*this, 0, nullptr)
                           ? ContinuationStartX(*this, end, second.lineSpacing[CStaffContext::kScore])
                           : next.x;
      ok = ShapeTie(*this, 0, end, from, next.y, next.x, next.y, side) >= 0;
    }
    if (ok) {
      NoticeRecordChanged(header, 0, end);
      out[1] = end;
      out[2] = GetStaffIndex(0);
    } else {
      // `end` is -1 if the insertion itself failed, and the removal then does nothing.
      RemoveTieRecord(header, end);
      RecordAt(0, secondNote)[note::kTie] = static_cast<uint8_t>(RecordAt(0, secondNote)[note::kTie] & 0xF0);
    }
  }
  // Must come before undoFirst(), whose two offsets are valid in the first staff alone.
  SeekStaffAddress(0, here);
  if (!ok) {
    undoFirst();
    out[0] = -1;
    return 0;
  }
  return 1;
}

int CScoreEngine::UntieNote(int noteOffset) {
  const uint8_t* rec = noteOffset >= 0 ? RecordAt(0, noteOffset) : nullptr;
  if (!rec || RecordGetKind(rec) != kKindNote || rec[note::kTie] == 0) return 0;
  // If a tie starts at the note and another arrives, the one that starts is removed.
  const bool starts = rec[note::kTie] >= 16;
  if (!starts && !(rec[note::kTie] & 0x0F)) return 0;
  const int tieOffset = FindNoteTie(0, noteOffset, starts);
  if (tieOffset < 0) return 0;
  // The identifier stands for the whole tie, so relinking by it reaches both of its records from
  // either note.
  const int identifier = GetU16(RecordAt(0, tieOffset), tie::kId);
  SetChordPositionAt(0, noteOffset);
  return ScoreRelinkNoteTies(Header(), identifier);
}

// Takes the end points from `ends`, or derives them from the first and last chord column under the
// slur's present extent. It then stores the four curve points and their bounding box and copies
// the result to the end record. Returns `start`, or -1 if the records do not form a pair or fewer
// than two columns are found.
int CScoreEngine::ShapeSlur(int start, int end, const RECT* ends, int side, const RECT* controls) {
  uint8_t* slur = start >= 0 ? RecordAt(0, start) : nullptr;
  uint8_t* slurEnd = end >= 0 ? RecordAt(0, end) : nullptr;
  if (!slur || !slurEnd || !TagIs(slur, "slur") || !TagIs(slurEnd, "slu-") || end <= start) return -1;
  CStaffContext ctx;
  if (!ctx.Setup(*this, 0, nullptr)) return -1;
  const int l = ctx.lineSpacing[CStaffContext::kScore];
  uint8_t* s = CursorStream(Header(), 0);
  POINT p0{}, p1{}, p2{}, p3{};
  bool below = side > 0;
  if (ends) {
    p0 = POINT{ends->left, ends->top};
    p3 = POINT{ends->right, ends->bottom};
  } else {
    // The chord columns under the slur.
    const ShortRect range = *record::Extent(slur);
    // The slur's horizontal range over the whole height: its curve may lie clear of the heads.
    const int columns = FindChordColumnsInRect(0, ShortRect{range.left, -0x7FFF, range.right, 0x7FFF});
    // Two 16-bit offsets come packed in one value: 0x01200048 holds the first column at 72 and the
    // last at 288. The casts to int16_t turn 0xFFFF into -1.
    const int firstColumn = static_cast<int16_t>(columns & 0xFFFF);
    const int lastColumn = static_cast<int16_t>((columns >> 16) & 0xFFFF);
    if (firstColumn < 0 || firstColumn == lastColumn) return -1;
    const ShortRect a = *record::Extent(StreamRecordAt(s, firstColumn));
    const ShortRect b = *record::Extent(StreamRecordAt(s, lastColumn));
    // With no side asked for, a slur whose extent starts below the staff's top line goes below.
    below = side != 0 ? side > 0 : range.top > 0;
    p0 = POINT{a.left, below ? a.bottom + l : a.top - l};
    p3 = POINT{b.right, below ? b.bottom + l : b.top - l};
  }
  if (controls) {
    p1 = POINT{controls->left, controls->top};
    p2 = POINT{controls->right, controls->bottom};
    if (!below) std::swap(p1, p2);
  } else {
    ComputeSlurControls(p0.x, p0.y, p3.x, p3.y, below, &p1, &p2, false);
  }
  // Ends and controls are swapped together, which leaves the same curve running left to right.
  if (p3.x < p0.x) {
    std::swap(p0, p3);
    std::swap(p1, p2);
  }
  const POINT points[4] = {p0, p1, p2, p3};
  int32_t left = p0.x, top = p0.y, right = p0.x, bottom = p0.y;
  for (int i = 0; i < 4; ++i) {
    Put16(slur, curve::kP0X + curve::kPointSize * i, points[i].x);
    Put16(slur, curve::kP0Y + curve::kPointSize * i, points[i].y);
    // The control points count too, so the box can be taller than the drawn curve: (100, 20),
    // (140, 0), (260, 0) and (300, 20) give 100..300 by 0..20.
    left = std::min(left, points[i].x);
    top = std::min(top, points[i].y);
    right = std::max(right, points[i].x);
    bottom = std::max(bottom, points[i].y);
  }
  record::Extent(slur)->Assign(left, top, right, bottom);
  const ShortRect box = *record::Extent(slur);
  // The end record repeats the start's curve and extent and differs in the last letter of its tag;
  // the x offsets are set apart below.
  std::memcpy(slurEnd, slur, tie::kSize);
  slurEnd[3] = '-';
  // x offsets from the chord columns between the two records.
  int c1 = -1, c2 = -1;
  ForEachRecord(s, start, [&](int at, uint8_t* rec) {
    if (at >= end) return false;
    if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) {
      if (c1 < 0) c1 = at;
      c2 = at;
    }
    return true;
  });
  const ShortRect* e = record::Extent(slurEnd);
  if (c1 >= 0) {
    const uint8_t* first = StreamRecordAt(s, c1);
    // Just a column that begins left of the slur gives an offset: at 90 against a box from 100 it
    // is -10, at 110 it is 0.
    const int dx = Get16(first, record::kExtent) + Get16(first, record::kXOffset) - box.left;
    Put16(slur, record::kXOffset, dx < 0 ? dx : 0);
    // Reaches to the last column's right edge or the slur's own, whichever is further: a box of
    // 100..300 and a column ending at 320 give 220.
    Put16(slurEnd, record::kXOffset,
          std::max<int>(record::Extent(StreamRecordAt(s, c2))->right - e->left, e->right - e->left));
  } else {
    Put16(slur, record::kXOffset, 0);
    Put16(slurEnd, record::kXOffset, e->right - box.left);
  }
  return start;
}

int CScoreEngine::SetSpanPairValue(int start, int kind, int value) {
  ScoreHeader* header = Header();
  if (!CursorStream(header, 0)) return 0;
  CRecordPosGuard keep(this, 0, true);
  // The start offset travels in the rectangle's bottom field. The result packs the first record's
  // offset in the low half and the second's in the high half.
  const int32_t pair = SpanMarkFind(header, RECT{-1, -1, -1, start}, kind);
  uint8_t* s = CursorStream(header, 0);
  if (pair == -1 || !s) return 0;
  Put16(StreamRecordAt(s, pair & 0xFFFF), tie::kVoice, value);
  Put16(StreamRecordAt(s, (pair >> 16) & 0xFFFF), tie::kVoice, value);
  return 1;
}

// On success row 0 is left in the next system, since `out` holds offsets of that staff; it can
// also stay there after a failure. The caller has to save its address and seek back.
int CScoreEngine::FindTiePartnerAcrossSystem(const CNoteAddress& from, CNoteAddress* out, int counters[4],
                                             bool sameVoice) {
  CNoteAddress inSystem;
  // Run for its effect on the counters; the partner it may find is dropped.
  FindTiePartnerNote(from, &inSystem, counters, sameVoice);
  // The id is read before leaving the system, so the staff is found again even if its index
  // differs there.
  const int staffId = GetStaffId(0, GetStaffIndex(0));
  if (staffId < 0 || from.noteOffset < 0) return 0;
  if (!EnterNextSystem(0) || EnterStaffById(0, staffId) < 0) return 0;
  CNoteAddress c(this, 0, 0);
  for (int pass = 0; pass < 32 && c.stemOffset >= 0; ++pass) {
    if (from.measure >= 0 && c.measure >= 0 && c.measure > from.measure + 1) return 0;
    if (sameVoice && c.voice != from.voice) {
      if (!c.Next()) return 0;
      continue;
    }
    CNoteAddress remembered;
    bool have = false, more = true;
    const int column = c.chordOffset;
    // Goes through one whole column before settling for another voice, as a same-voice match may
    // come later in it.
    while (more && c.chordOffset == column) {
      if (c.noteOffset >= 0 && c.position == from.position) {
        if (c.voice == from.voice) {
          *out = c;
          return 1;
        }
        if (counters[from.voice & 3] == 0 && counters[c.voice & 3] == 0) {
          remembered = c;
          have = true;
        } else {
          ++counters[c.voice & 3];
        }
      }
      more = c.Next() == 1;
    }
    if (have) {
      *out = remembered;
      return 1;
    }
    if (!more || c.voice == from.voice) return 0;
  }
  return 0;
}

int CScoreEngine::SetSpanValueAt(int x, int y, int voice) {
  ScoreHeader* header = Header();
  if (!CursorStream(header, 0)) return 0;
  CRecordPosGuard keep(this, 0, true);
  // 4 is stored as -1, the other values as they are.
  const int value = voice == 4 ? -1 : voice;
  POINT point{x, y};
  const int hit = HitTestRecord(0, &point);
  if (hit < 0) return 0;
  uint8_t* rec = RecordAt(0, hit);
  if (TagIs(rec, "all8") || TagIs(rec, "cres")) {
    char tag[5] = {};
    // Four letters are copied without a terminator; the zeroed fifth byte supplies it.
    std::memcpy(tag, rec, 4);
    CLineSpanCursor span(tag, this, 0, hit);
    return span.SetVoice(value) >= 0 ? 1 : 0;
  }
  // A stem is given the voice at a point inside it.
  auto giveStem = [&](int stemOffset) {
    const uint8_t* st = stemOffset >= 0 ? RecordAt(0, stemOffset) : nullptr;
    if (!st || !TagIs(st, "stem") || (st[stem::kVoice] & 0x3F) == value) return;
    const ShortRect* e = record::Extent(st);
    const POINT origin = GetStaffOrigin(0);
    // The centre of the stem's extent, moved from staff to page coordinates: x 10, y 0..60 and an
    // origin of (100, 200) give (110, 230). The voice is passed one higher than it is stored.
    SetStemVoiceAtPoint(origin.x + (e->left + e->right) / 2, origin.y + (e->top + e->bottom) / 2, value + 1);
  };
  if (TagIs(rec, "stem")) {
    // A stem must have a voice, so the -1 that spans accept is refused here.
    if (value < 0) return 0;
    giveStem(hit);
    return 1;
  }
  const int kind = RecordGetKind(rec);
  if (kind != kKindDyna && kind != kKindTril && kind != kKindSlur && kind != kKindTieb) return 0;
  int endStem = -1, startStem = -1;
  if (kind == kKindTieb) {
    // The stems of the tie's two notes: the last stem before each of its records.
    const int identifier = GetU16(rec, tie::kId);
    int lastStem = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* r) {
      // Stems come before their ties in the stream, so the latest stem seen at a tie record is
      // that of its note.
      if (TagIs(r, "stem")) lastStem = at;
      if (at == hit) startStem = lastStem;
      if (at > hit && TagIs(r, "tie-") && GetU16(r, tie::kId) == identifier) {
        endStem = lastStem;
        return false;
      }
      return true;
    });
  }
  if (!SetSpanPairValue(hit, kind, value)) return 0;
  if (kind == kKindTieb && value >= 0) {
    giveStem(startStem);
    giveStem(endStem);
  }
  return 1;
}

// Returns 1 plus the number of notes or columns selected, so 1 means nothing was. `out` gets the
// union of the chord columns in page coordinates, or an empty rectangle.
int CScoreEngine::SelectSpannedChords(int row, int offset, RECT* out) {
  CCursorGuard guard(this, row, true);
  uint8_t* s = CursorStream(Header(), row);
  const uint8_t* clicked = s && offset >= 0 ? RecordAt(row, offset) : nullptr;
  if (!clicked) return 1;
  int count = 0;
  bool any = false;
  RECT area{};
  auto include = [&](const uint8_t* rec) {
    const ShortRect* e = record::Extent(rec);
    const RECT r{e->left, e->top, e->right, e->bottom};
    // The first rectangle is taken whole; a union with the zeroed area would stretch it to the
    // origin.
    area = any ? RECT{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                      std::max(area.bottom, r.bottom)}
               : r;
    any = true;
  };
  if (TagIs(clicked, "tieb") || TagIs(clicked, "tie-")) {
    const int identifier = GetU16(clicked, tie::kId);
    int lastNote = -1, lastColumn = -1;
    ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) lastColumn = at;
      if (TagIs(rec, "not~")) lastNote = at;
      const bool end = TagIs(rec, "tie-");
      if ((TagIs(rec, "tieb") || end) && GetU16(rec, tie::kId) == identifier && lastNote >= 0) {
        // For a tie, just the two notes are flagged, while the area takes in their whole columns.
        StreamRecordAt(s, lastNote)[record::kFlags] |= record::kSelected;
        if (lastColumn >= 0) include(StreamRecordAt(s, lastColumn));
        ++count;
        if (end) return false;
      }
      return true;
    });
  } else if (TagIs(clicked, "slur") || TagIs(clicked, "slu-")) {
    const int from = TrimSlurStart(row, offset), to = TrimSlurEnd(row, offset);
    bool inColumn = false;
    ForEachRecord(s, 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) {
        const ShortRect* e = record::Extent(rec);
        // Edges that merely touch do not count: with `from` at 268, a column ending at 268 is left
        // out and one ending at 269 is taken. Grace columns set this to false.
        inColumn = TagIs(rec, "vrte") && e->right > from && e->left < to;
        if (inColumn) {
          rec[record::kFlags] |= record::kSelected;
          include(rec);
          ++count;
        }
      } else if (inColumn && TagIs(rec, "stem")) {
        rec[record::kFlags] |= record::kSelected;
      } else if (!TagIs(rec, "stem") && !TagIs(rec, "not~") && !TagIs(rec, "beam") && !TagIs(rec, "bea~") &&
                 !TagIs(rec, "tupl") && !TagIs(rec, "tup~") && !TagIs(rec, "tieb") && !TagIs(rec, "tie-")) {
        // A record of another kind ends the column, so that stems behind it are not flagged.
        inColumn = false;
      }
      return true;
    });
  }
  selectionCount += count;
  if (out) {
    const POINT origin = GetStaffOrigin(row);
    *out = any ? RECT{area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y}
               : RECT{};
  }
  return 1 + count;
}

// Place of the last stem clicked outside the selection, shared by all engines since the members
// are static.
int CScoreEngine::clickedSystem = -1;
int CScoreEngine::clickedStaff = -1;

// Toggles the stem under the point. Returns -1 if there is none and 1 if its staff lay outside the
// selection; inside it, 2 for a stem now selected and 0 for one now cleared.
int CScoreEngine::ClickSelectStem(int x, int y, RECT* out) {
  ScoreHeader* header = Header();
  CRecordCursor cursor(this, 0, 0);
  const int stemOffset = cursor.FindStemAtPoint(POINT{x, y});
  uint8_t* rec = stemOffset >= 0 ? RecordAt(0, stemOffset) : nullptr;
  if (!rec || !TagIs(rec, "stem")) return -1;
  const BlockCursor* row0 = CursorRow(header, 0);
  const uint8_t* s = CursorStream(header, 0);
  // Page, system and staff must all carry their flag for the staff to count as selected.
  const bool inSelection = row0 && row0->pageBlock && (row0->pageBlock[0] & 0x40) && row0->systemBlock &&
                           (row0->systemBlock[0] & 0x40) && s && (s[stream::kFlags] & 0x80);
  rec[record::kFlags] ^= record::kSelected;
  const bool selected = rec[record::kFlags] & record::kSelected;
  selectionCount += selected ? 1 : -1;
  int result = selected ? 2 : 0;
  if (!inSelection) {
    result = 1;
    clickedSystem = GetSystemIndex(0);
    clickedStaff = GetStaffIndex(0);
  }
  if (out) {
    const POINT origin = GetStaffOrigin(0);
    const ShortRect* e = record::Extent(rec);
    *out = RECT{e->left + origin.x, e->top + origin.y, e->right + origin.x, e->bottom + origin.y};
  }
  return result;
}
