#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_fixture.h"
#include "ocr/word_search.h"
#include "word_fixture.h"

using namespace ocr;

namespace {

struct SearchResult {
  double score;
  int32_t italic, notFound;
  std::string text;
};

SearchResult Search(ReadWord& word, int32_t position = kMiddleWord) {
  SearchResult r{};
  r.score = WordOcr(word.ref(), 10, 20, 0, position, 6, &r.italic, &r.notFound);
  r.text = word.text();
  return r;
}

class WordSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(LoadWordList({"garden", "gardening"}, kEnglish)); }
  void TearDown() override {
    UnloadDictionary();
    ResetWordSearch();
  }
};

TEST_F(WordSearchTest, DictionaryWordsLongWordsAndTooLongWords) {
  {
    ReadWord word("garden", 0.6);
    const SearchResult r = Search(word);
    EXPECT_DOUBLE_EQ(r.score, 1.0);
    EXPECT_EQ(r.notFound, 0);
    EXPECT_EQ(r.italic, 0);
  }
  {
    // Past the depth limit the word is scored as it stands (0 would end its line).
    ReadWord word("abcdefghijkl", 0.9);
    const SearchResult r = Search(word);
    EXPECT_DOUBLE_EQ(r.score, 0.9 * 0.7);
    EXPECT_EQ(r.notFound, 1);
    EXPECT_EQ(r.text, "abcdefghijkl");
  }
  {
    ReadWord word("gardening", 0.9);
    EXPECT_DOUBLE_EQ(Search(word).score, 1.0);
  }
  {
    ReadWord word(std::string(27, 'a'), 0.4);
    const SearchResult r = Search(word);
    EXPECT_DOUBLE_EQ(r.score, 0.4);
    EXPECT_EQ(r.notFound, 1);
  }
}

TEST_F(WordSearchTest, HyphenatedWordAcrossLines) {
  ReadWord first("gar-", 0.9);
  Search(first, kLastWord);
  EXPECT_TRUE(TheWordSearch().prefixPending);
  ReadWord second("den", 0.9);
  const SearchResult r = Search(second, kFirstWord);
  EXPECT_EQ(r.notFound, 0);
  EXPECT_DOUBLE_EQ(r.score, 1.0);
  EXPECT_FALSE(TheWordSearch().prefixPending);
}

TEST_F(WordSearchTest, ProbaWordScalesWordsNotFound) {
  struct Case {
    const char* text;
    double q;
    int caseClass;
    double factor;
    int32_t state;
  };
  const Case cases[] = {
      {"zzzzz", 0.6, kLowerCaseWord, 0.7, kNotInDict},
      {"zzzzz", 0.4, kLowerCaseWord, 0.5, kNotInDict},
      {"Zzzzz", 0.6, kLowerCaseWord, 0.9, kNotInDict},
      {"ZZZZZ", 0.6, kUpperCaseWord, 0.95, kNotInDict},
      {"ZZZZZ", 0.4, kUpperCaseWord, 0.8, kNotInDict},
      {"Zz", 0.4, kAbbreviation, 0.9, kNotInDict},
      {"garden", 0.4, kLowerCaseWord, 1.0, kInDict},
      {"a#b", 0.6, kOtherWord, 0.5, kDictNotAsked},
      {"123", 0.6, kDigitWord, 1.0, kNotInDict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReadWord word(c.text, c.q);
    TheWordSearch().bestScore = 0;
    int32_t state = -1;
    double mean = 0, least = 0;
    EXPECT_DOUBLE_EQ(ProbaWord(word.get(), kMiddleWord, c.caseClass, &state, &mean, &least), c.q * c.factor);
    EXPECT_EQ(state, c.state);
    EXPECT_DOUBLE_EQ(mean, c.q);
  }
  UnloadDictionary();
  ReadWord word("zzzzz", 0.6);
  int32_t state = -1;
  double mean = 0, least = 0;
  EXPECT_DOUBLE_EQ(ProbaWord(word.get(), kMiddleWord, kLowerCaseWord, &state, &mean, &least), 0.6);
}

TEST_F(WordSearchTest, PruningAndEvaluationLimit) {
  std::vector<ReadChar> chars(5, ReadChar{'z', 0.2});
  chars.push_back({'z', 0.9});
  chars.push_back({'z', 0.9});
  ReadWord word(chars);
  WordSearchParams params{10, 20, 0, kMiddleWord, 6, 1, 0};
  ShapeList* changedWord = nullptr;
  int32_t changed = 0;
  TheWordSearch().bestScore = 0.5;
  EXPECT_DOUBLE_EQ(BestHypo(word.get(), &changedWord, &changed, 5, kLowerCaseWord, params), (5 * 0.2 + 2 * 0.9) / 28);
  EXPECT_EQ(changed, 0);

  for (const int32_t before : {98, 99}) {
    ReadWord done("zzz", 0.5);
    params.evaluations = before;
    params.stop = 0;
    TheWordSearch().bestScore = 0.9;
    BestHypo(done.get(), &changedWord, &changed, 3, kLowerCaseWord, params);
    EXPECT_EQ(params.stop, before == 99 ? 1 : 0);
  }
}

TEST(WordSlant, SlantedStrokesAreFound) {
  std::vector<std::string> upright, slanted;
  for (int y = 0; y < 24; ++y) {
    std::string row(30, '.');
    for (int x = 0; x < 4; ++x) {
      row[static_cast<size_t>(4 + x)] = '#';
      row[static_cast<size_t>(18 + x)] = '#';
    }
    upright.push_back(row);
    std::string lean(30, '.');
    const int shift = (23 - y) / 3;
    for (int x = 0; x < 4; ++x) {
      lean[static_cast<size_t>(2 + shift + x)] = '#';
      lean[static_cast<size_t>(16 + shift + x)] = '#';
    }
    slanted.push_back(lean);
  }
  TestImage a(upright), b(slanted);
  EXPECT_FALSE(IsSlanted(a.get()));
  EXPECT_TRUE(IsSlanted(b.get()));
}

}  // namespace
