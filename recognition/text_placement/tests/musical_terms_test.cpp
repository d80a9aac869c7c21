#include <gtest/gtest.h>

#include "recognition/text_placement/musical_terms.h"
#include "recognition/text_placement/tests/placement_fixture.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_glyphs.h"
#include "score/model/record_fields.h"

TEST(TermSimilarity, CountsTheCharactersOutsideTheCommonOnes) {
  const struct {
    const char *a, *b;
    int tolerance, expected;
  } cases[] = {
      {"Alegro", "Allegro", 1, 1},         {"mf", "mf", 0, 0},     {"nf", "mf", 0, 1},
      {"ALLEGRO", "Allegro", 2, 0},        {"p", "Presto", 1, 5},  // the length difference alone
      {"Allegrettissimoo", "Allegretto", 9, 10},                   // 16 characters: tolerance + 1
      {"d.c. al fine", "d.c. al coda", 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(TermSimilarity(c.a, c.b, c.tolerance), c.expected);
  }
}

class MusicalTerms : public PlacementFixture {
 protected:
  void SetUp() override {
    PlacementFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Staves(1, 1));
    OnStaff(0, 0);
  }
  // The matcher on the first word, taken as the placement takes it.
  int Match(TermMode mode) {
    CTextRecognizer& r = Recognizer();
    r.First();
    RecognizedWord& w = r.Next(true);
    return MatchMusicalTerm(Recognizer(), header, 0, w.text.c_str(), w.rect, mode);
  }
};

TEST_F(MusicalTerms, WordsMatchWithinTheirToleranceAndConfidence) {
  const struct {
    const char* word;
    int confidence;
    TermMode mode;
    int expected;
  } cases[] = {
      {"Alegro", 80, TermMode::kLyric, 1},    // score 1 within (6 + 3) / 5
      {"Alegro", 95, TermMode::kLyric, 0},    // a near match read too surely is another word
      {"Allegro", 39, TermMode::kLyric, 0},   // too unsure
      {"f", 80, TermMode::kLyric, 0},         // a dynamic of one letter may be a syllable
      {"Fine", 80, TermMode::kLyric, 1},
      {"Adagio", 80, TermMode::kToCoda, 0},
      {"mf", 95, TermMode::kInsert, 1},
      {"nf", 95, TermMode::kInsert, 0},
      {"Allegrettissimoo", 80, TermMode::kLyric, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EndTextRecognition(Recognizer());
    Line(200, 230, {{c.word, 600, 700}}, c.confidence);
    EXPECT_EQ(Match(c.mode), c.expected);
  }
  EXPECT_TRUE(RecordsOf(0, 0, "dyns").empty()) << "dynamics are consumed without a symbol";
  EXPECT_TRUE(RecordsOf(0, 0, "temp").empty());
}

TEST_F(MusicalTerms, ATermOfSeveralWordsStaysOnItsTextLine) {
  // "d.c." al fine on one line: one repeat word, all three words consumed.
  Line(200, 230, {{"d.c.", 600, 650}, {"al", 660, 690}, {"fine", 700, 760}}, 80);
  Line(200, 230, {{"later", 900, 990}}, 80);
  ASSERT_EQ(Match(TermMode::kInsert), 1);
  EXPECT_EQ(RemainingWords(), (std::vector<std::string>{"later"}));
  const std::vector<int> repeats = RecordsOf(0, 0, "repe");
  ASSERT_EQ(repeats.size(), 1u);
  EXPECT_EQ(Rec(repeats[0])[repeat_sign::kValue], 3) << "d.c. al fine";

  // With fine opening the next line, "d.c." alone is compared and matches nothing.
  EndTextRecognition(Recognizer());
  Line(200, 230, {{"d.c.", 600, 650}, {"al", 660, 690}}, 80);
  Line(240, 270, {{"fine", 600, 660}}, 80);
  EXPECT_EQ(Match(TermMode::kInsert), 0);
  EXPECT_EQ(RemainingWords().size(), 3u);

  // In the lyric mode the position moves over the term's other words.
  EndTextRecognition(Recognizer());
  Line(200, 230, {{"To", 600, 640}, {"Coda", 650, 740}, {"after", 800, 880}}, 80);
  EXPECT_EQ(Match(TermMode::kToCoda), 1);
  EXPECT_EQ(Recognizer().CurrentWord().text, "Coda") << "mode 2 leaves the position just after the word";
  Recognizer().First();
  Recognizer().Next(true);
  ASSERT_EQ(MatchMusicalTerm(Recognizer(), header, 0, "To", Recognizer().Words().front().rect, TermMode::kLyric), 1);
  EXPECT_EQ(Recognizer().CurrentWord().text, "after");
}

TEST_F(MusicalTerms, TempoAndRepeatWordsBecomeSymbolsAtTheirWords) {
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
  const CGlyphMetrics metrics(&ctx);
  // "Allegro" centred at (650, 215): a tempo word of value 0 with the extent of its glyph.
  Line(200, 230, {{"Allegro", 600, 700}}, 80);
  ASSERT_EQ(Match(TermMode::kInsert), 1);
  EXPECT_TRUE(RemainingWords().empty());
  std::vector<int> tempos = RecordsOf(0, 0, "temp");
  ASSERT_EQ(tempos.size(), 1u);
  uint8_t* t = Rec(tempos[0]);
  EXPECT_EQ(t[tempo::kKind], 5);
  EXPECT_EQ(Get16(t, record::kXOffset), 0);
  const SIZE glyph = GetScaledGlyphSize(1004, ctx.height[CStaffContext::kScore]);
  const int h = metrics.GetHeight(1004, CStaffContext::kScore);
  EXPECT_EQ(ExtentOf(t), (std::vector<int>{650 - 200, 215 - h / 2 - 300, 650 - 200 + int(glyph.cx),
                                            215 - h / 2 - 300 + int(glyph.cy)}));

  // "To Coda": a repeat sign whose value is half its glyph's width.
  Line(200, 230, {{"To", 1000, 1040}, {"Coda", 1050, 1140}}, 80);
  Recognizer().First();
  RecognizedWord& to = Recognizer().Next(true);
  ASSERT_EQ(MatchMusicalTerm(Recognizer(), header, 0, to.text.c_str(), to.rect, TermMode::kInsert), 1);
  const std::vector<int> repeats = RecordsOf(0, 0, "repe");
  ASSERT_EQ(repeats.size(), 1u);
  EXPECT_EQ(Rec(repeats[0])[repeat_sign::kValue], 9);
  EXPECT_EQ(Get16(Rec(repeats[0]), record::kXOffset), metrics.GetWidth(1021, CStaffContext::kScore) / 2);
  EXPECT_TRUE(RemainingWords().empty());
}

// A tempo word the staff refuses (its centre left of the staff's first record) keeps its word and
// gives 0, so that the text placement can still make it a text.
TEST_F(MusicalTerms, ARefusedInsertionKeepsTheWord) {
  Line(200, 230, {{"Andante", 20, 140}}, 80);
  EXPECT_EQ(Match(TermMode::kInsert), 0);
  EXPECT_EQ(RemainingWords(), (std::vector<std::string>{"Andante"}));
  EXPECT_TRUE(RecordsOf(0, 0, "temp").empty());
}
