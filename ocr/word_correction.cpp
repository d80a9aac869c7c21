/*
 * Looks for a better reading of a recognised word among dictionary words, rated by how well the
 * character shapes fit each candidate. BestApprox sends longer lower-case words to the
 * dictionary's suggestions and the rest to SingleSubstitution, which changes one character;
 * TwoLetterWord rates fixed lists of pairs instead. Character i of a text is matched with shape i
 * of the list, and WordScoreFor averages the fit. A candidate has to beat
 * TheWordSearch().bestScore, which is read but not updated here; text and score change only when 1
 * is returned.
 */
#include "ocr/word_correction.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "ocr/char_result.h"
#include "ocr/word_dictionary.h"
#include "ocr/word_search.h"

namespace ocr {
namespace {

constexpr const char* kEnglishPairs[] = {"an", "am", "as", "at", "be", "do", "go", "if", "in", "is", "it",
                                         "of", "on", "or", "my", "me", "no", "so", "to", "up", "we"};
constexpr const char* kDutchPairs[] = {"al", "de", "en", "er", "in", "is", "ja", "je",
                                       "nu", "of", "om", "op", "te", "ze", "zo"};
// The first cedilla word is split into two literals because the letter a is a hex digit and would
// otherwise be taken into the escape.
constexpr const char* kFrenchPairs[] = {"au", "ai", "an", "as", "\xE7" "a", "ce", "ci", "de", "du", "en", "es",
                                        "et", "il", "je", "l'", "la", "l\xE0", "le", "me", "ma", "ne", "ni",
                                        "on", "or", "ou", "o\xF9", "sa", "se", "si", "ta", "te", "tu", "un"};

constexpr const char* kUpperAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ,.:;!?'-/()";
constexpr const char* kEnglishAlphabet = "abcdefghijklmnopqrstuvwxyz,.:;!?'-/()";
constexpr const char* kAccentedAlphabet =
    "abcdefghijklmnopqrstuvwxyz\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xF4\xF6\xF9\xFB\xEE\xEF\x9C,.:;!?'-/()";

// Candidate characters and the recognised characters that may stand for them.
struct ConfusableRow {
  const char* candidates;
  const char* recognised;
};
// The relation runs one way: a recognised C may stand for G, but a recognised G not for C, as no
// row has C among its candidates.
constexpr ConfusableRow kConfusables[] = {
    {"!()1IT[]flt", "!()1IT[]filt\xEE\xEF"},
    {"$5S", "S$s"},
    {"a", "es"},
    {"8", "B8Ss"},
    {"9gqy", "9gqy"},
    {"AR", "AR"},
    {"B", "B8"},
    {"D", "O0o"},
    {"E", "F"},
    {"F", "PE"},
    {"G", "0GOQoC"},
    {"0O", "0GOQoD"},
    {"Kk", "Kk"},
    {"P", "Fp"},
    {"Q", "0OQoG"},
    {"Vv", "Vv"},
    {"Ww", "Ww"},
    {"Xx", "Xx"},
    {"Zz", "Z"},
    {"bh", "bh"},
    {"e", "ascoun"},
    {"cnu", "ecoun"},
    {"i\xEE\xEF", "()1I[]ijlt\xEE\xEF!"},
    {"j", "i"},
    {"o", "OcenouD"},
    {"p", "P"},
    {"s", "$Sas8"},
    {"\xE0\xE2", "\xE0\xE2"},
    {"\xE8\xE9\xEA\xEB", "\xE8\xE9\xEA\xEB"},
    {"\xF4\xF6", "\xF4\xF6"},
    {"\xF9\xFB\xFC", "\xF9\xFB\xFC"},
};

// strchr also finds the terminating zero, so a zero character is ruled out first.
bool Holds(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Only ASCII letters change case here; accented ones come back as they are.
char WcUpper(char c) { return IsAsciiLower(static_cast<uint8_t>(c)) ? static_cast<char>(c - 0x20) : c; }
char WcLower(char c) { return IsAsciiUpper(static_cast<uint8_t>(c)) ? static_cast<char>(c + 0x20) : c; }

bool StartsWith(std::string_view w, std::string_view p) { return w.substr(0, p.size()) == p; }
bool EndsWith(std::string_view w, std::string_view s) {
  // The size test must come first, or the unsigned subtraction would wrap for a word shorter than
  // the ending.
  return w.size() >= s.size() && w.substr(w.size() - s.size()) == s;
}

// Finds an elided beginning that is no part of the word to look up: "l'homme" gives "l'". The
// views point into string literals, so they do not depend on w.
std::string_view FrenchPrefix(std::string_view w) {
  if (w.size() >= 8)
    for (std::string_view p : {"lorsqu'", "jusqu'"})
      if (StartsWith(w, p)) return p;
  if (StartsWith(w, "qu'")) return "qu'";
  for (std::string_view p : {"l'", "j'", "s'", "d'", "c'", "t'"})
    if (StartsWith(w, p)) return p;
  return {};
}

// Finds the ending to set aside before the lookup: in English "king's," gives "'s,", elsewhere
// just ",". The view points into w, whose text must outlive it.
std::string_view Suffix(std::string_view w) {
  if (DictionaryLanguage() == kEnglish) {
    if (EndsWith(w, "'s")) return w.substr(w.size() - 2);
    if (w.size() >= 3 && w.substr(w.size() - 3, 2) == "'s" && Holds(".,?!;:", w.back())) return w.substr(w.size() - 3);
  }
  if (!w.empty() && Holds(".,?!;:)", w.back())) return w.substr(w.size() - 1);
  return {};
}

// The best candidate of a suggestion list, each written prefix + suggestion + suffix.
struct Rated {
  std::string text;
  double rating = -1;
};

Rated RateSuggestions(const std::vector<std::string>& suggestions, std::string_view prefix, std::string_view suffix,
                      char coreFirst, bool capitalised, bool tryUpper, const ShapeList* shapes) {
  // The rating starts at -1, so an empty suggestion list returns a value that BestApprox takes as
  // nothing found.
  Rated best;
  for (const std::string& s : suggestions) {
    std::string candidate = std::string(prefix) + s + std::string(suffix);
    if (candidate.empty()) continue;
    // BestApprox lowered the capital; it comes back when the candidate still starts with the
    // core's first letter, so "Kingdon" can become "Kingdom".
    if (capitalised && candidate[0] == coreFirst) candidate[0] = WcUpper(candidate[0]);
    const double rating = WordScoreFor(candidate, shapes);
    if (rating > best.rating) best = {candidate, rating};
    // When the suggestion changes the first letter, the capital form is rated too, as the misread
    // letter may have been one: for "lhere" both "there" and "There".
    if (tryUpper && !capitalised && candidate[0] != coreFirst) {
      candidate[0] = WcUpper(candidate[0]);
      const double upper = WordScoreFor(candidate, shapes);
      if (upper > best.rating) best = {candidate, upper};
    }
  }
  return best;
}

// Keeps punctuation where it can occur in a word: sentence marks and a closing bracket last, an
// opening bracket first, hyphen and slash only inside.
bool PositionAllows(char ch, size_t i, size_t n) {
  const bool last = i + 1 == n;
  if (Holds("!,.:;?", ch)) return last;
  if (ch == '-' || ch == '/') return i > 0 && !last;
  if (ch == '(') return i == 0;
  if (ch == ')') return last;
  return true;
}

}  // namespace

bool AreConfusable(uint8_t recognised, uint8_t candidate) {
  for (const ConfusableRow& row : kConfusables)
    if (Holds(row.candidates, static_cast<char>(candidate))) return Holds(row.recognised, static_cast<char>(recognised));
  return false;
}

double WordScoreFor(const std::string& text, const ShapeList* shapes) {
  if (text.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const ShapeRecord* shape = static_cast<int32_t>(i) < shapes->count ? shapes->items[i] : nullptr;
    // A character without a shape or result adds nothing but still counts in the divisor. Three
    // shapes at 0.9, 0.8 and 0.7 give a four-letter text 2.4 / 4 = 0.6, so overlong candidates
    // lose.
    if (!shape || !GetCharResult(shape)) continue;
    const auto c = static_cast<uint8_t>(text[i]);
    sum += ShapeChar(shape) == c ? ShapeQ(shape) : ShapeScore(shape, c);
  }
  return sum / static_cast<double>(text.size());
}

// Refuses capitals, accented ones included, and the listed punctuation; digits pass, and an empty
// text counts as plain.
bool IsPlainWord(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<uint8_t>(c);
    if (IsAsciiUpper(u) || (u >= 0xC0 && u <= 0xDE && u != 0xD7) || Holds("!',-.:;?", c)) return false;
  }
  return true;
}

int SingleSubstitution(std::string& text, const ShapeList* shapes, int flag, double* score) {
  const size_t n = text.size();
  if (n == 0) return 0;
  const double best = TheWordSearch().bestScore;
  const char* alphabet =
      flag == 0 ? kUpperAlphabet : DictionaryLanguage() == kEnglish ? kEnglishAlphabet : kAccentedAlphabet;
  const double m = WordScoreFor(text, shapes);
  double bestRating = -1;
  size_t bestAt = 0;
  char bestChar = 0;
  std::string trial = text;
  for (size_t i = 0; i < n; ++i) {
    const ShapeRecord* shape = static_cast<int32_t>(i) < shapes->count ? shapes->items[i] : nullptr;
    const char r = text[i];
    const double sr = ShapeScore(shape, static_cast<uint8_t>(r));
    for (const char* a = alphabet; *a; ++a) {
      const char ch = *a;
      if (ch == r || !PositionAllows(ch, i, n)) continue;
      const double sc = ShapeScore(shape, static_cast<uint8_t>(ch));
      // Limits the dictionary lookups to plausible characters: one with some score of its own, a
      // first letter whose capital scores, any at a shape with a low ShapeP, or a known confusion.
      const bool tried = sc > 0.025 || (i == 0 && flag == 1 && ShapeScore(shape, static_cast<uint8_t>(WcUpper(ch))) > 0.025) ||
                         ShapeP(shape) < 0.05 || AreConfusable(static_cast<uint8_t>(r), static_cast<uint8_t>(ch));
      if (!tried) continue;
      // Swaps one character's share in the average instead of rating the whole word again: with n
      // = 4, m = 0.7, sr = 0.4 and sc = 0.6 it gives (2.8 - 0.4 + 0.6) / 4 = 0.75.
      const double rating = (m * static_cast<double>(n) - sr + sc) / static_cast<double>(n);
      if (rating <= bestRating || rating <= best) continue;
      trial[i] = ch;
      if (IsInDict(trial, true)) {
        bestRating = rating;
        bestAt = i;
        bestChar = ch;
      }
      // The character is put back so that each trial differs from the text in one place only.
      trial[i] = r;
    }
  }
  if (bestChar == 0) return 0;
  text[bestAt] = bestChar;
  *score = bestRating;
  return 1;
}

// Rates the listed pairs against the shapes without looking at the text read so far. A language
// other than English or Dutch uses the French list.
int TwoLetterWord(const ShapeList* shapes, std::string& text, double* score) {
  const int32_t language = DictionaryLanguage();
  const char* const* words = kFrenchPairs;
  size_t count = std::size(kFrenchPairs);
  if (language == kEnglish) {
    words = kEnglishPairs;
    count = std::size(kEnglishPairs);
  } else if (language == kDutch) {
    words = kDutchPairs;
    count = std::size(kDutchPairs);
  }
  double bestRating = -1;
  std::string bestText;
  for (size_t w = 0; w < count; ++w) {
    std::string form = words[w];
    for (int step = 0; step < 3; ++step) {
      // The steps build on each other: "an", then "An", then "AN". On equal ratings the earlier
      // form stays.
      if (step > 0) form[step - 1] = WcUpper(form[step - 1]);
      const double rating = WordScoreFor(form, shapes);
      if (rating > bestRating) {
        bestRating = rating;
        bestText = form;
      }
    }
  }
  if (bestRating <= TheWordSearch().bestScore) return 0;
  text = bestText;
  *score = bestRating;
  return 1;
}

int BestApprox(int caseClass, std::string& text, const ShapeList* shapes, double* score) {
  const std::string& w = text;
  // Capital words, words of up to four characters and those with a hyphen, slash or opening
  // bracket get the one-character search.
  if (caseClass != kLowerCaseWord || w.size() <= 4 || w.find_first_of("-/(") != std::string::npos)
    return SingleSubstitution(text, shapes, caseClass, score);
  std::string lowered = w;
  const bool capitalised = IsAsciiUpper(static_cast<uint8_t>(lowered[0]));
  if (capitalised) lowered[0] = WcLower(lowered[0]);
  const std::string_view prefix = DictionaryLanguage() == kFrench ? FrenchPrefix(lowered) : std::string_view{};
  const std::string_view suffix = Suffix(std::string_view(lowered).substr(prefix.size()));
  // What is left between prefix and suffix is looked up: French "l'hommc." gives the core "hommc",
  // and each suggestion gets "l'" and "." back before it is rated.
  const std::string core = lowered.substr(prefix.size(), lowered.size() - prefix.size() - suffix.size());
  if (!IsPlainWord(core)) return SingleSubstitution(text, shapes, 1, score);
  const char coreFirst = core.empty() ? '\0' : core[0];
  const double best = TheWordSearch().bestScore;

  std::vector<std::string> suggestions;
  SuggestApprox(core, suggestions);
  const Rated found = RateSuggestions(suggestions, prefix, suffix, coreFirst, capitalised, true, shapes);
  const std::string suffixText(suffix);
  int result = 0;
  if (found.rating >= 0 && found.rating > best) {
    text = found.text;
    *score = found.rating;
    result = 1;
  }
  // A final "!" may be a misread l: for "ange!" the core "ange" is also looked up as "angel", with
  // the mark dropped. This reading has to beat the first result as well.
  if (suffixText == "!") {
    suggestions.clear();
    SuggestApprox(core + "l", suggestions);
    const Rated asL = RateSuggestions(suggestions, prefix, {}, coreFirst, capitalised, false, shapes);
    if (asL.rating > best && asL.rating > found.rating) {
      text = asL.text;
      *score = asL.rating;
      result = 1;
    }
  }
  return result;
}

}  // namespace ocr
