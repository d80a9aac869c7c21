/*
 * Sorts the stems of a measure's columns into playback voices and works out when each column
 * starts and how long its stems sound. AssignColumnVoices must take the columns from left to
 * right, since it compares each stem with those already placed, and ComputeColumnTimes then starts
 * the column where its voices end. LayoutMeasure runs this over the measure and settles its
 * length. Grace columns are passed over at first and timed later, either on the beat, at the main
 * column's cost, or before it, at the cost of an earlier note.
 */
#include "playback/voice_layout.h"

#include <algorithm>
#include <climits>

#include "score/model/record_fields.h"

namespace {

// A slot's stem is an offset into the records, and 0 marks an empty slot. A slot number out of
// range simply has no stem.
bool HasStem(const PlaybackColumn& c, int slot) { return slot >= 0 && slot < render::kMaxSlots && c.voiceSlots[static_cast<size_t>(slot)].stem != 0; }
bool IsRest(const PlaybackVoiceSlot& s) { return (s.flags & kSlotRest) != 0; }
// Zero means that no side is known; the callers reject a pair only when both sides are known and
// differ.
uint32_t Side(const PlaybackVoiceSlot& s) { return s.flags & (kSlotSideA | kSlotSideB); }
bool HasDirection(const PlaybackVoiceSlot& s) { return (s.flags & (kSlotStemUp | kSlotStemDown)) != 0; }
bool BeamsRight(const uint8_t* records, const PlaybackVoiceSlot& s) {
  const uint8_t* r = records + s.stem;
  return (r[stem::kFlags] & stem::kBeamed) && (r[stem::kBeamLines] & stem::kBeamLinesRightMask);
}
bool BeamedFromLeft(const uint8_t* records, const PlaybackVoiceSlot& s) {
  const uint8_t* r = records + s.stem;
  return (r[stem::kFlags] & stem::kBeamed) && (r[stem::kBeamLines] & stem::kBeamLinesLeftMask);
}

// The bits outside the mask carry flags such as kLengthFromSignature, so a length must pass
// through here before it is added to a time.
int32_t SlotLength(const PlaybackVoiceSlot& s) { return static_cast<int32_t>(s.length & render::kLengthMask); }

// End of voice v at column i: the start of its last stem at or before i plus that stem's length.
int32_t VoiceEnd(const MeasurePlaybackTable& t, int i, int v, bool skipGrace, bool* found) {
  *found = false;
  // Walks back from column i to the voice's last stem; one starting at 96 with length 96 ends at
  // 192. Column i itself counts even if it is a grace column. `found` tells a voice without stems
  // from one that ends at 0.
  for (int j = i; j >= 0; --j) {
    const PlaybackColumn& c = t.columns[static_cast<size_t>(j)];
    if (skipGrace && c.grace && j != i) continue;
    if (!HasStem(c, v)) continue;
    *found = true;
    const PlaybackVoiceSlot& s = c.voiceSlots[static_cast<size_t>(v)];
    // A stem flagged as a whole rest adds no time unless its column starts the measure.
    if ((s.flags & kSlotWholeRest) && c.start != 0) return c.start;
    return c.start + SlotLength(s);
  }
  return 0;
}

int PreviousColumn(const MeasurePlaybackTable& t, int i, bool skipGrace) {
  for (int j = i - 1; j >= 0; --j)
    if (!skipGrace || !t.columns[static_cast<size_t>(j)].grace) return j;
  return -1;
}

// Nearest earlier stem of voice v with the same grace status (N), and nearest one with notes (W).
void FindEarlier(MeasurePlaybackTable& t, int column, int v, PlaybackVoiceSlot** n, PlaybackVoiceSlot** w) {
  *n = nullptr;
  *w = nullptr;
  // Grace stems are compared only with grace stems and main stems with main stems. N and W are the
  // same slot when the nearest stem has notes; they differ when rests lie between.
  const uint8_t grace = t.columns[static_cast<size_t>(column)].grace ? 1 : 0;
  for (int j = column - 1; j >= 0; --j) {
    PlaybackColumn& c = t.columns[static_cast<size_t>(j)];
    if ((c.grace ? 1 : 0) != grace || !HasStem(c, v)) continue;
    PlaybackVoiceSlot& s = c.voiceSlots[static_cast<size_t>(v)];
    if (!*n) *n = &s;
    if (!IsRest(s)) {
      *w = &s;
      return;
    }
  }
}

// Walks the records behind the stem until its notes are counted and returns the smallest step for
// a stem up, the largest otherwise. A stem without notes gives 127.
int OuterPosition(const uint8_t* records, uint16_t stemOffset) {
  const uint8_t* s = records + stemOffset;
  const int notes = (s[stem::kFlags] & stem::kNoteCountMask) >> stem::kNoteCountShift;
  if (!notes) return 127;
  int low = 255, high = -1;
  const uint8_t* r = s + s[record::kLength];
  // A record of length 0 would never move the walk on, so it ends the loop.
  for (int seen = 0; seen < notes && r[record::kLength];) {
    if (RecordGetKind(r) == kKindNote) {
      low = std::min<int>(low, r[note::kStep]);
      high = std::max<int>(high, r[note::kStep]);
      ++seen;
    } else if (RecordGetKind(r) == kKindVrte || RecordGetKind(r) == kKindStem || RecordGetKind(r) == kKindBarl ||
               RecordGetKind(r) == kKindSend) {
      break;
    }
    r += r[record::kLength];
  }
  if (high < 0) return 127;
  return (s[stem::kFlags] & stem::kUp) ? low : high;
}

}  // namespace


// Sets the start from the voices as they stood at the previous column, then counts which voices
// end next. The column's stems must already be in their voices, because only a voice with a stem
// here can hold the start back.
void ComputeColumnTimes(MeasurePlaybackTable& t, int i, bool skipGrace) {
  PlaybackColumn& col = t.columns[static_cast<size_t>(i)];
  const int p = PreviousColumn(t, i, skipGrace);
  // The column may use more slots than the measure has voices so far, so the larger number is
  // taken.
  const int voices = std::max<int>(t.voiceCount, col.slotCount);
  if (p < 0) {
    col.start = 0;
  } else {
    const int32_t s = t.columns[static_cast<size_t>(p)].start;
    int32_t latest = INT_MIN, smallestAfter = INT_MAX;
    for (int v = 0; v < std::min(voices, render::kMaxSlots); ++v) {
      bool found = false;
      const int32_t end = VoiceEnd(t, p, v, skipGrace, &found);
      if (!found) continue;
      if (HasStem(col, v)) latest = std::max(latest, end);
      if (end > s) smallestAfter = std::min(smallestAfter, end);
    }
    // A stem waits for its own voice. With ends at 96 and 192 after a column at 0, a stem in the
    // first voice alone starts at 96, stems in both start at 192. If no such voice ends after the
    // previous start, the next end of any voice is taken.
    if (latest > s) col.start = latest;
    else col.start = smallestAfter != INT_MAX ? smallestAfter : s;
  }
  col.earliestEnd = INT_MAX;
  col.latestEnd = col.start;
  col.endingAtEarliest = 0;
  col.alreadyEnded = 0;
  // This needs the start set above, as the column's own stems end relative to it. For a start of
  // 96 and ends of 96, 192 and 192, one voice has already ended and two end at the earliest end,
  // 192.
  for (int v = 0; v < std::min(voices, render::kMaxSlots); ++v) {
    bool found = false;
    const int32_t end = VoiceEnd(t, i, v, skipGrace, &found);
    if (!found) continue;
    col.voiceSlots[static_cast<size_t>(v)].voiceEnd = end;
    col.latestEnd = std::max(col.latestEnd, end);
    if (end <= col.start) {
      ++col.alreadyEnded;
    } else if (end < col.earliestEnd) {
      col.earliestEnd = end;
      col.endingAtEarliest = 1;
    } else if (end == col.earliestEnd) {
      ++col.endingAtEarliest;
    }
  }
  // No voice sounds past the start: the earliest end falls back to it, with a count of 0.
  if (col.earliestEnd == INT_MAX) col.earliestEnd = col.start;
}

// Tells whether the stem in stemSlot can go on from voice v's earlier stems: 0 if tuplets, sides,
// beams or height speak against it. A success is not a pure test, since it may set beam flags on
// this stem and on the earlier one.
int CanContinueVoice(MeasurePlaybackTable& t, const uint8_t* records, int column, int v, int stemSlot, int mode) {
  PlaybackColumn& c = t.columns[static_cast<size_t>(column)];
  if (!HasStem(c, stemSlot)) return 0;
  PlaybackVoiceSlot& x = c.voiceSlots[static_cast<size_t>(stemSlot)];
  PlaybackVoiceSlot *n = nullptr, *w = nullptr;
  FindEarlier(t, column, v, &n, &w);
  const bool xNotes = !IsRest(x);
  const bool xLeft = BeamedFromLeft(records, x);
  auto link = [&]() {
    if (w && Side(*w) == Side(x) && BeamsRight(records, *w) && xLeft) {
      w->flags |= kSlotBeamNext;
      x.flags |= kSlotBeamPrevious;
    }
  };
  // A forced stem in a voice anchored by the first column skips the tests below and keeps its
  // place.
  if ((x.flags & kSlotForced) && v == stemSlot && HasStem(t.columns[0], v) &&
      (t.columns[0].voiceSlots[static_cast<size_t>(v)].flags & kSlotAnchored)) {
    link();
    return 1;
  }
  // A voice with no earlier stem takes whatever comes, which is how a new voice opens in an unused
  // slot.
  if (!n) return 1;
  // In mode 1, or with a single voice in mode 0, there is little to confuse, so the side and
  // height tests are relaxed.
  const bool g = mode == 1 || (mode == 0 && t.voiceCount < 2 && c.slotCount < 2);
  // Tuplets: a continued tuplet must be one of the voice's.
  for (int i = 0; i < x.tupletCount; ++i) {
    const TupletRef& r = x.tuplets[static_cast<size_t>(i)];
    // Kinds with the low bit set are exempt here and kind 2 in the loop below; a reference of kind
    // 0 has to match in both directions.
    if (r.kind & 1) continue;
    bool ok = false;
    for (int j = 0; j < n->tupletCount; ++j) ok |= n->tuplets[static_cast<size_t>(j)].value == r.value;
    if (!ok) return 0;
  }
  for (int j = 0; j < n->tupletCount; ++j) {
    const TupletRef& r = n->tuplets[static_cast<size_t>(j)];
    if (r.kind == 2) continue;
    bool ok = false;
    for (int i = 0; i < x.tupletCount; ++i) ok |= x.tuplets[static_cast<size_t>(i)].value == r.value;
    if (!ok) return 0;
  }
  if (xNotes && w && !(g && !BeamsRight(records, *w) && !xLeft))
    if (Side(*w) && Side(x) && Side(*w) != Side(x)) return 0;
  if ((IsRest(*n) || IsRest(x)) && mode == 0 && !g)
    if (Side(*n) && Side(x) && Side(*n) != Side(x)) return 0;
  // The beam must agree on both sides: an open beam on the voice's last notes needs a stem beamed
  // from the left, and the other way round. Rests in between do not matter, as W skips them.
  if (xNotes) {
    if (!w && xLeft) return 0;
    if (w && BeamsRight(records, *w) != xLeft) return 0;
  }
  if (mode == 0 && !g && !xLeft && !(HasDirection(*n) && HasDirection(x))) {
    const uint8_t* a = records + n->stem;
    const uint8_t* b = records + x.stem;
    const int at = Get16(a, record::kTop), ab = Get16(a, record::kBottom);
    const int bt = Get16(b, record::kTop), bb = Get16(b, record::kBottom);
    const int ha = ab - at, hb = bb - bt;
    // Boxes that share less than a quarter of the smaller height are taken for different voices.
    // Two boxes 40 high need 10: 0 to 40 and 36 to 76 share 4 and fail, 0 to 40 and 30 to 70 share
    // 10 and pass.
    if (ha > 0 && hb > 0 && std::min(ab, bb) - std::max(at, bt) < std::min(ha, hb) / 4) return 0;
  }
  link();
  return 1;
}

// Moves the stems of one main column into voice slots and times the column. Returns 0 only for an
// index past the columns; grace columns are left untouched with a result of 1.
int AssignColumnVoices(MeasurePlaybackTable& t, const uint8_t* records, int ci) {
  if (ci >= t.columnCount) return 0;
  PlaybackColumn& c = t.columns[static_cast<size_t>(ci)];
  if (c.grace) return 1;
  int first = 0;
  while (first < ci && t.columns[static_cast<size_t>(first)].grace) ++first;
  // The first main column has nothing to continue, so its slots become the voices. Forced stems
  // are anchored there, which later keeps their voices from being moved.
  if (first == ci) {
    t.voiceCount = std::max<uint16_t>(t.voiceCount, std::min<uint16_t>(c.slotCount, render::kMaxSlots));
    for (auto& s : c.voiceSlots)
      if (s.stem && (s.flags & kSlotForced)) s.flags |= kSlotAnchored;
    ComputeColumnTimes(t, ci, true);
    return 1;
  }
  const int prev = PreviousColumn(t, ci, true);
  const PlaybackColumn& p = t.columns[static_cast<size_t>(prev)];
  const int voicesPerStaff = std::clamp<int>(t.voicesPerStaff, 1, render::kMaxSlots);
  int limit = std::max<int>(voicesPerStaff, t.voiceCount);
  limit = std::min(limit, render::kMaxSlots);
  // The stems in slot order, placed into voices.
  PlaybackVoiceSlot stems[render::kMaxSlots];
  int stemCount = 0;
  for (int s = 0; s < render::kMaxSlots; ++s)
    if (c.voiceSlots[static_cast<size_t>(s)].stem) stems[stemCount++] = c.voiceSlots[static_cast<size_t>(s)];
  int target[render::kMaxSlots];
  bool placed = false;
  // Chained: the voices ending first are continued by the column's stems in order.
  if (p.endingAtEarliest == stemCount && p.alreadyEnded == 0 && stemCount > 0) {
    int k = 0;
    // Collects the voices that end exactly when the next one does, lowest first, so that stem
    // order and voice order agree.
    for (int v = 0; v < render::kMaxSlots && k < stemCount; ++v) {
      bool found = false;
      if (VoiceEnd(t, prev, v, true, &found) == p.earliestEnd && found) target[k++] = v;
    }
    if (k == stemCount) {
      PlaybackColumn saved = c;
      bool all = true;
      // The test reads its stem from the column, so the column holds one stem at a time in the
      // slot being tried. The stem is copied back to keep beam flags set by the test, and the
      // column is restored afterwards.
      for (int i = 0; i < stemCount && all; ++i) {
        for (auto& s : c.voiceSlots) s = PlaybackVoiceSlot{};
        c.voiceSlots[static_cast<size_t>(target[i])] = stems[i];
        all = CanContinueVoice(t, records, ci, target[i], target[i], 0) != 0;
        stems[i] = c.voiceSlots[static_cast<size_t>(target[i])];
      }
      c = saved;
      placed = all;
    }
  }
  if (!placed) {
    int next = 0;
    for (int i = 0; i < stemCount; ++i) {
      const int remaining = stemCount - i - 1;
      // Leaves a voice for each stem still to come: with a limit of 4 and three stems, the first
      // may go up to voice 1, the second to 2 and the third to 3.
      const int last = limit - 1 - remaining;
      int chosen = -1;
      for (int v = next; v <= last && chosen < 0; ++v) {
        for (auto& s : c.voiceSlots) s = PlaybackVoiceSlot{};
        c.voiceSlots[static_cast<size_t>(v)] = stems[i];
        if (CanContinueVoice(t, records, ci, v, v, 0)) chosen = v;
        stems[i] = c.voiceSlots[static_cast<size_t>(v)];
      }
      if (chosen < 0 && t.voiceCount < limit) {
        // No voice continues it, but one more fits: a stem that belongs above a voice opens a new
        // voice in that voice's slot, and the voices from there move one slot on in the earlier
        // columns (anchored ones keep their places).
        for (int v = next; v < t.voiceCount && chosen < 0; ++v) {
          for (auto& s : c.voiceSlots) s = PlaybackVoiceSlot{};
          c.voiceSlots[static_cast<size_t>(v)] = stems[i];
          // Only a stem that belongs above the voice goes on. With both slots equal, a forced stem
          // or an anchored voice compares as 0, so neither is pushed aside.
          if (CompareVoiceOrder(t, records, ci, v, v) >= 0) continue;
          ShiftVoiceSlot(t, v, 1, 0, ci - 1, kSlotAnchored);
          ++t.voiceCount;
          chosen = v;
        }
      }
      if (chosen < 0) {
        // No voice continues it: the last allowed one, or the next free slot when that is taken.
        chosen = std::min(std::max(next, last), render::kMaxSlots - 1);
        t.flags |= kMeasureVoiceOverflow;
      }
      target[i] = chosen;
      // Later stems look only at later voices, so the stems do not cross.
      next = chosen + 1;
    }
  }
  for (auto& s : c.voiceSlots) s = PlaybackVoiceSlot{};
  uint8_t count = 0;
  for (int i = 0; i < stemCount; ++i) {
    const int v = std::min(target[i], render::kMaxSlots - 1);
    c.voiceSlots[static_cast<size_t>(v)] = stems[i];
    c.voiceSlots[static_cast<size_t>(v)].flags |= kSlotMatched;
    // The slot count is the highest used slot plus one, not the number of stems; there may be
    // gaps.
    count = static_cast<uint8_t>(std::max<int>(count, v + 1));
  }
  c.slotCount = count;
  t.voiceCount = std::max<uint16_t>(t.voiceCount, count);
  // Timing comes last because the start depends on the voices the stems ended up in.
  ComputeColumnTimes(t, ci, true);
  return 1;
}

namespace {

// Slot of column m whose outer note lies nearest to the grace stem's.
int ClosestVoice(const MeasurePlaybackTable& t, const uint8_t* records, int m, const PlaybackVoiceSlot& grace) {
  const int g = OuterPosition(records, grace.stem);
  int best = 0, bestDistance = INT_MAX;
  const PlaybackColumn& c = t.columns[static_cast<size_t>(m)];
  for (int v = 0; v < render::kMaxSlots; ++v) {
    if (!c.voiceSlots[static_cast<size_t>(v)].stem) continue;
    const int d = std::abs(OuterPosition(records, c.voiceSlots[static_cast<size_t>(v)].stem) - g);
    // Only a strictly smaller distance replaces the best, so the lower slot wins a tie.
    if (d < bestDistance) bestDistance = d, best = v;
  }
  return best;
}

// Puts every stem of a grace run into slot e; returns the run's total length.
int32_t GatherRun(MeasurePlaybackTable& t, const uint8_t* records, int first, int last, int m, int* slot,
                  bool ownSlot = false) {
  // Goes from the run's last column to its first, so the stem next to the main column picks the
  // slot for the others. A forced stem overrides that choice for itself and the columns before it.
  int e = -1;
  int32_t total = 0;
  for (int j = last; j >= first; --j) {
    PlaybackColumn& c = t.columns[static_cast<size_t>(j)];
    // The number counts back from the main column: in a run of three the columns get 3, 2 and 1.
    c.grace = static_cast<uint8_t>(last - j + 1);
    int s = 0;
    while (s < render::kMaxSlots && !c.voiceSlots[static_cast<size_t>(s)].stem) ++s;
    if (s == render::kMaxSlots) continue;
    const bool forced = c.voiceSlots[static_cast<size_t>(s)].flags & kSlotForced;
    if (e < 0 || forced)
      e = forced || ownSlot ? s : (m >= 0 ? ClosestVoice(t, records, m, c.voiceSlots[static_cast<size_t>(s)]) : 0);
    if (s != e) {
      std::swap(c.voiceSlots[static_cast<size_t>(s)], c.voiceSlots[static_cast<size_t>(e)]);
      c.slotCount = static_cast<uint8_t>(std::max<int>(c.slotCount, e + 1));
    }
    total += SlotLength(c.voiceSlots[static_cast<size_t>(e)]);
  }
  *slot = std::max(e, 0);
  return total;
}

// Times a run's columns one after another from `start`, slot-e lengths shifted right by k.
void LayRun(MeasurePlaybackTable& t, const uint8_t* records, int first, int last, int e, int k, int32_t start) {
  // Two stems of 48 with k = 1 and a start of 72 last 24 each and begin at 72 and 96. No length
  // falls below 1, so even a heavily shortened grace note sounds.
  int32_t at = start;
  for (int j = first; j <= last; ++j) {
    PlaybackColumn& c = t.columns[static_cast<size_t>(j)];
    PlaybackVoiceSlot& s = c.voiceSlots[static_cast<size_t>(e)];
    s.length = static_cast<uint32_t>(std::max<int32_t>(SlotLength(s) >> k, 1));
    c.start = at;
    at += SlotLength(s);
    // Beam links only among the measure's own columns (taken-over ones are another stream's).
    if (j > first && j < t.columnCount - t.takenOver) CanContinueVoice(t, records, j, e, e, 0);
  }
}

// Finds the smallest shift at which twice the run fits the room, so the run takes half of it at
// most. A run of 96 in a room of 96 gives k = 1 and takes 48. Doubling in 64 bits cannot overflow,
// and the bound of 30 ends the loop when the room is negative.
int KFor(int32_t total, int32_t room) {
  int k = 0;
  while (k < 30 && ((2 * static_cast<int64_t>(total)) >> k) > room) ++k;
  return k;
}

// Times a run on the beat of its main column m: the run takes its time from m's stems.
// The next run of grace columns met walking back from column j (which moves before the run).
bool NextGraceRun(const MeasurePlaybackTable& t, int& j, int* first, int* last) {
  while (j >= 0 && !t.columns[static_cast<size_t>(j)].grace) --j;
  if (j < 0) return false;
  *last = j;
  while (j >= 0 && t.columns[static_cast<size_t>(j)].grace) --j;
  *first = j + 1;
  return true;
}

void TimeRunOnBeat(MeasurePlaybackTable& t, const uint8_t* records, int first, int last, int m, int e, int32_t total) {
  PlaybackColumn& mc = t.columns[static_cast<size_t>(m)];
  const int k = KFor(total, mc.earliestEnd);
  const int32_t shift = total >> k;
  const int32_t start = mc.start;
  // The main column moves back by the run's time and its stems lose the same amount, so their ends
  // stay put: 192 with length 192 and a shift of 48 becomes 240 with length 144.
  mc.start += shift;
  for (auto& s : mc.voiceSlots)
    if (s.stem) s.length = static_cast<uint32_t>(std::max<int32_t>(SlotLength(s) - shift, 1)) | (s.length & ~render::kLengthMask);
  LayRun(t, records, first, last, e, k, start);
}

}  // namespace

void TimeGraceNotesOnBeat(MeasurePlaybackTable& t, const uint8_t* records) {
  // Runs are taken from the end of the measure back. A run with no column after it has no beat to
  // borrow from, so it follows the column before it at full length.
  for (int j = t.columnCount - 1, first = 0, last = 0; NextGraceRun(t, j, &first, &last);) {
    const int m = last + 1 < t.columnCount ? last + 1 : -1;
    int e = 0;
    const int32_t total = GatherRun(t, records, first, last, m, &e);
    if (m >= 0) {
      TimeRunOnBeat(t, records, first, last, m, e, total);
    } else {
      const int32_t start = first > 0 ? t.columns[static_cast<size_t>(first - 1)].latestEnd : 0;
      LayRun(t, records, first, last, e, 0, start);
    }
  }
}

// Needs the measure's final length, as a run at the end must finish there, so LayoutMeasure has to
// come first. Columns taken over from the next measure must be appended before this call.
void TimeGraceNotesBeforeBeat(MeasurePlaybackTable& t, const uint8_t* records, bool leaveOpeningRun) {
  const int32_t measureEnd = static_cast<int32_t>(t.length & render::kLengthMask);
  const int own = t.columnCount - t.takenOver;
  for (int j = t.columnCount - 1, first = 0, last = 0; NextGraceRun(t, j, &first, &last);) {
    const int m = last + 1 < t.columnCount ? last + 1 : -1;
    int e = 0;
    const bool borrowed = first >= own;
    // The stems of taken-over columns are offsets into another stream. Null records are passed
    // with ownSlot set, so the stems keep their slots and nothing is looked up in this measure's
    // records.
    const int32_t total = GatherRun(t, borrowed ? nullptr : records, first, last, m, &e, borrowed);
    const int32_t runEnd = m >= 0 ? t.columns[static_cast<size_t>(m)].start : measureEnd;
    int p = first - 1;
    while (p >= 0 && t.columns[static_cast<size_t>(p)].grace) --p;
    if (p < 0 && !borrowed) {
      // A run that opens the first measure sounds on the beat; any later measure leaves it to the
      // measure before, whose end it takes.
      if (first == 0 && (leaveOpeningRun || t.startTime > 0)) {
        // Raises the first column to play past the run, and TakeOverGraceColumns reads the same
        // number to hand these columns to the measure before.
        t.firstEmit = static_cast<uint16_t>(std::max<int>(t.firstEmit, last + 1));
      } else if (m >= 0) {
        TimeRunOnBeat(t, records, first, last, m, e, total);
      }
      continue;
    }
    if (p < 0) {
      // Only taken-over columns: they end at the measure end when it has a length.
      if (measureEnd > 0) LayRun(t, records, first, last, e, KFor(total, measureEnd), measureEnd - (total >> KFor(total, measureEnd)));
      else t.firstEmit = static_cast<uint16_t>(std::max<int>(t.firstEmit, last + 1));
      continue;
    }
    // The room reaches from the previous main column to the run's end. From 0 to 192 a run of 192
    // gets k = 1, takes 96 and starts at 96.
    const int k = KFor(total, runEnd - t.columns[static_cast<size_t>(p)].start);
    const int32_t runStart = runEnd - (total >> k);
    // The latest earlier note of voice e that ends after the run's start ends there.
    for (int q = p; q >= 0; --q) {
      PlaybackColumn& c = t.columns[static_cast<size_t>(q)];
      if (c.grace || !c.voiceSlots[static_cast<size_t>(e)].stem) continue;
      PlaybackVoiceSlot& s = c.voiceSlots[static_cast<size_t>(e)];
      // Only the nearest earlier stem in the run's voice can reach into it, so the search ends
      // there whether it was cut or not. The flag bits of the length are kept.
      if (c.start + SlotLength(s) > runStart)
        s.length = static_cast<uint32_t>(std::max<int32_t>(runStart - c.start, 1)) | (s.length & ~render::kLengthMask);
      break;
    }
    LayRun(t, records, first, last, e, k, runStart);
  }
  // LayoutMeasure set the end before any columns were taken over, so it is raised here to let them
  // play.
  t.emitEnd = std::max<uint16_t>(t.emitEnd, t.columnCount);
}

// Places and times the main columns, then derives the measure's length from their ends. With
// graceBeforeBeat the grace columns stay untimed here and are left to TimeGraceNotesBeforeBeat.
int LayoutMeasure(MeasurePlaybackTable& t, const uint8_t* records, bool graceBeforeBeat, bool lockToSignature) {
  for (int i = 0; i < t.columnCount; ++i)
    if (!AssignColumnVoices(t, records, i)) return 0;
  int laid = t.columnCount;
  while (laid > 0 && t.columns[static_cast<size_t>(laid - 1)].grace) --laid;
  if (!graceBeforeBeat) TimeGraceNotesOnBeat(t, records);
  if (laid == 0) {
    // A measure with nothing but grace columns has length 0 and keeps only its repeat mark.
    t.length &= render::kLengthRepeatMark;
    t.lengthPlain = 0;
  } else {
    const PlaybackColumn& last = t.columns[static_cast<size_t>(laid - 1)];
    int32_t end = last.latestEnd;
    // A long note in an early column can outlast the last column, so the latest end of all counts.
    for (int i = 0; i < laid; ++i) end = std::max(end, t.columns[static_cast<size_t>(i)].latestEnd);
    t.lengthPlain = static_cast<uint32_t>(end);
    t.length = static_cast<uint32_t>(end) | (t.length & render::kLengthRepeatMark);
  }
  if (lockToSignature && (t.length & render::kLengthMask)) t.length |= render::kLengthFromSignature;
  // A lone rest in a single voice stands for the whole measure: it becomes a multi-measure rest or
  // takes its length from the signature, and its written value is not relied on.
  if (laid == 1 && t.voiceCount <= 1) {
    PlaybackColumn& c = t.columns[0];
    PlaybackVoiceSlot& s = c.voiceSlots[0];
    if (s.stem && (s.flags & kSlotRest)) {
      const uint8_t value = records[s.stem + stem::kDuration];
      if (value & stem::kMeasureRest) {
        t.length = (t.length & ~render::kLengthFromSignature) | render::kLengthMultiRest;
        t.flags |= kMeasureMultiRest;
      } else if ((value & 0x0F) == 2) {
        t.length |= render::kLengthFromSignature;
        s.length |= render::kLengthFromSignature;
        t.flags |= kMeasureWholeRest;
      }
    }
  }
  t.emitEnd = static_cast<uint16_t>(t.columnCount);
  return 1;
}

// Appends the opening columns that the next measure leaves out, as many as fit, so that they can
// be timed before this measure's end.
void TakeOverGraceColumns(MeasurePlaybackTable& t, const MeasurePlaybackTable& next, uint8_t* nextRecords) {
  const int room = render::kMaxColumns - t.columnCount;
  const int count = std::min<int>(std::min<int>(next.firstEmit, next.columnCount), room);
  for (int i = 0; i < count; ++i) {
    PlaybackColumn& c = t.columns[static_cast<size_t>(t.columnCount + i)];
    c = next.columns[static_cast<size_t>(i)];
    // A provisional mark; GatherRun replaces it with the place in the run.
    c.grace = 1;
  }
  t.columnCount = static_cast<uint16_t>(t.columnCount + std::max(count, 0));
  t.takenOver = static_cast<uint16_t>(std::max(count, 0));
  // The pointer is kept for the appended columns, whose stem offsets refer to that stream, so the
  // next measure's records must stay in place while the table is used.
  t.borrowedRecords = count > 0 ? nextRecords : nullptr;
  t.borrowedEndRecord = next.endRecord;
}

// Returns -1 if the stem in slot a belongs above voice b, 1 if below, and 0 if nothing can be
// said. The surest signs come first: fixed slots, separate boxes, an open beam's side, stem
// direction and last the middle of the boxes.
int CompareVoiceOrder(MeasurePlaybackTable& t, const uint8_t* records, int column, int a, int b) {
  if (column < 0 || column >= render::kMaxColumns || a < 0 || a >= render::kMaxSlots || b < 0 || b >= render::kMaxSlots)
    return 0;
  PlaybackColumn& c = t.columns[static_cast<size_t>(column)];
  if (!HasStem(c, a)) return 0;
  PlaybackVoiceSlot& x = c.voiceSlots[static_cast<size_t>(a)];
  const bool anchored = HasStem(t.columns[0], b) && (t.columns[0].voiceSlots[static_cast<size_t>(b)].flags & kSlotAnchored);
  if ((x.flags & kSlotForced) || anchored) return a > b ? 1 : a < b ? -1 : 0;
  PlaybackVoiceSlot *n = nullptr, *w = nullptr;
  FindEarlier(t, column, b, &n, &w);
  if (!n) return 0;
  const uint8_t* xs = records + x.stem;
  const uint8_t* ns = records + n->stem;
  const int xTop = Get16(xs, record::kTop), xBottom = Get16(xs, record::kBottom);
  const int nTop = Get16(ns, record::kTop), nBottom = Get16(ns, record::kBottom);
  // Positions grow downwards, so a bottom smaller than the other's top lies above it.
  if (xBottom < nTop) return -1;
  if (xTop > nBottom) return 1;
  if (w && BeamsRight(records, *w)) {
    if (w->flags & kSlotSideA) return 1;
    if (w->flags & kSlotSideB) return -1;
  }
  if (HasDirection(*n) && HasDirection(x)) {
    // Compares the edge opposite the stem's direction: the bottom for a stem up, the top
    // otherwise.
    const int xv = (xs[stem::kFlags] & stem::kUp) ? xBottom : xTop;
    const int nv = (ns[stem::kFlags] & stem::kUp) ? nBottom : nTop;
    if (xv != nv) return xv < nv ? -1 : 1;
  }
  // The sums compare the middles without halving: 10 to 30 against 20 to 40 is 40 against 60, so
  // above. A tie counts as below and therefore opens no new voice.
  return xTop + xBottom >= nTop + nBottom ? 1 : -1;
}

// Moves the stems from slot `from` on by `count` slots in each column of the range; those carrying
// a bit of `keep` stay where they are.
void ShiftVoiceSlot(MeasurePlaybackTable& t, int from, int count, int firstColumn, int lastColumn, uint32_t keep) {
  if (count == 0 || from < 0 || from >= render::kMaxSlots) return;
  for (int ci = std::max(firstColumn, 0); ci <= lastColumn && ci < render::kMaxColumns; ++ci) {
    PlaybackColumn& c = t.columns[static_cast<size_t>(ci)];
    // The stems that move, in slot order, and the slots they may take.
    PlaybackVoiceSlot moving[render::kMaxSlots];
    int n = 0;
    for (int s = from; s < render::kMaxSlots; ++s) {
      PlaybackVoiceSlot& slot = c.voiceSlots[static_cast<size_t>(s)];
      if (!slot.stem || (slot.flags & keep)) continue;
      // The stems are lifted out before any is put down, so one that moves cannot land on another
      // still waiting. Stems in slots 1 and 2, moved by 1 from slot 1, end in 2 and 3.
      moving[n++] = slot;
      slot = PlaybackVoiceSlot{};
    }
    int at = std::clamp(from + count, 0, render::kMaxSlots - 1);
    for (int i = 0; i < n; ++i) {
      while (at < render::kMaxSlots && c.voiceSlots[static_cast<size_t>(at)].stem) ++at;
      if (at >= render::kMaxSlots) {
        // No room further on: the nearest free slot before.
        at = render::kMaxSlots - 1;
        while (at >= 0 && c.voiceSlots[static_cast<size_t>(at)].stem) --at;
        if (at < 0) break;
      }
      c.voiceSlots[static_cast<size_t>(at)] = moving[i];
    }
    uint8_t used = 0;
    for (int s = 0; s < render::kMaxSlots; ++s)
      if (c.voiceSlots[static_cast<size_t>(s)].stem) used = static_cast<uint8_t>(s + 1);
    c.slotCount = used;
  }
}
