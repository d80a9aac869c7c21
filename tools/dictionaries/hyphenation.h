// Syllables of a word by Liang's hyphenation patterns, read from a hyphenation dictionary file
// (a first line naming the character set, keyword lines, then one pattern a line: letters with
// digits between them, '.' for a word edge).
#pragma once

#include <QString>
#include <QStringList>
#include <unordered_map>

class HyphenationPatterns {
 public:
  bool Load(const QString& path);
  bool Empty() const { return patterns_.empty(); }
  // The word cut at every odd-valued point, keeping at least minLeft letters before the first cut
  // and minRight after the last one.
  QStringList Syllables(const QString& word, int minLeft = 1, int minRight = 2) const;

 private:
  std::unordered_map<QString, QVector<int>> patterns_;  // letters -> values between them
  int longest_ = 0;
};
