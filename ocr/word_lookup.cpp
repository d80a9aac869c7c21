// IsInDict and SuggestApprox: the dictionary questions the word search asks about a recognised word.
#include <string>
#include <unordered_map>

#include "ocr/accent_form.h"
#include "ocr/word_dictionary.h"

namespace ocr {
namespace {

char Lower(char c) {
  const auto u = static_cast<unsigned char>(c);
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

bool StartsWithNoCase(std::string_view word, std::string_view prefix) {
  if (word.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(word[i]) != prefix[i]) return false;
  return true;
}

// The French word without its elided article or conjunction.
std::string_view StripElision(std::string_view w) {
  if (w.size() > 2 && w[1] == '\'' && std::string_view("cjsmdltn").find(Lower(w[0])) != std::string_view::npos)
    return w.substr(2);
  if (w.size() >= 4 && w[2] == '\'' && (Lower(w[0]) == 'q' || Lower(w[1]) == 'u')) return w.substr(3);
  if (w.size() >= 8 && StartsWithNoCase(w, "lorsqu'")) return w.substr(7);
  if (w.size() >= 7 && StartsWithNoCase(w, "jusqu'")) return w.substr(6);
  return w;
}

bool Found(std::string_view word, bool prefixes) {
  const int32_t node = NodeOf(Decompose(word));
  return node >= 0 && (prefixes || DictionaryNode(node).terminal);
}

// One IsInDict question with the answers to the shorter words it asks about, so that runs of
// punctuation and separators cost linear time.
class WordQuestion {
 public:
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
    if (hyphen && w.size() > 1 && w.back() == '-') {
      w.remove_suffix(1);
      prefixes = true;
    }
    if (Found(w, prefixes)) return true;

    if (w.size() > 1) {
      if (IsTrailingPunctuation(w.back())) {
        if (Ask(w.substr(0, w.size() - 1), hyphen)) return true;
      } else if (IsLeadingPunctuation(w.front())) {
        if (Ask(w.substr(1), hyphen)) return true;
      }
    }

    if (language == kEnglish && w.size() > 2 && w[w.size() - 2] == '\'' && Lower(w.back()) == 's' &&
        Found(w.substr(0, w.size() - 2), prefixes))
      return true;

    for (size_t i = 1; i + 1 < w.size(); ++i) {
      if (w[i] == '-' || w[i] == '/') {
        if (Ask(w.substr(0, i), false) && Ask(w.substr(i + 1), false)) return true;
        break;
      }
    }

    if (!w.empty() && IsUpperAscii(w[0])) {
      std::string lower(w);
      for (size_t i = 1; i < lower.size(); ++i) lower[i] = Lower(lower[i]);
      if (w.size() > 1 && IsUpperAscii(w[1]) && Found(lower, prefixes)) return true;
      lower[0] = Lower(lower[0]);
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

// The substitution search of SuggestApprox over the decomposed form.
class Suggester {
 public:
  Suggester(int32_t limit, std::vector<std::string>& found) : limit_(limit), found_(found) {}

  void Search(int32_t node, size_t pos, int32_t subs, const std::string& form) {
    if (pos == form.size()) {
      if (DictionaryNode(node).terminal) found_.push_back(form);
      return;
    }
    const char ch = form[pos];
    const bool allowed = subs < (pos < 2 ? 1 : limit_);
    const bool markNext = pos + 1 < form.size() && IsAccentMark(form[pos + 1]);
    for (int32_t d = DictionaryNode(node).child; d != 0; d = DictionaryNode(d).sibling) {
      const char dc = static_cast<char>(DictionaryNode(d).character);
      if (dc == ch) {
        Search(d, pos + 1, subs, form);
        if (allowed && markNext) Search(d, pos + 1, subs + 1, Without(form, pos + 1));
      } else if (allowed && !IsAccentMark(ch)) {
        std::string replaced = form;
        replaced[pos] = dc;
        if (markNext && (IsVowel(ch) || ch == 'c')) {
          Search(d, pos + 1, subs + 1, Without(replaced, pos + 1));
          if (IsVowel(dc)) Search(d, pos + 1, subs + 1, replaced);
        } else {
          Search(d, pos + 1, subs + 1, replaced);
        }
      }
    }
  }

 private:
  static std::string Without(const std::string& s, size_t pos) {
    std::string out = s;
    out.erase(pos, 1);
    return out;
  }

  int32_t limit_;
  std::vector<std::string>& found_;
};

}  // namespace

bool IsInDict(std::string_view word, bool allowHyphen) {
  WordQuestion question;
  return question.Ask(word, allowHyphen);
}

int32_t SuggestApprox(std::string_view word, std::vector<std::string>& results) {
  const int32_t root = DictionaryRoot();
  if (root == 0) return 0;
  const std::string form = Decompose(word);
  std::vector<std::string> found;
  Suggester(static_cast<int32_t>((form.size() + 4) / 5), found).Search(root, 0, 0, form);
  int32_t added = 0;
  for (const std::string& f : found) {
    std::string composed = ComposeWord(f);
    if (composed.size() != word.size()) continue;
    results.push_back(std::move(composed));
    ++added;
  }
  return added;
}

}  // namespace ocr
