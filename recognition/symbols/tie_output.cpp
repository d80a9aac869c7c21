// Ties and slurs into the score: each curve handed to the score side's placement, a second try for
// those that wrote nothing, and the walk that joins the two notes of every tie on its staff.
#include <algorithm>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"

int CLineLocalizer::OutputCurve(CLineCandidate& c, ScoreHeader* header, int row, int extended) {
  // Both results are cleared before anything can fail, so a curve whose staff isn't found, or
  // whose placement throws, reads as unwritten and carries no resolution from an earlier try.
  c.scoreLink = 0;
  c.resolution = CurveResolution{};
  if (!SeekPageStaff(header, row, c.stave)) return 0;
  CurvePlacement p;
  p.extent = c.extent;
  p.ends = RECT{c.ends[0], c.ends[1], c.ends[2], c.ends[3]};
  p.side = c.cup ? 2 : 1;
  p.staffList = staffList;
  p.buffers = workBuffers;
  p.stave = c.stave;
  p.extended = extended;
  if (page) p.unit = std::max<int>(1, page->unit);
  p.resolution = &c.resolution;
  if (owner) p.stages = &owner->Stages();
  // Placement works on a local copy of the kind, so c.kind changes only once the call has
  // returned; an exception leaves it as it was.
  int kind = c.kind;
  const int written = OutputEngine().PlaceTieOrSlur(header, row, p, &kind);
  c.kind = kind;
  c.scoreLink = written ? 1 : 0;
  return c.scoreLink;
}

void CLineLocalizer::OutputCurvesAgain(ScoreHeader* header, int row) {
  for (size_t i = 0; i < curves.size(); ++i) {
    CLineCandidate& c = *curves[i];
    if (!c.IsCurve() || c.scoreLink) continue;
    // Looks for ties on the same stave that share some of this curve's horizontal span; touching
    // edges count as overlap. One tie can set both flags when its box reaches past the curve's at
    // top and bottom. Only a curve with both flags set is retried with extended 0, others with 1.
    bool above = false, below = false;
    for (const auto& o : curves) {
      if (above && below) break;
      if (o.get() == &c || o->kind != line_kind::kTie || o->stave != c.stave) continue;
      if (o->extent.right < c.extent.left || c.extent.right < o->extent.left) continue;
      above = above || o->box.top < c.box.top;
      below = below || o->box.bottom > c.box.bottom;
    }
    if (MeetsTuplet(c.extent)) continue;
    try {
      OutputCurve(c, header, row, above && below ? 0 : 1);
    } catch (const CLocExc&) {
      c.scoreLink = 0;
    }
  }
}

int CLineLocalizer::JoinTiedNotes(ScoreHeader* header, int row) {
  try {
    return OutputEngine().JoinTiedNotes(header, row, *this);
  } catch (const CLocExc&) {
    return 0;
  }
}

// Judges direction from the white gap left of the ink run holding the note. Going up it counts
// rows whose gap is wider than the first usable one, going down rows whose gap is narrower. Counts
// of 1 up and 6 down give 1; 3 and 6 differ by less than 4 and give 0, undecided.
int CLineLocalizer::TieDirectionAtNote(POINT note) const {
  if (!page || note.x < 0 || note.y < 0 || note.x >= page->geometry.width || note.y >= page->geometry.height) return 0;
  int start = note.x, end = 0;
  if (RowRun(start, end, note.y) != 0) return 0;
  const int x = start - 1, hw = HeadWidth();
  if (x < 0) return 0;
  auto count = [&](int step) {
    int reference = -1, n = 0;
    for (int y = note.y; y >= 0 && y < page->geometry.height; y += step) {
      int a = x, e = 0;
      if (RowRun(a, e, y) == 0) break;  // black at x: the walk ends
      const int g = x - a;
      // A gap of a head's width or more is skipped, neither counted nor taken as the reference.
      if (g >= hw) continue;
      if (reference < 0) reference = g;
      else if (step < 0 ? g > reference : g < reference) ++n;
    }
    return n;
  };
  const int up = count(-1), down = count(1);
  if (std::abs(up - down) < 4) return 0;
  return down > up ? 1 : -1;
}

// One pass over the staff's records as a state machine holding record indices. A join needs a tie
// start t, a first note f, a second note of the same position after a later stem, and a tie end
// with the start's id; the last two may come in either order, held in s or e. While a is 0 the
// walk is still at chord c; a nonzero a means a later stem was reached with the tie pending.
int WalkTiedNotes(TieWalkStaff& staff) {
  std::vector<TieWalkRecord> records = staff.Read();
  constexpr int kNone = -1;
  int c = kNone, n = 0, p = 0, f = kNone, s = kNone, t = kNone, e = kNone;
  int32_t a = 0;
  bool slurOpen = false;
  int slurWidth = 0, joins = 0;
  const size_t limit = records.size() + 1;  // each join consumes its tie: a walk never joins more
  auto count = [&]() { return c == kNone ? 0 : records[size_t(c)].noteCount; };
  auto decrease = [&]() {
    // Once more notes have passed than chord c holds, the pending tie start is dropped.
    if (--n < 0) t = kNone;
  };
  // Joins F and the second note; true when they were tied.
  auto join = [&](int second, int tieEnd) {
    const TieWalkRecord& note = records[size_t(second)];
    int direction = staff.DirectionAtNote(note.offset);
    // With no direction from the page, the highest position seen since the last stem gets -1 and
    // others 1: after positions 3 and 5, the 5 gets -1 and the 3 gets 1.
    if (direction == 0) direction = note.position == p ? -1 : 1;
    // Inside an open slur, a tie nearly as wide as the slur is refused: against a slur of 100, a
    // width of 85 is rejected and 70 goes on.
    if (slurOpen && records[size_t(tieEnd)].width >= 0.8 * slurWidth) return false;
    return staff.Join(records[size_t(f)].offset, note.offset, direction);
  };
  // After a join that changed the staff, the walk reads it again and goes on at the chord stem.
  auto resumeAtChord = [&](size_t* i) {
    const int32_t offset = records[size_t(c)].offset;
    // Reading again replaces the vector, so old indices and the loop's reference r are invalid
    // afterwards. Callers clear f, s, t and e first, and c is found again by its stem's offset; if
    // that offset is gone, the walk ends.
    records = staff.Read();
    for (size_t k = 0; k < records.size(); ++k)
      if (records[k].offset == offset && records[k].tag == TieWalkRecord::kStem) {
        c = int(k);
        *i = k;
        return true;
      }
    return false;
  };

  for (size_t i = 0; i < records.size(); ++i) {
    const TieWalkRecord& r = records[i];
    switch (r.tag) {
      case TieWalkRecord::kStem:
        a = r.offset;
        // The stem starts a new chord unless a tie start and first note are still waiting for
        // their end; then c stays at the tie's own chord.
        if (t == kNone || e != kNone || f == kNone) {
          t = f = e = kNone;
          a = 0;
          c = int(i);
        }
        s = kNone;
        n = count();
        p = 0;
        break;
      case TieWalkRecord::kNote:
        p = std::max(p, r.position);
        if (f != kNone) {
          if (s != kNone || a == 0) {
            if (a == 0) decrease();
          } else if (r.position == records[size_t(f)].position) {
            if (e != kNone) {
              const bool joined = join(int(i), e) && ++joins;
              f = t = kNone;
              a = 0;
              e = kNone;
              n = count();
              if (joined) {
                decrease();
                // If the stem is record 0, the decrement wraps and the loop's increment brings the
                // index back to 0.
                if (size_t(joins) < limit && resumeAtChord(&i)) --i;  // the loop's step lands on the stem
                else return joins;
              } else if (r.tieFlags & 0xF0) {
                decrease();
              } else {
                // The refused second note may itself be the first note of a following tie.
                f = int(i);
              }
            } else {
              s = int(i);
            }
          } else {
            s = kNone;
            if (a == 0) decrease();
          }
        } else if (r.tieFlags & 0xF0) {
          if (a == 0) decrease();
        } else {
          f = int(i);
        }
        break;
      case TieWalkRecord::kTieStart:
        if (t == kNone) t = int(i);
        break;
      case TieWalkRecord::kSlurStart:
        slurOpen = true;
        slurWidth = r.width;
        break;
      case TieWalkRecord::kSlurEnd:
        slurOpen = false;
        break;
      case TieWalkRecord::kTieEnd:
        if (t == kNone || r.id != records[size_t(t)].id) break;
        if (f == kNone || s == kNone) {
          // The end came before its second note, so it waits for a note of matching position;
          // another stem discards it.
          e = int(i);
        } else {
          const bool joined = join(s, int(i)) && ++joins;
          s = t = f = e = kNone;
          a = 0;
          n = count();
          if (joined) {
            if (size_t(joins) < limit && resumeAtChord(&i)) --i;
            else return joins;
          }
        }
        break;
      default:
        break;
    }
  }
  return joins;
}
