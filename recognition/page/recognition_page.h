// The page under recognition and what the passes keep about it: its size and resolution, its
// run-length blocks, its staff list and the staff finding's work blocks. Every pass receives the
// page it works on, so pages are independent of each other: two can be recognised at the same time
// on different threads, and a page never sees what an earlier one left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/memory.h"

struct PageGeometryValues {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t stride = 0;   // bytes per packed row: ((width + 31) >> 3) & ~3
  uint32_t size = 0;     // stride * height
  int16_t polarity = 1;  // 1: a set bit is background; 0: bytes are inverted before reading
};

struct RecognitionPage;

// A block of run records (run_length_page.h).
struct RunBlock {
  HMEM handle = 0;
  int16_t* words = nullptr;  // locked address, valid while the page is recognised
  size_t bytes = 0;
  // The word offset of every line's record, written by the encoding beside the index of every
  // sixteenth: finding a record is then one look-up, not a walk over up to 15 records.
  std::vector<uint32_t> lines;
};

struct TrackRecord;
struct LongRunList;

// The blocks that FindStaves owns for one call: the track array, the long-run list and the end
// finders' work buffer.
struct StaffWorkBlocks {
  HMEM trackHandle = 0, listHandle = 0, workHandle = 0;
  TrackRecord* tracks = nullptr;
  LongRunList* list = nullptr;
  static constexpr size_t kWorkBytes = 10000;

  bool Allocate(const RecognitionPage& page);  // false after the page's message
  void Free();
};

struct StaffList;
struct BarlineArray;
struct BarlineCandidateList;
class RecognitionMessages;
class WavyBarlineTest;

// The barline finding's blocks: the barlines of every staff and the pieces in the gaps above them.
struct BarlineBlocks {
  HMEM barsHandle = 0, gapsHandle = 0, runsHandle = 0;
  BarlineArray* bars = nullptr;
  BarlineArray* gaps = nullptr;
  BarlineCandidateList* runs = nullptr;
};

struct RecognitionPage {
  RecognitionPage() = default;
  RecognitionPage(const RecognitionPage&) = delete;
  RecognitionPage& operator=(const RecognitionPage&) = delete;
  ~RecognitionPage() { FreeBuffers(); }

  // Sets the values for a page of width x height pixels (polarity 1); a dpi of 0 (or below) means
  // 300.
  void SetValues(int width, int height, int dpi);
  // Frees the run-length blocks, the staff list and whatever the staff finding left.
  void FreeBuffers();

  PageGeometryValues geometry;
  int16_t dpi = 300;
  int16_t unit = 4;        // u = dpi >> 6
  int16_t sixthInch = 50;  // S = dpi / 6
  RunBlock rowRuns;
  RunBlock columnRuns;
  HMEM staffListBlock = 0;
  StaffList* staffList = nullptr;  // locked; null until AllocateStaffList
  StaffWorkBlocks work;
  BarlineBlocks barlines;
  // What the session recognising the page lends its passes, not owned: the message boxes
  // (standard error when none) and the symbol passes' wavy-line test of barline candidates (none:
  // no candidate is wavy).
  RecognitionMessages* messages = nullptr;
  WavyBarlineTest* wavyTest = nullptr;
};

// Truncation to the 16-bit arithmetic the thresholds are defined in.
inline int16_t I16(int v) { return static_cast<int16_t>(v); }

// A rectangle clamped to the page.
ShortRect ClampedToPage(const RecognitionPage& page, int x0, int y0, int x1, int y1);
