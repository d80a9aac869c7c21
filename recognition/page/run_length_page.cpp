/*
 * Encodes the packed page bitmap into run records, by row and by column, and answers run and
 * black-count queries from them. BuildRunBlocks allocates both blocks and hands them to the
 * encoders, which grow them through EnsureFree and fill a table of line offsets on the way.
 * Queries fetch a line's record, then search its pairs for the position; FindRun cuts its result
 * to the page because row records extend to the padded width. The geometry must be set before
 * encoding, and record pointers last only until the blocks are encoded again or freed.
 */
#include "recognition/page/run_length_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "recognition/page/recognition_messages.h"

namespace {

constexpr char kRunsNoMemory[] =
    "Not enought memory. Check whether you really process music notation sheet and whether "
    "staffline are horizaonally oriented";

// Positions are 16-bit in the records.
constexpr int kMaxSide = 32760;

void NoMemory(const RecognitionPage& page) { ShowRecognitionMessage(page, kRunsNoMemory, "ERROR"); }

// Entry k takes words 2k and 2k + 1; memcpy moves the 32-bit offset without reading the 16-bit
// array through another type.
void SetIndex(int16_t* words, int k, uint32_t offset) { std::memcpy(words + 2 * k, &offset, 4); }
uint32_t GetIndex(const int16_t* words, int k) {
  uint32_t offset;
  std::memcpy(&offset, words + 2 * k, 4);
  return offset;
}

// Makes at least `need` words free after `used`, growing by `step` bytes (or what is needed).
bool EnsureFree(RunBlock& block, size_t used, size_t need, size_t step) {
  size_t capacity = block.bytes / 2;
  if (capacity >= used && capacity - used >= need) return true;
  // The shortfall is counted in words and doubled into bytes: with 1000 words of capacity, 900
  // used and 400 needed, 300 words or 600 bytes are missing, and a larger step takes precedence.
  size_t grow = std::max(step, (used + need - std::min(capacity, used + need)) * 2);
  size_t bytes = block.bytes + grow;
  if (block.handle) {
    // The block may move when resized, so its address is dropped here and taken anew below.
    // Callers must read block.words again after each call.
    MemUnlock(block.handle);
    block.words = nullptr;
    if (MemReAlloc(block.handle, bytes, MEM_MOVEABLE | MEM_ZEROINIT) == 0) {
      // The old handle is locked again while bytes keeps its value, so the block still describes
      // its former size.
      block.words = static_cast<int16_t*>(MemLock(block.handle));
      return false;
    }
  } else {
    block.handle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, bytes);
    if (block.handle == 0) return false;
  }
  block.words = static_cast<int16_t*>(MemLock(block.handle));
  if (!block.words) return false;
  block.bytes = bytes;
  return true;
}

bool PageFitsRecords(const PageGeometryValues& g) {
  return g.width <= kMaxSide && g.height <= kMaxSide && g.stride * 8 <= kMaxSide + 32;
}

// The stored row of page row y (the bitmap is bottom-up).
const uint8_t* PageRow(const PageGeometryValues& g, const uint8_t* bits, int y) {
  // Row 0 of a 100-row page is the last one stored, 99 strides into the bitmap.
  return bits + static_cast<size_t>(g.height - 1 - y) * g.stride;
}

// The run of a record at position p: 0 and [x, end) for ink, 1 and the background between.
// The first of the `n` pairs, from pair `from` on, whose end lies beyond p: `guess` (the pair found
// on a neighbouring line or position) or a neighbour of it when one is, else by halving. It only
// saves the search: the pair found is the same.
int FirstPairEndingBeyond(const int16_t* pairs, int n, int p, int from, int guess) {
  // Pair ends increase along a record, so a pair that ends beyond p while its predecessor does not
  // is the one wanted. Testing this makes a stale or out-of-range guess cost time but not
  // correctness.
  const auto first = [&](int k) {
    return k >= from && k < n && pairs[2 * k + 1] > p && (k == 0 || pairs[2 * k - 1] <= p);
  };
  if (first(guess)) return guess;
  if (first(guess + 1)) return guess + 1;
  if (first(guess - 1)) return guess - 1;
  // The halving assumes that some pair ends beyond p; if none does it yields the last pair, so
  // callers rule that case out first.
  int lo = from, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (pairs[2 * mid + 1] > p) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

int FindRun(const int16_t* record, int p, int limit, int& x, int& end, int* hint = nullptr) {
  const int16_t* pairs = record + kRunRecordHeaderWords;
  int n = RecordPairs(record);
  // The first pair is handled apart because the background before it has no earlier ink end to
  // report and starts at 0. With it excluded, the search can start at pair 1 and read the pair
  // before its result.
  if (p < pairs[1]) {
    if (p < pairs[0]) {
      x = 0;
      end = std::min<int>(pairs[0], limit);
      return 1;
    }
    x = std::min<int>(pairs[0], limit);
    end = std::min<int>(pairs[1], limit);
    return 0;
  }
  // The cursor's pair or a neighbour of it: a cursor reads a line at nearby positions, or the next
  // line at the same position, where the runs mostly line up.
  const int lo = FirstPairEndingBeyond(pairs, n, p, 1, hint ? *hint : 0);
  // With pairs (10,20), (30,40), (128,128) and a limit of 100, position 25 finds pair 1 and
  // reports background [20,30). Position 50 finds the empty closing pair and reports [40,100), the
  // padding cut off.
  if (hint) *hint = lo;
  if (p < pairs[2 * lo]) {
    x = std::min<int>(pairs[2 * lo - 1], limit);
    end = std::min<int>(pairs[2 * lo], limit);
    return 1;
  }
  x = std::min<int>(pairs[2 * lo], limit);
  end = std::min<int>(pairs[2 * lo + 1], limit);
  return 0;
}

int ClampEnd(int16_t* pairs, int i, int width) {
  // The shortened end is stored in the record itself, so later readers of this line see it too;
  // the record must therefore be writable.
  if (pairs[2 * i + 1] > width) pairs[2 * i + 1] = static_cast<int16_t>(width);
  return pairs[2 * i + 1];
}

// A non-empty rectangle inside the page.
bool InsidePage(const PageGeometryValues& g, const ShortRect& r) {
  return r.top >= 0 && r.left >= 0 && r.bottom <= g.height && r.right <= g.width && r.top < r.bottom && r.left < r.right;
}

// Black in [a, b) of a record, as BlackInSpan; `hint` is the first pair ending beyond a found on
// the record before (neighbouring lines mostly have it at the same index or one off), and is
// updated. It only saves the search: the pair taken is the same.
int BlackInSpanNear(int a, int b, const int16_t* record, int& hint) {
  const int16_t* pairs = record + kRunRecordHeaderWords;
  const int n = RecordPairs(record);
  // Spans that are empty or miss the ink entirely leave here, which also guarantees the search
  // below a pair ending beyond a.
  if (a >= b || b < pairs[0] || a >= pairs[2 * n - 1]) return 0;
  const int lo = FirstPairEndingBeyond(pairs, n, a, 0, hint);
  hint = lo;
  int sum = 0;
  // A run starting exactly at b passes the test but adds nothing. For pairs (10,20), (30,40) and
  // the span [15,35), the runs give 5 + 5 = 10.
  for (int k = lo; k < n && pairs[2 * k] <= b; ++k) {
    int s = std::max<int>(pairs[2 * k], a);
    int e = std::min<int>(pairs[2 * k + 1], b);
    if (e > s) sum += e - s;
    if (pairs[2 * k + 1] > b) break;
  }
  return sum;
}

// Black counts of n consecutive records over [spanFrom, spanTo).
int CountProfile(int n, int spanFrom, int spanTo, int& min, int& max, int& mean, int16_t* buffer,
            const int16_t* record) {
  // Starts at the span's length, the highest count a line can reach, so the first line always
  // replaces or equals it.
  min = spanTo - spanFrom;
  max = 0;
  long sum = 0;
  // No pair has index -1, so the first line fails this guess and tries pair 0 next.
  int hint = -1;
  for (int i = 0; i < n; ++i) {
    int v = BlackInSpanNear(spanFrom, spanTo, record, hint);
    buffer[i] = static_cast<int16_t>(v);
    min = std::min(min, v);
    max = std::max(max, v);
    sum += v;
    record = NextRecord(record);
  }
  // Rounds to the nearest: counts 3 and 4 give (7 + 1) / 2 = 4. The caller guarantees n > 0 by
  // checking the rectangle.
  mean = static_cast<int>((sum + n / 2) / n);
  return max - min;
}

}  // namespace

uint32_t EncodeRowRuns(const RecognitionPage& page, const uint8_t* bits, RunBlock& block) {
  const PageGeometryValues& g = page.geometry;
  const int height = g.height;
  const int stride = g.stride;
  const int lineEnd = stride * 8;
  const bool invert = g.polarity == 0;
  if (!PageFitsRecords(g)) {
    NoMemory(page);
    return 0;
  }
  // The records begin after the index, whose entries take two words each: a height of 100 reserves
  // 6 + 2 = 8 entries, so the first record is at word 16.
  size_t pos = 2 * static_cast<size_t>((height >> 4) + 2);
  // A row needs at most one boundary per pixel plus the header and the closing pair.
  const size_t rowNeed = std::max<size_t>(40000, lineEnd + 12);
  if (!EnsureFree(block, 0, pos, 640000)) {
    NoMemory(page);
    return 0;
  }
  int previousLength = 0;
  block.lines.resize(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Room for the longest possible row is secured before the row is written, so the inner loops
    // store boundaries without checking the capacity.
    if (!EnsureFree(block, pos, rowNeed, 640000)) {
      block.lines.clear();
      NoMemory(page);
      return 0;
    }
    // Read again for each row, since the growth above can move the block.
    int16_t* words = block.words;
    if ((y & 15) == 0) SetIndex(words, y >> 4, static_cast<uint32_t>(pos));
    block.lines[static_cast<size_t>(y)] = static_cast<uint32_t>(pos);
    int16_t* record = words + pos;
    // Lets PreviousRecord step backwards; the first row stores 0 because nothing precedes it.
    record[1] = static_cast<int16_t>(previousLength);
    // Cleared explicitly, as encoding into an existing block finds the words of older records
    // here.
    std::fill(record + 2, record + 8, 0);
    int16_t* out = record + kRunRecordHeaderWords;
    bool ink = false;
    int inkStart = 0;
    int black = 0;
    const uint8_t* row = PageRow(g, bits, y);
    for (int i = 0; i < stride; ++i) {
      uint8_t b = invert ? static_cast<uint8_t>(~row[i]) : row[i];
      if (b == (ink ? 0x00 : 0xFF)) continue;  // the run goes on over the whole byte
      // The pixels where ink starts or stops, from the byte's first pixel on: each differs from the
      // one before it (before the first, the run going on).
      const unsigned inkBits = ~b & 0xFFu;
      // Comparing the ink bits with themselves shifted by one pixel marks each boundary, the
      // shifted-in bit carrying the state of the previous byte. For byte 0xE7 in background, the
      // ink bits 0x18 and the shifted 0x0C give 0x14: ink starts at pixel 3 and stops at pixel 5.
      for (unsigned changes = inkBits ^ ((inkBits >> 1) | (ink ? 0x80u : 0u)); changes;) {
        const int x = i * 8 + std::countl_zero(static_cast<uint8_t>(changes));
        changes &= ~(0x80u >> (x - i * 8));
        *out++ = static_cast<int16_t>(x);
        if (ink) black += x - inkStart;
        else inkStart = x;
        ink = !ink;
      }
    }
    *out++ = static_cast<int16_t>(lineEnd);
    // In ink, the position just written closes the run. In background it opened the empty pair,
    // which a second copy closes, so a record always holds whole pairs. The black count runs to
    // the padded end, not to the page width.
    if (ink) black += lineEnd - inkStart;
    else *out++ = static_cast<int16_t>(lineEnd);
    int length = static_cast<int>(out - record);
    record[0] = static_cast<int16_t>(length);
    record[2] = static_cast<int16_t>(black);
    previousLength = length;
    pos += length;
  }
  return static_cast<uint32_t>(pos);
}

uint32_t EncodeColumnRuns(const RecognitionPage& page, const uint8_t* bits, RunBlock& block) {
  const PageGeometryValues& g = page.geometry;
  const int height = g.height;
  const int stride = g.stride;
  const bool invert = g.polarity == 0;
  if (!PageFitsRecords(g)) {
    NoMemory(page);
    return 0;
  }
  // Work records of the 16 columns of a group; a column has at most one boundary per row.
  const size_t capacity = static_cast<size_t>(height) + kRunRecordHeaderWords + 4;
  // Sixteen columns grow at the same time, so each gets a fixed slot of capacity words here; their
  // final lengths are known only after the last row.
  HMEM work = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, 16 * capacity * 2);
  int16_t* temp = work ? static_cast<int16_t*>(MemLock(work)) : nullptr;
  if (!temp) {
    if (work) MemFree(work);
    NoMemory(page);
    return 0;
  }
  // Two words for each index entry, with spare entries because the groups also cover the padding
  // columns of the stride.
  size_t pos = 2 * static_cast<size_t>((g.width >> 4) + 4);
  bool ok = EnsureFree(block, 0, pos, 2560000);
  block.lines.resize(static_cast<size_t>(g.width));
  int previousLength = 0;
  for (int group = 0; ok && 2 * group < stride; ++group) {
    // Reserves all sixteen slots at full size, so the copies at the end of the group need no
    // further check and block.words stays put until then.
    if (!EnsureFree(block, pos, std::max<size_t>(160000, 16 * capacity), 2560000)) {
      ok = false;
      break;
    }
    SetIndex(block.words, group, static_cast<uint32_t>(pos));
    int used[16];
    int inkStart[16];
    int black[16];
    for (int c = 0; c < 16; ++c) {
      used[c] = kRunRecordHeaderWords;
      inkStart[c] = 0;
      black[c] = 0;
    }
    unsigned background = 0xFFFF;  // bit 15 - c set while column c is in background
    // Page row 0 is the last stored row, so the cell starts there and moves back one stride per
    // row. Each cell is the two bytes holding the group's 16 pixels.
    const uint8_t* cell = bits + static_cast<size_t>(height - 1) * stride + 2 * group;
    for (int y = 0; y < height; ++y, cell -= stride) {
      // The first byte becomes the high one, which puts the leftmost column in bit 15 whatever the
      // machine's byte order.
      unsigned v = (cell[0] << 8) | cell[1];
      if (invert) v = ~v & 0xFFFF;
      // Only columns that differ from the row above have a bit set, so rows that repeat the one
      // before cost no inner steps. Starting from all background, ink in row 0 counts as a change
      // and opens a run at 0.
      unsigned changed = v ^ background;
      while (changed) {
        int bit = std::countr_zero(changed);
        changed &= changed - 1;
        int c = 15 - bit;
        temp[c * capacity + used[c]++] = static_cast<int16_t>(y);
        // The variable background still holds the state of the row above: a set bit means ink
        // starts at y, a clear one that a run ends there. It may be replaced only after all
        // changed columns are done.
        if (background & (1u << bit)) inkStart[c] = y;
        else black[c] += y - inkStart[c];
      }
      background = v;
    }
    for (int c = 0; c < 16; ++c) {
      int16_t* record = temp + c * capacity;
      // The height closes an open run, or opens the empty pair that the next line completes. In a
      // column of height 100 with ink in rows 10 to 19, the positions are 10, 20, 100, 100, the
      // length 12 words and the black count 10.
      record[used[c]++] = static_cast<int16_t>(height);
      if (background & (1u << (15 - c))) record[used[c]++] = static_cast<int16_t>(height);
      else black[c] += height - inkStart[c];
      record[0] = static_cast<int16_t>(used[c]);
      record[1] = static_cast<int16_t>(previousLength);
      record[2] = static_cast<int16_t>(black[c]);
      std::fill(record + 3, record + 8, 0);
      // Padding columns get records, which keeps the chain of lengths unbroken, but no entry in
      // the line table.
      if (const int x = 16 * group + c; x < g.width) block.lines[static_cast<size_t>(x)] = static_cast<uint32_t>(pos);
      // Copies only the used part of the slot, so records lie end to end and NextRecord can reach
      // the next column, also across groups.
      std::memcpy(block.words + pos, record, used[c] * 2);
      pos += used[c];
      previousLength = used[c];
    }
  }
  // The work slots are released before the result is examined, so success and failed growth both
  // pass through here.
  MemUnlock(work);
  MemFree(work);
  if (!ok) {
    block.lines.clear();
    NoMemory(page);
    return 0;
  }
  return static_cast<uint32_t>(pos);
}

int ReencodeRunLengthPage(RecognitionPage& page, const uint8_t* bits) {
  // The columns are encoded only when the rows succeeded. Either encoder may move its block, so
  // records fetched before this call must be fetched again.
  return EncodeRowRuns(page, bits, page.rowRuns) != 0 && EncodeColumnRuns(page, bits, page.columnRuns) != 0 ? 1 : 0;
}

bool BuildRunBlocks(RecognitionPage& page, const uint8_t* bits) {
  FreeRunLengthPage(page);
  for (RunBlock* block : {&page.rowRuns, &page.columnRuns}) {
    // Only a starting size, with a floor for tiny pages; the encoders enlarge the block when the
    // records need more.
    size_t bytes = std::max<size_t>(page.geometry.size / 2, 16);
    block->handle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, bytes);
    if (!block->handle) {
      ShowRecognitionMessage(page, "Can't allocate memory for Rle", "MESSAGE");
      return false;
    }
    block->words = static_cast<int16_t*>(MemLock(block->handle));
    if (!block->words) {
      ShowRecognitionMessage(page, "Can't lock memory for Rle", "MESSAGE");
      return false;
    }
    block->bytes = bytes;
  }
  return ReencodeRunLengthPage(page, bits) != 0;
}

void FreeRunLengthPage(RecognitionPage& page) {
  for (RunBlock* block : {&page.rowRuns, &page.columnRuns}) {
    // The reset after this clears handle, address and line table together, so a second call finds
    // nothing to free.
    if (block->handle) MemFree(block->handle);
    *block = RunBlock{};
  }
}

int16_t* GetRowRecord(const RecognitionPage& page, int y, int16_t* rowRuns) {
  if (y < 0 || y >= page.geometry.height || !rowRuns) return nullptr;
  // The line table serves only the page's own block and only when it covers the whole page. Other
  // blocks go through their index: row 37 starts at entry 2, which is row 32, and walks 5 records
  // on.
  if (const std::vector<uint32_t>& lines = page.rowRuns.lines;
      rowRuns == page.rowRuns.words && lines.size() == page.geometry.height)
    return rowRuns + lines[static_cast<size_t>(y)];
  int16_t* record = rowRuns + GetIndex(rowRuns, y >> 4);
  for (int k = y & 15; k > 0; --k) record = NextRecord(record);
  return record;
}

int16_t* GetColumnRecord(const RecognitionPage& page, int x, int16_t* columnRuns) {
  if (x < 0 || x >= page.geometry.width || !columnRuns) return nullptr;
  // Same choice as for rows, with the table checked against the width, since this block has one
  // record per column.
  if (const std::vector<uint32_t>& lines = page.columnRuns.lines;
      columnRuns == page.columnRuns.words && lines.size() == page.geometry.width)
    return columnRuns + lines[static_cast<size_t>(x)];
  int16_t* record = columnRuns + GetIndex(columnRuns, x >> 4);
  for (int k = x & 15; k > 0; --k) record = NextRecord(record);
  return record;
}

int NextRowRun(const RecognitionPage& page, int& x, int& end, int y) {
  const int width = page.geometry.width;
  if (y < 0 || y >= page.geometry.height || x < 0) {
    x = end = 0;
    return 1;
  }
  // Past the right edge the answer is an empty background run at the width, while positions before
  // the page give one at 0.
  if (x >= width) {
    x = end = width;
    return 1;
  }
  const int16_t* record = GetRowRecord(page, y, page.rowRuns.words);
  if (!record) {
    x = end = 0;
    return 1;
  }
  return FindRun(record, x, width, x, end);
}

int NextColumnRun(const RecognitionPage& page, int& y, int& end, int x) {
  // A guess of 0 carries no knowledge: FindRun searches from pair 1, rejects it and tries pair 1
  // next.
  int pair = 0;
  return NextColumnRunNear(page, y, end, x, pair);
}

int NextColumnRunNear(const RecognitionPage& page, int& y, int& end, int x, int& pair) {
  const int height = page.geometry.height;
  if (x < 0 || x >= page.geometry.width || y < 0) {
    y = end = 0;
    return 1;
  }
  if (y >= height) {
    y = end = height;
    return 1;
  }
  const int16_t* record = GetColumnRecord(page, x, page.columnRuns.words);
  if (!record) {
    y = end = 0;
    return 1;
  }
  // The position is copied on entry to FindRun, so y can be both the question and the result.
  return FindRun(record, y, height, y, end, &pair);
}

int RunCursor::Next(int& p, int& end, int n) {
  const int lines = columns_ ? page_.geometry.width : page_.geometry.height;
  const int limit = columns_ ? page_.geometry.height : page_.geometry.width;
  // Requests outside the page get the edge answers of the plain functions and leave the cursor's
  // record and line as they were.
  if (n < 0 || n >= lines || p < 0 || p >= limit) return columns_ ? NextColumnRun(page_, p, end, n) : NextRowRun(page_, p, end, n);
  // On the next or previous line the pair found last stays the first guess.
  if (record_ && n == line_ + 1) {
    // Stepping to a neighbour only adds or subtracts a stored record length, without going back to
    // the block's start.
    record_ = NextRecord(record_);
  } else if (record_ && n == line_ - 1) {
    record_ = PreviousRecord(record_);
  } else if (!record_ || n != line_) {
    // A jump to a distant line drops the old pair, as runs there need not line up with it. If no
    // record is found, the null record_ forces a fresh look-up next time.
    record_ = columns_ ? GetColumnRecord(page_, n, page_.columnRuns.words) : GetRowRecord(page_, n, page_.rowRuns.words);
    pair_ = 0;
    if (!record_) {
      p = end = 0;
      return 1;
    }
  }
  line_ = n;
  return FindRun(record_, p, limit, p, end, &pair_);
}

int BlackInSpan(int a, int b, const int16_t* record) {
  const int16_t* pairs = record + kRunRecordHeaderWords;
  int n = RecordPairs(record);
  // The last end bounds a, so the halving below always has a pair to find.
  if (a >= b || b < pairs[0] || a >= pairs[2 * n - 1]) return 0;
  // First pair whose end lies beyond a.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (pairs[2 * mid + 1] > a) hi = mid;
    else lo = mid + 1;
  }
  int sum = 0;
  for (int k = lo; k < n && pairs[2 * k] <= b; ++k) {
    int s = std::max<int>(pairs[2 * k], a);
    int e = std::min<int>(pairs[2 * k + 1], b);
    if (e > s) sum += e - s;
    if (pairs[2 * k + 1] > b) break;
  }
  return sum;
}

int RowProfile(const RecognitionPage& page, const ShortRect& r, int& min, int& max, int& mean, int16_t* buffer,
               int16_t* rowRuns) {
  // The check also guarantees at least one row and one pixel of span, which the division for the
  // mean relies on.
  if (!InsidePage(page.geometry, r)) {
    min = max = mean = 0;
    return 0;
  }
  // The buffer needs one element per row of the rectangle, bottom - top in all, and element 0
  // belongs to r.top.
  return CountProfile(r.bottom - r.top, r.left, r.right, min, max, mean, buffer, GetRowRecord(page, r.top, rowRuns));
}

int ColumnProfile(const RecognitionPage& page, const ShortRect& r, int& min, int& max, int& mean, int16_t* buffer,
                  int16_t* columnRuns) {
  if (!InsidePage(page.geometry, r)) {
    min = max = mean = 0;
    return 0;
  }
  // Lines and span swap roles here: the buffer holds right - left counts, each taken over [top,
  // bottom) of one column.
  return CountProfile(r.right - r.left, r.top, r.bottom, min, max, mean, buffer, GetColumnRecord(page, r.left, columnRuns));
}

int RunAt(const RecognitionPage& page, int16_t* record, int x, int& end) {
  const int width = page.geometry.width;
  int16_t* pairs = record + kRunRecordHeaderWords;
  int n = RecordPairs(record);
  // Left of the first ink the answer is length 0 with end at that ink's start.
  end = pairs[0];
  if (x < pairs[0] || x >= width) return 0;
  for (int i = 0; i < n; ++i) {
    if (x < pairs[2 * i + 1]) {
      // The length runs from the start of the run, not from x: with a run (30,40), x = 35 gives 10
      // and end 40.
      end = ClampEnd(pairs, i, width);
      return std::max(0, end - pairs[2 * i]);
    }
    if (i + 1 < n && x < pairs[2 * i + 2]) {
      // Between runs, end is the next pair's start; after the last ink this is the empty pair at
      // the padded line length.
      end = pairs[2 * i + 2];
      return 0;
    }
  }
  return 0;
}

int BridgedRunAt(const RecognitionPage& page, int16_t* record, int x, int& end) {
  const int width = page.geometry.width;
  int16_t* p = record + kRunRecordHeaderWords;
  const int n = RecordPairs(record);
  // The gap limits scale with the resolution: 300 dpi gives d = 37, so d / 2 is 18 and d / 4 is 9.
  const int d = page.dpi >> 3;
  end = p[0];
  if (x < p[0] || x >= width) return 0;
  int i = 0;  // first pair whose end lies beyond x
  while (i < n - 1 && p[2 * i + 1] <= x) ++i;
  const bool inRun = x >= p[2 * i];
  auto start = [&](int k) { return static_cast<int>(p[2 * k]); };
  auto stop = [&](int k) { return static_cast<int>(p[2 * k + 1]); };
  auto length = [&](int k) { return stop(k) - start(k); };

  // The first two runs are returned unbridged, because the bridging below reads two pairs to the
  // left.
  if (inRun && i <= 1) {
    end = ClampEnd(p, i, width);
    return std::max(0, end - start(i));
  }
  if (inRun && i + 2 <= n - 1) {
    const int len = length(i);
    // A run longer than d stands on its own; only shorter ones are treated as possible pieces of a
    // broken line.
    if (len > d) {
      end = ClampEnd(p, i, width);
      return std::max(0, end - start(i));
    }
    int from = start(i);
    int to = stop(i);
    int gaps = start(i) - stop(i - 1);  // the gap to the left counts in any case
    int ink = len;
    const int leftGap = gaps;
    const int leftLen = length(i - 1);
    // A gap is bridged only when it is short in itself and less than twice as long as the run on
    // either side, so specks do not join across wide gaps.
    if (leftGap < d / 2 && leftGap < 2 * len && leftGap < 2 * leftLen) {
      from = start(i - 1);
      ink += leftLen;
      const int gap2 = start(i - 1) - stop(i - 2);
      // The second step left needs the run just joined to be at least d / 2 long, so a chain of
      // small pieces ends after one step.
      if (leftLen >= d / 2 && gap2 < d / 2 && gap2 < 2 * leftLen) {
        from = start(i - 2);
        ink += length(i - 2);
        gaps += gap2;
      }
    }
    const int rightGap = start(i + 1) - stop(i);
    const int rightLen = length(i + 1);
    // The right side accepts only gaps below d / 4, half the limit used on the left.
    if (rightGap < d / 4 && rightGap < 2 * len && rightGap < 2 * rightLen) {
      to = stop(i + 1);
      ink += rightLen;
      gaps += rightGap;
      const int gap2 = start(i + 2) - stop(i + 1);
      const int len2 = length(i + 2);
      if (len2 >= d / 2 && gap2 < 2 * rightLen && gap2 < d / 2 && gap2 < 2 * len2) {
        to = stop(i + 2);
        ink += len2;
        gaps += gap2;
      }
    }
    // The joined stretch counts only if it holds more ink than gap. At 300 dpi, x = 130 in
    // (126,136), between (100,120) and (140,160) with other runs far off, collects ink 50 and gaps
    // 10, so the result is 60 with end 160.
    if (gaps < ink) {
      end = std::min<int>(to, width);
      return std::max(0, end - from);
    }
    end = ClampEnd(p, i, width);
    return std::max(0, end - start(i));
  }
  // With x in a gap, the runs on both sides are joined if the gap is below d / 4 and each is at
  // least twice as long. At 300 dpi, x = 122 between (100,120) and (126,146) gives 46 and end 146.
  if (!inRun && i >= 2 && i + 1 <= n - 1) {
    const int gap = start(i) - stop(i - 1);
    end = start(i);
    if (gap < d / 4 && length(i - 1) >= 2 * gap && length(i) >= 2 * gap) {
      end = ClampEnd(p, i, width);
      if (length(i - 1) + length(i) >= 3 * gap) return std::max(0, end - start(i - 1));
    }
    return 0;
  }
  if (!inRun) {
    end = start(i);
    return 0;
  }
  // What remains are runs among the last two pairs, where there are not two pairs to the right to
  // examine, so the plain run is returned.
  end = ClampEnd(p, i, width);
  return std::max(0, end - start(i));
}
