// enfdump --play FILE.enf: renders the score into its MIDI partner and plays it from the score
// side through the default output, printing the position each second.
#include "tools/enf_dump/enf_play.h"

#include <QCoreApplication>
#include <QTimer>
#include <climits>
#include <cstdio>

#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_rendering.h"
#include "playback/score_transport.h"
#include "score/document/document_services.h"
#include "score/document/emf_score.h"

namespace {

// Blocks in the Qt event loop until a tick finds playback over, so the end is noticed up to a
// second late. The timer is local, so its callback cannot outlive doc.
int PlayInRealTime(MidiDocBase& doc) {
  QTimer seconds;
  QObject::connect(&seconds, &QTimer::timeout, [&] {
    if (!doc.IsPlaying()) {
      QCoreApplication::quit();
      return;
    }
    std::printf("%d\n", doc.position == INT_MAX ? 0 : doc.position);
    std::fflush(stdout);
  });
  seconds.start(1000);
  // The timer fires only inside this loop; it is skipped when playback is already over.
  if (doc.IsPlaying()) QCoreApplication::exec();
  return 0;
}

}  // namespace

int PlayScore(CEMFScore& score) {
  ScoreStore* store = score.GetStore();
  ScoreHeader* header = score.GetHeader();
  ScoreMidiService& midi = ScoreMidi();
  midi.CreatePartner(store);
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  // Stays 1 when there is no partner or nothing starts playing.
  int result = 1;
  if (!doc) {
    std::fprintf(stderr, "the score has no MIDI partner\n");
  } else {
    // A partial rendering is only reported; what did render is still played.
    if (!RenderScorePlayback(header, 0, kMidiCreationText))
      std::fprintf(stderr, "the score did not render whole; the song holds what rendered\n");
    PlayPauseScoreMidi(store, header, INT_MAX);
    if (!doc->IsPlaying()) std::fprintf(stderr, "the score has nothing to play\n");
    else result = PlayInRealTime(*doc);
    // Also reached when nothing played, and comes before the partner is destroyed.
    StopScoreMidi(store, header);
  }
  midi.DestroyPartner(store);
  return result;
}
