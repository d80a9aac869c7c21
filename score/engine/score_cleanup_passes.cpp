// The clean-up passes after a recognition: chord extents, chords inside signs, slur stubs at page
// breaks, slurs through beams and accidentals of shared note heads.
#include <algorithm>

#include "score/engine/note_address.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_passes.h"
#include "score/engine/tie_shape.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

// Slur points are drawn from this far right of their note head; the head is looked for there.
constexpr int kSlurStartToHead = 10;
// Bounds a walk that starts over after each change (each change removes records, so it ends).
constexpr int kMaxWalkSteps = 1 << 20;

bool PassIsContinuation(const uint8_t* rec) { return rec[3] == '~' || rec[3] == '^'; }

// The record's extent with its sides in order; empty for a continuation record.
ShortRect PassOrderedExtent(const uint8_t* rec) {
  ShortRect r{};
  if (PassIsContinuation(rec)) return r;
  r = *record::Extent(rec);
  r.Normalize();
  return r;
}

bool PassHasExtent(const uint8_t* rec) { return !PassIsContinuation(rec) && !ShortRectIsEmpty(record::Extent(rec)); }

// Both rectangles have area and share some of it.
bool PassIntersect(const ShortRect& a, const ShortRect& b) {
  return !ShortRectIsEmpty(&a) && !ShortRectIsEmpty(&b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
         b.top < a.bottom;
}

// Heights shared by two extents taken over the same horizontal span.
int PassVerticalOverlap(const ShortRect& a, const ShortRect& b) {
  return std::min<int>(a.bottom, b.bottom) - std::max<int>(a.top, b.top);
}

int PassCurvePointY(const uint8_t* rec, int i) { return Get16(rec, curve::kP0Y + curve::kPointSize * static_cast<size_t>(i)); }
int PassCurvePointX(const uint8_t* rec, int i) { return Get16(rec, curve::kP0X + curve::kPointSize * static_cast<size_t>(i)); }
void PassMoveCurvePoints(uint8_t* rec, int dy) {
  for (int i = 0; i < 4; ++i)
    Put16(rec, curve::kP0Y + curve::kPointSize * static_cast<size_t>(i), PassCurvePointY(rec, i) + dy);
}

int PassCurveId(const uint8_t* rec) { return GetU16(rec, span::kId); }

// The engine's tie side argument for a curve side (0 bends up: above the notes, 1 below).
int PassTieHint(int side) { return side ? 1 : -1; }

}  // namespace

// ---- Chord extents ----

int CChordExtentPass::Run() {
  ScoreHeader* h = Header();
  CStaffContext ctx;
  if (!ctx.Setup(h, row_, nullptr)) return 1;
  for (int stemAt = cursor_.FindNextTag(0, "stem"); stemAt >= 0; stemAt = cursor_.FindNextTag(stemAt, "stem")) {
    const int chordAt = cursor_.chordOffset;
    if (chordAt < 0) continue;
    if (PassHasExtent(RecordAt(chordAt)) && PassHasExtent(RecordAt(stemAt))) continue;
    if (CursorSetChordPosition(h, row_, chordAt, stemAt, -1) >= 0) engine_->RelayoutChord(chordAt, 1, row_, 0);
  }
  // A staff end inside the staff goes past its right edge.
  uint8_t* s = Stream();
  if (!s) return 1;
  uint8_t* end = StreamRecordAt(s, StreamSendOffset(s));
  if (!TagIs(end, "send")) return 1;
  ShortRect* e = record::Extent(end);
  const int width = ctx.width[CStaffContext::kScore];
  if (e->left < width) {
    const int left = width + ctx.height[CStaffContext::kScore];
    e->left = static_cast<int16_t>(left);
    e->right = static_cast<int16_t>(left + 1);
  }
  return 1;
}

// ---- Chords inside signs ----

int CSignCollisionPass::Run() {
  ctx_ = CStaffContext{};
  if (!ctx_.Setup(Header(), row_, nullptr)) return 1;
  const int h = ctx_.height[CStaffContext::kScore];
  areaCount_ = 0;
  ForEachRecord(Stream(), 0, [&](int, uint8_t* rec) {
    if (areaCount_ >= kMaxAreas) return false;
    if (!TagIs(rec, "clef") && !TagIs(rec, "tmsg") && !TagIs(rec, "kysg")) return true;
    ShortRect area = PassOrderedExtent(rec);
    // A sign at the staff's start covers it from its left edge, a staff height above and below.
    if (area.left < 2 * h) {
      area.left = static_cast<int16_t>(std::min<int>(area.left, 0));
      area.top = static_cast<int16_t>(std::min(area.top, static_cast<int16_t>(-h)));
      area.bottom = static_cast<int16_t>(std::max(area.bottom, static_cast<int16_t>(2 * h)));
    }
    for (int i = 0; i < areaCount_; ++i)
      if (PassIntersect(areas_[i], area)) {
        areas_[i].Include(area);
        return true;
      }
    areas_[areaCount_++] = area;
    return true;
  });
  if (areaCount_ == 0) return 1;
  // A chord is recognised inside a sign when its stem line stands in the sign's area, short of its
  // right edge by a line spacing (h / 4): recognised sign extents reach that far into the heads of
  // the notes after them. Measured on the engraved page set: the stem lines of real chords after
  // key changes and change clefs stood up to 0.09 h inside a sign's right edge (their heads up to
  // 0.39 h), the stem of a chord read in a time signature's digit 0.33 h.
  const int margin = h / 4;
  auto inside = [&](const ShortRect& area, const uint8_t* stem) {
    const ShortRect r = PassOrderedExtent(stem);
    if (ShortRectIsEmpty(&r) || r.bottom <= area.top || r.top >= area.bottom) return false;
    const int x = r.left + Get16(stem, record::kXOffset);
    return x >= area.left && x < area.right - margin;
  };
  for (int deleted = 0; deleted < kMaxDeletions; ++deleted) {
    int column = -1, victim = -1;
    ForEachRecord(Stream(), 0, [&](int at, uint8_t* rec) {
      if (IsColumnRecordTag(rec)) column = at;
      if (!TagIs(rec, "stem") || column < 0) return true;
      for (int i = 0; i < areaCount_; ++i)
        if (inside(areas_[i], rec)) {
          victim = column;
          return false;
        }
      return true;
    });
    if (victim < 0) break;
    CChordCursor chord(engine_, row_, victim);
    if (!chord.DeleteGroup()) break;
  }
  return 1;
}

// ---- Slurs through beams ----

int CSlurBeamPass::Run() {
  struct Held {
    int offset = -1;
    ShortRect rect{};
    int x = 0;
  };
  Held beams[2], slurs[2];
  int beamCount = 0, slurCount = 0;
  // Two of each kind are held; a new one replaces the older.
  auto hold = [](Held (&held)[2], int& count, int at, const uint8_t* rec) {
    const int slot = count < 2 ? count : (held[0].offset < held[1].offset ? 0 : 1);
    held[slot] = Held{at, PassOrderedExtent(rec), Get16(rec, record::kXOffset)};
    count = std::min(count + 1, 2);
  };
  uint8_t* s = Stream();
  ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
    const bool beam = TagIs(rec, "beam"), slur = TagIs(rec, "slur");
    if (!beam && !slur) return true;
    hold(beam ? beams : slurs, beam ? beamCount : slurCount, at, rec);
    if (beamCount == 0 || slurCount == 0) return true;
    for (int b = 0; b < beamCount; ++b)
      for (int c = 0; c < slurCount; ++c) {
        Held& held = slurs[c];
        if (!PassIntersect(beams[b].rect, held.rect)) continue;
        const int side = GetTieCurveSide(*engine_, row_, held.offset);
        if (side < 0) return true;
        uint8_t* curve = StreamRecordAt(s, held.offset);
        int lift = 0;
        if (side == 0)
          for (int i = 0; i < 4; ++i) {
            const int x = PassCurvePointX(curve, i);
            if (x >= beams[b].rect.left && x <= beams[b].rect.right)
              lift = std::min(lift, beams[b].rect.top - PassCurvePointY(curve, i));
          }
        if (lift != 0) {
          held.rect.Move(0, lift);
          *record::Extent(curve) = held.rect;
          PassMoveCurvePoints(curve, lift);
          const int id = PassCurveId(curve);
          ForEachRecord(s, held.offset, [&](int, uint8_t* other) {
            if (!TagIs(other, "slu-") || PassCurveId(other) != id) return true;
            *record::Extent(other) = held.rect;
            PassMoveCurvePoints(other, lift);
            return false;
          });
        }
        return true;  // the first overlapping pair only
      }
    return true;
  });
  return 1;
}

// ---- Slurs at page breaks ----

int CPageBreakSlurPass::TieOtherStemNotes(int noteOffset) {
  CNoteAddress tied(engine_, 0, noteOffset);
  if (tied.stemOffset < 0) return noteOffset;
  uint8_t* s = Stream();
  const int count = StreamRecordAt(s, tied.stemOffset)[stem::kFlags] >> stem::kNoteCountShift;
  auto tie = [&](int at, int side) {
    CNoteAddress note(engine_, 0, at);
    int out[3];
    return note.noteOffset == at && engine_->TieNotes(note, nullptr, PassTieHint(side), out, false) == 1;
  };
  int known = -1;                 // the side of the ties of this stem, once one is seen
  int waiting = -1, waitingSeen = 0;  // a note waiting for a tie of the known side to follow it
  int seen = 0;                   // notes of the stem passed
  int at = tied.stemOffset;
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    s = Stream();
    if (!StreamStepRecord(s, &at)) return at;
    const uint8_t* rec = StreamRecordAt(s, at);
    const bool tieStart = TagIs(rec, "tieb");
    if (seen >= count && !tieStart) return at;
    if (TagIs(rec, "send") || TagIs(rec, "stem") || IsColumnRecordTag(rec)) return at;
    if (TagIs(rec, "not~")) {
      ++seen;
      if (rec[note::kTie] != 0) continue;
      const bool last = seen == count;
      if (known < 0 || last) {
        const int side = last ? 1 : 0;
        if (tie(at, side)) known = side;  // its "tieb" follows next and confirms the side
      } else {
        waiting = at;
        waitingSeen = seen;
      }
    } else if (tieStart) {
      if (waiting < 0) {
        known = GetTieCurveSide(*engine_, 0, at);
      } else if (GetTieCurveSide(*engine_, 0, at) == known && tie(waiting, known)) {
        // Back on the note just tied: its new tie comes next.
        at = waiting;
        seen = waitingSeen;
        waiting = -1;
      }
    }
  }
  return at;
}

int CPageBreakSlurPass::Run() {
  ScoreHeader* h = Header();
  const int pages = CursorGetPageCount(h, row_), page = CursorGetPageIndex(h, row_);
  const int systems = CursorGetSystemCount(h, row_), system = CursorGetSystemIndex(h, row_);
  const bool lastSystem = system == systems - 1;
  if (page != pages - 1 && system != 0 && !lastSystem) return 1;

  int chords = 0;            // chord columns seen (j)
  int sinceStart = 0;        // chord columns since the pending slur start (i)
  int start = -1, end = -1;  // the pending slur and its matched end (S, E)
  int before = -1;           // the last chord column seen with no slur pending
  bool another = false;      // another slur started while one was pending
  auto removeCurve = [&](int at) {
    CRecordCursor cursor(engine_, row_, at);
    cursor.Remove();
  };
  int at = 0;
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    uint8_t* s = Stream();
    if (!s || at > StreamSendOffset(s)) break;
    if (!lastSystem && chords > 1) break;
    const uint8_t* rec = StreamRecordAt(s, at);
    if (TagIs(rec, "slur")) {
      if (start >= 0) {
        another = true;
      } else {
        start = at;
        sinceStart = 0;
      }
    } else if (TagIs(rec, "vrte")) {
      ++chords;
      if (start >= 0) {
        if (++sinceStart > 1) {  // a slur over more chords than one is a slur
          start = end = -1;
          another = false;
        }
      } else {
        before = at;
      }
    } else if (TagIs(rec, "slu-")) {
      if (start >= 0 && PassCurveId(rec) == PassCurveId(StreamRecordAt(s, start))) end = at;
      if (end >= 0 && chords == 1) {
        // A stub on the staff's first chord: it came from the page before.
        removeCurve(end);
        removeCurve(start);
        chords = sinceStart = 0;
        start = end = -1;
        at = another || before < 0 ? 0 : before;
        another = false;
        continue;
      }
    } else if (TagIs(rec, "send")) {
      if (start >= 0 && end >= 0 && sinceStart == 1) {
        // A slur over the staff's last chord reaches into the next page: ties to the next system.
        const uint8_t* slur = StreamRecordAt(s, start);
        const POINT origin = engine_->GetStaffOrigin(row_);
        const int x = origin.x + PassCurvePointX(slur, 0) - kSlurStartToHead, y = origin.y + PassCurvePointY(slur, 0);
        const int side = GetTieCurveSide(*engine_, row_, start);
        removeCurve(end);
        removeCurve(start);
        start = end = -1;
        CNoteAddress note;
        int out[3];
        if (side >= 0 && note.FromPoint(engine_, 0, x, y) &&
            engine_->TieNotes(note, nullptr, PassTieHint(side), out, false) == 1) {
          if (another) {
            another = false;
            at = before < 0 ? 0 : before;
          } else {
            at = TieOtherStemNotes(note.noteOffset);
          }
          continue;
        }
      }
      break;
    }
    if (!StreamStepRecord(s, &at)) break;
  }
  return 1;
}

// ---- Accidentals of shared heads ----

int CSharedHeadAccidentalPass::Run() {
  uint8_t* s = Stream();
  if (!s) return 1;
  ForgetPrevious();
  for (int stemAt = cursor_.FindNextTag(0, "stem"); stemAt >= 0; stemAt = cursor_.FindNextTag(stemAt, "stem")) {
    const int chordAt = cursor_.chordOffset;
    if (previousStem_ >= 0 && previousChord_ == chordAt) {
      const uint8_t* first = StreamRecordAt(s, previousStem_);
      const uint8_t* second = StreamRecordAt(s, stemAt);
      const bool directionsDiffer =
          (first[stem::kFlags] & stem::kDirectionMask) != (second[stem::kFlags] & stem::kDirectionMask);
      if (directionsDiffer && PassVerticalOverlap(*record::Extent(first), *record::Extent(second)) > 0) {
        ForEachStemNote(s, previousStem_, [&](int, uint8_t* a) {
          ForEachStemNote(s, stemAt, [&](int, uint8_t* b) {
            const uint8_t bits = b[note::kAccidental] & 0xFC;
            if (a[note::kStep] != b[note::kStep] || (a[note::kAccidental] & 0xFC) == bits || a[note::kAccidental] >= 4)
              return true;
            a[note::kAccidental] = static_cast<uint8_t>((a[note::kAccidental] & 0x03) | bits);
            b[note::kAccidental] &= 0x03;
            Put16(a, note::kAccidentalDistance, Get16(b, note::kAccidentalDistance));
            Put16(b, note::kAccidentalDistance, 0);
            return true;
          });
          return true;
        });
      }
    }
    TakeCursorAsPrevious();
  }
  return 1;
}
