// Time to render one dense piano measure again (beamed sixteenths in several voices with chords,
// and a measure of four voices of sixteenth chords), as every score edit does, and to render a whole
// 64-page piano score, as opening a score does.
#include <benchmark/benchmark.h>

#include "midi/model/midi_track.h"
#include "platform/testing/scoped_service.h"
#include "playback/links/linked_rendering_shell.h"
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

// The model's bridge, and the engine answering the rendering's questions, as in the program.
struct EngineRendering {
  ScopedService<ScorePlaybackBridge> bridge{SetScorePlaybackBridge, &PairedPlaybackBridge()};
  LinkedRenderingShell shell;
  ScopedService<RenderingShellService> shellSlot{SetRenderingShellService, &shell};
};

// Gives every barline of row 0's staff its measure event, as the model's barline insertion does.
bool LinkBarlines(ScoreStore* store, ScoreHeader* header) {
  uint8_t* s = CursorStream(header, 0);
  const BlockCursor& c = header->rows[0];
  const int staff = GetPlaybackStaffIndex(header, 0);
  const uint16_t sendLink = GetU16(StreamRecordAt(s, StreamSendOffset(s)), record::kId);
  for (int at = 0; at < StreamSendOffset(s);) {
    uint8_t* r = StreamRecordAt(s, at);
    if (RecordGetKind(r) == kKindBarl) {
      const uint16_t link = StorePartner(header).InsertScoreNoteEvent(store, header, 0, 0, 0, 0, 0, c.part, c.page,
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

// Appends a record before the staff's end of row 0; null when it cannot.
uint8_t* AppendRecord(ScoreHeader* header, int kind, int16_t x) {
  uint8_t* s = CursorStream(header, 0);
  CursorSlot(header, 0)->current = static_cast<int16_t>(StreamSendOffset(s));
  uint8_t* r = CursorInsertRecord(header, 0, RecordKindTable[kind].length, kind);
  if (r && !RecordIsContinuation(r)) record::Extent(r)->Assign(x, 0, static_cast<int16_t>(x + 8), 40);
  return r;
}

// A measure of four voices of sixteenths, each a two-note chord, after a barline of its own;
// the offset of its opening barline, -1 when it could not be built.
int AppendFourVoiceMeasure(ScoreHeader* header) {
  const int start = StreamSendOffset(CursorStream(header, 0));
  int16_t x = 2000;
  if (!AppendRecord(header, kKindBarl, x)) return -1;
  for (int column = 0; column < 16; ++column) {
    x = static_cast<int16_t>(x + 20);
    if (!AppendRecord(header, kKindVrte, x)) return -1;
    for (int voice = 0; voice < 4; ++voice) {
      uint8_t* s = AppendRecord(header, kKindStem, x);
      if (!s) return -1;
      s[stem::kDuration] = 6;
      s[stem::kVoice] = static_cast<uint8_t>(0x40 | voice);
      s[stem::kFlags] = static_cast<uint8_t>(2 << stem::kNoteCountShift | (voice < 2 ? stem::kUp : stem::kDown));
      for (int n = 0; n < 2; ++n) {
        uint8_t* note = AppendRecord(header, kKindNote, x);
        if (!note) return -1;
        note[note::kStep] = static_cast<uint8_t>(140 - 6 * voice - 2 * n - (column & 3));
        note[note::kVelocity] = 80;
      }
    }
  }
  return AppendRecord(header, kKindBarl, static_cast<int16_t>(x + 20)) ? start : -1;
}

// Renders one measure again and again: the second measure of the dense score, or with `fourVoices`
// the four-voice measure appended to it.
void RenderMeasure(benchmark::State& state, bool fourVoices) {
  EngineRendering rendering;
  ScoreStore* store = ScoreStoreCreate();
  SetStorePartner(store, &PairedPlaybackBridge());
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    ScoreHeader* header = score.GetHeader();
    int measure = -1;
    if (!CreateScoreMidDoc(store, header) || !BuildDenseScore(score, 1) ||
        !CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false) ||
        (fourVoices && (measure = AppendFourVoiceMeasure(header)) < 0) || !LinkBarlines(store, header) ||
        !RenderStaffMeasures(header, 0) || (!fourVoices && (measure = NthBarline(header, 1)) < 0)) {
      state.SkipWithError("score not rendered");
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
}

void RenderDenseMeasure(benchmark::State& state) { RenderMeasure(state, false); }
BENCHMARK(RenderDenseMeasure)->Unit(benchmark::kMicrosecond);

void RenderFourVoiceMeasure(benchmark::State& state) { RenderMeasure(state, true); }
BENCHMARK(RenderFourVoiceMeasure)->Unit(benchmark::kMicrosecond);

void RenderWholeDenseScore(benchmark::State& state) {
  EngineRendering rendering;
  ScoreStore* store = ScoreStoreCreate();
  SetStorePartner(store, &PairedPlaybackBridge());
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
}
BENCHMARK(RenderWholeDenseScore)->Unit(benchmark::kMillisecond);

}  // namespace
