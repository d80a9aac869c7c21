// Rendering one measure of one staff into the MIDI partner: the measure is collected from the
// staff stream into a table, its stems are laid out in voices and time, and its old events are
// replaced by the new ones, anchored to the measure event of its start barline.
#pragma once

#include <cstdint>

#include "playback/measure_table.h"

class PlaybackSession;
struct ScoreHeader;
struct ScoreStore;

// A record kind that bounds a measure: `barl`, `sbeg` or `send`.
bool IsMeasureBound(int kind);

// 1 rendered (or nothing to do), 0 failed. The row stands at the staff; a negative offset is
// searched from the stream start (the measure before the record at its absolute value). A failure
// leaves the partner unsynced, so that the next play renders the whole score again.
int RenderRecordPlayback(PlaybackSession& session, ScoreHeader* header, int row, int offset,
                         MeasurePlaybackTable* following = nullptr, MeasurePlaybackTable* asking = nullptr);
// The same in the session of the program's renders (ProgramPlaybackSession).
int RenderRecordPlayback(ScoreHeader* header, int row, int offset, MeasurePlaybackTable* following = nullptr,
                         MeasurePlaybackTable* asking = nullptr);
// The Refresh MIDI command: the whole score renders anew (the drivers' render keeping the slots).
// The partner counts as synced when all rendered.
int RefreshScoreMidi(ScoreStore* store, ScoreHeader* header);
// Renders every measure of the row's staff in order; 0 when one failed.
int RenderStaffMeasures(PlaybackSession& session, ScoreHeader* header, int row);
int RenderStaffMeasures(ScoreHeader* header, int row);
// 1, or 0 when the measure has no records, more than 64 columns or a column with more than 8 stems.
int CollectMeasure(PlaybackSession& session, ScoreHeader* header, int row, uint8_t* stream, MeasurePlaybackTable& table,
                   int* offset);
int EmitMeasure(PlaybackSession& session, ScoreHeader* header, int row, uint8_t* stream, MeasurePlaybackTable& table);
