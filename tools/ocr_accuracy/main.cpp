// Word accuracy of the text recognizer on rendered pages: sentences from the language's word list
// and lyric syllables (cut by the language's hyphenation patterns), drawn in the character
// networks' fonts, degraded, stacked into pages and read through the image library's page
// recognition, as the program reads a page.
// Recognised words are matched to the rendered words by their boxes.
//
//   ocr_accuracy --dpi 300|200 --language english|french|dutch [--noise LEVEL] [--seed N]
//                [--no-dictionary] [--fonts training|more|validation|heldout] [--lines N] [--misses]
//                [--blur SIGMA] [--impulse LEVEL] [--point-size PT] [--tesseract] [--save FOLDER]
//                [--italic] [--faces]
//
// --misses lists every word read wrong, with its font, on the standard error stream. --blur blurs the grey line
// with a Gaussian of SIGMA pixels and --impulse adds impulse noise before the threshold, as
// ImageMagick's `-attenuate LEVEL +noise Impulse` does (a share LEVEL × 10 % of the pixels turned
// black or white, half each); --point-size draws every line at PT points (else 10 to 14).
// --tesseract also reads every line image on its own with `tesseract IMAGE - --psm 7` (Debian's
// tesseract-ocr with its eng, fra and nld data) and prints its word accuracy beside ours; its
// words are matched to the line's words in order (longest common sequence); a line on which it stops
// reads as no word, and such lines are counted. --save writes every page read as a bilevel TIFF
// file (FOLDER/page-N.tif), to look at with `recognize --text-json`. --italic draws the lines in the
// set's italic faces instead of its upright ones; --faces adds a line of figures per face. The
// reading times of both readers are printed (ours per page, Tesseract's per line, start included).
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/text_recognizer_service.h"
#include "image/tiff_file.h"
#include "ocr/text_recognizer.h"
#include "platform/text.h"
#include "tools/dictionaries/hyphenation.h"
#include "tools/charnet_train/render.h"

namespace {

constexpr int kLinesPerPage = 20;

int Usage() {
  std::fputs("usage: ocr_accuracy --dpi 300|200 --language english|french|dutch [--noise LEVEL] [--seed N]\n"
             "                    [--no-dictionary] [--fonts training|more|validation|heldout] [--lines N] [--misses]\n"
             "                    [--blur SIGMA] [--impulse LEVEL] [--point-size PT] [--tesseract]\n"
             "                    [--save FOLDER] [--italic] [--faces]\n",
             stderr);
  return 2;
}

uint8_t Cp1252(char16_t u) {
  if (u == 0x153) return 0x9C;
  if (u >= 0x20 && u < 0x7F) return static_cast<uint8_t>(u);
  if (u >= 0xC0 && u <= 0xFF) return static_cast<uint8_t>(u);
  return 0;
}

// Plain words of 2 to 12 letters of the language's word list.
std::vector<std::string> LoadWords(int language) {
  const char* files[4] = {nullptr, "/usr/share/dict/american-english", "/usr/share/dict/french",
                          "/usr/share/dict/dutch"};
  QFile file(files[language]);
  std::vector<std::string> words;
  if (!file.open(QIODevice::ReadOnly)) return words;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
    if (line.size() < 2 || line.size() > 12) continue;
    std::string word;
    for (const QChar ch : line) {
      const uint8_t c = Cp1252(ch.unicode());
      if (!c || !(ch.isLetter())) {
        word.clear();
        break;
      }
      word += static_cast<char>(c);
    }
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// A word cut into its sung syllables by the language's hyphenation patterns ("won-der-ful").
std::vector<std::string> Syllables(const HyphenationPatterns& patterns, const std::string& word) {
  std::vector<std::string> out;
  for (const QString& part : patterns.Syllables(FromCp1252(word))) out.push_back(ToCp1252(part));
  return out;
}

// A sentence, or every other line a lyric line of syllables joined by spaced hyphens.
std::string MakeLine(const std::vector<std::string>& words, const HyphenationPatterns& patterns, std::mt19937& random,
                     bool lyric) {
  std::string line;
  const int n = 4 + static_cast<int>(random() % 4);
  for (int i = 0; i < n; ++i) {
    std::string word = words[random() % words.size()];
    if (i == 0 && !lyric) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    if (!line.empty()) line += ' ';
    if (lyric) {
      const std::vector<std::string> parts = Syllables(patterns, word);
      for (size_t p = 0; p < parts.size(); ++p) line += (p ? " - " : "") + parts[p];
    } else {
      line += word;
    }
  }
  if (!lyric) line += random() % 2 ? "." : ",";
  return line;
}

std::string Folded(const std::string& s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    out += static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : (u >= 0xC0 && u <= 0xDE && u != 0xD7 ? u + 32 : u));
  }
  return out;
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

struct Truth {
  std::string text;
  RECT box;
  const char* font;
};

struct Tally {
  long words = 0, exact = 0, folded = 0, chars = 0, errors = 0;
  long tesseractWords = 0, tesseractExact = 0;
};

// Reads one page and scores its truth words: each takes the recognised word that covers most of
// its box.
void ScorePage(CTextRecognizer& recognizer, ImageRecord& page, int language, const std::vector<Truth>& truth,
               bool misses, Tally& tally, std::map<std::string, Tally>& faces) {
  if (!BeginTextRecognition(recognizer, page.dib, language, nullptr) || !recognizer.Run()) return;
  for (const Truth& t : truth) {
    const RecognizedWord* best = nullptr;
    long bestArea = 0;
    for (const RecognizedWord& w : recognizer.Words()) {
      RECT meet{};
      if (!IntersectRect(&meet, t.box, w.rect)) continue;
      const long area = static_cast<long>(meet.Width()) * meet.Height();
      if (area > bestArea) {
        bestArea = area;
        best = &w;
      }
    }
    std::string read = best ? best->text : std::string();
    while (!read.empty() && read.back() == ' ') read.pop_back();
    ++tally.words;
    if (read != t.text && misses)
      std::fprintf(stderr, "miss: '%s' read '%s' (%s)\n", t.text.c_str(), read.c_str(), t.font);
    tally.exact += read == t.text;
    Tally& face = faces[t.font];
    ++face.words;
    face.exact += read == t.text;
    tally.folded += Folded(read) == Folded(t.text);
    tally.chars += static_cast<long>(t.text.size());
    tally.errors += static_cast<long>(std::min(EditDistance(read, t.text), t.text.size()));
  }
}

// The words of one line as Tesseract reads its image on its own (`--psm 7`); false when it cannot
// be started. A line on which it stops (`stopped` counts them) reads as no word. The image goes through a file of a private folder and the arguments as a list: nothing of
// the line reaches a shell.
bool TesseractWords(const ImageRecord& line, int dpi, int language, const QTemporaryDir& folder,
                    std::vector<std::string>& words, long* stopped) {
  const int w = GetImageWidth(&line), h = GetImageHeight(&line);
  QImage image(w, h, QImage::Format_Grayscale8);
  image.fill(255);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = GetImageRow(&line, y);
    uchar* to = image.scanLine(y);
    for (int x = 0; x < w; ++x)
      if (GetBilevelPixel(row, x)) to[x] = 0;
  }
  const int perMetre = static_cast<int>(dpi / 0.0254 + 0.5);
  image.setDotsPerMeterX(perMetre);
  image.setDotsPerMeterY(perMetre);
  const QString path = folder.filePath("line.png");
  if (!image.save(path, "PNG")) return false;
  const char* codes[4] = {nullptr, "eng", "fra", "nld"};
  QProcess tesseract;
  // One thread: its thread pool only slows it down on lines this small.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("OMP_THREAD_LIMIT", "1");
  tesseract.setProcessEnvironment(environment);
  tesseract.start("tesseract", {path, "-", "--psm", "7", "-l", codes[language], "--dpi", QString::number(dpi)});
  words.clear();
  if (!tesseract.waitForStarted()) return false;
  // Tesseract stops on a few speckled lines (a floating-point trap, signal 8): such a
  // line counts as read with no word, and the lines are counted.
  if (!tesseract.waitForFinished(300000) || tesseract.exitStatus() != QProcess::NormalExit ||
      tesseract.exitCode() != 0) {
    tesseract.kill();
    ++*stopped;
    return true;
  }
  for (const QString& word : QString::fromUtf8(tesseract.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts)) {
    const std::string cp1252 = ToCp1252(word.trimmed());
    if (!cp1252.empty() && cp1252 != "-") words.push_back(cp1252);
  }
  return true;
}

// The words of `truth` found in `read` in the same order.
long MatchedInOrder(const std::vector<std::string>& truth, const std::vector<std::string>& read) {
  std::vector<long> row(read.size() + 1, 0);
  for (const std::string& t : truth) {
    long diagonal = 0;
    for (size_t j = 1; j <= read.size(); ++j) {
      const long up = row[j];
      row[j] = t == read[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = up;
    }
  }
  return row[read.size()];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int dpi = 0, language = 0, lines = 40;
  double noise = 0, sigma = 0, impulse = 0, pointSize = 0;
  unsigned seed = 1;
  bool dictionary = true, misses = false, tesseract = false, italic = false, perFace = false;
  std::string fontSet = "training", save;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--dpi" && hasValue) {
      dpi = std::atoi(argv[++i]);
    } else if (a == "--language" && hasValue) {
      const std::string name = argv[++i];
      language = name == "english" ? 1 : name == "french" ? 2 : name == "dutch" ? 3 : 0;
    } else if (a == "--noise" && hasValue) {
      noise = std::atof(argv[++i]);
    } else if (a == "--seed" && hasValue) {
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--no-dictionary") {
      dictionary = false;
    } else if (a == "--fonts" && hasValue) {
      fontSet = argv[++i];
    } else if (a == "--misses") {
      misses = true;
    } else if (a == "--lines" && hasValue) {
      lines = std::atoi(argv[++i]);
    } else if (a == "--blur" && hasValue) {
      sigma = std::atof(argv[++i]);
    } else if (a == "--impulse" && hasValue) {
      impulse = std::atof(argv[++i]);
    } else if (a == "--point-size" && hasValue) {
      pointSize = std::atof(argv[++i]);
    } else if (a == "--save" && hasValue) {
      save = argv[++i];
    } else if (a == "--tesseract") {
      tesseract = true;
    } else if (a == "--italic") {
      italic = true;
    } else if (a == "--faces") {
      perFace = true;
    } else {
      return Usage();
    }
  }
  const bool knownFonts =
      fontSet == "training" || fontSet == "more" || fontSet == "validation" || fontSet == "heldout";
  if ((dpi != 200 && dpi != 300) || language == 0 || !knownFonts || lines < 1 || noise < 0 || noise > 100 ||
      sigma < 0 || sigma > 5 || impulse < 0 || impulse > 10 || pointSize < 0 || pointSize > 72)
    return Usage();
  QTemporaryDir folder;
  if (tesseract && !folder.isValid()) {
    std::fprintf(stderr, "ocr_accuracy: no temporary folder for the line images\n");
    return 1;
  }
  const std::vector<std::string> words = LoadWords(language);
  if (words.empty()) {
    std::fprintf(stderr, "ocr_accuracy: no word list for the language\n");
    return 1;
  }
  const char* patternFiles[4] = {nullptr, "/usr/share/hyphen/hyph_en_US.dic", "/usr/share/hyphen/hyph_fr.dic",
                                 "/usr/share/hyphen/hyph_nl.dic"};
  HyphenationPatterns patterns;
  if (!patterns.Load(patternFiles[language])) {
    std::fprintf(stderr, "ocr_accuracy: no hyphenation patterns %s\n", patternFiles[language]);
    return 1;
  }
  std::vector<charnet::FontFile> fonts;
  for (const charnet::FontFile& f : charnet::FontsOf(fontSet))
    if (f.italic == italic && !f.mono) fonts.push_back(f);
  if (fonts.empty()) {
    std::fprintf(stderr, "ocr_accuracy: the set has no such faces\n");
    return 1;
  }
  SetTextRecognizer(&TheOcrTextRecognizer());
  CTextRecognizer recognizer;
  recognizer.SetDictionaryFolder(dictionary ? ORVANTA_DICTIONARY_DIR : "/nonexistent");
  std::mt19937 random(seed);
  charnet::Degrade degrade;
  degrade.noise = noise;
  degrade.sigma = sigma;
  degrade.impulse = impulse / 10;
  Tally tally;
  std::map<std::string, Tally> faces;
  using Clock = std::chrono::steady_clock;
  Clock::duration ourTime{}, tesseractTime{};
  long tesseractWords = 0, tesseractExact = 0, tesseractStopped = 0;
  for (int first = 0; first < lines; first += kLinesPerPage) {
    std::vector<charnet::RenderedLine> rendered;
    std::vector<Truth> truth;
    int32_t width = 0, height = 40;
    for (int l = first; l < std::min(lines, first + kLinesPerPage); ++l) {
      const std::string text = MakeLine(words, patterns, random, l % 2 == 1);
      const charnet::FontFile& font = fonts[random() % fonts.size()];
      const double pt = pointSize > 0 ? pointSize : 10 + static_cast<double>(random() % 5);
      charnet::RenderedLine line;
      if (!charnet::RenderLine(text, language, font, pt, dpi, degrade, false, random, line)) {
        std::fprintf(stderr, "ocr_accuracy: cannot load %s (package %s)\n", font.path, font.package);
        return 1;
      }
      if (tesseract) {
        std::vector<std::string> lineTruth, read;
        for (const charnet::WordInk& w : line.words)
          if (w.text != "-") lineTruth.push_back(w.text);
        const Clock::time_point started = Clock::now();
        const bool ran = TesseractWords(line.image, dpi, language, folder, read, &tesseractStopped);
        tesseractTime += Clock::now() - started;
        if (!ran) {
          std::fprintf(stderr, "ocr_accuracy: tesseract could not be started (is tesseract-ocr installed?)\n");
          return 1;
        }
        tesseractWords += static_cast<long>(lineTruth.size());
        const long matched = MatchedInOrder(lineTruth, read);
        tesseractExact += matched;
        faces[font.path].tesseractWords += static_cast<long>(lineTruth.size());
        faces[font.path].tesseractExact += matched;
      }
      for (const charnet::WordInk& w : line.words)
        if (w.text != "-")
          truth.push_back({w.text, MakeRect(40 + static_cast<int32_t>(w.x0), height + static_cast<int32_t>(w.y0),
                                            40 + static_cast<int32_t>(w.x1) + 1, height + static_cast<int32_t>(w.y1) + 1),
                          font.path});
      width = std::max(width, GetImageWidth(&line.image) + 80);
      height += GetImageHeight(&line.image) + dpi / 30;
      rendered.push_back(line);
    }
    ImageRecord page{};
    if (CreateImage(&page, height + 40, width, IMAGE_BILEVEL) != 0) return 1;
    SetImageXResolution(&page, dpi);
    SetImageYResolution(&page, dpi);
    int32_t y0 = 40;
    for (charnet::RenderedLine& line : rendered) {
      for (int32_t y = 0; y < GetImageHeight(&line.image); ++y) {
        const uint8_t* from = GetImageRow(&line.image, y);
        uint8_t* to = GetImageRow(&page, y0 + y);
        for (int32_t x = 0; x < GetImageWidth(&line.image); ++x)
          if (GetBilevelPixel(from, x)) SetBilevelPixel(to, 40 + x);
      }
      y0 += GetImageHeight(&line.image) + dpi / 30;
      charnet::FreeRenderedLine(line);
    }
    if (!save.empty()) {
      const std::string file = save + "/page-" + std::to_string(first / kLinesPerPage + 1) + ".tif";
      if (SaveTiffG4(file.c_str(), &page) != 0) {
        std::fprintf(stderr, "ocr_accuracy: cannot write %s\n", file.c_str());
        return 1;
      }
    }
    const Clock::time_point started = Clock::now();
    ScorePage(recognizer, page, language, truth, misses, tally, faces);
    ourTime += Clock::now() - started;
    FreeImageData(&page);
  }
  const auto percent = [](long n, long d) { return d ? 100.0 * static_cast<double>(n) / static_cast<double>(d) : 0.0; };
  std::printf("dpi %d language %d fonts %s noise %.1f blur %.2f impulse %.2f point-size %s seed %u dictionary %s "
              "lines %d words %ld exact %.2f folded %.2f cer %.2f",
              dpi, language, fontSet.c_str(), noise, sigma, impulse,
              pointSize > 0 ? std::to_string(pointSize).c_str() : "10-14", seed, dictionary ? "yes" : "no", lines,
              tally.words, percent(tally.exact, tally.words), percent(tally.folded, tally.words),
              percent(tally.errors, tally.chars));
  if (tesseract)
    std::printf(" tesseract-words %ld tesseract-exact %.2f tesseract-stopped-lines %ld", tesseractWords,
                percent(tesseractExact, tesseractWords), tesseractStopped);
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  std::printf(" seconds %.2f", seconds(ourTime));
  if (tesseract) std::printf(" tesseract-seconds %.2f", seconds(tesseractTime));
  std::printf("\n");
  if (perFace)
    for (const auto& [path, face] : faces) {
      std::printf("  face %s words %ld exact %.2f", path.c_str() + path.rfind('/') + 1, face.words,
                  percent(face.exact, face.words));
      if (tesseract) std::printf(" tesseract-exact %.2f", percent(face.tesseractExact, face.tesseractWords));
      std::printf("\n");
    }
  return 0;
}
