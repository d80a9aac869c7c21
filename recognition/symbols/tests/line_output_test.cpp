/*
 * Checks what the line localizer's Output sends to the score engine for hairpins and tuplet
 * brackets. Candidates are put into the localizer's lists by hand, Output runs against a recording
 * engine, and the recorded strings are compared with the expected calls. Each string holds the
 * rectangle as left, top, right, bottom and the edit mode in force during the call. The engine's
 * flags are also compared after Output, because the mode switched for inserting has to be
 * restored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/page_image.h"

namespace {

// Records what the output hands to the engine, with the palette flags in force at each call.
class loRecordingEngine : public LineOutputEngine {
 public:
  uint32_t PaletteFlags() override { return flags; }
  // Returns the new flags, not the old ones, so a caller that wants to restore them has to read
  // PaletteFlags first.
  uint32_t SetPaletteFlags(uint32_t mask, uint32_t bits) override { return flags = (flags & ~mask) | bits; }
  int InsertSymbolInRect(ScoreHeader*, int id, const RECT& r) override { return Note("symbol", id, r); }
  int InsertTupletInRect(ScoreHeader*, int id, const RECT& r) override { return Note("tuplet", id, r); }
  int Note(const char* what, int id, const RECT& r) {
    // The mask keeps 0x20 and drops 0x40000, so a call made in the initial mode would read "mode
    // 32"; the expected "mode 16" proves the switch to 0x10.
    calls.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(r.left) + " " +
                    std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom) + " mode " +
                    std::to_string(flags & 0x30BFF8));
    return 1;
  }
  uint32_t flags = 0x40000 | 0x20;  // Change mode and a bit outside the edit modes
  std::vector<std::string> calls;
};

class LineOutputTest : public LocalizerScore {
 protected:
  void SetUp() override {
    LocalizerScore::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSystems({2}));
    StaffList list = OneTestStaff();  // top line 20, staff height 40: middle at 40
    session.SetLineOutput(&engine);
    // Only stave 0 gets parameters; stave 1 stays empty for the skipping test.
    localizer.GetStave(0)->params.Setup(list.staves[0], 200, 200, 10, 10);
  }
  static void AddHairpin(CLineLocalizer& l, int stave, RECT box, int kind) {
    auto c = std::make_unique<CLineCandidate>();
    c->stave = stave, c->box = box, c->kind = kind;
    l.curves.push_back(std::move(c));
  }
  static void AddTuplet(CLineLocalizer& l, int direction, RECT left, RECT right) {
    auto t = std::make_unique<CTupletCandidate>();
    t->direction = direction;
    t->SetLeftPart(left);
    // An empty right rectangle leaves the candidate a half, without its second part.
    if (right.right > right.left) t->SetRightPart(right);
    l.tuplets.push_back(std::move(t));
  }
  // Declared before session, so the engine is destroyed after the context that was given its
  // address.
  loRecordingEngine engine;
  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
};

TEST_F(LineOutputTest, HairpinsAndTupletsGoOutInInsertModeTwiceAlike) {
  CLineLocalizer& l = localizer.lineLocalizer;
  AddHairpin(l, 0, RECT{30, 70, 80, 80}, line_kind::kCrescendo);    // below the middle: top and bottom exchanged
  AddHairpin(l, 0, RECT{30, 2, 80, 12}, line_kind::kDecrescendo);   // above it
  AddHairpin(l, 0, RECT{30, 35, 80, 45}, line_kind::kCrescendo);    // middle exactly at the stave's middle
  AddTuplet(l, -1, RECT{20, 5, 40, 9}, RECT{50, 5, 70, 9});         // hooks down: bottom lowered by H / 2
  AddTuplet(l, 1, RECT{20, 70, 40, 74}, RECT{50, 70, 70, 74});      // hooks up: exchanged, raised above the top
  AddTuplet(l, 1, RECT{20, 90, 40, 94}, RECT{});                    // a half is never written
  // With H 40, H / 2 is 20: the bracket with hooks down goes from bottom 9 to 29. The one with
  // hooks up spans rows 70 to 74 and is sent with top 74 and bottom 70 - 20 = 50.
  const std::vector<std::string> expected = {
      "symbol 16504 30 80 80 70 mode 16", "symbol 16505 30 2 80 12 mode 16", "symbol 16504 30 35 80 45 mode 16",
      "tuplet 16499 20 5 70 29 mode 16",  "tuplet 16499 20 74 70 50 mode 16",
  };
  // A second run over the same candidates must give the same calls, so the exchanged and shifted
  // edges may not be stored back in them.
  for (int run = 0; run < 2; ++run) {
    engine.calls.clear();
    l.Output(header, 0);
    EXPECT_EQ(engine.calls, expected) << "run " << run;
    EXPECT_EQ(engine.flags, 0x40000u | 0x20u) << "the saved mode comes back";
  }
}

TEST_F(LineOutputTest, ACandidateOnAStaveWithoutParametersIsSkippedAndTheFlagsComeBack) {
  CLineLocalizer& l = localizer.lineLocalizer;
  AddHairpin(l, 1, RECT{30, 70, 80, 80}, line_kind::kCrescendo);  // stave 1 has no parameters
  AddHairpin(l, 0, RECT{30, 2, 80, 12}, line_kind::kDecrescendo);
  l.Output(header, 0);
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"symbol 16505 30 2 80 12 mode 16"}));
  // The skipped candidate stays in the list with no link, and the one after it is still written.
  EXPECT_EQ(l.curves[0]->scoreLink, 0);
  EXPECT_EQ(engine.flags, 0x40000u | 0x20u);
}

}  // namespace
