// The region pass on the engraved extras pages (whole notes and chords of whole notes, dotted notes
// beside dotted rests, accidentals right after a key signature, scripts between close stems),
// recognised into a score as the program does it with the rest classifier installed. The whole
// notes are handed to the pass by a region classifier that answers from the pages' truth (the
// stemless-head classifier is a later stage's): what is measured is the pass itself (candidates
// examined on the untouched page, inserted, merged, written) and the claim checks that follow it
// (dots beside rests, accidentals after key signatures). The figures per size are held at those
// of the rate file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/rest_classifier.h"
#include "recognition/symbols/tests/page_score.h"
#include "recognition/symbols/tests/stem_truth.h"

namespace {

// Whole-note heads of the truth: those of no drawn stem, grouped by the stem (the chord) they hang on.
struct RppWhole {
  int chord = 0;
  RECT box{};
  int code = 0;
};

class RppTruthClassifier : public CRegionClassifier {
 public:
  explicit RppTruthClassifier(std::vector<RppWhole>* heads) : heads_(heads) {}
  // A region holding a whole head's middle gives that head and the other heads of its chord.
  bool Classify(RECT& box, int, int&, int&, CLocalizerBase&) override {
    noteCount = 0;
    int chord = -1;
    for (const RppWhole& h : *heads_) {
      const int x = (h.box.left + h.box.right) / 2, y = (h.box.top + h.box.bottom) / 2;
      if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
        chord = h.chord;
        break;
      }
    }
    if (chord < 0) return false;
    for (const RppWhole& h : *heads_)
      if (h.chord == chord && noteCount < kRegionNotes) {
        noteBoxes[noteCount] = h.box;
        noteCodes[noteCount++] = h.code;
      }
    return true;
  }

 private:
  std::vector<RppWhole>* heads_;
};

class RppFactory : public RestClassifierFactory {
 public:
  std::unique_ptr<CRegionClassifier> MakeRegionClassifier(const RecognitionPage&, int16_t*) override {
    return std::make_unique<RppTruthClassifier>(&heads);
  }
  std::vector<RppWhole> heads;
};

int RppLong(double v) { return static_cast<int>(std::lround(v)); }

testing::AssertionResult RppMeasurePage(const std::string& name, StTallies& tallies) {
  StTruthPage truth;
  if (auto r = StReadTruth(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt", truth); !r) return r;
  RppFactory factory;
  const auto drawn = [&](int stem) {
    for (const StTruthStem& t : truth.stems)
      if (t.id == stem) return true;
    return false;
  };
  for (const StTruthMark& h : truth.heads)
    if (!drawn(h.stem))
      factory.heads.push_back(RppWhole{h.stem, RECT{RppLong(h.l), RppLong(h.t), RppLong(h.r), RppLong(h.b)}, h.pos + 132});
  std::vector<WrittenStem> stems;
  if (auto r = RecognizeAndReadStems(name, &stems, &factory); !r) return r;
  std::erase_if(stems, [](const WrittenStem& s) { return s.steps.empty(); });  // rests
  // Whole heads: one written at its place with its staff position.
  StTally& whole = tallies["whole_heads"];
  std::vector<std::vector<bool>> taken;
  for (const WrittenStem& s : stems) taken.emplace_back(s.steps.size(), false);
  for (const RppWhole& h : factory.heads) {
    const int m = MatchWrittenStem(stems, (h.box.left + h.box.right) / 2.0, (h.box.top + h.box.bottom) / 2.0, truth.spacing);
    bool hit = false;
    for (size_t k = 0; m >= 0 && !hit && k < stems[static_cast<size_t>(m)].steps.size(); ++k)
      if (!taken[static_cast<size_t>(m)][k] && stems[static_cast<size_t>(m)].steps[k] == h.code)
        hit = taken[static_cast<size_t>(m)][k] = true;
    ++(hit ? whole.found : whole.missed);
  }
  // Dotted stems keep their dots beside the dotted rests; no undotted stem takes one.
  StTally& dotted = tallies["dotted_stems"];
  std::vector<bool> matched(stems.size(), false);
  for (const StTruthStem& t : truth.stems) {
    const int m = MatchWrittenStem(stems, (t.l + t.r) / 2, (t.t + t.b) / 2, truth.spacing);
    if (m < 0) continue;
    matched[static_cast<size_t>(m)] = true;
    bool wantDots = false;
    for (const StTruthMark& d : truth.dots) wantDots = wantDots || d.stem == t.id;
    const bool hasDots = stems[static_cast<size_t>(m)].dots > 0;
    if (wantDots)
      ++(hasDots ? dotted.found : dotted.missed);
    else
      dotted.falses += hasDots;
  }
  // Accidentals of the stemmed notes, the one right after the key signature among them.
  StTally& accidentals = tallies["accidentals"];
  for (const StTruthMark& a : truth.accidentals) {
    if (!drawn(a.stem)) continue;
    const StTruthStem* t = nullptr;
    for (const StTruthStem& s : truth.stems)
      if (s.id == a.stem) t = &s;
    const int m = MatchWrittenStem(stems, (t->l + t->r) / 2, (t->t + t->b) / 2, truth.spacing);
    bool hit = false;
    for (size_t k = 0; m >= 0 && k < stems[static_cast<size_t>(m)].steps.size(); ++k)
      hit = hit || (stems[static_cast<size_t>(m)].steps[k] == a.pos + 132 &&
                    stems[static_cast<size_t>(m)].accidentals[k] == a.code);
    ++(hit ? accidentals.found : accidentals.missed);
  }
  return testing::AssertionSuccess();
}

TEST(RegionPassPages, WholeNotesDotsAndAccidentalsHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("region_pass_rates.txt", "stem_extras_", RppMeasurePage));
}

}  // namespace
