/*
 * Checks what happens to a word after its characters have been classified: finding its case class,
 * repicking characters that do not fit that class, and summarising the probabilities. The Word
 * helper builds shapes with hand-set results, so no network runs and each decision depends on the
 * given scores and the dictionary language. The language is global, so tests whose rules read it
 * set it before calling them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "char_fixture.h"
#include "ocr/char_result.h"
#include "ocr/shape_list.h"
#include "ocr/word_dictionary.h"
#include "report_capture.h"

using namespace ocr;

namespace {

// One character as the classifier would have left it. `scores` holds rival readings that a repick
// can choose instead.
struct Letter {
  char character;
  double probability;
  std::map<char, double> scores;  // the character's own score is its probability unless given
};

// A word of classified shapes side by side.
class Word {
 public:
  // The stated scores are written after the character's own, so an entry for the same character
  // replaces its probability in the score table. Each character must have a class, since
  // CharClassOf gives the index unchecked.
  explicit Word(const std::vector<Letter>& letters) : list_(NewShapeList()) {
    int32_t x = 0;
    for (const Letter& letter : letters) {
      ShapeRecord* shape = BlockShape(x, 0, 4, 8);
      x += 6;
      CharResult* r = AttachCharResult(shape);
      r->character = static_cast<uint8_t>(letter.character);
      r->probability = r->correctedProbability = letter.probability;
      r->scores[CharClassOf(static_cast<uint8_t>(letter.character))] = letter.probability;
      for (auto [c, s] : letter.scores) r->scores[CharClassOf(static_cast<uint8_t>(c))] = s;
      AddShape(list_, shape);
    }
  }
  ~Word() { FreeShapeList(list_); }
  Word(const Word&) = delete;
  Word& operator=(const Word&) = delete;
  ShapeList* get() { return list_; }
  std::string text() const {
    std::string out;
    for (int32_t i = 0; i < list_->count; ++i) out += static_cast<char>(GetCharResult(list_->items[i])->character);
    return out;
  }
  // The pointer belongs to the shape and is valid only while this Word lives.
  const CharResult* at(int32_t i) const { return GetCharResult(list_->items[i]); }

 private:
  ShapeList* list_;
};

// Gives each character its own score and no rivals, so any change in a repick comes from the
// rules.
std::vector<Letter> Plain(const std::string& text, double p = 0.9) {
  std::vector<Letter> letters;
  for (char c : text) letters.push_back({c, p, {}});
  return letters;
}

// The capture lives until the function returns, which keeps reports from loading an empty
// dictionary out of the test output.
void UseLanguageOf(int32_t language) {
  ReportCapture quiet;
  LoadDictionaryBytes("", language);
}

}  // namespace

// Alphabet and lookup must be inverse to each other, because scores are stored by class index. The
// listed codes, among them the quote, brackets, braces, underscore and space, have no class.
TEST(CharResult, AlphabetAndClassTable) {
  EXPECT_EQ(std::string(kCharClassAlphabet).size(), 97u);
  for (int c = 0; c < kCharClassCount; ++c) EXPECT_EQ(CharClassOf(static_cast<uint8_t>(kCharClassAlphabet[c])), c);
  for (const int none : {0x22, 0x5B, 0x5D, 0x7B, 0x7D, 0x5F, 0x20, 0xFC, 0xE6})
    EXPECT_EQ(CharClassOf(static_cast<uint8_t>(none)), kNoCharClass) << none;
  EXPECT_EQ(CharClassOf(0x9C), 96);
  EXPECT_EQ(CharClassOf('a'), 57);
}

// Look-alikes count for the class around them: "lOl0" is a number and "H0USE" an upper-case word.
// "Ist" is taken for the ordinal 1st in English only; in French it is an ordinary word. A single
// letter is too little to decide on and gives kOtherWord.
TEST(CharResult, WordCaseClasses) {
  const struct {
    int32_t language;
    std::string word;
    int expected;
  } cases[] = {
      {kEnglish, "21st", kDigitWord},  {kEnglish, "Ist", kDigitWord},    {kEnglish, "3rd.", kDigitWord},
      {kEnglish, "first", kLowerCaseWord}, {kEnglish, "HOUSE", kUpperCaseWord}, {kEnglish, "H0USE", kUpperCaseWord},
      {kEnglish, "U.S.A.", kAbbreviation}, {kEnglish, "1995", kDigitWord}, {kEnglish, "lOl0", kDigitWord},
      {kEnglish, "?!", kOtherWord},    {kEnglish, "a", kOtherWord},      {kFrench, "Ist", kLowerCaseWord},
      {kEnglish, "House", kLowerCaseWord},
  };
  for (const auto& c : cases) {
    UseLanguageOf(c.language);
    Word word(Plain(c.word));
    EXPECT_EQ(WordCaseClass(word.get()), c.expected) << c.word;
  }
}

// The summed scores of the two readings are compared. In the second word, 0.9 + 0.9 = 1.8 for the
// digits beats 0.5 + 0.8 = 1.3, so it stays a number.
TEST(CharResult, FrenchIlReadAsElevenComesBackAsAWord) {
  UseLanguageOf(kFrench);
  Word letters({{'1', 0.6, {{'i', 0.5}, {'1', 0.6}}}, {'1', 0.6, {{'l', 0.8}, {'1', 0.6}}}});
  EXPECT_EQ(WordCaseClass(letters.get()), kLowerCaseWord) << "0.5 + 0.8 beats 0.6 + 0.6";
  Word number({{'1', 0.9, {{'i', 0.5}}}, {'1', 0.9, {{'l', 0.8}}}});
  EXPECT_EQ(WordCaseClass(number.get()), kDigitWord);
}

// Stricter than the repick: l and O pass as digits, but B does not, although RepickWord turns "1B"
// into "18" once the word is known to be a number. Signs without a digit are not numeric.
TEST(CharResult, LooksNumeric) {
  const struct {
    std::string word;
    bool numeric;
  } cases[] = {{"1995", true}, {"lO", true}, {"l2a", false}, {"--", false}, {"$5", true}, {"1B", false}};
  for (const auto& c : cases) {
    Word word(Plain(c.word));
    EXPECT_EQ(LooksNumeric(word.get()), c.numeric) << c.word;
  }
}

TEST(CharResult, RepickWordWithinItsCaseClass) {
  const struct {
    const char* name;
    int32_t language;
    std::vector<Letter> letters;
    int caseClass;
    std::string expected;
  } cases[] = {
      {"Ist: I becomes 1 when the 1 score wins", kEnglish,
       {{'I', 0.8, {{'1', 0.7}}}, {'s', 0.9, {}}, {'t', 0.9, {}}}, kDigitWord, "1st"},
      {"B in a number", kEnglish, {{'1', 0.9, {}}, {'B', 0.7, {{'8', 0.3}}}}, kDigitWord, "18"},
      {"0 in an upper-case word", kEnglish,
       {{'H', 0.9, {}}, {'0', 0.8, {{'O', 0.7}}}, {'U', 0.9, {}}, {'S', 0.9, {}}, {'E', 0.9, {}}}, kUpperCaseWord,
       "HOUSE"},
      {"a stop inside an upper-case word", kEnglish,
       {{'H', 0.9, {}}, {'.', 0.9, {{'I', 0.1}}}, {'T', 0.9, {}}}, kUpperCaseWord, "HIT"},
      {"I at position 3 of a lower-case word", kEnglish,
       {{'w', 0.9, {}}, {'a', 0.9, {}}, {'l', 0.9, {}}, {'I', 0.8, {{'l', 0.3}}}, {'s', 0.9, {}}}, kLowerCaseWord,
       "walls"},
      {"a capital at position 0 of a lower-case word", kEnglish,
       {{'H', 0.9, {}}, {'o', 0.9, {}}, {'t', 0.9, {}}}, kLowerCaseWord, "Hot"},
      {"French I'homme", kFrench, Plain("I'homme"), kLowerCaseWord, "l'homme"},
      {"English I'm stays", kEnglish, Plain("I'm"), kLowerCaseWord, "I'm"},
      {"punctuation alone", kEnglish, Plain("?!"), kOtherWord, "?!"},
      {"ordinal 2nd", kEnglish, {{'2', 0.9, {}}, {'n', 0.9, {}}, {'d', 0.9, {}}}, kDigitWord, "2nd"},
      {"a lone letter in a number", kEnglish, {{'1', 0.9, {}}, {'n', 0.9, {{'0', 0.5}}}, {'5', 0.9, {}}},
       kDigitWord, "105"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseLanguageOf(c.language);
    Word word(c.letters);
    RepickWord(word.get(), c.caseClass);
    EXPECT_EQ(word.text(), c.expected);
    // A repick changes the character and its corrected probability; the classifier's own figure
    // must survive.
    for (int32_t i = 0; i < word.get()->count; ++i)
      EXPECT_DOUBLE_EQ(word.at(i)->probability, c.letters[i].probability) << "the probability stays";
  }
}

TEST(CharResult, RepickBoostsAndPenalises) {
  UseLanguageOf(kEnglish);
  // "I" at position 3 of a lower-case word: l gets (0.3 + 0.8) / 2, t (3 * 0.2 + 0.8) / 4, I 0.8 / 5.
  Word word({{'w', 0.9, {}}, {'a', 0.9, {}}, {'l', 0.9, {}}, {'I', 0.8, {{'l', 0.3}, {'t', 0.2}}}, {'s', 0.9, {}}});
  RepickWord(word.get(), kLowerCaseWord);
  const CharResult* r = word.at(3);
  EXPECT_DOUBLE_EQ(ScoreOf(r, 'l'), 0.55);
  EXPECT_DOUBLE_EQ(ScoreOf(r, 't'), 0.35);
  EXPECT_EQ(r->character, 'l');
  EXPECT_DOUBLE_EQ(r->correctedProbability, 0.55);
  EXPECT_DOUBLE_EQ(word.at(0)->correctedProbability, 0.9) << "fitting characters are left alone";
}

// An empty word gives a minimum of 1 but means of 0, so callers cannot take the minimum alone as a
// sign of quality. The confident mean leaves low values out of the sum but still divides by the
// full length: 0.2, 0.8 and 0.5 give (0.8 + 0.5) / 3, not 1.3 / 2.
TEST(CharResult, WordProbabilities) {
  const struct {
    std::vector<double> q;
    double min, mean, confident;
  } cases[] = {{{}, 1, 0, 0},
               {{0.5, 0.9}, 0.5, 0.7, 0.7},
               {{0.1, 0.2}, 0.1, 0.15, 0},
               {{0.2, 0.8, 0.5}, 0.2, 0.5, 1.3 / 3}};
  for (const auto& c : cases) {
    std::vector<Letter> letters;
    for (double q : c.q) letters.push_back({'a', q, {}});
    Word word(letters);
    EXPECT_DOUBLE_EQ(WordMinProbability(word.get()), c.min);
    EXPECT_DOUBLE_EQ(WordMeanProbability(word.get()), c.mean);
    EXPECT_DOUBLE_EQ(WordConfidentMean(word.get()), c.confident);
  }
}
