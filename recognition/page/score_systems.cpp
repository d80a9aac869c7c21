/*
 * Turns tracked staves into systems, staves and staff tables of the score page under cursor row 0.
 * GroupStavesIntoSystems drives the rest: clustering comes first because it sets the spacing that
 * sample repair uses and the kinds that staff entries refer to. A first pass cuts the staff list
 * into linked groups and inserts them while collecting the page's extremes. A second pass enters
 * the new systems again to write what depends on those extremes or on the following system.
 */
#include "recognition/page/score_systems.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

struct HeightCluster {
  int sum = 0, count = 0;
  // Rounded mean; count is never zero here, since a cluster is created with its first height.
  int Mean() const { return (sum + (count + 1) / 2) / count; }
};

int KindCount(const uint8_t* kinds) { return std::clamp<int>(GetU16(kinds, 0), 0, kMaxStaffKinds); }

// A staff's rectangle on the page: its first sample's x, top and bottom line, its last sample's x.
ShortRect SampleRect(const StaffRecord& s) {
  ShortRect r{};
  r.Assign(s.sample(0)[0], s.sample(0)[1], s.lastSample()[0], s.sample(0)[5]);
  return r;
}

// Bits one, next only, previous only from a link value (4 to the next staff, 8 from the previous).
int LinkBits(int link, int one) {
  // With one = 0x10, a link of 4 gives 0x30, 8 gives 0x50 and 12 gives 0x10 alone.
  const bool next = link & 4, previous = link & 8;
  int bits = 0;
  if (next || previous) bits |= one;
  if (next && !previous) bits |= one << 1;
  if (previous && !next) bits |= one << 2;
  return bits;
}

}  // namespace

int NearestStaffKind(int height, const uint8_t* kinds) {
  if (!kinds) return 0;
  int best = 0, bestDistance = -1;
  for (int k = 0; k < KindCount(kinds); ++k) {
    const int d = std::abs(height - StaffKindHeight(kinds, k));
    if (bestDistance < 0 || d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

int ClusterStaffKinds(ScoreHeader* header, StaffList& list) {
  uint8_t* kinds = ScoreGetStaffKindTable(header);
  if (!kinds) return 1;
  std::vector<HeightCluster> clusters;
  for (int i = 0; i < list.count; ++i) {
    StaffRecord& s = list.staves[i];
    if (s.samples() < 1) continue;
    const int h = s.sample(0)[5] - s.sample(0)[1];
    // Five lines span four spaces, so the spacing is a rounded quarter of the height: 82 gives 21.
    s.spacing = (h + 2) / 4;
    int nearest = -1, distance = 0;
    for (size_t c = 0; c < clusters.size(); ++c) {
      const int d = std::abs(clusters[c].Mean() - h);
      if (nearest < 0 || d < distance) {
        nearest = static_cast<int>(c);
        distance = d;
      }
    }
    // A height beyond the sixteenth cluster joins the nearest one.
    if (nearest >= 0 && (distance <= 4 || clusters.size() >= kMaxStaffKinds)) {
      clusters[nearest].sum += h;
      ++clusters[nearest].count;
    } else {
      clusters.push_back({h, 1});
    }
  }
  std::vector<int> heights;
  for (const HeightCluster& c : clusters) {
    // Rounds to a multiple of 4, 81 to 80 and 82 to 84; the test below then merges heights 4 apart
    // and keeps those 8 apart.
    const int h = (c.Mean() + 2) & ~3;
    if (std::any_of(heights.begin(), heights.end(), [h](int e) { return std::abs(h - e) < 5; })) continue;
    heights.push_back(h);
  }
  int count = KindCount(kinds);
  for (int h : heights) {
    bool known = false;
    for (int k = 0; k < count && !known; ++k) known = std::abs(h - StaffKindHeight(kinds, k)) <= 2;
    // A full table takes no more kinds: such staves get the nearest kind when they are placed.
    if (known || count >= kMaxStaffKinds) continue;
    // Records are six bytes long and follow the 16-bit count, so index 2 starts at byte 14; the
    // count is raised after its record is filled.
    Put16(kinds, 2 + 6 * static_cast<size_t>(count), 5);
    Put16(kinds, 4 + 6 * static_cast<size_t>(count), h);
    Put16(kinds, 6 + 6 * static_cast<size_t>(count), 0);
    Put16(kinds, 0, ++count);
  }
  return 1;
}

// The top line is the reference and is not moved; four agreeing lines need no repair. With spacing
// 20, tolerance 8 and lines at 100, 121, 140, 175 and 181, the fourth line is 15 off. The others
// put the top at 101, 100 and 101, so top becomes 101 and the fourth line moves to 161.
int RepairStaffSample(int32_t* sample, int spacing, int tolerance) {
  // Line j + 1 against the top line, j spacings below it.
  bool consistent[5] = {};
  int good = 0, sum = 0;
  for (int j = 1; j <= 4; ++j) {
    consistent[j] = std::abs(j * spacing - (sample[j + 1] - sample[1])) <= tolerance;
    if (!consistent[j]) continue;
    ++good;
    sum += sample[j + 1] - j * spacing;
  }
  // Fewer than three agreeing lines give no estimate: the sample stays as found.
  if (good != 3) return 0;
  const int top = (sum + 2) / 3;
  int moved = 0;
  for (int j = 1; j <= 4; ++j)
    if (!consistent[j]) {
      sample[j + 1] = top + j * spacing;
      ++moved;
    }
  return moved;
}

int StaffConnectionFlags(const StaffRecord& staff) {
  return LinkBits(staff.barlineFlags, 0x01) | LinkBits(staff.bracketLink, 0x10) |
         LinkBits(staff.braceLink, 0x100);
}

int GroupStavesIntoSystems(ScoreStore* store, ScoreHeader* header, RecognitionPage& page) {
  StaffList* list = page.staffList;
  BlockCursor* row = CursorRow(header, 0);
  if (!list || list->count <= 0 || !row || row->depth < kDepthPage) return 0;
  if (row->depth > kDepthPage) CursorLeaveSystem(header, 0);
  // New systems follow those the page already has.
  const int firstSystem = CursorGetSystemCount(header, 0) > 0 ? CursorGetSystemCount(header, 0) : 0;
  if (firstSystem > 0 && !CursorEnterSystem(header, 0, firstSystem - 1)) return 0;

  ClusterStaffKinds(header, *list);
  const uint8_t* kinds = ScoreGetStaffKindTable(header);
  const int count = std::min(list->count, kMaxStaves);
  struct System {
    // Inclusive indices into the staff list; last falls short of the group when a staff could not
    // be inserted.
    int first, last;
    ShortRect rect;
  };
  std::vector<System> systems;
  std::vector<ShortRect> staves(static_cast<size_t>(count));
  int minLeft = 0x7FFF, minTop = 0x7FFF, maxRight = -0x8000;
  for (int a = 0; a < count;) {
    int b = a;
    while (b + 1 < count && (list->staves[b].links & 4)) ++b;
    ShortRect rect{};
    int left = 0x7FFF, right = -0x8000;
    for (int i = a; i <= b; ++i) {
      left = std::min<int>(left, list->staves[i].sample(0)[0]);
      right = std::max<int>(right, list->staves[i].lastSample()[0]);
    }
    rect.Assign(left, list->staves[a].sample(0)[1], right, list->staves[b].sample(0)[5]);
    // A failed insertion ends the pass; the systems made until then are still finished below.
    if (!ScoreInsertSystem(store, header, kNextIndex, &rect)) break;
    uint8_t* table = CursorGetStaffTable(header, 0);
    Put16(table, staff_table::kSet, 1);
    int made = 0;
    for (int i = a; i <= b; ++i) {
      StaffRecord& s = list->staves[i];
      // Repair must precede SampleRect, which takes the staff's bottom from the fifth line of the
      // first sample.
      for (int k = 0; k < s.samples(); ++k) RepairStaffSample(s.sample(k), s.spacing, 4 * page.unit);
      const ShortRect r = SampleRect(s);
      staves[i] = r;
      minLeft = std::min<int>(minLeft, r.left);
      minTop = std::min<int>(minTop, r.top);
      maxRight = std::max<int>(maxRight, r.right);
      if (!CursorInsertStaff(header, kNextIndex, &r)) break;
      uint8_t* entry = staff_table::Entry(table, i - a);
      entry[staff_table::kPosition] = static_cast<uint8_t>(i - a);
      entry[staff_table::kKind] = static_cast<uint8_t>(NearestStaffKind(r.bottom - r.top, kinds));
      // The gap is known once the lower staff is measured, so it goes into the entry above: a
      // bottom at 480 and a top at 560 store 80.
      if (i > a) Put16(staff_table::Entry(table, i - a - 1), staff_table::kDistance, r.top - staves[i - 1].bottom);
      ++made;
    }
    Put16(table, staff_table::kCount, made);
    systems.push_back({a, a + made - 1, rect});
    a = b + 1;
  }
  if (systems.empty()) return 0;

  if (uint8_t* format = CursorGetPageFormat(header, 0)) {
    Put16(format, page_format::kTopMargin, minTop);
    Put16(format, page_format::kBottomMargin, 0);
    Put16(format, page_format::kLeftMargin, minLeft);
    Put16(format, page_format::kRightMargin, Get16(format, page_format::kWidth) - maxRight);
  }

  for (size_t k = 0; k < systems.size(); ++k) {
    const System& sys = systems[k];
    if (!CursorEnterSystem(header, 0, firstSystem + static_cast<int>(k))) continue;
    uint8_t* table = CursorGetStaffTable(header, 0);
    // The indent is relative to the leftmost new staff, whose x became the left margin.
    Put16(table, staff_table::kLeftIndent, sys.rect.left - minLeft);
    Put16(table, staff_table::kRightIndent, 0);
    const bool lastSystem = k + 1 == systems.size();
    int height = 0, widest = 0;
    for (int i = sys.first; i <= sys.last; ++i) {
      uint8_t* entry = staff_table::Entry(table, i - sys.first);
      const int kindHeight = StaffKindHeight(kinds, entry[staff_table::kKind]);
      height += kindHeight;
      // Serves as the distance below the page's last staff, which has no next system to measure
      // to: kinds of height 80 with a gap of 190 give 190, with a gap of 100 they give 160.
      widest = std::max(widest, 2 * kindHeight);
      if (i < sys.last) {
        height += Get16(entry, staff_table::kDistance);
        widest = std::max<int>(widest, Get16(entry, staff_table::kDistance));
      } else if (!lastSystem) {
        // The last staff of a system keeps the distance to the next system.
        Put16(entry, staff_table::kDistance, staves[systems[k + 1].first].top - staves[i].bottom);
      }
      Put16(entry, staff_table::kGroups, StaffConnectionFlags(list->staves[i]));
      if (!CursorEnterStaff(header, 0, i - sys.first)) continue;
      // The staff takes the system's left and right and its kind's height in place of its measured
      // ones, so the staves of a system line up.
      CursorGetStaffRect(header, 0)->Assign(sys.rect.left, staves[i].top, sys.rect.right, staves[i].top + kindHeight);
      StreamInitialize(header);
    }
    if (lastSystem) Put16(staff_table::Entry(table, sys.last - sys.first), staff_table::kDistance, widest);
    ShortRect* rect = CursorGetSystemRect(header, 0);
    // Two staves of kind height 80 with a gap of 100 make the system 260 high.
    rect->bottom = static_cast<int16_t>(rect->top + height);
  }
  CursorLeaveSystem(header, 0);
  return 1;
}
