// A full repaint of the piano roll of the busiest track of the 1 MB song of the MIDI file
// benchmark, at the start of the song and in its middle (goal: under 10 ms); the event list of
// that track opened and scrolled a page down (goal: under 16 ms).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QPixmap>
#include <QScrollBar>
#include <memory>
#include <string>

#include "bench/bench_app.h"
#include "bench/midi_file/midi_song_file.h"
#include "midi/model/midi_track.h"
#include "midi/views/elst_view.h"
#include "midi/views/mid_doc.h"
#include "midi/views/mid_list_box.h"
#include "midi/views/mid_view.h"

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
  OffscreenApplication app;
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

// Opening the event list of the busiest track (its rows filled), then a page scrolled and drawn.
void EventListOpenAndScroll(benchmark::State& state) {
  OffscreenApplication app;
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
