/*
 * Spells words out as hand-set character readings and checks how the correction rules turn them
 * into dictionary words, or leave them alone. The dictionary and the word search are shared state,
 * so a test first loads its words, which also resets the search, then sets bestScore, and only
 * then calls BestApprox or TwoLetterWord. The scoring and letter rules at the end need no
 * dictionary.
 */
#include <gtest/gtest.h>

#include <string>

#include "ocr/word_correction.h"
#include "word_fixture.h"

using namespace ocr;

namespace {

struct CorrectionCase {
  const char* name;
  int32_t language;
  std::vector<std::string> dictionary;
  std::vector<ReadChar> reading;
  int caseClass;
  const char* expected;  // nullptr: no correction
};

// The search's best score stays at 0.3 so the ratings below decide.
TEST(WordCorrection, ReadingsBecomeDictionaryWords) {
  // In the second case the reading is "smal!". Taking the l score of the last shape gives "small"
  // a mean of (4 * 0.9 + 0.5) / 5 = 0.82, well above 0.3.
  const CorrectionCase cases[] = {
      {"suffix kept", kEnglish, {"house", "horse"},
       {{'h', 0.9}, {'o', 0.9}, {'u', 0.9}, {'z', 0.5, {{'s', 0.4}}}, {'e', 0.9}, {',', 0.9}}, kLowerCaseWord,
       "house,"},
      {"mark read as l", kEnglish, {"small"},
       {{'s', 0.9}, {'m', 0.9}, {'a', 0.9}, {'l', 0.9}, {'!', 0.6, {{'l', 0.5}}}}, kLowerCaseWord, "small"},
      {"four letters: one substitution", kEnglish, {"test", "tent"},
       {{'t', 0.9}, {'e', 0.9}, {'s', 0.9}, {'l', 0.4, {{'t', 0.3}}}}, kLowerCaseWord, "test"},
      {"four letters: two changes refused", kEnglish, {"tent"},
       {{'t', 0.9}, {'e', 0.9}, {'s', 0.9}, {'l', 0.4, {{'t', 0.3}}}}, kLowerCaseWord, nullptr},
      {"m never becomes rn", kEnglish, {"rn", "am"}, {{'m', 0.4, {{'r', 0.3}}}}, kLowerCaseWord, nullptr},
      {"upper-case alphabet", kEnglish, {"the"}, {{'T', 0.9}, {'H', 0.9}, {'F', 0.5, {{'E', 0.3}}}}, kUpperCaseWord,
       "THE"},
  };
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(LoadWordList(c.dictionary, c.language));
    // This has to follow LoadWordList, whose ResetWordSearch call would otherwise undo it.
    TheWordSearch().bestScore = 0.3;
    ReadWord word(c.reading);
    // BestApprox takes the text as read and overwrites it only when it finds a correction.
    std::string text = word.text();
    double score = 0;
    const int changed = BestApprox(c.caseClass, text, word.get(), &score);
    if (c.expected) {
      EXPECT_EQ(changed, 1);
      EXPECT_EQ(text, c.expected);
      EXPECT_GT(score, 0.3);
      // The reported score must be the one the corrected text earns from the same shapes, not the
      // score of the original reading.
      EXPECT_DOUBLE_EQ(score, WordScoreFor(text, word.get()));
    } else {
      EXPECT_EQ(changed, 0);
      EXPECT_EQ(text, word.text());
    }
  }
  UnloadDictionary();
}

TEST(WordCorrection, FrenchTwoLetterWordsAndCapitals) {
  ASSERT_NO_FATAL_FAILURE(LoadWordList({"la", "le"}, kFrench));
  TheWordSearch().bestScore = 0.3;
  {
    ReadWord word({{'1', 0.5, {{'l', 0.45}}}, {'a', 0.9}});
    std::string text;
    double score = 0;
    ASSERT_EQ(TwoLetterWord(word.get(), text, &score), 1);
    EXPECT_EQ(text, "la");
    EXPECT_DOUBLE_EQ(score, (0.45 + 0.9) / 2);
  }
  {
    ReadWord word({{'L', 0.9}, {'E', 0.9}});
    std::string text;
    double score = 0;
    ASSERT_EQ(TwoLetterWord(word.get(), text, &score), 1);
    EXPECT_EQ(text, "LE");  // upper-casing is cumulative
  }
  UnloadDictionary();
}

TEST(WordCorrection, ScoresRulesAndConfusables) {
  ReadWord word({{'a', 0.8}, {'b', 0.6, {{'h', 0.3}}}, {'c', 0.7}});
  EXPECT_DOUBLE_EQ(WordScoreFor("abc", word.get()), (0.8 + 0.6 + 0.7) / 3);
  // Each letter is scored by its own class in its shape, so choosing h over b lowers the mean from
  // 0.7 to 0.6.
  EXPECT_DOUBLE_EQ(WordScoreFor("ahc", word.get()), (0.8 + 0.3 + 0.7) / 3);
  EXPECT_DOUBLE_EQ(WordScoreFor("ab\xFC", word.get()), (0.8 + 0.6) / 3);  // no class: 0 there

  EXPECT_TRUE(IsPlainWord("maison"));
  for (const char* w : {"Maison", "don't", "a-b", "end.", "why?"}) EXPECT_FALSE(IsPlainWord(w)) << w;

  EXPECT_TRUE(AreConfusable('i', 'l'));
  EXPECT_TRUE(AreConfusable('D', 'o'));
  EXPECT_FALSE(AreConfusable('e', 'D'));
  EXPECT_FALSE(AreConfusable('x', 'm'));
}

}  // namespace
