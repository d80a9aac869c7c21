#include "ocr/word_search.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/skew.h"
#include "ocr/char_classifier.h"
#include "ocr/char_result.h"
#include "ocr/fusion_split.h"
#include "ocr/reading_context.h"
#include "ocr/word_correction.h"
#include "ocr/word_dictionary.h"

namespace ocr {
namespace {

std::string WordText(const ShapeList* word) {
  std::string text;
  text.reserve(static_cast<size_t>(word->count));
  for (int32_t i = 0; i < word->count; ++i) text += static_cast<char>(ShapeChar(word->items[i]));
  return text;
}

bool IsLowerSecond(uint8_t c) {
  return IsAsciiLower(c) || (c != 0 && std::strchr("\xE0\xE2\xE6\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF6\xF9\xFB\xFC\x9C", c));
}

// One hypothesis of the search: the word itself or a list the caller owns.
struct Hypo {
  ShapeList* list = nullptr;
  double score = -1;
};

// A copy of the word sharing its shapes, with a copied shape wherever the text reads otherwise.
ShapeList* WordWithText(const ShapeList* word, const std::string& text) {
  ShapeList* copy = ShareShapeList(word);
  if (!copy) return nullptr;
  for (int32_t i = 0; i < copy->count && i < static_cast<int32_t>(text.size()); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (ShapeChar(copy->items[i]) == c) continue;
    ShapeRecord* changed = CopyShape(copy->items[i]);
    CharResult* r = changed ? GetCharResult(changed) : nullptr;
    if (!r) {
      FreeShape(changed);
      FreeShapeList(copy);
      return nullptr;
    }
    r->character = c;
    ReplaceShapeAt(copy, i, changed);
  }
  return copy;
}

int Score(double v) { return static_cast<int>(v); }

// Projection score of the word's black pixels sheared by slope s.
int ShearScore(const PointImage& points, double s) {
  const int32_t width = points.width, rows = points.height;
  const auto size = static_cast<size_t>((rows - 1) * s + width + 0.5);
  std::vector<int32_t> bins(size + 1, 0);
  for (int32_t row = 0; row < rows; ++row) {
    const PointRow& r = points.rows[row];
    const auto shift = static_cast<int32_t>(s * row + 0.5);
    for (int32_t i = 0; i < r.pointCount; ++i) {
      const auto bin = static_cast<size_t>(r.xs[i] + shift);
      if (bin < bins.size()) ++bins[bin];
    }
  }
  std::sort(bins.begin(), bins.end(), std::greater<>());
  const int32_t half = width / 2;
  double sum = 0;
  for (int32_t i = 0; i < half && i < static_cast<int32_t>(bins.size()); ++i) sum += bins[static_cast<size_t>(i)];
  return Score((sum * 1000 + 0.1) / (half + 0.1));
}

bool IsLetter(const ShapeRecord* s) {
  const uint8_t c = ShapeChar(s);
  return IsAsciiLower(c) || IsAsciiUpper(c) || c >= 0xC0;
}

// Whether the "'" or "-" at i is a piece broken off a letter or a speck cluster beside one rather
// than a mark: its box reaches across into a neighbouring letter's box (marks keep their side
// bearings; a broken "c", "e" or "s" leaves its end so), or, a "'", it hangs no higher than the
// letter before it and below the line's upper quarter, where an apostrophe never is (it hangs from
// the ascender line; the serif of a "y" or "w" broken off by white specks sits at the x-height).
bool LetterPiece(const ShapeList* word, int32_t i) {
  const ShapeRecord* s = word->items[i];
  const uint8_t c = ShapeChar(s);
  const CharResult* r = GetCharResult(s);
  if ((c != '\'' && c != '-') || !r) return false;
  const ShapeRecord* before = i > 0 ? word->items[i - 1] : nullptr;
  const ShapeRecord* after = i + 1 < word->count ? word->items[i + 1] : nullptr;
  if (before && IsLetter(before) && s->minX <= before->maxX) return true;
  if (after && IsLetter(after) && s->maxX >= after->minX) return true;
  return c == '\'' && before && IsLetter(before) && s->minY >= before->minY && 4 * (s->minY - r->up) > r->down - r->up;
}

// A letter read below this is unread: its class scores no longer tell one letter from another
// (the level below which zone_reading counts a shape unread). On speckled 9-point English lines
// at 200 dpi a fifth of the words that the dictionary settled one letter wrong had that letter read
// below it ("bene" for "gene", "ins" for "ing", "tae" for "the").
constexpr double kUnreadLetter = 0.1;

bool Tall(uint8_t c) { return c && std::strchr("bdfhklt", c); }
bool Descends(uint8_t c) { return c && std::strchr("gjpqy", c); }

// Whether the shape's box could hold the lower-case letter c, judged by where its top and bottom
// lie on the line, in line heights below the ascender line and below the base line. On the
// speckled 9-point lines the x-height letters' tops lie 0.2 to 0.45 below the ascender line and
// the tall letters' within 0.1 of it; a box whose top is more than 0.3 below it holds no tall
// letter, one within 0.15 of it no short one. A descender ends a fifth or more below the base
// line; a box ending within a tenth of it holds none, one ending more than a fifth below it holds
// nothing else. The margins allow a pixel of blur or a speck. The dot of "i" and "j" may be lost
// or fused, so their tops are not judged.
// A full stop, comma, quote or hyphen on a box at least 0.6 of the line high is no such mark but an
// unread letter (a "g" read "." after the specks broke it); the tallest comma of the speckled
// 9-point lines reaches 0.47 of the line, the letters so read 0.8 and more (0.75 reads the same).
bool LetterSizedMark(const ShapeRecord* s) {
  const uint8_t c = ShapeChar(s);
  const CharResult* r = GetCharResult(s);
  return r && c && std::strchr(".,'-", c) && ShapeHeight(s) >= 0.6 * (r->down - r->up);
}

bool FitsBox(const ShapeRecord* s, uint8_t c) {
  const CharResult* r = GetCharResult(s);
  const double line = r ? r->down - r->up : 0;
  if (line <= 0) return true;
  const double top = (s->minY - r->up) / line, below = (s->maxY - r->down) / line;
  if (Descends(c) ? below < 0.1 : below > 0.2) return false;
  if (c == 'i' || c == 'j') return true;
  return Tall(c) ? top <= 0.3 : top >= 0.15;
}

// A word of capitals and the look-alikes "l" and "I" only, with at least one look-alike.
bool CapitalsAndLookAlikes(const ShapeList* word) {
  bool lookAlike = false;
  for (int32_t i = 0; i < word->count; ++i) {
    const uint8_t c = ShapeChar(word->items[i]);
    if (c == 'l' || c == 'I') lookAlike = true;
    else if (!IsAsciiUpper(c)) return false;
  }
  return lookAlike;
}

// The case table weighs a leading capital as either case and "l" toward lower case, so a short
// upper-case word whose "I" reads "l" ("DI", "II") comes out mixed or numeric, and its letters
// are not picked again as capitals: it was read "Dl" or lost. Such a word is read as an upper-case
// word instead when the dictionary holds that reading and not the word as it is, and its
// characters are no less sure so. The dictionary keeps "All", "Ill" or "Il" as they are; a number
// whose ones read "l" keeps its digits when they score higher. Validation fonts, speckled 9-point
// lines at 200 dpi, exact words: English 76.62, French 70.70 as before, Dutch 76.63 -> 76.75 %;
// clean at 300 dpi Dutch 93.72 -> 93.78 %, the others as before.
int UpperCaseReading(ShapeList*& word, int caseClass) {
  if (caseClass == kUpperCaseWord || caseClass == kAbbreviation || word->count < 2 || DictionaryRoot() == 0 ||
      !CapitalsAndLookAlikes(word))
    return caseClass;
  ShapeList* asIs = CloneShapeList(word);
  ShapeList* upper = CloneShapeList(word);
  int chosen = caseClass;
  if (asIs && upper) {
    if (caseClass != kOtherWord) RepickWord(asIs, caseClass);
    RepickWord(upper, kUpperCaseWord);
    const bool better = caseClass == kDigitWord ? WordMeanProbability(upper) >= WordMeanProbability(asIs)
                                                : !InDictExact(WordText(asIs), false);
    if (better && InDictExact(WordText(upper), false)) {
      std::swap(word, upper);
      chosen = kUpperCaseWord;
    }
  }
  if (asIs) FreeShapeList(asIs);
  if (upper) FreeShapeList(upper);
  return chosen;
}

}  // namespace

// After DropLetterPieces: English 70.91 -> 71.35, French 65.64 -> 65.80, Dutch 70.67 -> 71.32 %
// (speckled); clean 91.29 -> 91.37, 89.61 -> 89.65, 92.65 -> 92.69. Raising kUnreadLetter to 0.2
// or 0.3 gains under 0.3 more and reaches letters read half-clearly, so it stays at 0.1. Marks on
// letter-sized boxes: English 71.42 -> 71.50, French 65.87 as before, Dutch 71.35 -> 71.47 %.
void RepairUnreadLetters(ShapeList* word, int32_t position) {
  if (DictionaryRoot() == 0) return;
  for (int32_t i = 0; i < word->count; ++i) {
    const ShapeRecord* s = word->items[i];
    const uint8_t c = ShapeChar(s);
    const bool letter = IsAsciiLower(c) && ShapeQ(s) < kUnreadLetter && !FitsBox(s, c);
    if (!letter && !LetterSizedMark(s)) continue;
    std::string text = WordText(word);
    double best = -1;
    uint8_t chosen = 0;
    for (uint8_t k = 'a'; k <= 'z'; ++k) {
      if (k == c || !FitsBox(s, k)) continue;
      text[static_cast<size_t>(i)] = static_cast<char>(k);
      if (!IsInDict(text, position == kLastWord)) continue;
      const double score = ShapeScore(s, k);
      if (score > best) {
        best = score;
        chosen = k;
      }
    }
    if (!chosen) continue;
    ShapeRecord* changed = CopyShape(s);
    CharResult* r = changed ? GetCharResult(changed) : nullptr;
    if (!r) {
      FreeShape(changed);
      continue;
    }
    r->character = chosen;
    ReplaceShapeAt(word, i, changed);
  }
}

// Validation fonts, speckled 9-point lines at 200 dpi, exact words: English 69.99 -> 70.91, French
// 65.19 -> 65.64, Dutch 70.30 -> 70.67 %; clean at 300 dpi 91.14 -> 91.29, 89.58 -> 89.61, 92.65
// as before. Removing the marks before the search instead lost French accents and pieces that the
// search fuses back ("e" from "c" and its bar).
// English 71.35 -> 71.42, French 65.80 -> 65.87, Dutch 71.32 -> 71.35 % (speckled), one or two
// commas a language; clean lines as before. At 0.15 of the line French and Dutch gain a word less.
void RepairFinalStop(ShapeList* word) {
  if (word->count < 2) return;
  const ShapeRecord* s = word->items[word->count - 1];
  const CharResult* r = GetCharResult(s);
  if (!r || r->character != '.' || s->maxY - r->down < 0.1 * (r->down - r->up)) return;
  ShapeRecord* changed = CopyShape(s);
  CharResult* comma = changed ? GetCharResult(changed) : nullptr;
  if (!comma) {
    FreeShape(changed);
    return;
  }
  comma->character = ',';
  ReplaceShapeAt(word, word->count - 1, changed);
}

void DropLetterPieces(ShapeList* word, int32_t position) {
  for (int32_t i = word->count - 1; i >= 0 && word->count > 1; --i) {
    if (!LetterPiece(word, i)) continue;
    if (DictionaryRoot() != 0) {
      const std::string with = WordText(word);
      std::string without = with;
      without.erase(static_cast<size_t>(i), 1);
      // "self-made": the hook of the f may reach over a true hyphen.
      if (IsInDict(with, position == kLastWord) && !IsInDict(without, position == kLastWord)) continue;
    }
    RemoveShapeAt(word, i);
  }
}

WordSearchState& TheWordSearch() { return Reading().search; }

void ResetWordSearch() {
  Reading().search = WordSearchState{};
  ClearWordCaches();
}

bool IsSlanted(const ImageRecord* wordImage) {
  if (!wordImage) return false;
  PointImage points{};
  if (img2ptimg(&points, wordImage) != 0) return false;
  const int s0 = ShearScore(points, 0);
  const bool slanted = s0 < ShearScore(points, 0.2) || s0 < ShearScore(points, 0.25) || s0 < ShearScore(points, 1.0 / 3);
  FreePointImage(&points);
  return slanted;
}

double ProbaWord(const ShapeList* word, int32_t position, int caseClass, int32_t* dictState, double* mean,
                 double* minimum) {
  const int32_t n = word->count;
  double sum = 0, least = 1;
  for (int32_t i = 0; i < n; ++i) {
    sum += ShapeQ(word->items[i]);
    least = std::min(least, ShapeQ(word->items[i]));
  }
  const double m = n > 0 ? sum / n : 0;
  *mean = m;
  *minimum = least;
  *dictState = kNotInDict;
  if (DictionaryRoot() == 0) return m;
  if (caseClass == kOtherWord) {
    *dictState = kDictNotAsked;
    return m * 0.5;
  }
  if (caseClass == kDigitWord) return m;
  if (m < TheWordSearch().bestScore) {
    *dictState = kDictNotAsked;
    return m;
  }
  const std::string text = WordText(word);
  if (IsInDict(text, position == kLastWord)) {
    *dictState = kInDict;
    return m;
  }
  if (position == kFirstWord && TheWordSearch().prefixPending) {
    std::string prefix = TheWordSearch().pendingPrefix;
    bool found = IsInDict(prefix + text, false);
    if (!found && !prefix.empty() && prefix.back() == '-') {
      prefix.pop_back();
      found = IsInDict(prefix + text, false);
    }
    if (found) {
      *dictState = kInDict;
      return m;
    }
  }
  const auto first = static_cast<uint8_t>(text.empty() ? 0 : text[0]);
  const bool lowerSecond = text.size() > 1 && IsLowerSecond(static_cast<uint8_t>(text[1]));
  if (caseClass == kLowerCaseWord && (!IsAsciiUpper(first) || first == 'I')) return m * (least > 0.5 ? 0.7 : 0.5);
  if (least > 0.5) return m * (caseClass == kAbbreviation ? 0.95 : lowerSecond ? 0.9 : 0.95);
  return m * (caseClass == kAbbreviation ? 0.9 : lowerSecond ? 0.75 : 0.8);
}

double BestHypo(ShapeList* w, ShapeList** newWord, int32_t* changed, int32_t k, int caseClass,
                WordSearchParams& params) {
  *changed = 0;
  *newWord = nullptr;
  const int32_t n = w->count;
  if (k == 0) {
    TheWordSearch().bestScore = 0;
    TheWordSearch().bestCaseClass = caseClass;
    TheWordSearch().bestDictState = kDictNotAsked;
  }
  // A complete hypothesis; past the depth limit the rest of the word is taken as it is.
  if (k >= n || k > 8) {
    if (++params.evaluations >= 100) params.stop = 1;
    int32_t state = kNotInDict;
    double mean = 0, least = 0;
    double score = ProbaWord(w, params.position, caseClass, &state, &mean, &least);
    if (state == kInDict && ((n > 9 && least >= 0.25) || (n > 5 && least >= 0.5) || least >= 0.75)) score = 1;
    if (score > TheWordSearch().bestScore) {
      TheWordSearch().bestScore = score;
      TheWordSearch().bestCaseClass = caseClass;
      TheWordSearch().bestDictState = state;
    }
    if (state == kNotInDict && DictionaryRoot() != 0 && caseClass != kDigitWord &&
        (caseClass != kOtherWord || n < 5) && mean > TheWordSearch().bestScore && n > 1 &&
        (params.position != kFirstWord || !TheWordSearch().prefixPending)) {
      std::string text = WordText(w);
      double reading = 0;
      const int found = n == 2 ? TwoLetterWord(w, text, &reading) : BestApprox(caseClass, text, w, &reading);
      if (found && reading > score) {
        if (ShapeList* copy = WordWithText(w, text)) {
          *newWord = copy;
          *changed = 1;
          score = reading;
          if (reading > TheWordSearch().bestScore) {
            TheWordSearch().bestScore = reading;
            TheWordSearch().bestCaseClass = caseClass;
            TheWordSearch().bestDictState = kInDict;
          }
        }
      }
    }
    if (score > 0.95) params.stop = 1;
    return score;
  }

  if (TheWordSearch().bestScore > 0) {
    double sum = 0, total = 0;
    int32_t low = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double q = ShapeQ(w->items[i]);
      total += q;
      if (i < k) {
        sum += q;
        if (q < 0.02) ++low;
      }
    }
    if ((k > 4 && sum / k < 0.25) || low > 1) return total / (4.0 * n);
    const double bound = (sum + (n - k)) / n;
    if (bound < TheWordSearch().bestScore) return bound;
  }

  std::vector<Hypo> owned;  // hypotheses other than w, freed unless returned
  auto finish = [&](Hypo chosen) {
    for (Hypo& h : owned)
      if (h.list != chosen.list) FreeShapeList(h.list);
    if (chosen.list && chosen.list != w) {
      *newWord = chosen.list;
      *changed = 1;
    }
    return chosen.score;
  };
  // Searches on from position k + 1 in hypothesis x; the result's list replaces x when it changed.
  auto descend = [&](ShapeList* x, int c) {
    ShapeList* next = nullptr;
    int32_t moved = 0;
    Hypo h{x, BestHypo(x, &next, &moved, k + 1, c, params)};
    if (moved) {
      if (x != w) {
        owned.erase(std::remove_if(owned.begin(), owned.end(), [&](const Hypo& o) { return o.list == x; }), owned.end());
        FreeShapeList(x);
      }
      h.list = next;
      owned.push_back(h);
    }
    return h;
  };
  auto classOf = [&](ShapeList* x) {
    if (caseClass != kOtherWord) return caseClass;
    const int c = WordCaseClass(x);
    if (c != kOtherWord) RepickWord(x, c);
    return c;
  };

  const ShapeRecord* shape = w->items[k];
  const int32_t width = ShapeWidth(shape), i = params.interspace;
  const bool tooWide = params.fixedPitch ? width > 1.5 * i : width > 3 * i;
  Hypo asIs;
  bool asIsWaits = false;
  if (tooWide) {
    asIs = {w, WordMeanProbability(w) * 0.1};
  } else if (ShapeQ(shape) >= 0.25) {
    asIs = descend(w, caseClass);
    if (asIs.score == 0) return finish({nullptr, 0});
    if (params.stop) return finish(asIs);
  } else {
    asIsWaits = true;
  }

  Hypo split;
  if (params.interspace < 300 && params.meanHeight < 300) {
    int32_t entry = 0;
    const int32_t count =
        ComputeSplitValues(w, k, params.interspace, params.meanHeight, params.fixedPitch, caseClass, &entry);
    for (int32_t h = 0; h < count; ++h) {
      ShapeList* x = GenereSplit(entry, w, k, h);
      if (!x) continue;
      owned.push_back({x, -1});
      const Hypo tried = descend(x, classOf(x));
      if (tried.score == 0) return finish({nullptr, 0});
      if (params.stop) return finish(tried);
      if (tried.score > split.score) split = tried;
    }
  }

  Hypo fused3, fused2;
  for (int span : {3, 2}) {
    if (n - k <= span - 1) continue;
    ShapeList* x = span == 3 ? TestFusion3(w, k, i, params.meanHeight, params.fixedPitch, caseClass)
                             : TestFusion2(w, k, i, params.meanHeight, params.fixedPitch, caseClass);
    if (!x) continue;
    owned.push_back({x, -1});
    const Hypo tried = descend(x, classOf(x));
    if (params.stop) return finish(tried);
    (span == 3 ? fused3 : fused2) = tried;
  }

  if (asIsWaits) asIs = descend(w, caseClass);
  Hypo best = asIs;
  for (const Hypo& h : {split, fused3, fused2})
    if (h.list && h.score > best.score) best = h;
  return finish(best);
}

double WordOcr(ShapeList*& word, int32_t interspace, int32_t meanHeight, int32_t fixedPitch, int32_t position,
               int32_t wordSpace, int32_t* italic, int32_t* notFound) {
  const int savedMode = GetItalicMode();
  bool modeChanged = false;
  bool isItalic = false;
  // A word whose ink leans is read again in the italic mode, and is italic when that reading is
  // more confident than the upright one (than 0.8 after an italic word). The upright networks learnt
  // slanted lines too and read most italic words with a mean above 0.8, so that mean no longer
  // tells an upright word: skipping the test above it left whole italic lines unflagged. On the
  // validation lines (upright faces) the readings come out as before.
  double threshold = 0.8;
  if (!TheWordSearch().previousItalic) threshold = WordConfidentMean(word);
  if (IsSlanted(GetListImage(word))) {
    if (ShapeList* copy = CloneShapeList(word)) {
      SetItalicMode(1);
      for (int32_t i = 0; i < copy->count; ++i) {
        ShapeRecord* s = copy->items[i];
        const CharResult* r = GetCharResult(s);
        double up = r ? r->up : 0, down = r ? r->down : 0;
        ClassifyShape(s, up, down, fixedPitch, interspace, meanHeight);
      }
      if (WordConfidentMean(copy) > threshold) {
        FreeShapeList(word);
        word = copy;
        isItalic = true;
        modeChanged = true;
      } else {
        FreeShapeList(copy);
        SetItalicMode(savedMode);
      }
    }
  }
  TheWordSearch().previousItalic = isItalic;
  *italic = isItalic ? 1 : 0;

  const int caseClass = UpperCaseReading(word, WordCaseClass(word));
  if (caseClass != kOtherWord) RepickWord(word, caseClass);
  double score;
  *notFound = 0;
  if (word->count > kMaxWordShapes) {
    score = WordMeanProbability(word);
    *notFound = 1;
  } else {
    WordSearchParams params{interspace, meanHeight, fixedPitch, position, wordSpace, 1, 0};
    ShapeList* better = nullptr;
    int32_t changed = 0;
    score = BestHypo(word, &better, &changed, 0, caseClass, params);
    ClearWordCaches();
    if (changed && better) {
      if (score != 0) {
        FreeShapeList(word);
        word = better;
      } else {
        FreeShapeList(better);
      }
    }
    if (score == 0) {
      if (modeChanged) SetItalicMode(savedMode);
      return 0;
    }
    *notFound = TheWordSearch().bestDictState == kNotInDict && TheWordSearch().bestCaseClass != kDigitWord ? 1 : 0;
  }
  if (modeChanged) SetItalicMode(savedMode);
  // After the search, which may still fuse a piece back into its letter.
  DropLetterPieces(word, position);
  RepairUnreadLetters(word, position);
  RepairFinalStop(word);

  const uint8_t last = word->count > 0 ? ShapeChar(word->items[word->count - 1]) : 0;
  if (position == kLastWord && last == '-' && word->count <= kMaxWordShapes) {
    const std::string text = WordText(word);
    std::memcpy(TheWordSearch().pendingPrefix, text.c_str(), text.size() + 1);
    TheWordSearch().prefixPending = true;
  } else {
    TheWordSearch().prefixPending = false;
  }
  return score;
}

}  // namespace ocr
