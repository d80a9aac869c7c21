// The notes an arpeggio rolls: the staff positions of the notes of the stems under an "arpg"
// record, in the order they sound, and the delay of each note within its chord.
#pragma once

#include <array>
#include <cstdint>

struct ScoreHeader;

struct ArpeggioState {
  static constexpr int kMaxPitches = 30;
  uint16_t record = 0;  // 0: no arpeggio pending
  uint8_t count = 0, spread = 0, direction = 0;
  std::array<uint8_t, kMaxPitches> pitches{};
};

// Fills the state from the "arpg" record at `offset`: the positions of the notes of the stems
// with the arpeggio bit that follow it within its column, at most 30, from the lowest up (from
// the highest down when the record's direction is 1).
void CollectArpeggioPitches(const uint8_t* records, int offset, int end, ArpeggioState& state);
// An arpeggio over two staves (the record's first and last staff differ) also rolls the notes of
// its copy in the other staff: each counts as position 0 when the row's staff is the first staff
// of the span (they sound first in a rising roll), else as 255 (last). Row 3 is used and put back.
void AddOtherStaffArpeggioNotes(ScoreHeader* header, int row, int offset, ArpeggioState& state);
// Ticks by which the note at `position` starts late under an arpeggio of `count` positions and
// `spread` over a chord of `length` ticks: spread x length / 128 / m for each place before it, m
// the count rounded up to a power of two. 0 when the position is not among them.
int32_t ArpeggioDelay(const uint8_t* positions, int count, int spread, int32_t length, int position);
