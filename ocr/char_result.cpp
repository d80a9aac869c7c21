/*
 * Keeps a recognition result in each shape's attached bytes and uses the results to judge and
 * correct whole words. WordCaseClass weighs the characters by probability to decide what kind of
 * word it is, and RepickWord then replaces characters that do not fit, after Boost has lifted
 * look-alikes and Penalty has priced each candidate. Repicking runs from left to right, so a shape
 * sees its left neighbour corrected and its right neighbour as first read. The word measures at
 * the end use the corrected probabilities.
 */
#include "ocr/char_result.h"

#include <algorithm>
#include <cstring>

#include "ocr/word_dictionary.h"

namespace ocr {

namespace {

// The test of c is needed because strchr also finds the terminating zero.
bool In(uint8_t c, const char* set) { return c && std::strchr(set, c); }
// a..z and the accented lower-case letters of the alphabet.
bool IsLowerLetter(uint8_t c) { return IsAsciiLower(c) || In(c, "\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xF4\xF6\xF9\xFB\xEE\xEF\x9C"); }

uint8_t CharOf(const ShapeRecord* shape) { return ShapeChar(shape); }
double P(const ShapeRecord* shape) { return ShapeP(shape); }
double Q(const ShapeRecord* shape) { return ShapeQ(shape); }
double S(const ShapeRecord* shape, uint8_t c) { return ShapeScore(shape, c); }

// Evidence for the kind of word, in units of probability. Spread divides one character's weight
// among the four kinds.
struct CaseSums {
  double total = 0, digit = 0, upper = 0, lower = 0, other = 0;
  int32_t stops = 0;
  void Spread(double p, double d, double u, double l, double o) {
    digit += d * p;
    upper += u * p;
    lower += l * p;
    other += o * p;
  }
};

// Adds one character's probability to the sums, split by how strongly it suggests each kind at its
// position. Ambiguous shapes are shared out, so that their neighbours decide.
void Weigh(CaseSums& sums, uint8_t c, double p, int32_t pos, int32_t n) {
  const bool first = pos == 0, last = pos == n - 1, middle = !first && !last;
  sums.total += p;
  if (c == '$') {
    first ? sums.Spread(p, 1, 0, 0, 0) : sums.Spread(p, 0, 0, 0, 1);
  } else if (c == '%') {
    last ? sums.Spread(p, 1, 0, 0, 0) : sums.Spread(p, 0, 0, 0, 1);
  } else if (c == '1') {
    sums.Spread(p, 0.35, 0.3, 0.35, 0);
  } else if (c == 'l') {
    sums.Spread(p, 0.35, 0.2, 0.45, 0);
  } else if (c == 'I') {
    sums.Spread(p, 0.15, 0.5, 0.35, 0);
  } else if (c == 'O') {
    sums.Spread(p, 0.4, 0.5, 0.1, 0);
  } else if (c == '0') {
    sums.Spread(p, 0.5, 0.4, 0.1, 0);
  } else if (c == '.' || c == ',') {
    if (c == '.') ++sums.stops;
    if (first)
      sums.Spread(p, 0, 0, 0, 1);
    else if (middle)
      sums.Spread(p, 0.5, 0, 0, 0.5);
    else
      sums.Spread(p, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3);
  } else if (c == ';' || c == '?') {
    last ? sums.Spread(p, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3) : sums.Spread(p, 0, 0, 0, 1);
  } else if (c == '\'') {
    const bool edge = pos <= 1 || pos >= n - 2;
    edge ? sums.Spread(p, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3) : sums.Spread(p, 0, 0, 0, 1);
  } else if (c == '-' || c == '/') {
    middle ? sums.Spread(p, 0.25, 0.25, 0.25, 0.25) : sums.Spread(p, 0, 0, 0, 0.25);
  } else if (In(c, "![]")) {
    sums.Spread(p, 0.25, 0.25, 0.25, 0.25);
  } else if (IsAsciiUpper(c)) {
    // A leading capital fits a capitalised word as well as an all-capital one. "The" at full
    // probability gives lower 2.5 of 3, so it is a lower-case word.
    first ? sums.Spread(p, 0, 0.5, 0.5, 0) : sums.Spread(p, 0, 1, 0, 0);
  } else if (IsLowerLetter(c) || c == 0xE6) {
    sums.Spread(p, 0, 0, 1, 0);
  } else if (IsAsciiDigit(c)) {
    sums.Spread(p, 1, 0, 0, 0);
  } else {
    sums.Spread(p, 0, 0, 0, 1);
  }
}

// c1 is the character before the two-letter suffix, and its sets include letters and signs easily
// mistaken for the digit.
bool OrdinalSuffix(uint8_t c1, uint8_t c2, uint8_t c3) {
  if (c2 == 's' && c3 == 't' && In(c1, "1l[]!I")) return true;
  if (c2 == 'n' && c3 == 'd' && In(c1, "2Zz")) return true;
  if (c2 == 'r' && c3 == 'd' && c1 == '3') return true;
  return c2 == 't' && c3 == 'h' && In(c1, "1234567890Oo1l[]!I2zS$");
}

bool IsPunctuationEnd(uint8_t c) { return In(c, ".,?!;:"); }

// Lifts the score of the look-alike class of the shape's character toward its probability.
void Boost(CharResult& r, int caseClass, int32_t position) {
  const uint8_t c = r.character;
  const double p = r.probability;
  // Moves a score halfway to the probability of the current character: 0.2 with probability 0.8
  // becomes 0.5. The change stays in the record, so a further run would start from the lifted
  // value.
  const auto avg = [&](uint8_t to) {
    double& s = r.scores[CharClassOf(to)];
    s = (s + p) / 2;
  };
  double* scores = r.scores;
  const auto score = [scores](uint8_t ch) -> double& { return scores[CharClassOf(ch)]; };
  if (caseClass == kUpperCaseWord || caseClass == kAbbreviation) {
    if (In(c, "!()1]l{}")) avg('I');
    else if (In(c, "$5s")) avg('S');
    else if (In(c, "0o")) avg('O');
    else if (In(c, "2z")) avg('Z');
    else if (In(c, "\xE7" "c")) avg('C');
    else if (c == 'p') avg('P');
    else if (c == 'u') avg('U');
    else if (c == 'v') avg('V');
    else if (c == 'x') avg('X');
    else if (c == '[') {
      avg('I');
      score('E') = (score('E') + 2 * p) / 3;
    }
  } else if (caseClass == kLowerCaseWord) {
    if (In(c, "5S")) avg('s');
    else if (c == '9') avg('g');
    else if (In(c, "0OQ")) avg('o');
    else if (c == 'C') avg('c');
    else if (c == 'P') avg('p');
    else if (c == 'U') avg('u');
    else if (c == 'V') avg('v');
    else if (c == 'X') avg('x');
    else if (In(c, "2Z")) avg('z');
    else if (In(c, "([{")) {
      avg('l');
      avg('t');
    } else if (In(c, "!)1I]}")) {
      avg('l');
      score('t') = (3 * score('t') + p) / 4;
    } else if (c == 'J') {
      score('l') = (3 * score('l') + p) / 4;
    } else if (c == ';') {
      score('i') = (2 * score('i') + p) / 3;
    } else if (c == '$') {
      avg('s');
      // Penalty accepts a capital at the front of a lower-case word, so both forms are lifted
      // there.
      if (position == 0) avg('S');
    }
  } else if (caseClass == kDigitWord) {
    if (c == 'B') avg('8');
    else if (In(c, "I]il")) avg('1');
    else if (In(c, "Oo")) avg('0');
    else if (c == 'S') avg('5');
  }
}

// Returns the divisor for a candidate character: 1 costs nothing, 20 all but rules it out, and
// values between mark characters that are possible but less likely. The branches return at the
// first match, so characters that fit the word's kind are settled before punctuation is examined.
double Penalty(uint8_t c, int caseClass, int32_t pos, int32_t n, uint8_t next, uint8_t previous, int language) {
  const bool last = pos == n - 1, secondLast = pos == n - 2;
  const bool english = language == kEnglish, french = language == kFrench;
  const bool letterWord = caseClass == kUpperCaseWord || caseClass == kLowerCaseWord || caseClass == kAbbreviation;
  if ((caseClass == kUpperCaseWord || caseClass == kAbbreviation) && IsAsciiUpper(c)) return 1;
  if (caseClass == kLowerCaseWord) {
    if (IsLowerLetter(c)) return 1;
    if (IsAsciiUpper(c)) {
      // A capital is free at the front, after an opening bracket or quote, and in third place
      // after an apostrophe, as in "L'Homme".
      if (pos == 0 || (pos == 1 && In(previous, "(['")) || (pos == 2 && previous == '\'')) return 1;
      return 5;
    }
  }
  if (letterWord) {
    if (In(c, "!,:;?")) return last ? 1 : 20;
    // The third place is free in French for forms such as "qu'il"; the places next to either end
    // are free in every language.
    if (c == '\'') return (pos <= 1 || (pos == 2 && french) || secondLast || last) ? 1 : 20;
    if (c == '(') return pos == 0 ? 1.5 : 20;
    if (c == ')') return (last || (secondLast && IsPunctuationEnd(next))) ? 1.5 : 20;
    if (c == '-' || c == '/') return pos == 0 ? 20 : 1.1;
    if (c == '.') {
      if (caseClass == kAbbreviation || last) return 1;
      // Lets the stops before the last one of a closing ellipsis pass at a small cost.
      return (pos >= n - 3 && next == '.') ? 1.2 : 20;
    }
    return 20;
  }
  if (caseClass == kDigitWord) {
    if (IsAsciiDigit(c)) return 1;
    if (In(c, "*+,-./:")) return 1.1;
    if (In(c, "$(")) return pos == 0 ? 1.1 : 20;
    if (In(c, "%)")) return last ? 1.1 : 20;
    if (c == 'F') return (last && french) ? 1.1 : 20;
    // Two places are allowed for each suffix letter so that closing punctuation may follow. In
    // "21st," of length 5 the s is at n - 3 and the t at n - 2.
    const bool end = last || secondLast, inner = secondLast || pos == n - 3;
    if (c == 'd') return (english && end && In(previous, "nr")) ? 1 : 20;
    if (c == 'D') return (english && end && In(previous, "ND")) ? 1 : 20;
    if (c == 'h') return (english && end && previous == 't') ? 1 : 20;
    if (c == 'H') return (english && end && previous == 'T') ? 1 : 20;
    if (c == 'n') return (english && inner && next == 'd') ? 1 : 20;
    if (c == 'N') return (english && inner && next == 'D') ? 1 : 20;
    if (c == 's') return (english && inner && next == 't') ? 1 : 20;
    if (c == 'S') return (english && inner && next == 'T') ? 1 : 20;
    if (c == 't') return (english && ((inner && next == 'h') || (end && previous == 's'))) ? 1 : 20;
    if (c == 'T') return (english && ((inner && next == 'H') || (end && previous == 'S'))) ? 1 : 20;
  }
  return 20;
}

// Decides whether a character is left alone. It is narrower than Penalty: an accented letter in a
// lower-case word goes through the repick, but is free of cost there and can win again.
bool FitsCaseClass(uint8_t c, int caseClass) {
  switch (caseClass) {
    case kUpperCaseWord:
    case kAbbreviation:
      return IsAsciiUpper(c);
    case kLowerCaseWord:
      return IsAsciiLower(c);
    case kDigitWord:
      return IsAsciiDigit(c) || In(c, "$%,.");
    default:
      return true;
  }
}

}  // namespace

// A null shape or one without a result reads as a space. RepickCharacter relies on this for the
// missing neighbours at the ends of a word.
uint8_t ShapeChar(const ShapeRecord* shape) {
  const CharResult* r = shape ? GetCharResult(shape) : nullptr;
  return r ? r->character : ' ';
}
double ShapeP(const ShapeRecord* shape) {
  const CharResult* r = shape ? GetCharResult(shape) : nullptr;
  return r ? r->probability : 0.0;
}
double ShapeQ(const ShapeRecord* shape) {
  const CharResult* r = shape ? GetCharResult(shape) : nullptr;
  return r ? r->correctedProbability : 0.0;
}
double ShapeScore(const ShapeRecord* shape, uint8_t c) {
  const CharResult* r = shape ? GetCharResult(shape) : nullptr;
  const uint8_t k = CharClassOf(c);
  // The class is tested before it is used as an index, so a character outside the alphabet scores
  // 0.
  return r && k != kNoCharClass ? r->scores[k] : 0.0;
}

CharResult* GetCharResult(const ShapeRecord* shape) {
  // The size test keeps a smaller attachment from being read as a CharResult.
  if (!shape->attached || shape->attachedSize < static_cast<int32_t>(sizeof(CharResult))) return nullptr;
  return reinterpret_cast<CharResult*>(shape->attached);
}

CharResult* AttachCharResult(ShapeRecord* shape) {
  // An existing result is returned with its old contents; just a new one is cleared.
  if (CharResult* result = GetCharResult(shape)) return result;
  if (SetAttachedSize(shape, sizeof(CharResult)) != 0) return nullptr;
  auto* result = reinterpret_cast<CharResult*>(shape->attached);
  *result = CharResult{};
  return result;
}

// True for digits mixed with look-alikes and signs, such as "1l" or "O5". Any other unaccented
// letter makes it false, and so does a word without digits or look-alikes.
bool LooksNumeric(const ShapeList* word) {
  bool numeric = false;
  for (int32_t i = 0; i < word->count; ++i) {
    const uint8_t c = CharOf(word->items[i]);
    const bool lookAlike = In(c, "lIOo");
    if ((IsAsciiUpper(c) || IsAsciiLower(c)) && !lookAlike) return false;
    if (IsAsciiDigit(c) || lookAlike) numeric = true;
  }
  return numeric;
}

// Tries special patterns first, then the weighted shares. Words of fewer than two shapes are
// kOtherWord, which RepickCharacter leaves unchanged.
int WordCaseClass(const ShapeList* word) {
  const int32_t n = word->count;
  if (n <= 1) return kOtherWord;
  const int language = DictionaryLanguage();
  const auto ch = [word](int32_t i) { return CharOf(word->items[i]); };
  CaseSums sums;
  if (language == kEnglish && n >= 3) {
    // a is the number of shapes at the end that are not digits and at is where the suffix test
    // starts. For "21st," n is 5, a becomes 3 and at becomes 1, so the loop below weighs the 2 and
    // the 1.
    int32_t a = 2, at = n - 3;
    if (IsPunctuationEnd(ch(n - 1)) && n > 3) {
      a = 3;
      at = n - 4;
    }
    if (OrdinalSuffix(ch(at), ch(at + 1), ch(at + 2))) {
      for (int32_t i = 0; i < n - a; ++i) {
        const double p = P(word->items[i]);
        sums.total += p;
        if (IsAsciiDigit(ch(i)) || In(ch(i), "Oo1l[]!I2zS$")) sums.digit += p;
      }
      if (sums.total > 0 && sums.digit / sums.total >= 0.5) return kDigitWord;
    }
  }
  if (language == kFrench && n == 2 && In(ch(0), "iI1![]l") && In(ch(1), "iI1![]l")) {
    const ShapeRecord *s0 = word->items[0], *s1 = word->items[1];
    // Two strokes may be "il" or 11, which the shares cannot settle, so the scores are compared
    // directly. Ones of 0.6 and 0.5 lose against letters of 0.7 and 0.6.
    const double ones = S(s0, '1') + S(s1, '1');
    const double letters = std::max(S(s0, 'i'), S(s0, 'I')) + S(s1, 'l');
    return ones < letters ? kLowerCaseWord : kDigitWord;
  }
  for (int32_t i = 0; i < n; ++i) Weigh(sums, ch(i), P(word->items[i]), i, n);
  // Without any probability the sums stay 0 and the division is skipped.
  if (sums.total != 0) {
    sums.digit /= sums.total;
    sums.upper /= sums.total;
    sums.lower /= sums.total;
  }
  if (sums.lower > 0.5) return kLowerCaseWord;
  // Must stand before the upper-case test, which would otherwise claim some abbreviations.
  // "U.S.A." at full probability has three stops in six shapes and an upper share of 0.47.
  if (sums.stops >= 2 && static_cast<double>(sums.stops) / n > 0.3 && sums.upper > 0.3) return kAbbreviation;
  if (sums.upper > 0.5) return kUpperCaseWord;
  if (sums.digit > 0.5) return kDigitWord;
  // Catches words whose ambiguous shapes leave no share above half: "1l" at equal probabilities
  // reaches digit 0.35 and lower 0.40.
  if (LooksNumeric(word)) return kDigitWord;
  return kOtherWord;
}

// Chooses the class with the best score after division by its penalty. In a lower-case word a 1
// scoring 0.6 drops to 0.03, while an l scoring 0.3 is first boosted to 0.45 and wins. probability
// keeps the first reading; the winning value goes to correctedProbability.
void RepickCharacter(ShapeRecord* shape, const ShapeRecord* next, int32_t position, const ShapeRecord* previous,
                     int caseClass, int32_t length) {
  CharResult* r = GetCharResult(shape);
  if (!r || caseClass == kOtherWord || FitsCaseClass(r->character, caseClass)) return;
  Boost(*r, caseClass, position);
  const int language = DictionaryLanguage();
  const uint8_t nextChar = CharOf(next), previousChar = CharOf(previous);
  int best = 0;
  // Below any possible value, so that class 0 is a valid choice even when all scores are 0.
  double bestValue = -1;
  for (int c = 0; c < kCharClassCount; ++c) {
    const uint8_t ch = static_cast<uint8_t>(kCharClassAlphabet[c]);
    const double value = r->scores[c] / Penalty(ch, caseClass, position, length, nextChar, previousChar, language);
    if (value > bestValue) {
      bestValue = value;
      best = c;
    }
  }
  r->character = static_cast<uint8_t>(kCharClassAlphabet[best]);
  r->correctedProbability = bestValue;
}

void RepickWord(ShapeList* word, int caseClass) {
  const int32_t n = word->count;
  for (int32_t i = 0; i < n; ++i)
    RepickCharacter(word->items[i], i + 1 < n ? word->items[i + 1] : nullptr, i, i > 0 ? word->items[i - 1] : nullptr,
                    caseClass, n);
  // A stroke before an apostrophe is taken as the French article. This runs after the loop because
  // it tests the corrected characters, and it leaves the probabilities alone.
  if (DictionaryLanguage() == kFrench && caseClass == kLowerCaseWord && n > 2 && CharOf(word->items[1]) == '\'' &&
      In(CharOf(word->items[0]), "I1i!"))
    if (CharResult* r = GetCharResult(word->items[0])) r->character = 'l';
}

double WordMinProbability(const ShapeList* word) {
  // An empty word yields 1, while a single shape without a result brings the minimum to 0.
  double least = 1;
  for (int32_t i = 0; i < word->count; ++i) least = std::min(least, Q(word->items[i]));
  return least;
}

double WordMeanProbability(const ShapeList* word) {
  if (word->count == 0) return 0;
  double sum = 0;
  for (int32_t i = 0; i < word->count; ++i) sum += Q(word->items[i]);
  return sum / word->count;
}

double WordConfidentMean(const ShapeList* word) {
  double sum = 0;
  bool any = false;
  for (int32_t i = 0; i < word->count; ++i)
    if (Q(word->items[i]) > 0.25) {
      sum += Q(word->items[i]);
      any = true;
    }
  // Divides by the full length, so shapes at or below 0.25 count as 0: 0.9, 0.8 and 0.1 give 1.7 /
  // 3, about 0.57.
  return any ? sum / word->count : 0;
}

}  // namespace ocr
