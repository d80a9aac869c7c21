/*
 * Converts words between single accented letters and base letter plus mark, with one table read in
 * both directions. Decompose looks a letter up, while Compose looks a pair up and ComposeWord
 * tries it at each position, taking two bytes at once on a match.
 */
#include "ocr/accent_form.h"

namespace ocr {
namespace {

struct AccentPair {
  unsigned char letter;
  char base;
  char mark;
};

constexpr AccentPair kPairs[] = {
    {0xE0, 'a', '`'}, {0xE2, 'a', '^'}, {0xE4, 'a', '"'}, {0xE7, 'c', ','}, {0xE8, 'e', '`'},
    {0xE9, 'e', '\''}, {0xEA, 'e', '^'}, {0xEB, 'e', '"'}, {0xEE, 'i', '^'}, {0xEF, 'i', '"'},
    {0xF4, 'o', '^'}, {0xF6, 'o', '"'}, {0xF9, 'u', '`'}, {0xFB, 'u', '^'}, {0xFC, 'u', '"'},
};

// Compares as unsigned char: where char is signed, 0xE9 arrives as -23 and would match nothing.
const AccentPair* PairOf(char letter) {
  for (const AccentPair& p : kPairs)
    if (p.letter == static_cast<unsigned char>(letter)) return &p;
  return nullptr;
}

}  // namespace

bool IsAccentMark(char c) { return c == '^' || c == '\'' || c == '`' || c == '"' || c == ','; }

std::string Decompose(std::string_view word) {
  std::string out;
  out.reserve(word.size() + 4);
  for (char c : word) {
    if (const AccentPair* p = PairOf(c)) {
      out += p->base;
      out += p->mark;
    } else {
      out += c;
    }
  }
  return out;
}

char Compose(char base, char mark) {
  for (const AccentPair& p : kPairs)
    if (p.base == base && p.mark == mark) return static_cast<char>(p.letter);
  return 0;
}

std::string ComposeWord(std::string_view form) {
  std::string out;
  out.reserve(form.size());
  for (size_t i = 0; i < form.size(); ++i) {
    if (i + 1 < form.size()) {
      // e followed by ' gives 0xE9 and skips the mark; a mark with no matching base before it is
      // copied.
      if (char letter = Compose(form[i], form[i + 1])) {
        out += letter;
        ++i;
        continue;
      }
    }
    out += form[i];
  }
  return out;
}

}  // namespace ocr
