/*
 * Tells whether an ink shape is a pedal-down or a pedal-release mark, and writes lists of
 * recognised marks into the score. Distance measures the staff's spacing and top line at the
 * candidate, then hands over to one of two shape tests, which answer with a moment distance or -1
 * for a rejected shape. Both tests fill the shared buffer_ with ink profiles, so each profile must
 * be used up before the next one is taken. On output, the list's kind is looked up in a fixed
 * table for the tag and value that its score records get.
 */
#include "recognition/symbols/pedal_marks.h"

#include <algorithm>
#include <cmath>

#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/rest_classifier.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/score.h"
#include "score/model/score_store.h"

namespace {

// The array reference of length 5 admits only four-character tags at compile time; the terminator
// is dropped.
constexpr MarkKindEntry PmE(const char (&tag)[5], uint16_t kind, uint16_t value, uint16_t glyph) {
  return MarkKindEntry{{tag[0], tag[1], tag[2], tag[3]}, kind, value, glyph};
}

// The fingering kinds run twice: values 1-10 with glyphs 105-114, then 11-20 with 129-138.
constexpr MarkKindEntry kPmKinds[] = {
    PmE("bowg", 16549, 0, 121), PmE("bowg", 16550, 1, 122), PmE("brth", 16551, 0, 123),
    PmE("pedl", 16532, 1, 115), PmE("pedl", 16533, 0, 116),
    PmE("fing", 16536, 1, 105), PmE("fing", 16537, 2, 106), PmE("fing", 16538, 3, 107),
    PmE("fing", 16539, 4, 108), PmE("fing", 16540, 5, 109), PmE("fing", 16541, 6, 110),
    PmE("fing", 16542, 7, 111), PmE("fing", 16543, 8, 112), PmE("fing", 16544, 9, 113),
    PmE("fing", 16545, 10, 114),
    PmE("fing", 16536, 11, 129), PmE("fing", 16537, 12, 130), PmE("fing", 16538, 13, 131),
    PmE("fing", 16539, 14, 132), PmE("fing", 16540, 15, 133), PmE("fing", 16541, 16, 134),
    PmE("fing", 16542, 17, 135), PmE("fing", 16543, 18, 136), PmE("fing", 16544, 19, 137),
    PmE("fing", 16545, 20, 138),
};

struct PmReference {
  int kind;
  int32_t moments[6];
  int limit;
};
constexpr PmReference kPmDown{16532, {278, 167, 25, 13, 0, 5}, 45};
constexpr PmReference kPmRelease{16533, {227, 8, 5, 2, 0, 0}, 35};
const PmReference& PmRef(CPedalList::Mark m) { return m == CPedalList::Mark::kDown ? kPmDown : kPmRelease; }

// Euclidean distance over six invariants. Against the release moments, 230, 12, 5, 2, 0, 0 differs
// by 3 and 4 and gives 5.
double PmDistance(const int32_t* invariants, const int32_t* refs) {
  double sum = 0;
  for (int k = 0; k < 6; ++k) {
    const double d = static_cast<double>(invariants[k]) - refs[k];
    sum += d * d;
  }
  return std::sqrt(sum);
}

// Black count of each row (columns) of the inclusive box into buffer; the entry count, 0 when the
// buffer cannot hold it.
int PmProfile(const RecognitionPage& page, const RECT& box, bool columns, int16_t* buffer, int capacity) {
  // ClippedProfile is given exclusive right and bottom edges, hence the added 1: columns 10 to 19
  // go in as 10 to 20.
  return ClippedProfile(page, RECT{box.left, box.top, box.right + 1, box.bottom + 1}, columns, buffer, capacity);
}

bool PmInk(const RecognitionPage& page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.geometry.width || y >= page.geometry.height) return false;
  // A run colour of 0 means ink and 1 means white, here and in PmRowWhite.
  int at = x, end = 0;
  return NextRowRun(page, at, end, y) == 0;
}

// No ink in row y over [l, r] (both included).
bool PmRowWhite(const RecognitionPage& page, int y, int l, int r) {
  if (y < 0 || y >= page.geometry.height) return true;
  int x = std::max(0, l), end = 0;
  return NextRowRun(page, x, end, y) == 1 && end > r;
}

}  // namespace

// The first match wins, so a fingering kind yields its entry from the 1-10 group: 16536 gives
// value 1 and glyph 105. Null for an unknown kind.
const MarkKindEntry* FindMarkKind(int kind) {
  for (const MarkKindEntry& e : kPmKinds)
    if (e.kind == kind) return &e;
  return nullptr;
}

CPedalList::CPedalList(Mark mark) : CMarkList(PmRef(mark).kind, PmRef(mark).limit), mark_(mark) {
  std::copy(std::begin(PmRef(mark).moments), std::end(PmRef(mark).moments), references);
}

// Returns -1 when the page, buffer, staff list, stave or spacing is unusable, so the shape tests
// can rely on all of them.
int CPedalList::Distance(const RECT& box, int stave, const CMarkCandidate& object) {
  if (!page_ || !buffer_ || !page_->staffList) return -1;
  const StaffList& list = *page_->staffList;
  if (stave < 0 || stave >= list.count) return -1;
  const int s = list.staves[stave].spacing;
  if (s <= 0) return -1;
  // Element 0 carries the box's centre x into the call; element 1 is then read as the top line's y
  // there.
  int32_t lines[6] = {(box.left + box.right) / 2};
  GetStaffLinesAt(lines, list.staves[stave]);
  return mark_ == Mark::kDown ? DownDistance(box, s, lines[1], object) : ReleaseDistance(box, s, lines[1], object);
}

int CPedalList::DownDistance(const RECT& box, int s, int topLine, const CMarkCandidate& object) const {
  const int w = box.right - box.left, h = box.bottom - box.top;
  // Size is judged in staff spacings: with s = 20, w must be 58 to 76 and h 33 to 46. These cheap
  // tests come before any page access.
  if (w < 2.9 * s || h < 1.62 * s || h > 2.3 * s || w > 3.8 * s) return -1;
  const double d = PmDistance(object.invariants, references);
  if (d > limit) return -1;
  if (box.bottom < topLine) return -1;
  const RecognitionPage& page = *page_;
  // Rows: a full enough row, and one near it from three quarters of the height down.
  const int rows = PmProfile(page, box, false, buffer_, capacity_);
  if (rows == 0) return -1;
  const int rowMax = *std::max_element(buffer_, buffer_ + rows);
  // With s = 20 the fullest row needs at least 29 black pixels. A row in the bottom quarter must
  // come within 3 of that maximum.
  if (rowMax < 1.6 * s - 3) return -1;
  bool lowFull = false;
  for (int i = 3 * rows / 4; i < rows && !lowFull; ++i) lowFull = buffer_[i] + 3 >= rowMax;
  if (!lowFull) return -1;
  // Columns: the tallest in the left third; empty columns only as one gap between low parts.
  const int cols = PmProfile(page, box, true, buffer_, capacity_);
  if (cols == 0) return -1;
  const int colMax = *std::max_element(buffer_, buffer_ + cols);
  int firstMax = -1;
  for (int j = 0; j < cols && firstMax < 0; ++j)
    if (buffer_[j] == colMax) firstMax = j;
  // With 60 columns, the first tallest one must have index 19 or less.
  if (firstMax * 3 >= cols) return -1;
  if (std::find(buffer_, buffer_ + cols, int16_t{0}) != buffer_ + cols) {
    int stretches = 0;
    for (int j = 0; j < cols; ++j) {
      if (buffer_[j] == 0 && (j == 0 || buffer_[j - 1] != 0)) ++stretches;
      // These height limits apply only when some column is empty: no column above 0.9 of the
      // height, and right of the tallest none above half a spacing.
      if (buffer_[j] > 0.9 * h || (j > firstMax && buffer_[j] > 0.5 * s)) return -1;
    }
    if (stretches > 1) return -1;
  }
  // The foot: from a third of the height down, a row white from the left edge past the middle.
  const int mid = (box.left + box.right) / 2;
  // The first white row decides alone. With s = 20 it must lie more than 4 rows above the bottom
  // edge, otherwise the shape is rejected without trying lower rows.
  for (int y = box.top + h / 3; y <= box.bottom; ++y)
    if (PmRowWhite(page, y, box.left, mid + 1)) return box.bottom - y > 0.2 * s ? static_cast<int>(d) : -1;
  return -1;
}

int CPedalList::ReleaseDistance(const RECT& box, int s, int topLine, const CMarkCandidate& object) const {
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (w < 0.7 * s || h < 0.7 * s) return -1;
  const double d = PmDistance(object.invariants, references);
  if (d > limit) return -1;
  if (object.area < 0.4 * w * h || box.bottom < topLine) return -1;
  const RecognitionPage& page = *page_;
  const int rows = PmProfile(page, box, false, buffer_, capacity_);
  if (rows == 0) return -1;
  // Each row needs some ink but must not be filled across the whole inclusive width.
  for (int i = 0; i < rows; ++i)
    if (buffer_[i] == 0 || buffer_[i] >= box.right - box.left + 1) return -1;
  // The middle row's first ink: no column of it may run on for more than two spacings.
  const int y = (box.top + box.bottom) / 2;
  int x = box.left;
  while (x <= box.right && !PmInk(page, x, y)) ++x;
  for (; x <= box.right && PmInk(page, x, y); ++x) {
    int top = y, end = 0;
    NextColumnRun(page, top, end, x);
    if (end - top > 2 * s) return -1;
  }
  return static_cast<int>(d);
}

// Returns the number of records reached after insertion; items that fail on the way are skipped
// and the rest still go in. The optional finish adjusts each new record in place.
int CMarkList::WriteMarkRecords(ScoreHeader* header, int row, const char* tag, int value, void (*finish)(uint8_t*)) {
  const int n = Prepare();
  CScore score(store_, header);
  int written = 0;
  bool onStave = false;
  for (int i = 0; i < n; ++i) {
    const SymbolItem& item = *items_[i];
    // Seeks only when the stave changes, so items on staves 2, 2, 5 cause two seeks, and a failed
    // seek skips that stave's whole run of items.
    if (i == 0 || item.stave != items_[i - 1]->stave) onStave = SeekStave(header, row, item.stave) != 0;
    if (!onStave) continue;  // never into the staff the row stood on before
    CMarkCursor cursor(tag, &score, row, 0);
    const int offset = cursor.InsertAtRect(item.rect, value);
    if (offset < 0) continue;
    // A second cursor is opened at the offset the insertion returned, to reach the new record
    // itself.
    CMarkCursor made(tag, &score, row, offset);
    uint8_t* rec = made.GetRecord();
    if (!rec) continue;
    if (finish) finish(rec);
    ++written;
  }
  return written;
}

int CMarkList::OutputAll(ScoreHeader* header, int row) {
  const MarkKindEntry* entry = FindMarkKind(paletteId);
  if (!entry) return 0;
  // The table's tag has no terminator, so it is copied into five characters ending in 0. Kind
  // 16532 gives "pedl" with value 1.
  const char tag[5] = {entry->tag[0], entry->tag[1], entry->tag[2], entry->tag[3], 0};
  return WriteMarkRecords(header, row, tag, entry->value);
}
