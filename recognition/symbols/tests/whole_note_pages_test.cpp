// Engraved pages of whole notes (make_whole_note_pages.sh): on every line and space, on up to three
// ledger lines above and below, and chords with seconds, in treble and bass, recognised into a
// score as the program does it. Every head is looked for among the notes of the written stem entry
// that holds its middle, at its engraved staff position; the figures per kind and size are held at
// those of whole_note_rates.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "recognition/symbols/tests/page_score.h"
#include "recognition/symbols/tests/stem_truth.h"

namespace {

struct WnpHead {
  int pos = 0;
  double l = 0, t = 0, r = 0, b = 0;
};

// "chord" for a head with another head beside it, else by where it stands.
std::string WnpKind(const WnpHead& h, const std::vector<WnpHead>& all) {
  for (const WnpHead& o : all)
    if (&o != &h && std::abs((o.l + o.r) - (h.l + h.r)) < 3 * (h.r - h.l) &&
        std::abs((o.t + o.b) - (h.t + h.b)) < 6 * (h.b - h.t))
      return "chord";
  if (h.pos < 127 || h.pos > 137) return "ledger";
  return h.pos % 2 ? "space" : "line";
}

testing::AssertionResult WnpMeasurePage(const std::string& name, StTallies& tallies) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt");
  if (!in) return testing::AssertionFailure() << "no truth for " << name;
  std::vector<WnpHead> truth;
  std::string word;
  WnpHead h;
  while (in >> word >> h.pos >> h.l >> h.t >> h.r >> h.b) {
    if (word != "head") return testing::AssertionFailure() << "bad truth in " << name;
    truth.push_back(h);
  }
  if (truth.empty()) return testing::AssertionFailure() << "empty truth for " << name;
  const double spacing = (truth[0].b - truth[0].t);  // a whole-note head is about one spacing tall
  std::vector<WrittenStem> stems;
  if (auto r = RecognizeAndReadStems(name, &stems); !r) return r;
  std::erase_if(stems, [](const WrittenStem& s) { return s.steps.empty(); });  // rests
  std::vector<std::vector<bool>> taken;
  for (const WrittenStem& s : stems) taken.emplace_back(s.steps.size(), false);
  for (const WnpHead& t : truth) {
    StTally& tally = tallies[WnpKind(t, truth)];
    const int m = MatchWrittenStem(stems, (t.l + t.r) / 2, (t.t + t.b) / 2, spacing);
    bool hit = false;
    for (size_t k = 0; m >= 0 && !hit && k < stems[size_t(m)].steps.size(); ++k)
      if (!taken[size_t(m)][k] && stems[size_t(m)].steps[k] == t.pos) hit = taken[size_t(m)][k] = true;
    ++(hit ? tally.found : tally.missed);
  }
  for (const auto& notes : taken)
    for (bool t : notes) tallies["false"].falses += !t;
  return testing::AssertionSuccess();
}

TEST(WholeNotePages, WholeNotesAndChordsHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("whole_note_rates.txt", "whole_notes_", WnpMeasurePage));
}

}  // namespace
