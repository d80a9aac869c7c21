// IsInDict and SuggestApprox: the dictionary questions the word search asks about a recognised word.
#include <string>
#include <unordered_map>

#include "ocr/accent_form.h"
#include "ocr/word_dictionary.h"

namespace ocr {
namespace {

char Lower(char c) {
  const auto u = static_cast<unsigned char>(c);
  // In both ranges the lower-case letter lies 0x20 above its capital, as 0xC9 (É) and 0xE9 (é);
  // 0xD7 is the multiplication sign and stays as it is.
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return static_cast<char>(u + 0x20);
  return c;
}

bool IsUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

bool IsTrailingPunctuation(char c) {
  switch (c) {
    case '!': case '\'': case ')': case ',': case '.': case ':': case ';': case '?': case ']': case '}':
      return true;
    default:
      return false;
  }
}

bool IsLeadingPunctuation(char c) { return c == '\'' || c == '(' || c == '[' || c == '{'; }

// Only the word is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view word, std::string_view prefix) {
  if (word.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(word[i]) != prefix[i]) return false;
  return true;
}

// The French word without its elided article or conjunction.
std::string_view StripElision(std::string_view w) {
  // The size test leaves at least one character after the apostrophe: "l'eau" gives "eau", while a
  // bare "l'" stays whole.
  if (w.size() > 2 && w[1] == '\'' && std::string_view("cjsmdltn").find(Lower(w[0])) != std::string_view::npos)
    return w.substr(2);
  if (w.size() >= 4 && w[2] == '\'' && (Lower(w[0]) == 'q' || Lower(w[1]) == 'u')) return w.substr(3);
  if (w.size() >= 8 && StartsWithNoCase(w, "lorsqu'")) return w.substr(7);
  if (w.size() >= 7 && StartsWithNoCase(w, "jusqu'")) return w.substr(6);
  return w;
}

// The dictionary stores accented letters as a letter and a mark, so the word has to be decomposed
// before the walk.
bool Found(std::string_view word, bool prefixes) {
  const int32_t node = NodeOf(Decompose(word));
  return node >= 0 && (prefixes || DictionaryNode(node).terminal);
}

// One IsInDict question with the answers to the shorter words it asks about, so that runs of
// punctuation and separators cost linear time.
class WordQuestion {
 public:
  // The flag byte at the key's end keeps the two answers for one word apart. Decide calls back
  // only with shorter words, so the recursion ends.
  bool Ask(std::string_view word, bool hyphen) {
    std::string key(word);
    key += hyphen ? '\1' : '\0';
    if (auto it = answers_.find(key); it != answers_.end()) return it->second;
    const bool answer = Decide(word, hyphen);
    answers_[key] = answer;
    return answer;
  }

 private:
  bool Decide(std::string_view word, bool hyphen) {
    const int32_t language = DictionaryLanguage();
    if (language == kLanguageNone) return false;

    std::string_view w = language == kFrench ? StripElision(word) : word;
    bool prefixes = false;
    // A lone "-" is not stripped: the empty word would reach the root and count as a prefix of
    // some word.
    if (hyphen && w.size() > 1 && w.back() == '-') {
      w.remove_suffix(1);
      prefixes = true;
    }
    if (Found(w, prefixes)) return true;

    if (w.size() > 1) {
      // One mark comes off per call, trailing ones first: "(word)" is asked as "(word" and then as
      // "word".
      if (IsTrailingPunctuation(w.back())) {
        if (Ask(w.substr(0, w.size() - 1), hyphen)) return true;
      } else if (IsLeadingPunctuation(w.front())) {
        if (Ask(w.substr(1), hyphen)) return true;
      }
    }

    if (language == kEnglish && w.size() > 2 && w[w.size() - 2] == '\'' && Lower(w.back()) == 's' &&
        Found(w.substr(0, w.size() - 2), prefixes))
      return true;

    // Cuts at the first separator only, with a character on either side; the right part is cut
    // further by its own question. "mother-in-law" asks for "mother" and "in-law", and the latter
    // for "in" and "law". Both parts must be accepted as whole words.
    for (size_t i = 1; i + 1 < w.size(); ++i) {
      if (w[i] == '-' || w[i] == '/') {
        if (Ask(w.substr(0, i), false) && Ask(w.substr(i + 1), false)) return true;
        break;
      }
    }

    if (!w.empty() && IsUpperAscii(w[0])) {
      std::string lower(w);
      for (size_t i = 1; i < lower.size(); ++i) lower[i] = Lower(lower[i]);
      // A word in capitals is first tried with its initial kept, so that "PARIS" can match a
      // stored "Paris"; only then is the initial lowered too.
      if (w.size() > 1 && IsUpperAscii(w[1]) && Found(lower, prefixes)) return true;
      lower[0] = Lower(lower[0]);
      // French capitals are often printed without accents, so "ECOLE" must be able to match
      // "école". Accents that the word does carry still have to match.
      if (language == kFrench) {
        const std::string form = Decompose(lower);
        return prefixes ? PrefixAccentTolerant(form) : InDictAccentTolerant(form);
      }
      return Found(lower, prefixes);
    }
    return false;
  }

  std::unordered_map<std::string, bool> answers_;
};

bool IsVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// A spelling under search: the characters and, per character, whether it is the mark of an
// accented letter of the word asked about.
struct Spelling {
  std::string chars;
  // Runs parallel to chars, one flag for each character, so any edit must change both strings
  // alike.
  std::string accent;

  Spelling Without(size_t pos) const {
    Spelling out = *this;
    out.chars.erase(pos, 1);
    out.accent.erase(pos, 1);
    return out;
  }
  Spelling With(size_t pos, char c) const {
    Spelling out = *this;
    out.chars[pos] = c;
    // The new character is not a mark taken from the word, so its flag is cleared.
    out.accent[pos] = 0;
    return out;
  }
};

Spelling DecomposeMarked(std::string_view word) {
  Spelling s;
  for (char c : word) {
    // Decomposing one character at a time tells a real accent from a mark character that merely
    // follows a letter in the word: only a letter that itself becomes two characters has its
    // second one flagged.
    const std::string d = Decompose(std::string_view(&c, 1));
    s.chars += d;
    s.accent += d.size() == 2 ? std::string{'\0', '\1'} : std::string(1, '\0');
  }
  return s;
}

// The substitution search of SuggestApprox over the decomposed form.
class Suggester {
 public:
  Suggester(int32_t limit, std::vector<Spelling>& found) : limit_(limit), found_(found) {}

  // Walks the dictionary and the form together, depth first, and counts in subs the changes spent
  // so far. Edits are made on copies, so sibling branches do not disturb each other. A word that
  // is itself in the dictionary is found too, with no change spent.
  void Search(int32_t node, size_t pos, int32_t subs, const Spelling& form) {
    const std::string& chars = form.chars;
    if (pos == chars.size()) {
      if (DictionaryNode(node).terminal) found_.push_back(form);
      return;
    }
    const char ch = chars[pos];
    // The first two positions allow a change only when none has been spent, so at most one falls
    // there; later positions allow a total of limit_.
    const bool allowed = subs < (pos < 2 ? 1 : limit_);
    const bool markNext = pos + 1 < chars.size() && IsAccentMark(chars[pos + 1]);
    for (int32_t d = DictionaryNode(node).child; d != 0; d = DictionaryNode(d).sibling) {
      const char dc = static_cast<char>(DictionaryNode(d).character);
      if (dc == ch) {
        Search(d, pos + 1, subs, form);
        // Losing the accent of a matching letter also costs one change.
        if (allowed && markNext) Search(d, pos + 1, subs + 1, form.Without(pos + 1));
      } else if (allowed && !IsAccentMark(ch)) {
        const Spelling replaced = form.With(pos, dc);
        // An accented letter is replaced without its mark, and also with it when the new letter is
        // a vowel, which could carry it.
        if (markNext && (IsVowel(ch) || ch == 'c')) {
          Search(d, pos + 1, subs + 1, replaced.Without(pos + 1));
          if (IsVowel(dc)) Search(d, pos + 1, subs + 1, replaced);
        } else {
          Search(d, pos + 1, subs + 1, replaced);
        }
      }
    }
  }

 private:
  int32_t limit_;
  std::vector<Spelling>& found_;
};

// The result as a word: in French every letter and mark pair becomes the accented letter; in the
// other languages only the pairs that stand for an accented letter of the word asked about, since
// there an apostrophe after e is far more often an apostrophe (we're, Greenpeace's).
std::string AsWord(const Spelling& s, bool everyPair) {
  std::string out;
  for (size_t i = 0; i < s.chars.size(); ++i) {
    if (i + 1 < s.chars.size() && (everyPair || s.accent[i + 1])) {
      // Compose gives 0 for a pair that forms no letter; both characters are then kept separately.
      if (char letter = Compose(s.chars[i], s.chars[i + 1])) {
        out += letter;
        ++i;
        continue;
      }
    }
    out += s.chars[i];
  }
  return out;
}

}  // namespace

// The answers live for one call only, so they cannot outlast a change of dictionary or language.
bool IsInDict(std::string_view word, bool allowHyphen) {
  WordQuestion question;
  return question.Ask(word, allowHyphen);
}

int32_t SuggestApprox(std::string_view word, std::vector<std::string>& results) {
  const int32_t root = DictionaryRoot();
  if (root == 0) return 0;
  const Spelling form = DecomposeMarked(word);
  std::vector<Spelling> found;
  // One change for every five decomposed characters or part of five: 5 give (5 + 4) / 5 = 1, 6
  // give 2 and 11 give 3.
  Suggester(static_cast<int32_t>((form.chars.size() + 4) / 5), found).Search(root, 0, 0, form);
  const bool french = DictionaryLanguage() == kFrench;
  int32_t added = 0;
  for (const Spelling& f : found) {
    std::string composed = AsWord(f, french);
    // The length is compared after composing, so a lost accent does not matter, but a substituted
    // mark that merged with the letter before it leaves the word one short and is dropped.
    if (composed.size() != word.size()) continue;
    results.push_back(std::move(composed));
    ++added;
  }
  return added;
}

}  // namespace ocr
