// The score's tempo curve heard measure by measure: after a measure renders, the tempo entries of
// its measure numbers become tempo events of the song.
#pragma once

struct MeasurePlaybackTable;
struct ScoreHeader;

// Takes the staff's tempo marks of the measure into the tempo buffer and inserts the buffer's
// entries of the measure as tempo events; 0 when the score has no tempo buffer or the measure has
// no number to go by.
int ApplyTempoCurveToMeasure(ScoreHeader* header, const MeasurePlaybackTable& table);
