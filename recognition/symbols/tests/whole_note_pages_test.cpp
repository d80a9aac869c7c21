// Engraved pages of whole notes (make_whole_note_pages.sh): on every line and space, on up to three
// ledger lines above and below, and chords with seconds, in treble and bass, recognised into a
// score as the program does it. Every head is looked for among the notes of the written stem entry
// that holds its middle, at its engraved staff position; the figures per kind and size are held at
// those of whole_note_rates.txt. Engraved arpeggios beside chords, through the region driver's
// wavy-line test.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/engraved_page.h"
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

TEST(ArpeggioPages, EngravedArpeggiosAreTakenAsWavyLines) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/arpeggios_20.txt");
  ASSERT_TRUE(in);
  std::vector<RECT> truth;
  std::string word;
  double l = 0, t = 0, r = 0, b = 0;
  while (in >> word >> l >> t >> r >> b) truth.push_back(RECT{int(l), int(t), int(r + 1), int(b + 1)});
  ASSERT_EQ(truth.size(), 11u);
  TiffPage image;
  RecognitionPage page;
  ASSERT_TRUE(LoadEngravedPage("arpeggios_20", image, page));
  RecognitionContext session;
  using namespace region_flags;
  ASSERT_EQ(RunRegionDriver(session.Localizer(), page, kBands | kGaps | kArpeggios | kPairs), 1);
  int found = 0, falses = 0;
  std::vector<bool> hit(truth.size(), false);
  for (const auto& piece : session.Localizer().arpeggioPieces) {
    const int cx = (piece.box.left + piece.box.right) / 2, cy = (piece.box.top + piece.box.bottom) / 2;
    bool matched = false;
    for (size_t k = 0; k < truth.size() && !matched; ++k)
      if (cx >= truth[k].left - 4 && cx <= truth[k].right + 4 && cy >= truth[k].top - 4 && cy <= truth[k].bottom + 4) {
        matched = true;
        found += !hit[k];
        hit[k] = true;
      }
    falses += !matched;
  }
  std::printf("arpeggios found %d of %zu, false pieces %d\n", found, truth.size(), falses);
  // Held at what was measured: 7 of 11 (the shortest, beside chords of three notes, are missed).
  EXPECT_GE(found, 7);
  EXPECT_LE(falses, 0);
}

}  // namespace
