// wdc_generate: builds a .wdc word dictionary from a UTF-8 word list, one word a line.
//
//   wdc_generate [--syllables PATTERNS.dic] <word list> <output.wdc>
//
// With --syllables, the sung syllables of every word (cut by the hyphenation patterns, two letters
// or more, lower case) are words too, so that lyric syllables read as found.
// Words are stored as Windows-1252 bytes with their accented letters decomposed. Words with a
// character outside Windows-1252, or with ÿ (byte 0xFF, the file's terminator), are left out and
// listed on the standard error stream. The output is the same for the same list.
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ocr/accent_form.h"
#include "ocr/dictionary_writer.h"
#include "platform/save_file.h"
#include "platform/text.h"
#include "tools/dictionaries/hyphenation.h"

int main(int argc, char** argv) {
  HyphenationPatterns patterns;
  if (argc == 5 && std::string(argv[1]) == "--syllables") {
    if (!patterns.Load(QString::fromLocal8Bit(argv[2]))) {
      std::fprintf(stderr, "wdc_generate: cannot read hyphenation patterns %s\n", argv[2]);
      return 1;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: wdc_generate [--syllables PATTERNS.dic] <word list> <output.wdc>\n");
    return 2;
  }
  QFile input(QString::fromLocal8Bit(argv[1]));
  if (!input.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "wdc_generate: cannot read %s\n", argv[1]);
    return 1;
  }
  size_t syllables = 0;
  std::vector<std::string> forms;
  size_t skipped = 0;
  while (!input.atEnd()) {
    const QString word = QString::fromUtf8(input.readLine()).trimmed();
    if (word.isEmpty()) continue;
    const std::string bytes = ToCp1252(word);
    if (bytes.find('\xFF') != std::string::npos || word.count(u'?') != std::count(bytes.begin(), bytes.end(), '?')) {
      std::fprintf(stderr, "left out: %s\n", word.toUtf8().constData());
      ++skipped;
      continue;
    }
    forms.push_back(ocr::Decompose(bytes));
    if (patterns.Empty()) continue;
    const QStringList parts = patterns.Syllables(word);
    if (parts.size() < 2) continue;
    for (const QString& part : parts) {
      if (part.size() < 2) continue;
      forms.push_back(ocr::Decompose(ToCp1252(part.toLower())));
      ++syllables;
    }
  }
  const size_t words = forms.size();
  std::string error;
  const std::string wdc = ocr::BuildDictionary(std::move(forms), &error);
  if (wdc.empty()) {
    std::fprintf(stderr, "wdc_generate: %s\n", error.c_str());
    return 1;
  }
  QString failure;
  if (SaveBytes(QString::fromLocal8Bit(argv[2]), QByteArray::fromStdString(wdc), &failure) != SaveStep::kNone) {
    std::fprintf(stderr, "wdc_generate: %s: %s\n", argv[2], failure.toLocal8Bit().constData());
    return 1;
  }
  std::printf("%zu words, %zu syllables, %zu left out, %zu records\n", words - syllables, syllables, skipped,
              (wdc.size() - 1) / 6);
  return 0;
}
