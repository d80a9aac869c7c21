// structurefixtures DIR: writes the Score Structure test scores into DIR (score/tools/tests/data):
// Song01.enf, a piano part (treble with voices 0 and 1, bass) in G major and 4/4, four measures on
// two systems with an arpeggio over both staves in its first measure; Flute.enf, one staff in 3/4,
// six measures on two systems of other widths.
#include <cstdio>

#include <QDir>

#include "app/services.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/model/score_store.h"

namespace {

CaseChord Q(std::vector<int> steps, int code = 4) { return CaseChord{std::move(steps), {}, code}; }

TableScore Song() {
  TableScore s;
  s.title = "Song";
  s.partName = "Piano";
  s.key = 1;
  s.staves.resize(2);
  s.staves[0].name = "Treble";
  s.staves[1].name = "Bass";
  s.staves[1].clef = 2;
  const int tops[4] = {132, 134, 131, 133};
  for (int m = 0; m < 4; ++m) {
    const int t = tops[m];
    s.staves[0].measures.push_back({{Q({t}), Q({t + 1}), Q({t}), Q({t - 1})}, {Q({t - 4}, 3), Q({t - 5}, 3)}});
    s.staves[1].measures.push_back({{Q({130 - m}, 3), Q({132 - m}, 3)}});
  }
  s.systemMeasures = {2, 2};
  s.arpeggioMeasure = 0;
  return s;
}

TableScore Flute() {
  TableScore s;
  s.title = "Flute";
  s.partName = "Flute";
  s.numerator = 3;
  s.staves.resize(1);
  s.staves[0].name = "Flute";
  for (int m = 0; m < 6; ++m) s.staves[0].measures.push_back({{Q({131 + m % 3}), Q({133 + m % 2}), Q({130 + m % 4})}});
  s.systemMeasures = {3, 3};
  s.systemWidths = {1700, 1400};
  return s;
}

bool Write(const TableScore& spec, const QString& path) {
  ScoreStore* store = ScoreStoreCreate();
  AttachProgramStore(store);
  SetCurrentScoreStore(store);
  bool ok = false;
  if (ScoreStoreInit(store)) {
    CEMFScore score(store);
    ok = BuildTableScore(score, spec) && score.WriteEnf(path) == 1;
  }
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
  if (!ok) std::fprintf(stderr, "%s could not be written\n", path.toLocal8Bit().constData());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: structurefixtures DIR\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  return Write(Song(), dir.filePath("Song01.enf")) && Write(Flute(), dir.filePath("Flute.enf")) ? 0 : 1;
}
