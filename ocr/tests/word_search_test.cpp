/*
 * Exercises the word search and the repairs around it on words built in memory. The search tests
 * load a two-word list, run a word through WordOcr, ProbaWord or BestHypo and check its score and
 * dictionary state. The repair tests draw boxes as shapes on a line, pass the list to a repair
 * function and read its letters back. The dictionary and the word search state are global, so the
 * tests that change them clear them at their end.
 */
#include <gtest/gtest.h>

#include <map>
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

// Runs WordOcr with fixed settings, so the cases differ in text, letter score and place on the
// line alone. The place matters because the last word of a line can leave a prefix for the first
// word of the next.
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
    // At 27 letters the mean is returned unscaled: the 0.5 factor for a poorly read lower-case
    // word would have given 0.2.
    EXPECT_DOUBLE_EQ(r.score, 0.4);
    EXPECT_EQ(r.notFound, 1);
  }
}

// The searches must run in line order. "gar-" as the last word leaves its prefix in the shared
// state, and "den" on the next line is looked up joined to it, which clears the pending flag.
// "den" is not in the list, so the score of 1.0 can only come from "garden".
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

// Gives every letter the same score q, so the mean is q and the expected result is q times one
// factor. For example, "zzzzz" at 0.6 gives 0.6 * 0.7 = 0.42.
TEST_F(WordSearchTest, ProbaWordScalesWordsNotFound) {
  struct Case {
    const char* text;
    double q;
    // Passed to ProbaWord as is, not worked out from the text: "Zzzzz" goes in as lower case and
    // still earns 0.9 instead of 0.7 for its capital.
    int caseClass;
    double factor;
    int32_t state;
  };
  // Unlisted words lose less when they are well read (0.6 against 0.4) or have capitals. Digits
  // are looked up and not found but keep their full score; a word with a symbol inside is not
  // looked up and is halved.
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
  // With no dictionary a missing word proves nothing, so the same "zzzzz" keeps 0.6 instead of
  // dropping to 0.42. This has to follow the table, which needs the list.
  UnloadDictionary();
  ReadWord word("zzzzz", 0.6);
  int32_t state = -1;
  double mean = 0, least = 0;
  EXPECT_DOUBLE_EQ(ProbaWord(word.get(), kMiddleWord, kLowerCaseWord, &state, &mean, &least), 0.6);
}

TEST_F(WordSearchTest, PruningAndEvaluationLimit) {
  // Seven letters with sum 5 * 0.2 + 2 * 0.9 = 2.8 and mean 0.4, below the best score of 0.5 set
  // further down. The search gives up on the word: it returns 2.8 / 28 = 0.1, a quarter of the
  // mean, and changes no letter.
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

  // One more evaluation after 98 leaves the search running; after 99 it reaches a hundred and stop
  // is set.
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
    // Each stroke moves one column right for every three rows up: 0 at the bottom row, 23 / 3 = 7
    // at the top. Starting at columns 2 and 16 keeps the top within the 30 columns (16 + 7 + 3 =
    // 26).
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

// A word of boxes on a line whose ascender line is y 100 and base line y 119 (x-height from 106).
struct MarkBox {
  char c;
  int32_t minX, maxX, minY, maxY;
};

// Turns each box into a solid shape with a finished reading, in the order given. The caller owns
// the list and frees it with FreeShapeList.
ShapeList* BoxWord(const std::vector<MarkBox>& boxes) {
  ShapeList* list = NewShapeList();
  for (const MarkBox& b : boxes) {
    ShapeRecord* s = NewShape();
    for (int32_t y = b.minY; y <= b.maxY; ++y)
      for (int32_t x = b.minX; x <= b.maxX; ++x) AddPoint(s, x, y);
    CharResult* r = AttachCharResult(s);
    r->character = static_cast<uint8_t>(b.c);
    r->probability = r->correctedProbability = 0.9;
    r->up = 100;
    r->down = 119;
    AddShape(list, s);
  }
  return list;
}

std::string ListText(const ShapeList* list) {
  std::string t;
  for (int32_t i = 0; i < list->count; ++i) t += static_cast<char>(ShapeChar(list->items[i]));
  return t;
}

TEST(LetterPieces, MarksThatArePiecesOfLettersAreDropped) {
  ASSERT_NO_FATAL_FAILURE(LoadWordList({"cry", "com", "self", "made", "don", "s", "ab", "cd"}, kEnglish));
  struct Case {
    const char* what;
    std::vector<MarkBox> boxes;
    int32_t position;
    const char* expected;
  };
  // Overlap alone does not condemn a mark. The hyphen after the c starts at the x-height and
  // shares columns 6 to 8 with it, so it goes; the one in "self-made" shares columns 33 and 34
  // with the f but lies at rows 111 to 113, and stays. "cy" and "co" are not in the list, so a
  // piece is dropped even when no listed word results.
  const std::vector<Case> cases = {
      {"speck at the x-height after a y",
       {{'c', 0, 8, 106, 119}, {'r', 11, 17, 106, 119}, {'y', 20, 29, 106, 124}, {'\'', 31, 33, 106, 108}},
       kMiddleWord, "cry"},
      {"same, ending the line", {{'c', 0, 8, 106, 119}, {'y', 20, 29, 106, 124}, {'\'', 30, 32, 107, 109}},
       kLastWord, "cy"},
      {"hyphen reaching into the c before it",
       {{'c', 0, 8, 106, 119}, {'-', 6, 11, 106, 109}, {'o', 13, 22, 106, 119}, {'m', 25, 40, 106, 119}},
       kMiddleWord, "com"},
      {"quote reaching into the letter after it", {{'c', 0, 8, 106, 119}, {'\'', 10, 13, 100, 104}, {'o', 12, 21, 106, 119}},
       kMiddleWord, "co"},
      {"apostrophe from the ascender line",
       {{'d', 0, 9, 100, 119}, {'o', 12, 21, 106, 119}, {'n', 24, 33, 106, 119}, {'\'', 36, 38, 100, 104},
        {'t', 41, 46, 102, 119}},
       kMiddleWord, "don't"},
      {"apostrophe before s", {{'\'', 0, 2, 106, 108}, {'s', 5, 12, 106, 119}}, kFirstWord, "'s"},
      {"hyphen clear of its letters", {{'a', 0, 8, 106, 119}, {'b', 11, 19, 100, 119}, {'-', 22, 27, 111, 113},
                                       {'c', 30, 38, 106, 119}, {'d', 41, 49, 100, 119}}, kMiddleWord, "ab-cd"},
      {"hyphen under the hook of an f, the compound a dictionary word",
       {{'s', 0, 7, 106, 119}, {'e', 10, 18, 106, 119}, {'l', 21, 23, 100, 119}, {'f', 26, 34, 100, 119},
        {'-', 33, 38, 111, 113}, {'m', 41, 56, 106, 119}, {'a', 59, 67, 106, 119}, {'d', 70, 78, 100, 119},
        {'e', 81, 89, 106, 119}},
       kMiddleWord, "self-made"},
      {"a mark alone", {{'\'', 0, 2, 106, 108}}, kMiddleWord, "'"},
  };
  for (const Case& c : cases) {
    ShapeList* word = BoxWord(c.boxes);
    DropLetterPieces(word, c.position);
    EXPECT_EQ(ListText(word), c.expected) << c.what;
    FreeShapeList(word);
  }
  // Without a dictionary the pieces go all the same.
  UnloadDictionary();
  ShapeList* word = BoxWord({{'c', 0, 8, 106, 119}, {'-', 6, 11, 106, 109}, {'o', 13, 22, 106, 119}});
  DropLetterPieces(word, kMiddleWord);
  EXPECT_EQ(ListText(word), "co");
  FreeShapeList(word);
  ResetWordSearch();
}

// Letters 9 px wide and 3 apart on the same line, each with its height on the line and its scores.
struct LetterBox {
  char c;
  // Used as the probability and as the score of the letter's own class. In the cases 0.05 and
  // below counts as unread, 0.5 as read.
  double q;
  int32_t minY, maxY;
  std::map<char, double> others = {};
};

ShapeList* LetterWord(const std::vector<LetterBox>& letters) {
  ShapeList* list = NewShapeList();
  int32_t x = 0;
  for (const LetterBox& b : letters) {
    ShapeRecord* s = NewShape();
    for (int32_t y = b.minY; y <= b.maxY; ++y)
      for (int32_t dx = 0; dx < 9; ++dx) AddPoint(s, x + dx, y);
    CharResult* r = AttachCharResult(s);
    r->character = static_cast<uint8_t>(b.c);
    r->probability = r->correctedProbability = b.q;
    r->up = 100;
    r->down = 119;
    r->scores[CharClassOf(static_cast<uint8_t>(b.c))] = b.q;
    for (const auto& [c, v] : b.others) r->scores[CharClassOf(static_cast<uint8_t>(c))] = v;
    AddShape(list, s);
    x += 12;
  }
  return list;
}

TEST(UnreadLetters, AnUnreadLetterTakesALetterItsBoxCanHold) {
  ASSERT_NO_FATAL_FAILURE(LoadWordList({"los", "log", "bene", "gene", "the", "tle", "rus", "rub", "ros"}, kEnglish));
  // Line: ascender line y 100, base line y 119; x-height letters from y 106.
  struct Case {
    const char* what;
    std::vector<LetterBox> letters;
    const char* expected;
  };
  // For the unread a both "the" and "tle" fit the tall box; h wins with 0.04 over l with 0.01.
  // "los" becomes "log" because a box down to row 124 has a descender, which g has and s lacks.
  // Neither "rus" nor "rub" fits such a box, so "rux" stays.
  const std::vector<Case> cases = {
      {"unread s hanging below the base line", {{'l', 0.9, 100, 119}, {'o', 0.9, 106, 119}, {'s', 0.05, 106, 124}},
       "log"},
      {"a word already found changes too", {{'b', 0.0, 104, 124}, {'e', 0.9, 106, 119}, {'n', 0.9, 106, 119},
                                             {'e', 0.9, 106, 119}}, "gene"},
      {"unread a reaching the ascender line: the best scored letter that fits",
       {{'t', 0.9, 102, 119}, {'a', 0.0, 100, 119, {{'h', 0.04}, {'l', 0.01}}}, {'e', 0.9, 106, 119}}, "the"},
      {"unread s with an ascender", {{'r', 0.9, 106, 119}, {'u', 0.9, 106, 119}, {'s', 0.02, 100, 119}}, "rub"},
      {"a read letter stays", {{'l', 0.9, 100, 119}, {'o', 0.9, 106, 119}, {'s', 0.5, 106, 124}}, "los"},
      {"an unread letter its box can hold stays", {{'l', 0.9, 100, 119}, {'o', 0.9, 106, 119}, {'s', 0.05, 106, 119}},
       "los"},
      {"no dictionary word fits", {{'r', 0.9, 106, 119}, {'u', 0.9, 106, 119}, {'x', 0.05, 106, 124}}, "rux"},
      {"capitals stay", {{'L', 0.05, 106, 124}, {'o', 0.9, 106, 119}, {'s', 0.9, 106, 119}}, "Los"},
  };
  for (const Case& c : cases) {
    ShapeList* word = LetterWord(c.letters);
    RepairUnreadLetters(word, kMiddleWord);
    EXPECT_EQ(ListText(word), c.expected) << c.what;
    FreeShapeList(word);
  }
  // Without a dictionary nothing changes.
  UnloadDictionary();
  ShapeList* word = LetterWord({{'l', 0.9, 100, 119}, {'o', 0.9, 106, 119}, {'s', 0.05, 106, 124}});
  RepairUnreadLetters(word, kMiddleWord);
  EXPECT_EQ(ListText(word), "los");
  FreeShapeList(word);
  ResetWordSearch();
}

// A stop ending at row 120 is 1 pixel below the base line, under the limit of 1.9, and stays; at
// 121 it is 2 below and becomes a comma. The last two cases hang lower still but stay, as the stop
// does not end a word with letters before it.
TEST(FinalStop, AStopHangingBelowTheBaseLineIsAComma) {
  struct Case {
    const char* what;
    std::vector<LetterBox> letters;
    const char* expected;
  };
  // Line: ascender line y 100, base line y 119, a tenth of it 1.9 px.
  const std::vector<Case> cases = {
      {"on the base line", {{'s', 0.9, 106, 119}, {'o', 0.9, 106, 119}, {'.', 0.9, 117, 119}}, "so."},
      {"a pixel below it", {{'s', 0.9, 106, 119}, {'o', 0.9, 106, 119}, {'.', 0.9, 117, 120}}, "so."},
      {"two pixels below it", {{'s', 0.9, 106, 119}, {'o', 0.9, 106, 119}, {'.', 0.9, 118, 121}}, "so,"},
      {"a stop inside a word stays", {{'e', 0.9, 106, 119}, {'.', 0.9, 118, 122}, {'g', 0.9, 106, 124}}, "e.g"},
      {"a stop alone stays", {{'.', 0.9, 118, 122}}, "."},
  };
  for (const Case& c : cases) {
    ShapeList* word = LetterWord(c.letters);
    RepairFinalStop(word);
    EXPECT_EQ(ListText(word), c.expected) << c.what;
    FreeShapeList(word);
  }
}

}  // namespace
