// Glissandi, played as a chromatic slide from a start note to an end note, and swing, which
// lengthens the first of two beamed eighths.
#pragma once

#include <array>
#include <cstdint>

#include "playback/measure_table.h"

struct ScoreHeader;
struct ScoreStore;

constexpr int kGlissandoStaffSlots = 36;

// The start of a slide, kept per staff slot and voice until its end renders.
struct GlissandoStart {
  int pitch = 0;
  int32_t start = 0;   // render units from its measure's start
  uint32_t length = 0; // render units
  int startEvent = 0;  // the measure event its measure hangs on
  int part = 0, staff = 0, channel = 0, velocity = 0;
};

// The slide starts of a batch of renders, per staff slot and voice (each batch begins afresh).
class GlissandoTable {
 public:
  // Forgets every stored start.
  void Clear();
  // Stores a start; false (nothing stored) for a staff slot or voice outside the table.
  bool Store(int staffSlot, int voice, const GlissandoStart& start);
  bool Has(int staffSlot, int voice) const;
  // The slide from the stored start to an end note of `endPitch` lasting `endLength` render units,
  // anchored half to the start's measure event and half to `endEvent`; the entry is used up. The
  // number of notes inserted.
  int Emit(ScoreStore* store, ScoreHeader* header, int staffSlot, int voice, int endPitch, int endVelocity,
           uint32_t endLength, int endEvent);

 private:
  struct Entry {
    GlissandoStart start;
    bool valid = false;
  };
  Entry* At(int staffSlot, int voice);
  std::array<std::array<Entry, render::kVoices>, kGlissandoStaffSlots> entries_{};
};

// Swings the measure's beamed pairs of eighths (and dotted eighth with sixteenth): the first takes
// 3/4 of the pair, the second the rest, where every voice of the second's column agrees.
void SwingEighths(const uint8_t* records, MeasurePlaybackTable& table);
