// A full repaint of the piano roll of the busiest track of the 1 MB song of the MIDI file
// benchmark, at the start of the song and in its middle, and of one track of a dense song (16
// tracks, 200 measures, four-note chords on every sixteenth, a program change a measure) at its
// first and last page with every tracker, and of its overview (goal: under 10 ms each); the event
// list of the busiest track opened and scrolled a page down (goal: under 16 ms).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QPixmap>
#include <QScrollBar>
#include <memory>
#include <string>

#include "bench/bench_app.h"
#include "bench/midi_file/midi_song_file.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/elst_view.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_list_box.h"
#include "midi_views/mid_view.h"
#include "midi_views/over_view.h"

namespace {

int BusiestTrackOf(CMidiSequence& s) {
  int best = 0, most = -1;
  for (int n = s.GetFirstTrackIndex(); n != kNoTrack; n = s.GetNextTrackIndex(n))
    if (static_cast<int>(s.GetTrack(n)->events().GetCount()) > most) {
      most = s.GetTrack(n)->events().GetCount();
      best = n;
    }
  return best;
}

void RepaintPianoRoll(benchmark::State& state) {
  EnsureOffscreenApplication();
  QByteArray bytes = MidiSongFile();
  CMidDoc doc;
  doc.SetAutoDelete(false);  // it lives on the stack, past its only view
  SetCurrentMidDoc(&doc);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  std::string message;
  if (!doc.sequence.Load(buffer, &message)) return state.SkipWithError("song not loaded");
  doc.sequence.BuildMeasureMap(doc.measureMap);
  doc.UpdateUsedAreaEnd();
  const int track = BusiestTrackOf(doc.sequence);
  auto* view = new CMidView(MidiDocView::kPianoRoll);
  doc.AddView(view);
  view->resize(1200, 800);
  view->ShowTrack(track, 1, 20 * 384);
  view->FitTrackVertically(track);
  view->OnInitialUpdate();
  if (state.range(0)) view->ScrollToTime(doc.sequence.GetEndTime() / 2);
  for (auto _ : state) {
    view->Render();
    benchmark::DoNotOptimize(view->Backing().constBits());
  }
  doc.RemoveView(view);
  delete view;
  SetCurrentMidDoc(nullptr);
}
BENCHMARK(RepaintPianoRoll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The dense song, appended in time order as a file reader does.
void FillDenseSong(CMidDoc& doc) {
  constexpr int kTracks = 16, kMeasures = 200, kSixteenth = 24;
  doc.sequence.EnsureTrack(true, 0, false, false);
  for (int n = 1; n <= kTracks; ++n) {
    doc.sequence.EnsureTrack(false, n, false, false);
    CMidiTrack* t = doc.sequence.GetTrack(n);
    const int channel = (n - 1) % 16;
    auto append = [t](CMidiEvent& e, int32_t time) {
      e.set_delta(time);
      e.InsertCopyIntoTrack(t, false, 0);
    };
    for (int32_t time = 0; time < kMeasures * 384; time += kSixteenth) {
      if (time % 384 == 0) {
        CProgramChangeEvent program(channel, (time / 384) % 128);
        append(program, time);
      }
      const int root = 48 + (time / kSixteenth) % 24;
      for (const int pitch : {root, root + 4, root + 7, root + 12}) {
        CNoteEvent on(true, 255);
        on.SetChannel(channel);
        on.SetPitch(pitch);
        on.SetVelocity(40 + pitch);
        append(on, time);
      }
      for (const int pitch : {root, root + 4, root + 7, root + 12}) {
        CNoteEvent off(false, 255);
        off.SetChannel(channel);
        off.SetPitch(pitch);
        append(off, time + kSixteenth - 1);
      }
    }
    CMetaEvent end(kMetaEndOfTrack, 0, nullptr);
    append(end, kMeasures * 384);
  }
}

// Arg 0: first page, 1: last page, 2: the overview of all tracks.
void RepaintDenseSong(benchmark::State& state) {
  EnsureOffscreenApplication();
  CMidDoc doc;
  doc.SetAutoDelete(false);
  SetCurrentMidDoc(&doc);
  FillDenseSong(doc);
  doc.sequence.BuildMeasureMap(doc.measureMap);
  doc.UpdateUsedAreaEnd();
  const bool overview = state.range(0) == 2;
  CMidView* view = overview ? new COverView : new CMidView(MidiDocView::kPianoRoll);
  doc.AddView(view);
  view->resize(1280, 800);
  view->ShowTrack(overview ? 127 : 5, overview ? 0 : 5, 20 * 384);
  if (!overview) view->FitTrackVertically(5);
  view->OnInitialUpdate();
  if (state.range(0) == 1) view->OnHScroll(CMidView::kToEnd, 0);
  int trackers = 0;
  for (auto _ : state) {
    view->Render();
    trackers = view->Trackers().Count();
    benchmark::DoNotOptimize(view->Backing().constBits());
  }
  state.counters["trackers"] = trackers;
  doc.RemoveView(view);
  delete view;
  SetCurrentMidDoc(nullptr);
}
BENCHMARK(RepaintDenseSong)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Opening the event list of the busiest track (its rows filled), then a page scrolled and drawn.
void EventListOpenAndScroll(benchmark::State& state) {
  EnsureOffscreenApplication();
  QByteArray bytes = MidiSongFile();
  CMidDoc doc;
  doc.SetAutoDelete(false);
  SetCurrentMidDoc(&doc);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  std::string message;
  if (!doc.sequence.Load(buffer, &message)) return state.SkipWithError("song not loaded");
  doc.sequence.BuildMeasureMap(doc.measureMap);
  const int track = BusiestTrackOf(doc.sequence);
  QPixmap target(800, 600);
  int rows = 0;
  for (auto _ : state) {
    auto view = std::make_unique<CElstView>();
    doc.AddView(view.get());
    view->resize(800, 600);
    view->ShowTrack(track, 1, 0);
    view->OnInitialUpdate();
    QScrollBar* bar = view->List().verticalScrollBar();
    bar->setValue(bar->value() + bar->pageStep());
    view->render(&target);
    rows = view->List().Model().rowCount();
    doc.RemoveView(view.get());
  }
  state.counters["rows"] = rows;
  SetCurrentMidDoc(nullptr);
}
BENCHMARK(EventListOpenAndScroll)->Unit(benchmark::kMillisecond);

}  // namespace
