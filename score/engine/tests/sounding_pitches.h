// The MIDI pitches a staff's notes sound, read as playback reads them: the position under the clef in
// force, an accidental holding on its place to the barline, else the key signature's alteration.
#pragma once

#include <array>
#include <vector>

#include "score/engine/record_walk.h"
#include "score/engine/transpose_arithmetic.h"
#include "score/model/record_fields.h"

inline std::vector<int> SoundingPitches(uint8_t* stream) {
  std::vector<int> pitches;
  int clefCode = 1, keyValue = 0;
  std::array<int, 256> held{};  // alteration + 10 by position, 0 when none in this measure
  ForEachRecord(stream, 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "clef")) clefCode = rec[clef::kValue] & clef::kKindMask;
    if (TagIs(rec, "kysg"))
      keyValue = rec[key_sig::kType] == key_sig::kFlats ? -rec[key_sig::kCount] : rec[key_sig::kCount];
    if (TagIs(rec, "barl")) held.fill(0);
    if (!TagIs(rec, "not~")) return true;
    const int position = rec[note::kStep], code = rec[note::kAccidental] & 0xF8;
    if (code) held[static_cast<size_t>(position)] = AccidentalToAlteration(code) + 10;
    TransposeContext c;
    c.InitContext(clefCode, keyValue);
    const int natural = c.NotePitch(position | 0x08 << 8);
    const int alteration = held[static_cast<size_t>(position)] ? held[static_cast<size_t>(position)] - 10
                                                                 : c.KeyAlteration(position);
    pitches.push_back(60 + natural + alteration);
    return true;
  });
  return pitches;
}
