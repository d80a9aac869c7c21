// Time to render one dense piano measure again (beamed sixteenths in several voices with chords),
// as every score edit does, and to render a whole 64-page piano score, as opening a score does.
#include <benchmark/benchmark.h>

#include "midi/model/midi_track.h"
#include "playback/measure_rendering.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_bridge.h"
#include "playback/score_rendering.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

// Gives every barline of row 0's staff its measure event, as the model's barline insertion does.
bool LinkBarlines(ScoreStore* store, ScoreHeader* header) {
  uint8_t* s = CursorStream(header, 0);
  const BlockCursor& c = header->rows[0];
  const int staff = GetPlaybackStaffIndex(header, 0);
  const uint16_t sendLink = GetU16(StreamRecordAt(s, StreamSendOffset(s)), record::kId);
  for (int at = 0; at < StreamSendOffset(s);) {
    uint8_t* r = StreamRecordAt(s, at);
    if (RecordGetKind(r) == kKindBarl) {
      const uint16_t link = PlaybackBridge().InsertScoreNoteEvent(store, header, 0, 0, 0, 0, 0, c.part, c.page,
                                                                  c.system, at, staff, 0, sendLink, c.staff);
      if (!link) return false;
      Put16(r, record::kId, link);
    }
    if (r[record::kLength] == 0) return false;
    at += r[record::kLength];
  }
  return true;
}

// The offset of the n-th barline of row 0's staff, -1 when there are fewer.
int NthBarline(ScoreHeader* header, int n) {
  uint8_t* s = CursorStream(header, 0);
  for (int at = 0; at < StreamSendOffset(s);) {
    uint8_t* r = StreamRecordAt(s, at);
    if (RecordGetKind(r) == kKindBarl && n-- == 0) return at;
    at += r[record::kLength];
  }
  return -1;
}

void RenderDenseMeasure(benchmark::State& state) {
  ScorePlaybackBridge* previous = SetScorePlaybackBridge(&PairedPlaybackBridge());
  ScoreStore* store = ScoreStoreCreate();
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    ScoreHeader* header = score.GetHeader();
    int measure = -1;
    if (!CreateScoreMidDoc(store, header) || !BuildDenseScore(score, 1) ||
        !CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false) || !LinkBarlines(store, header) ||
        !RenderStaffMeasures(header, 0) || (measure = NthBarline(header, 1)) < 0) {
      state.SkipWithError("dense score not rendered");
    } else {
      for (auto _ : state) {
        if (!RenderRecordPlayback(header, 0, measure)) {
          state.SkipWithError("the measure did not render");
          break;
        }
      }
      MidiDocBase* doc = LookupScoreMidDoc(store, header);
      CMidiTrack* track = doc->sequence.GetTrack(doc->TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0)));
      state.counters["events"] = track ? static_cast<double>(track->events().GetCount()) : 0;
    }
    DestroyScoreMidDoc(store);
  }
  ScoreStoreDestroy(store);
  SetScorePlaybackBridge(previous);
}
BENCHMARK(RenderDenseMeasure)->Unit(benchmark::kMicrosecond);

void RenderWholeDenseScore(benchmark::State& state) {
  ScorePlaybackBridge* previous = SetScorePlaybackBridge(&PairedPlaybackBridge());
  ScoreStore* store = ScoreStoreCreate();
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    ScoreHeader* header = score.GetHeader();
    if (!CreateScoreMidDoc(store, header) || !BuildDenseScore(score, 4, 64)) {
      state.SkipWithError("dense score not built");
    } else {
      for (auto _ : state) {
        if (!RenderScorePlayback(header, 0, 0)) {
          state.SkipWithError("the score did not render");
          break;
        }
      }
      MidiDocBase* doc = LookupScoreMidDoc(store, header);
      state.counters["tracks"] = static_cast<double>(doc->sequence.GetTrackCount());
    }
    DestroyScoreMidDoc(store);
  }
  ScoreStoreDestroy(store);
  SetScorePlaybackBridge(previous);
}
BENCHMARK(RenderWholeDenseScore)->Unit(benchmark::kMillisecond);

}  // namespace
