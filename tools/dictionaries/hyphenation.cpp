/*
 * Turns a hyphenation dictionary into a lookup table and cuts words with it. Load splits each
 * pattern into its letters, the map key, and the digits around them. Syllables looks up every
 * substring of the dotted word, merges the values found and cuts where the result is odd. It
 * relies on longest_, which Load keeps in step with the map.
 */
#include "tools/dictionaries/hyphenation.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

bool HyphenationPatterns::Load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  const qsizetype firstEnd = bytes.indexOf('\n');
  const QByteArray charset = bytes.left(firstEnd).trimmed();
  QStringDecoder decode(charset == "UTF-8" ? QStringConverter::Utf8 : QStringConverter::Latin1);
  const QString text = decode(bytes.mid(firstEnd + 1));
  // Cleared only once the file has been read, so a failed open keeps the earlier patterns.
  patterns_.clear();
  longest_ = 0;
  for (const QString& raw : text.split('\n', Qt::SkipEmptyParts)) {
    const QString line = raw.trimmed();
    // Keywords, comments and the extended (non-standard) patterns are not used.
    if (line.isEmpty() || line.startsWith('%') || line.startsWith('#') || line.contains('/') ||
        (line.size() > 1 && line[0].isUpper() && line[1].isUpper()))
      continue;
    QString letters;
    // Holds one value more than there are letters: "a1bc" gives "abc" with 0,1,0,0.
    QVector<int> values(1, 0);
    for (const QChar c : line) {
      if (c.isDigit()) {
        values.back() = c.digitValue();
      } else {
        letters += c.toLower();
        values.append(0);
      }
    }
    if (letters.isEmpty()) continue;
    longest_ = std::max(longest_, static_cast<int>(letters.size()));
    patterns_[letters] = values;
  }
  return !patterns_.empty();
}

QStringList HyphenationPatterns::Syllables(const QString& word, int minLeft, int minRight) const {
  const QString dotted = '.' + word.toLower() + '.';
  QVector<int> points(dotted.size() + 1, 0);
  for (int i = 0; i < dotted.size(); ++i) {
    for (int length = 1; length <= longest_ && i + length <= dotted.size(); ++length) {
      const auto found = patterns_.find(dotted.mid(i, length));
      if (found == patterns_.end()) continue;
      // The highest value wins, so a 2 from one pattern cancels a 1 from another.
      for (int j = 0; j < found->second.size(); ++j) points[i + j] = std::max(points[i + j], found->second[j]);
    }
  }
  // points[k + 1] is the value before letter k of the word.
  QStringList out(QString{});
  for (int k = 0; k < word.size(); ++k) {
    // With the defaults, a five-letter word can be cut only before letters 1 to 3, counted from 0.
    if (k >= minLeft && k <= word.size() - minRight && points[k + 1] % 2 == 1) out.append(QString{});
    out.back() += word[k];
  }
  return out;
}
