/*
 * Moves and scales the records of a staff stream in place when a staff changes size or needs room
 * for a clef or signature. StaffRemapPositions does the horizontal work: it walks the stream once
 * and maps positions from an old range to a new one, and the rescaling, clef and signature
 * functions differ mainly in the range, gap and kept records they hand it.
 * SystemAlignKeyTimeSignatures goes measure by measure over all staves and lets
 * SystemOpenRoomAfterSignatures push the music clear. StaffScaleVertical is the counterpart for
 * height. Everything runs on row 0's cursor, and the walks use its slot as working state, so the
 * order of records matters and callers re-seek afterwards.
 */
#include "score/model/staff_respacing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/record_search.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

// A record opens with its four-character tag, compared without a terminator.
bool Is(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }
bool IsAny(const uint8_t* rec, std::initializer_list<const char*> tags) {
  for (const char* t : tags)
    if (Is(rec, t)) return true;
  return false;
}

// Edges are relative to the staff and can be negative, as the tests on barlines below rely on.
int Left(const uint8_t* r) { return Get16(r, record::kLeft); }
int Top(const uint8_t* r) { return Get16(r, record::kTop); }
int Right(const uint8_t* r) { return Get16(r, record::kRight); }
int Bottom(const uint8_t* r) { return Get16(r, record::kBottom); }
int XOffset(const uint8_t* r) { return Get16(r, record::kXOffset); }
// Shifts both edges alike, so the width stays. The x offset is measured from the left edge and
// moves along with it; the points of a curve do not.
void MoveX(uint8_t* r, int dx) {
  Put16(r, record::kLeft, Left(r) + dx);
  Put16(r, record::kRight, Right(r) + dx);
}
// Rounds toward zero, so 1.5 gives 1 and -1.5 gives -1.
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// These kinds are moved as a whole and keep their width when content is respaced.
const std::initializer_list<const char*> kPointKinds = {"arpg", "barl", "clef", "grcn", "kysg", "stem",
                                                        "tmsg", "vrte", "dyns", "temp", "repe", "text",
                                                        "guch", "pedl", "fing", "temk"};
// These have their two edges mapped separately, so they stretch or shrink with the music beneath
// them.
const std::initializer_list<const char*> kSpanStarts = {"beam", "tupl", "tril", "tri-", "dyna", "dyn-", "all8",
                                                        "rept", "rep-", "pedd", "sfzd", "ritt", "acct", "cres"};
// The span starts whose end is one of kClosings. Such an end stores its x as a distance from the
// start's left edge, so the start's move has to be remembered until the end turns up.
const std::initializer_list<const char*> kClosedStarts = {"all8", "pedd", "sfzd", "ritt", "acct", "cres"};
const std::initializer_list<const char*> kClosings = {"all^", "ped^", "sfz^", "rit^", "acc^", "cre^"};
// The records that bound free room when looking for the next item. Stems are absent because their
// column, a "vrte", comes first.
const std::initializer_list<const char*> kItemStops = {"vrte", "clef", "kysg", "tmsg", "barl", "send"};

constexpr size_t kClosingStartId = 10, kClosingX = 8, kSpanId = 16;

// Both left edges are needed to move a closing: the old one turns its stored distance into a
// position, the new one turns the mapped position back into a distance.
struct SpanEntry {
  uint16_t id;
  int oldLeft, newLeft;
};
// The point is taken while the start note is current in the slot; by the time the tie's end is
// reached the slot has moved on to other notes.
struct TieEntry {
  uint16_t id;
  int offset;
  POINT point;
};

// The stream's rectangle holds left, top, right and bottom as consecutive 16-bit values.
int StaffWidth(const uint8_t* stream) { return Get16(stream, stream::kRect + 4) - Get16(stream, stream::kRect); }
int StaffHeight(const uint8_t* stream) { return Get16(stream, stream::kRect + 6) - Get16(stream, stream::kRect + 2); }

// Null when no start with this id came earlier in the walk, as for a tie that begins outside this
// stream.
const TieEntry* FindTie(const std::vector<TieEntry>& ties, uint16_t id) {
  for (const TieEntry& t : ties)
    if (t.id == id) return &t;
  return nullptr;
}

// Walks the records of a stream from the first through "send".
template <typename Fn>
void WalkRecords(uint8_t* stream, Fn fn) {
  // The end offset is read once and the step to the next record follows the callback, so a
  // callback may change fields but must not insert, remove or resize records. Returning false ends
  // the walk.
  const int send = Get16(stream, stream::kSendOffset);
  if (send < 0) return;
  int offset = 0;
  while (offset >= 0 && offset <= send) {
    if (!fn(offset, StreamRecordAt(stream, offset))) return;
    if (offset == send || !StreamStepRecord(stream, &offset)) return;
  }
}

// The shape of a tie again between its start and this end.
void ReshapeTie(ScoreHeader* header, const TieEntry& start, int offset, uint8_t* rec) {
  // The end point comes from the slot's current stem and note, so this must run while the walk
  // stands at the end note. Without a valid note the tie keeps its shape. An end point lying on
  // the top edge of the rectangle means the arc hangs below.
  POINT to{};
  if (!NoteTiePoint(header, &to)) return;
  const bool below = Get16(rec, curve::kP3Y) == Top(rec);
  StoreLayout(header).ShapeTie(header, start.offset, offset, start.point, to, below);
}

}  // namespace

// Maps a curve's horizontal edges and four points. Positions left of split scale from 0 by u; the
// others keep their distance to the end of the range, scaled by p. With s1 = 200, t1 = 180 and p =
// 0.5, a point at 160 lands on 180 - 20 = 160.
void CurveRemapPositions(uint8_t* record, int s0, int s1, int split, int t1, double u, double p) {
  // A factor this close to zero marks a side that has no mapping; its positions stay instead of
  // collapsing onto one spot.
  const bool uCounts = u > 0.001, pCounts = p > 0.001;
  auto byU = [&](int v) { return Trunc(v * u); };
  auto byP = [&](int v) { return t1 - Trunc((s1 - v) * p); };
  const int left = Left(record), right = Right(record);
  constexpr size_t kPoints[4] = {curve::kP0X, curve::kP1X, curve::kP2X, curve::kP3X};
  if (left < split && right < split && uCounts) {
    if (left >= s0) Put16(record, record::kLeft, byU(left));
    if (right <= s1) Put16(record, record::kRight, byU(right));
    for (size_t at : kPoints) Put16(record, at, byU(Get16(record, at)));
  } else if (left >= split && right >= split && pCounts) {
    if (left >= s0) Put16(record, record::kLeft, byP(left));
    if (right <= s1) Put16(record, record::kRight, byP(right));
    for (size_t at : kPoints) Put16(record, at, byP(Get16(record, at)));
  } else {
    // A curve across the split has each edge and point mapped by the side it lies on, so its two
    // ends follow their own music.
    if (left >= s0 && uCounts) Put16(record, record::kLeft, byU(left));
    if (right <= s1 && pCounts) Put16(record, record::kRight, byP(right));
    for (size_t at : kPoints) {
      const int v = Get16(record, at);
      if (v < split && uCounts) Put16(record, at, byU(v));
      if (v >= split && pCounts) Put16(record, at, byP(v));
    }
  }
}

// Computes where a tie meets the slot's current note, in the coordinates of the stream's rectangle
// rather than relative to the staff. The slot's stem and note must be set; otherwise it returns
// false and leaves out untouched.
bool NoteTiePoint(ScoreHeader* header, POINT* out) {
  StaffSlot* slot = CursorSlot(header, 0);
  uint8_t* stream = CursorStream(header, 0);
  if (!slot || !stream || !out || slot->stem < 0 || slot->note < 0) return false;
  const uint8_t* stemRec = StreamRecordAt(stream, slot->stem);
  const uint8_t* noteRec = StreamRecordAt(stream, slot->note);
  const int h = StaffHeight(stream);
  int x = Get16(stream, stream::kRect) + RecordGetX(stemRec);
  // Adds a quarter of the staff height, rounded to the nearest unit.
  if (stemRec[stem::kFlags] & 0x08) x += (h + 2) >> 2;
  x += (noteRec[note::kFlags] & 0x80) ? 1 : -1;
  out->x = x;
  // Step 128 lies on the bottom edge and each step up is an eighth of the staff height. At height
  // 32, step 130 is 8 units above the bottom.
  out->y = Get16(stream, stream::kRect + 6) - ((h * (noteRec[note::kStep] - 128)) >> 3);
  return true;
}

// Maps the content from s0..s1 to t0..t1 in one walk. With gapX at -1 it scales by a single
// factor; otherwise it squeezes both sides to open a gap around gapX. The records whose offsets
// are in kept are left out of the mapping, with -1 for an unused place, and with trim they are
// shifted together at the end.
void StaffRemapPositions(ScoreHeader* header, const int kept[4], int s0, int s1, int t0, int t1, int split,
                         int gapX, int overlap, int margin, bool trim) {
  uint8_t* stream = CursorStream(header, 0);
  StaffSlot* slot = CursorSlot(header, 0);
  if (!stream || !slot || Get16(stream, stream::kSendOffset) < 0) return;
  const int w = StaffWidth(stream);
  // The room to open, l, is the overlap plus a margin on both sides.
  const int d = s1 - s0, e = gapX, f = overlap, l = overlap + 2 * margin;
  double u = 0, p = 0;
  int xs = 0;
  if (e == -1) {
    if (s1 == 0) return;
    p = d != 0 ? static_cast<double>(t1 - t0) / d : 0.0;
  } else {
    if (d == 0 || e == 0) return;
    if (e < d) {
      // The room is shared between the sides according to where the gap lies. For d = 400, e = 100
      // and l = 40, x is 120 * 40 / 400 = 12, so u is 0.88 and p is 272 / 300. The left part then
      // ends at 88 and the right part begins at 128, which is 40 units apart.
      const int x = Trunc(static_cast<double>(((l + 1) >> 1) + e) * l / d);
      u = static_cast<double>(e - x) / e;
      p = static_cast<double>(d - (l - x) - e) / (d - e);
      xs = x;
    } else {
      u = static_cast<double>(e - l) / e;
      xs = f > 0 ? f : 0;
    }
  }
  // The full width stands for "no kept record met" and is tested as such after the walk.
  int trimAmount = w;
  // Signatures behind a barline or an opening clef take over its shift, so the group moves as one
  // block and its inner spacing survives.
  bool run = false;
  int runShift = 0;
  std::vector<SpanEntry> spans;
  std::vector<TieEntry> ties;
  auto isKept = [&](int offset) {
    for (int i = 0; i < 4; ++i)
      if (kept[i] != -1 && kept[i] == offset) return true;
    return false;
  };
  // With a first kept record the side follows from the order in the stream, which still holds when
  // items overlap; the split position decides only when there is none.
  auto onLeftSide = [&](int offset, int anchor) {
    if (kept[0] != -1) return offset < kept[0];
    return split != -1 && anchor < split;
  };
  auto mapEdge = [&](int edge) { return edge < split ? Trunc(edge * u) : t1 - Trunc((s1 - edge) * p); };

  WalkRecords(stream, [&](int offset, uint8_t* rec) {
    // These records are passed over before any edge is read. The slot still has to follow the
    // notes, because NoteTiePoint reads the current one when a tie comes up.
    if (IsAny(rec, {"bea~", "not~", "tup~"})) {
      run = false;
      if (Is(rec, "not~")) slot->note = static_cast<int16_t>(offset);
      return true;
    }
    if (IsAny(rec, kClosings)) {
      const uint16_t id = GetU16(rec, kClosingStartId);
      const SpanEntry* start = nullptr;
      for (const SpanEntry& s : spans)
        if (s.id == id) start = &s;
      if (!start) return true;  // no start in this staff: the old place stays
      const int x = start->oldLeft + Get16(rec, kClosingX);
      if (x >= s1) return true;
      int nx = x;
      if (x >= s0) nx = x < split ? Trunc(x * u) : t1 - Trunc((s1 - x) * p);
      // Stored relative to the start's new edge. With a start moved from 100 to 80, a closing at
      // distance 50 stood at 150; if that maps to 120, the new distance is 40.
      Put16(rec, kClosingX, nx - start->newLeft);
      return true;
    }
    if (Right(rec) < s0) return true;
    if (isKept(offset)) {
      // Limits the later shift to the room taken from the left side and to the leftmost kept
      // record's distance from the staff's edge.
      trimAmount = std::min({trimAmount, xs, Left(rec)});
      return true;
    }
    if (IsAny(rec, kPointKinds)) {
      const bool barline = Is(rec, "barl");
      if (barline && Left(rec) < 0) return true;
      // A barline at the end of the range moves with that end when there is no split, and takes
      // the signatures behind it along. With a split it stays.
      if (barline && Right(rec) >= s1) {
        if (split == -1) {
          MoveX(rec, t1 - s1);
          run = true;
          runShift = t1 - s1;
        }
        return true;
      }
      // A clef that is not a change stays put, and the zero shift holds the signatures after it in
      // place too.
      if (Is(rec, "clef") && !(rec[clef::kValue] & clef::kChange)) {
        run = true;
        runShift = 0;
        return true;
      }
      // Set before the early return below, so that a stem which is not moved still serves the ties
      // of its notes.
      if (Is(rec, "stem")) slot->stem = static_cast<int16_t>(offset);
      const bool signature = Is(rec, "kysg") || Is(rec, "tmsg");
      if (Right(rec) >= s1 && !(signature && run)) {
        if (!signature) run = false;
        return true;
      }
      const int x = Left(rec) + XOffset(rec);
      int shift = 0;
      if (onLeftSide(offset, x)) {
        shift = u >= 0.001 ? Trunc(x * u) - x : 0;
      } else {
        // Both forms give the mapped anchor minus the old one. With a fixed end the distance to s1
        // is scaled; otherwise x is scaled from 0, so for 320 units stretched to 400 p is 1.25 and
        // an anchor at 160 moves by 40 to 200.
        shift = s1 == t1 ? Trunc((s1 - x) * (1 - p)) : Trunc(x * (p - 1));
      }
      // The anchor is held within 0..t1 first; the right edge is then checked against the staff
      // width further down.
      shift = std::clamp(x + shift, 0, std::max(0, t1)) - x;
      if (barline) {
        run = true;
        runShift = shift;
      } else if (signature) {
        if (run) shift = runShift;
        else run = true, runShift = shift;
      } else {
        run = false;
      }
      shift = std::min(shift, std::max(0, w - Right(rec)));
      MoveX(rec, shift);
      return true;
    }
    if (Is(rec, "send")) {
      // The end record follows a growing range but is not pulled back by a shrinking one.
      const int grow = (t1 - t0) - (s1 - s0);
      if (grow > 0) MoveX(rec, grow);
      return true;
    }
    if (IsAny(rec, kSpanStarts)) {
      run = false;
      const int oldLeft = Left(rec);
      // A span reaching the end of the range keeps both edges, yet a closed one is still recorded
      // below so that its closing can be found.
      if (Right(rec) < s1) {
        if (oldLeft >= s0) Put16(rec, record::kLeft, mapEdge(oldLeft));
        Put16(rec, record::kRight, mapEdge(Right(rec)));
      }
      if (IsAny(rec, kClosedStarts)) spans.push_back({GetU16(rec, kSpanId), oldLeft, Left(rec)});
      return true;
    }
    if (Is(rec, "tieb")) {
      run = false;
      TieEntry t{GetU16(rec, tie::kId), offset, {}};
      // The stem before this tie has already been moved, so the point is taken at the note's new
      // place.
      NoteTiePoint(header, &t.point);
      ties.push_back(t);
      CurveRemapPositions(rec, s0, s1, split, t1, u, p);
      return true;
    }
    if (Is(rec, "tie-")) {
      run = false;
      // With both ends in this stream the tie is shaped afresh from the two new points; with only
      // the end here there is no start point, and the old curve is remapped.
      if (const TieEntry* start = FindTie(ties, GetU16(rec, tie::kId)))
        ReshapeTie(header, *start, offset, rec);
      else
        CurveRemapPositions(rec, s0, s1, split, t1, u, p);
      return true;
    }
    if (Is(rec, "slur") || Is(rec, "slu-")) {
      run = false;
      CurveRemapPositions(rec, s0, s1, split, t1, u, p);
    }
    return true;
  });
  // Done after the walk because the shift is the smallest limit over all kept records, and they
  // must move by the same amount.
  if (trim && trimAmount < w)
    for (int i = 0; i < 4; ++i)
      if (kept[i] != -1) MoveX(StreamRecordAt(stream, kept[i]), -trimAmount);
}

// Expects the rectangle to have its new width already, n being the growth. At width 400 and n = 80
// the content laid out over 320 is stretched by 1.25. The current record is sought again since the
// walk changes the slot; -1 means there is no stream.
int StaffRescaleContent(ScoreHeader* header, int n) {
  uint8_t* stream = CursorStream(header, 0);
  StaffSlot* slot = CursorSlot(header, 0);
  if (!stream || !slot) return -1;
  const int w = StaffWidth(stream);
  const int current = slot->current;
  const int none[4] = {-1, -1, -1, -1};
  StaffRemapPositions(header, none, 0, w - n, 0, w, -1, -1, 0, (w + 2) >> 2, true);
  return CursorSeekRecord(header, 0, current);
}

// Works on the current record. It first moves that record clear of the item before it, then
// squeezes the music up to the next barline if the record still reaches into what follows.
void StaffMakeRoomForClef(ScoreHeader* header) {
  uint8_t* stream = CursorStream(header, 0);
  StaffSlot* slot = CursorSlot(header, 0);
  if (!stream || !slot) return;
  const int c = slot->current;
  uint8_t* clefRec = StreamRecordAt(stream, c);
  const int q = StaffHeight(stream) / 4;
  // Clear of the item before it, centred in the gap when the next item is close.
  uint8_t* previous = CursorPreviousItem(header, 0);
  if (previous && IsAny(previous, {"barl", "clef", "grcn", "kysg", "stem", "tmsg", "vrte"}) &&
      Right(previous) > Left(clefRec)) {
    // Saved before the cursor moves on. With the previous item ending at 100, the clef at 95 to
    // 115 and q = 8, the shift is 13. If the next item starts at 120 the clef would run into it,
    // so it is centred on 110 instead, a shift of 5.
    const int previousRight = Right(previous);
    int shift = previousRight - Left(clefRec) + q;
    CursorSeekRecord(header, 0, c);
    for (uint8_t* item = CursorNextItem(header, 0); item; item = CursorNextItem(header, 0)) {
      if (!IsAny(item, kItemStops)) continue;
      if (Left(item) < Right(clefRec) + shift)
        shift = (previousRight + Left(item)) / 2 - (Left(clefRec) + Right(clefRec)) / 2;
      break;
    }
    if (shift > 0) MoveX(clefRec, shift);
  }
  CursorSeekRecord(header, 0, c);
  // The anchor: c, or the time signature behind a key signature it does not reach.
  int anchor = c, keptTime = -1, found = -1;
  // Must be read while the cursor stands on c; it is the offset kept for a time signature
  // following a key signature.
  const int afterC = CursorNextRecordOffset(header, 0);
  WalkRecords(stream, [&](int offset, uint8_t* rec) {
    if (offset <= c || !IsAny(rec, kItemStops)) return true;
    const uint8_t* a = StreamRecordAt(stream, anchor);
    if (Is(a, "kysg") && Is(rec, "tmsg")) {
      keptTime = afterC;
      if (Right(a) < Left(rec)) {
        anchor = offset;
        return true;
      }
    }
    found = offset;
    return false;
  });
  if (found < 0) {
    CursorSeekRecord(header, 0, c);
    return;
  }
  const uint8_t* a = StreamRecordAt(stream, anchor);
  const uint8_t* next = StreamRecordAt(stream, found);
  int barline = -1;
  // Music is only squeezed when the anchor touches or overlaps the next item, and only if a
  // barline follows to close the range.
  if (Right(a) >= Left(next)) {
    WalkRecords(stream, [&](int offset, uint8_t* rec) {
      if (offset >= c && Is(rec, "barl")) {
        barline = offset;
        return false;
      }
      return true;
    });
  }
  if (barline >= 0) {
    const int kept[4] = {c, keptTime, -1, -1};
    const int barLeft = Left(StreamRecordAt(stream, barline));
    // The barline stays fixed while the music before it gives way. With the next item at 120, the
    // barline at 320 and the new start at 170, the factor is 150 / 200 = 0.75 and the item moves
    // by 50.
    StaffRemapPositions(header, kept, Left(next), barLeft, Right(a) + q, barLeft, -1, -1, 0, q, false);
  }
  CursorSeekRecord(header, 0, c);
}

// Pushes the music apart where a signature overlaps the item after it. The cursor must be inside a
// staff, and the slot of every staff must already point at the signature or barline to treat, as
// the aligning function below arranges. Returns 1 when room was opened and 0 otherwise, with the
// cursor back on the staff it came from.
int SystemOpenRoomAfterSignatures(ScoreHeader* header) {
  BlockCursor* row = CursorRow(header, 0);
  if (!row || row->depth != kDepthStaff) return 0;
  const int savedStaff = row->staff;
  const int staves = CursorGetStaffCount(header, 0);
  uint8_t* here = CursorStream(header, 0);
  if (staves <= 0 || !here) return 0;
  const uint8_t* currentRec = CursorGetCurrentRecord(header, 0);
  const int x0 = currentRec ? Left(currentRec) : 0;
  const int h0 = StaffHeight(here);
  int sum = 0;
  for (int i = 0; i < staves; ++i) {
    CursorLeaveStaff(header, 0);
    if (CursorEnterStaff(header, 0, i)) sum += (StaffHeight(CursorStream(header, 0)) + 2) >> 2;
  }
  // The margin is the average of the staves' quarter heights, so staves of different size all get
  // the same gap.
  const int g = sum / staves;
  // The collision f: how far a signature reaches into the item after it.
  int f = -1;
  // Finds the first stopping record behind an offset. The end record counts as a full staff height
  // beyond the width, so a signature near the end of the staff does not collide with it.
  auto nextStop = [&](uint8_t* stream, int from, bool skipSignatures, int* leftOut, int* at) {
    const int w = StaffWidth(stream);
    bool found = false;
    WalkRecords(stream, [&](int offset, uint8_t* rec) {
      if (offset <= from || !IsAny(rec, kItemStops)) return true;
      if (skipSignatures && (Is(rec, "kysg") || Is(rec, "tmsg"))) return true;
      *leftOut = Is(rec, "send") ? w + h0 : Left(rec);
      *at = offset;
      found = true;
      return false;
    });
    return found;
  };
  for (int i = 0; i < staves; ++i) {
    CursorLeaveStaff(header, 0);
    if (!CursorEnterStaff(header, 0, i)) continue;
    uint8_t* stream = CursorStream(header, 0);
    StaffSlot* slot = CursorSlot(header, 0);
    const int k = slot->current;
    if (k < 0 || k > Get16(stream, stream::kSendOffset)) continue;
    const uint8_t* kr = StreamRecordAt(stream, k);
    if (!Is(kr, "kysg") && !Is(kr, "tmsg")) continue;
    int nLeft = 0, n = -1;
    if (!nextStop(stream, k, false, &nLeft, &n)) continue;
    // The margin only widens the search; what counts is real overlap. A signature ending at 150
    // before an item at 145 gives 5, while an item at 155 gives -5 and leaves f at -1.
    if (nLeft <= Right(kr) + g) f = std::max(f, Right(kr) - nLeft);
    const uint8_t* nr = StreamRecordAt(stream, n);
    int mLeft = 0, m = -1;
    // A time signature directly behind the key signature is tested as well, against the first item
    // that is not a signature.
    if (Is(kr, "kysg") && Is(nr, "tmsg") && nextStop(stream, n, true, &mLeft, &m) && mLeft <= Right(nr) + g)
      f = std::max(f, Right(nr) - mLeft);
  }
  if (f <= 0) {
    CursorLeaveStaff(header, 0);
    CursorEnterStaff(header, 0, savedStaff);
    return 0;
  }
  // Every staff gets the same position, overlap and margin, even one without a collision, so that
  // simultaneous music stays aligned across the system.
  for (int i = 0; i < staves; ++i) {
    CursorLeaveStaff(header, 0);
    if (!CursorEnterStaff(header, 0, i)) continue;
    uint8_t* stream = CursorStream(header, 0);
    StaffSlot* slot = CursorSlot(header, 0);
    const int current = slot->current;
    const int w = StaffWidth(stream);
    int a = -1, b = -1, cKey = -1, previous = -1;
    bool beyond = false;
    WalkRecords(stream, [&](int offset, uint8_t* rec) {
      if (beyond) return false;
      // Lets one record past the current one through, so that a time signature straight after the
      // current key signature is still seen.
      if (offset > current) beyond = true;
      if (offset == 0) {
        previous = offset;
        return true;
      }
      if (Is(rec, "barl")) {
        if (offset > current) return false;
        // A new barline starts a new group, and signatures collected before it no longer belong to
        // the kept ones.
        a = offset, b = cKey = -1;
      } else if (Is(rec, "kysg")) {
        cKey = offset;
      } else if (Is(rec, "tmsg")) {
        const uint8_t* before = previous >= 0 ? StreamRecordAt(stream, previous) : nullptr;
        const bool overlapsKey = before && Is(before, "kysg") && Left(rec) < Right(before) && Left(before) < Right(rec);
        // A time signature lying on its key signature is not kept, so it moves on with the music
        // instead of staying on top of the key.
        b = overlapsKey ? -1 : offset;
      }
      previous = offset;
      return true;
    });
    int splitX = w;
    for (int at : {a, b, cKey})
      if (at >= 0) splitX = std::min(splitX, Left(StreamRecordAt(stream, at)));
    // Dropped only after it has set the split: with the split left of the staff, all content
    // inside the staff counts as the right side.
    if (a >= 0 && Left(StreamRecordAt(stream, a)) < 0) a = -1;
    const int kept[4] = {a, cKey, b, -1};
    StaffRemapPositions(header, kept, 0, w, 0, w, splitX, x0, f, g, true);
    CursorSeekRecord(header, 0, current);
  }
  CursorLeaveStaff(header, 0);
  CursorEnterStaff(header, 0, savedStaff);
  return 1;
}

// Lines up key and time signatures across the staves of the system, one measure per round, and
// opens room where they then overlap the music. The cursor has to be in a system at least; its
// staff and all slots are put back at the end, which works because records move but keep their
// offsets.
void SystemAlignKeyTimeSignatures(ScoreHeader* header) {
  BlockCursor* row = CursorRow(header, 0);
  if (!row || row->depth < kDepthSystem) return;
  const bool onStaff = row->depth == kDepthStaff;
  const int savedStaff = row->staff;
  StaffSlot savedSlots[kMaxStaves];
  std::memcpy(savedSlots, row->staffSlots, sizeof savedSlots);
  if (onStaff) CursorLeaveStaff(header, 0);
  const int staves = std::min(CursorGetStaffCount(header, 0), kMaxStaves);
  if (staves > 0) {
    int heightSum = 0;
    for (int i = 0; i < staves; ++i)
      if (CursorEnterStaff(header, 0, i)) {
        heightSum += StaffHeight(CursorStream(header, 0));
        CursorLeaveStaff(header, 0);
      }
    // Opening room can shift signatures again, so a second pass realigns them. It is skipped when
    // the first pass opened none.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<int> measureStart(static_cast<size_t>(staves), -1);
      for (int i = 0; i < staves; ++i)
        if (CursorEnterStaff(header, 0, i)) {
          CursorRewindStaff(header, 0);
          CursorLeaveStaff(header, 0);
        }
      bool changed = false, last = false;
      while (!last) {
        std::vector<int> key(static_cast<size_t>(staves), -1), time(static_cast<size_t>(staves), -1);
        // The barline that opens this round's measure, copied before the scan replaces it with the
        // next one.
        std::vector<int> start = measureStart;
        for (int i = 0; i < staves; ++i) {
          if (!CursorEnterStaff(header, 0, i)) {
            last = true;
            continue;
          }
          const size_t si = static_cast<size_t>(i);
          if (measureStart[si] < 0) CursorRewindStaff(header, 0);
          else CursorSeekRecord(header, 0, measureStart[si]);
          uint8_t* stream = CursorStream(header, 0);
          bool ended = true;
          for (uint8_t* item = CursorNextItem(header, 0); item; item = CursorNextItem(header, 0)) {
            const int at = static_cast<int>(item - StreamRecordAt(stream, 0));
            if (Is(item, "send")) break;
            if (Is(item, "kysg")) key[si] = at;
            if (Is(item, "tmsg")) time[si] = at;
            if (Is(item, "barl")) {
              measureStart[si] = at;
              ended = false;
              break;
            }
          }
          // The round in which any staff runs out of barlines is the last, so the staff with the
          // fewest measures sets how far the alignment goes.
          if (ended) last = true;
          CursorLeaveStaff(header, 0);
        }
        bool any = false, anyKey = false;
        int k = 0, t = 0, widest = 0;
        for (int i = 0; i < staves; ++i) {
          const size_t si = static_cast<size_t>(i);
          if (!CursorEnterStaff(header, 0, i)) continue;
          uint8_t* stream = CursorStream(header, 0);
          if (key[si] >= 0) {
            const uint8_t* r = StreamRecordAt(stream, key[si]);
            anyKey = any = true;
            k = std::max(k, Left(r));
            widest = std::max(widest, Right(r) - Left(r));
          }
          if (time[si] >= 0) {
            any = true;
            t = std::max(t, Left(StreamRecordAt(stream, time[si])));
          }
          CursorLeaveStaff(header, 0);
        }
        if (!any) continue;
        // Time signatures stand behind the widest key signature, even in staves without a key.
        // With k = 100, a widest key of 20 and two staves of height 32, the gap is 64 / 12 = 5 and
        // t is 125.
        if (anyKey) t = k + widest + heightSum / (4 * (staves + 1));
        for (int i = 0; i < staves; ++i) {
          const size_t si = static_cast<size_t>(i);
          if (!CursorEnterStaff(header, 0, i)) continue;
          uint8_t* stream = CursorStream(header, 0);
          if (key[si] >= 0 && anyKey) MoveX(StreamRecordAt(stream, key[si]), k - Left(StreamRecordAt(stream, key[si])));
          if (time[si] >= 0) MoveX(StreamRecordAt(stream, time[si]), t - Left(StreamRecordAt(stream, time[si])));
          // Leaves each slot on its key signature, else its time signature, else the measure's
          // opening barline, which is where SystemOpenRoomAfterSignatures looks.
          const int at = key[si] >= 0 ? key[si] : time[si] >= 0 ? time[si] : start[si];
          if (at >= 0) CursorSeekRecord(header, 0, at);
          else CursorRewindStaff(header, 0);
          // The last staff stays entered because the call below does nothing outside a staff.
          if (i < staves - 1) CursorLeaveStaff(header, 0);
        }
        if (CursorGetDepth(header, 0) != kDepthStaff) CursorEnterStaff(header, 0, staves - 1);
        if (SystemOpenRoomAfterSignatures(header)) changed = true;
        CursorLeaveStaff(header, 0);
      }
      if (!changed) break;
    }
  }
  if (CursorGetDepth(header, 0) == kDepthStaff) CursorLeaveStaff(header, 0);
  if (onStaff) CursorEnterStaff(header, 0, savedStaff);
  // Comes after the last cursor call, so no seek or staff entry can overwrite the restored slots.
  std::memcpy(row->staffSlots, savedSlots, sizeof savedSlots);
}

// Scales one record for a staff whose height changed by the factor f. Vertical positions scale
// from the staff's top; horizontally only a symbol's own size changes, not its place in the music.
// The column is needed for stems alone.
void RecordScaleVertical(uint8_t* stream, uint8_t* rec, const uint8_t* column, double f) {
  auto scaleY = [&] {
    Put16(rec, record::kTop, Trunc(Top(rec) * f));
    Put16(rec, record::kBottom, Trunc(Bottom(rec) * f));
  };
  if (Is(rec, "barl")) {
    scaleY();
    const int o = XOffset(rec);
    // Keeps the barline's anchor where it was while its offset scales. With left 100, offset 10
    // and f = 2, the left edge becomes 90 and the offset 20, so the anchor remains at 110.
    const int left = Left(rec) + Trunc(o * (1 - f));
    const int right = left + o + Trunc(f * (Right(rec) - left - o));
    Put16(rec, record::kLeft, left);
    Put16(rec, record::kRight, right);
    Put16(rec, record::kXOffset, Trunc(o * f) & 0xFF);
    const int w = StaffWidth(stream);
    // Rounding or a changed offset may carry the anchor off the staff, so it is brought back
    // within 0..width.
    const int anchor = Left(rec) + XOffset(rec);
    if (anchor < 0) MoveX(rec, -anchor);
    else if (anchor > w) MoveX(rec, w - anchor);
  } else if (IsAny(rec, {"beam", "tupl", "tril", "tri-", "dyna", "dyn-", "rept", "rep-"})) {
    scaleY();
  } else if (IsAny(rec, {"clef", "kysg", "tmsg", "dyns", "temp", "repe", "grcn", "vrte"})) {
    scaleY();
    // The left edge stays and the width scales: 20 units at f = 1.5 gain 10 on the right.
    Put16(rec, record::kRight, Right(rec) + Trunc((Right(rec) - Left(rec)) * (f - 1)));
  } else if (Is(rec, "not~")) {
    if (rec[note::kAccidental] != 0)
      Put16(rec, note::kAccidentalDistance, Trunc(Get16(rec, note::kAccidentalDistance) * f) & 0xFF);
  } else if (Is(rec, "stem")) {
    if (!column) return;
    scaleY();
    Put16(rec, record::kRight, Right(rec) + Trunc((Right(rec) - Left(rec)) * (f - 1)));
    // A stem set off from its column keeps that offset in proportion: 8 units at f = 1.5 become
    // 12. It is then pulled back if it sticks out beyond the column's right edge, which the walk
    // has already scaled.
    if (Left(rec) != Left(column)) MoveX(rec, Trunc((Left(rec) - Left(column)) * (f - 1)));
    if (Right(rec) > Right(column)) MoveX(rec, Right(column) - Right(rec));
  } else if (IsAny(rec, {"tieb", "tie-", "slur", "slu-"})) {
    scaleY();
    for (size_t at : {curve::kP0Y, curve::kP1Y, curve::kP2Y, curve::kP3Y}) Put16(rec, at, Trunc(Get16(rec, at) * f));
  }
}

// Expects the rectangle to have its new height already, with a as the growth: height 40 and a = 8
// give 40 / 32 = 1.25. Nothing happens when the old height would be zero or less. The slot's
// chord, stem and note are left at the last ones walked.
void StaffScaleVertical(ScoreHeader* header, int a) {
  uint8_t* stream = CursorStream(header, 0);
  StaffSlot* slot = CursorSlot(header, 0);
  if (!stream || !slot) return;
  const int h = StaffHeight(stream);
  if (h - a <= 0 || Get16(stream, stream::kSendOffset) < 0) return;
  const double f = static_cast<double>(h) / (h - a);
  const uint8_t* column = nullptr;
  std::vector<TieEntry> ties;
  WalkRecords(stream, [&](int offset, uint8_t* rec) {
    if (Is(rec, "vrte") || Is(rec, "grcn")) {
      // The column has to be known before its stems arrive, since their offset and right limit are
      // measured against it.
      slot->chord = static_cast<int16_t>(offset);
      column = rec;
    } else if (Is(rec, "stem")) {
      slot->stem = static_cast<int16_t>(offset);
    } else if (Is(rec, "not~")) {
      slot->note = static_cast<int16_t>(offset);
    } else if (Is(rec, "tieb")) {
      TieEntry t{GetU16(rec, tie::kId), offset, {}};
      NoteTiePoint(header, &t.point);
      ties.push_back(t);
    } else if (Is(rec, "tie-")) {
      if (const TieEntry* start = FindTie(ties, GetU16(rec, tie::kId))) ReshapeTie(header, *start, offset, rec);
    }
    RecordScaleVertical(stream, rec, column, f);
    return true;
  });
}
