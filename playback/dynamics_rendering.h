// The marks of a measure that shape loudness and time, rendered at a column's start or at the
// measure end: dynamic signs (channel volume), pedal marks (sustain), hairpins and crescendo words
// (velocity shapes over the notes) and hold marks (hold markers in the conductor track).
#pragma once

#include <array>
#include <cstdint>

struct ScoreHeader;
struct ScoreStore;

// Where a measure's marks go: its staff's track, the start measure event and the four voices'
// channels. Times are render units from the measure start.
struct MarkOutput {
  ScoreStore* store = nullptr;
  ScoreHeader* header = nullptr;
  const uint8_t* records = nullptr;  // the staff's stream records; offsets count from here
  int recordCount = 0;               // bytes of records to search (the staff's end included)
  int part = 0, staff = 0, anchor = 0;
  std::array<int, 4> channels{};
};

// A "dyns" of index 3-15: controller 7 with its velocity byte on all four voices; 1 when all four
// went in, 0 for other indexes or records.
int EmitDynamicSign(const MarkOutput& out, int offset, int32_t time);
// "pedl" (down for 1, up for 0), "pedd" (down) and "ped^" (the span's last part releases, any other
// re-pedals) on all four voices; a pedal down is 0 then 127 on one tick.
int EmitPedalMark(const MarkOutput& out, int offset, int32_t time);
// A hairpin end ("dyna", "dyn-", "cres", "cre^") of the voice.
int EmitHairpinMark(const MarkOutput& out, int offset, int32_t time, int voice);
// A crescendo (index 1) or diminuendo (index 2) word over `extent`.
int EmitDynamicWord(const MarkOutput& out, int offset, int32_t time, int32_t extent);
// A hold marker (2 at a held note's start with its hold value, 1 at its end) in the conductor
// track; only the first part inserts one.
int InsertHoldMarker(const MarkOutput& out, int32_t time, int marker, int holdValue);
