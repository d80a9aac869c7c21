// Rendered events that shape loudness or carry text over a span of a staff's track: hairpin ends,
// dynamic words and lyrics, each anchored to a measure event like the notes. Like the other output
// operations they find the partner through the registry and do nothing (0) without one.
#pragma once

#include <cstdint>
#include <string>

struct ScoreHeader;
struct ScoreStore;

// The velocity level a hairpin end without a target takes from its direction bits (bit 0
// crescendo, bit 1 diminuendo): a start 50 or 105, an end 105 or 50; 0 without either bit.
int HairpinDefaultLevel(bool start, int direction);
// One end of a hairpin for the voice at `time` ticks after the anchor, with its level (0: no
// target). When the other end of the same identifier is already in the track the two are linked,
// a partner without a target taking the opposite default, and the voice's notes between them are
// shaped. 1 when inserted.
int InsertHairpinEvents(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int voice, bool start,
                        uint16_t identifier, int level, int32_t time);
// A dynamic mark from `startValue` to `endValue` over time..endTime (ticks after the anchor),
// shaping every note sounding in it. 1 when inserted.
int InsertDynamicWordEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int startValue,
                           int endValue, int32_t time, int32_t endTime);
// A lyric meta event with the text at the column record `record`; a track without lyrics first
// gets an empty one at its start. The document is marked modified. 1 when inserted.
int InsertLyricEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int record, int anchor, int32_t time,
                     const std::string& text);
// Brings the notes of the voice between the measure events `from` and `to` (0: the next one) in
// line with the hairpins and dynamic words over them, once all of the measure's notes are in.
int ClearVoiceDynamics(ScoreStore* store, ScoreHeader* header, int part, int staff, int from, int to, int voice);
