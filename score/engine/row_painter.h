// The record passes of the staff row painter: which drawer each record of a staff goes to, and in
// which pass. Staff lines are not the painter's; lyrics are drawn after these passes.
#pragma once

#include <cstdint>
#include <functional>

enum class RowDrawer {
  kNone,
  kBeam,
  kCrossStaffLines,
  kLineMark,
  kMarkGlyph,
  kTieOrSlur,
  kSlurExtent,  // a slur's continuation record, drawn only in extent display
  kHairpin,
  kPedal,
  kRepeatSign,
  kChordColumn,
  kClef,
  kArpeggio,
  kTimeSignature,
  kKeySignature,
  kGuitarChord,
  kTempoMark,
  kTrill,
  kTuplet,
  kBarline,
  kTempoWord,
  kDynamic,
  kText,
};

// The drawer of a record in the first pass (beams and cross-staff lines, under everything else)
// or the second pass (all other kinds); kNone for records drawn by another record's drawer.
RowDrawer FirstPassDrawer(const uint8_t* record);
RowDrawer SecondPassDrawer(const uint8_t* record, bool showExtents);

// Hands each visible record of the stream to draw(drawer, record, offset), pass by pass, then
// runs the lyric pass. The text record under in-place editing (editingTextOffset, -1 for none) is
// drawn last, on top of the lyrics. Returns the number of records handed over.
using RowDrawFn = std::function<void(RowDrawer, uint8_t* record, int offset)>;
int PaintRowRecords(uint8_t* stream, bool printing, bool showHidden, bool showExtents, int editingTextOffset,
                    const RowDrawFn& draw, const std::function<void()>& lyrics = {});
