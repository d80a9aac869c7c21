// Trains the character networks of the text recogniser from rendered text and writes them as
// compiled tables with a manifest; evaluates the compiled networks on rendered text; writes the
// held-out evaluation pages.
//
//   charnet_train --seed N --out DIR [--quick] [--lines N] [--scan-share S] [--song-share S]
//                 [--typeface-share S] [--more-typefaces] [--upright-only | --italic-only]
//   charnet_train --evaluate --fonts heldout|validation|training|more [--dpi 200|300|400] [--italic]
//   charnet_train --fixture DIR
//   charnet_train --zone OUT.tif --font NAME --pt P --dpi N [--grow -1|1] [--language 1|2|3] LINE...
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "image/image_list.h"
#include "platform/text.h"
#include "image/library_report.h"
#include "ocr/blobify.h"
#include "ocr/char_classifier.h"
#include "ocr/char_network.h"
#include "ocr/char_result.h"
#include "ocr/image_list.h"
#include "ocr/shape_list.h"
#include "ocr/word_dictionary.h"
#include "platform/save_file.h"
#include "render.h"
#include "train.h"

namespace {

constexpr const char* kDictFolder = "/usr/share/dict";
// Changing this affects the speed but not the networks, because a network's seed comes from its
// job number and not from its thread.
constexpr int kThreads = 3;

// What a training run draws: lines per mode, the share of scan-like lines (blur and impulse noise,
// small print mostly at 200 dpi) and of sung lines with the words over a staff. With neither share
// the run draws exactly what the committed tables were trained on.
// With uprightOnly the italic networks are not trained: the built-in ones are written again as
// they are (the upright lines come first, so the upright networks are those of the full run).
// italicOnly likewise keeps the built-in upright networks and trains the italic ones.
struct TrainingMix {
  int lines = 4000;
  double scanShare = 0;
  double songShare = 0;
  bool uprightOnly = false;
  bool italicOnly = false;
  double typefaceShare = 0;  // lines drawn with a varied typeface (VaryTypeface)
  bool moreTypefaces = false;  // the font set "more" instead of "training"
};

// A built-in network in the trainer's layout, to be written again unchanged.
charnet::QuantisedNetwork FromBuiltIn(const ocr::CharNetwork& n) {
  // The neurons are numbered inputs first, then hidden, then outputs. Input neurons carry no
  // weights to copy, so the loop starts at n.inputs and entry 0 of the three vectors is the first
  // hidden neuron.
  charnet::QuantisedNetwork q;
  q.inputs = n.inputs;
  q.hidden = n.hidden;
  q.outputs = n.outputs;
  for (int32_t k = n.inputs; k < n.inputs + n.hidden + n.outputs; ++k) {
    const ocr::CharNeuron& neuron = n.neurons[k];
    q.bias.push_back(neuron.bias);
    q.sources.emplace_back(neuron.sources, neuron.sources + neuron.fanIn);
    q.weights.emplace_back(neuron.weights, neuron.weights + neuron.fanIn);
  }
  return q;
}

void QuietError(const char*, const char*, va_list) {}
void QuietMessage(const char*, int, const char*, va_list) {}

void UseLanguage(int32_t language) {
  // Remembers the last language, so a run of lines in one language loads the dictionary once. The
  // start value -1 makes the first real language load.
  static int32_t current = -1;
  if (language == current) return;
  current = language;
  ocr::LoadDictionaryBytes("", language);
}

int Usage() {
  std::fprintf(stderr,
               "usage: charnet_train --seed N --out DIR [--quick] [--lines N] [--scan-share S] [--song-share S]\n"
               "                     [--typeface-share S] [--more-typefaces] [--upright-only | --italic-only]\n"
               "       charnet_train --evaluate --fonts heldout|validation|training|more [--dpi 200|300|400] [--italic]\n"
               "       charnet_train --fixture DIR\n"
               "       charnet_train --zone OUT.tif --font NAME --pt P --dpi N [--grow -1|1] [--language 1|2|3] LINE...\n");
  // Callers return this directly from main's path: 2 stands for a wrong command line, 1 for a run
  // that failed.
  return 2;
}

std::string PackageVersion(const char* package) {
  QProcess process;
  process.start("dpkg-query", {"-W", "-f=${Version}", package});
  // A missing dpkg-query, a timeout after ten seconds or an unknown package all end in "unknown",
  // so the manifest can still be written.
  if (!process.waitForFinished(10000) || process.exitCode() != 0) return "unknown";
  return process.readAllStandardOutput().toStdString();
}

// The output index of a character in a network's list, -1 when it has none.
int OutputIndex(int mode, int aspect, uint8_t c) {
  // A zero truth means the piece is no known character. The -1 stored as its target makes it a
  // negative example for all outputs.
  if (!c) return -1;
  const uint8_t cls = ocr::CharClassOf(c);
  const uint8_t* list = ocr::CharClassList(mode, aspect);
  // The position in the list is the output number, and kNoCharClass ends the list.
  for (int k = 0; list[k] != ocr::kNoCharClass; ++k)
    if (list[k] == cls) return k;
  return -1;
}

std::vector<charnet::FontFile> FontsOfStyle(const std::string& set, bool italic) {
  std::vector<charnet::FontFile> fonts;
  for (const charnet::FontFile& f : charnet::FontsOf(set))
    if (f.italic == italic) fonts.push_back(f);
  return fonts;
}

// Renders lines into training and validation sets, trains the networks in threads, then checks all
// eight and writes them. Trained and kept networks pass the same checks, and since both files are
// saved at the very end, a failed check leaves the old ones alone.
int Train(uint32_t seed, const QString& out, bool quick, const TrainingMix& mix, const std::string& options) {
  // The modes trained; the networks of the other mode are kept as built in, with the lines the
  // manifest in DIR gives them (the run that made them).
  const int firstMode = mix.italicOnly ? 1 : 0, endMode = mix.uprightOnly ? 1 : 2;
  std::string kept[2][4];
  if (mix.uprightOnly || mix.italicOnly) {
    const int keptMode = mix.uprightOnly ? 1 : 0;
    const char* name = keptMode ? "italic" : "normal";
    QFile previous(out + "/char_network_manifest.txt");
    const QString text = previous.open(QIODevice::ReadOnly) ? QString::fromUtf8(previous.readAll()) : QString();
    for (const QString& entry : text.split('\n')) {
      // The first three fields identify a network, for example "network: italic 2".
      const QString head = entry.section(' ', 0, 2);
      // A previous partial run may have left its "kept" suffix on the line. It is removed here
      // because it is added again below, and would otherwise pile up from run to run.
      for (int a = 0; a < 4; ++a)
        if (head == QString("network: %1 %2").arg(name).arg(a))
          kept[keptMode][a] = QString(entry).remove(QStringLiteral(" (kept as built in)")).toStdString();
    }
    // Fails early, before hours of rendering could be wasted. An unreadable manifest shows up as
    // empty entries. The limit of 200 leaves room for the 20 characters added to the entry later
    // and the closing zero in a 256 byte buffer.
    for (const std::string& k : kept[keptMode])
      if (k.empty() || k.size() > 200) {
        std::fprintf(stderr, "charnet_train: %s needs the manifest of the built-in networks in %s\n",
                     mix.uprightOnly ? "--upright-only" : "--italic-only", qPrintable(out));
        return 1;
      }
  }
  const std::string fontSet = mix.moreTypefaces ? "more" : "training";
  charnet::TextSource text(kDictFolder);
  // One generator feeds the text, font, size and damage of all lines in sequence. An extra or
  // missing draw anywhere changes everything after it, so the order of the calls below is part of
  // what a seed stands for.
  std::mt19937 random(seed);
  charnet::TrainingSet train[2][4], validation[2][4];
  const int lines = quick ? 60 : mix.lines;
  const int epochs = quick ? 4 : 30;
  int64_t counted = 0;
  for (int mode = firstMode; mode < endMode; ++mode) {
    const std::vector<charnet::FontFile> fonts = FontsOfStyle(fontSet, mode == 1);
    // The samples are appended to one flat array, so the number of values per sample must be known
    // before the first is added.
    for (int a = 0; a < 4; ++a) train[mode][a].inputs = validation[mode][a].inputs = ocr::kCharGrids[a].inputs;
    for (int line = 0; line < lines; ++line) {
      int32_t language = 0;
      const std::string words = text.Line(random, &language, mix.songShare);
      const charnet::FontFile& font = fonts[random() % fonts.size()];
      charnet::Degrade degrade;
      int dpi = 0;
      double pt = 0;
      // The two branches draw in a different order, the damage first here and last in the other.
      // Merging them would change the numbers drawn without a scan share, and with them the tables
      // a seed reproduces.
      if (mix.scanShare > 0) {
        degrade = charnet::RandomDegrade(random, false, mix.scanShare);
        // Scan-like lines are mostly small print at 200 dpi, where blur and noise hurt most.
        const bool scan = charnet::ScanLike(degrade);
        // Three in five scan-like lines are 200 dpi at once and the rest choose evenly, which
        // makes 3/5 + 2/15 = 11/15 of them 200 dpi. The extra number is drawn for scan-like lines
        // only.
        dpi = scan && random() % 5 < 3 ? 200 : (const int[]){200, 300, 400}[random() % 3];
        pt = scan ? 8 + static_cast<double>(random() % 4) : charnet::RandomPointSize(random, false);
      } else {
        dpi = (const int[]){200, 300, 400}[random() % 3];
        pt = charnet::RandomPointSize(random, false);
        degrade = charnet::RandomDegrade(random, false);
      }
      // Skipped altogether at a zero share, so that the random sequence stays as it was without
      // this option.
      if (mix.typefaceShare > 0) charnet::VaryTypeface(random, mix.typefaceShare, degrade);
      charnet::RenderedLine rendered;
      if (!charnet::RenderLine(words, language, font, pt, dpi, degrade, true, random, rendered)) {
        std::fprintf(stderr, "charnet_train: cannot render with %s\n", font.path);
        return 1;
      }
      for (const charnet::CharSample& s : rendered.samples) {
        // Must hold as many values as the largest input count in kCharGrids, since set.inputs of
        // them are copied out below.
        double in[67];
        const ImageRecord* image = ocr::GetShapeImg(s.shape);
        if (!image) continue;
        const int aspect = ocr::CharInputs(image, s.shape->minY, s.shape->maxY, s.up, s.down, in);
        // A negative aspect means no network fits the shape; otherwise it selects one of the four.
        if (aspect < 0) continue;
        // Usable samples 10, 20, 30 and so on go to validation, the rest to training. The counter
        // runs across modes and aspects, and skipped shapes do not advance it.
        charnet::TrainingSet& set = (++counted % 10 == 0 ? validation : train)[mode][aspect];
        for (int i = 0; i < set.inputs; ++i) set.x.push_back(static_cast<float>(in[i]));
        set.target.push_back(static_cast<int16_t>(OutputIndex(mode, aspect, s.truth)));
      }
      // The samples point to shapes of the rendered line, so it is freed after their inputs have
      // been copied.
      charnet::FreeRenderedLine(rendered);
    }
  }

  charnet::QuantisedNetwork networks[2][4];
  charnet::TrainReport reports[2][4];
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&] {
      // The atomic counter hands each job to exactly one thread. A full run has eight jobs, a run
      // of one mode four.
      for (int k = next++; k < 4 * (endMode - firstMode); k = next++) {
        // In a full run job 6 is mode 1, aspect 2; with only the italic mode trained, job 2 is
        // that network.
        const int m = firstMode + k / 4, a = k % 4;
        // No lock is needed, as a job writes only its own network and report and the sample sets
        // are complete by now. Multiplying by 16 keeps the jobs of neighbouring seeds apart: seed
        // 1 uses 16 to 23, seed 2 starts at 32.
        networks[m][a] = charnet::TrainNetwork(ocr::kCharNetworkShapes[m][a], train[m][a], validation[m][a],
                                               seed * 16 + static_cast<uint32_t>(k), epochs, reports[m][a]);
      }
    });
  for (std::thread& w : workers) w.join();
  for (int m = 0; m < 2; ++m)
    for (int a = 0; a < 4 && (m < firstMode || m >= endMode); ++a) {
      // Fills the modes that were not trained, so the generated source is complete. Their worst
      // sum is worked out here because the overflow check below covers them too.
      networks[m][a] = FromBuiltIn(ocr::kBuiltInCharNetworks[m][a]);
      reports[m][a].worstSum = ocr::WorstCaseNeuronSum(ocr::kBuiltInCharNetworks[m][a]);
    }

  std::string manifest = "# Character networks of the text recogniser: how the compiled tables were made.\n";
  // The options are repeated as given, so the command can be run again, while the output folder is
  // written as the word DIR.
  manifest += "command: charnet_train --seed " + std::to_string(seed) + " --out DIR" + (quick ? " --quick" : "") + options +
              "\n";
  manifest += "seed: " + std::to_string(seed) + "\nlines per mode: " + std::to_string(lines) +
              "\nepochs: " + std::to_string(epochs) + "\n";
  std::map<std::string, std::string> versions;
  for (const charnet::FontFile& f : charnet::FontsOf(fontSet)) {
    // Fonts of one package share a single query, and the map later lists the packages sorted and
    // without repeats.
    if (!versions.count(f.package)) versions[f.package] = PackageVersion(f.package);
    manifest += std::string("font: ") + f.package + " " + versions[f.package] + " " + f.path + "\n";
  }
  for (const auto& [package, version] : versions) manifest += "package: " + package + " " + version + "\n";
  char line[256];
  for (int m = 0; m < 2; ++m)
    for (int a = 0; a < 4; ++a) {
      const charnet::TrainReport& r = reports[m][a];
      size_t positives = 0;
      // Counts samples whose character has an output in this network; the others were stored with
      // target -1.
      for (int16_t t : train[m][a].target) positives += t >= 0;
      if (m < firstMode || m >= endMode)
        std::snprintf(line, sizeof line, "%s (kept as built in)\n", kept[m][a].c_str());
      else
        std::snprintf(line, sizeof line,
                      "network: %s %d samples %zu positives %zu validation %zu float %.4f quantised %.4f worst-sum %lld\n",
                      m ? "italic" : "normal", a, train[m][a].size(), positives, validation[m][a].size(),
                      r.floatAccuracy, r.quantisedAccuracy, static_cast<long long>(r.worstSum));
      manifest += line;
      std::fputs(line, stdout);
      // The worst sum is the largest a neuron could reach, so staying within INT32_MAX means that
      // 32-bit arithmetic cannot overflow for any input.
      if (r.worstSum > INT32_MAX) {
        std::fprintf(stderr, "charnet_train: network %d %d can overflow a 32-bit sum (%lld); nothing written\n", m, a,
                     static_cast<long long>(r.worstSum));
        return 1;
      }
      for (size_t k = 0; k < networks[m][a].bias.size(); ++k) {
        bool bad = std::abs(networks[m][a].bias[k]) > ocr::kMaxCharBias;
        for (int32_t w : networks[m][a].weights[k]) bad |= std::abs(w) > ocr::kMaxCharWeight;
        if (bad) {
          std::fprintf(stderr, "charnet_train: network %d %d leaves the weight or bias range; nothing written\n", m, a);
          return 1;
        }
      }
    }
  const std::string source = charnet::GenerateSource(networks);
  QString failure;
  // The manifest is attempted only after the tables have been saved.
  if (SaveBytes(out + "/char_network_data.cpp", QByteArray::fromStdString(source), &failure) != SaveStep::kNone ||
      SaveBytes(out + "/char_network_manifest.txt", QByteArray::fromStdString(manifest), &failure) != SaveStep::kNone) {
    std::fprintf(stderr, "charnet_train: %s\n", qPrintable(failure));
    return 1;
  }
  return 0;
}

struct Tally {
  size_t samples = 0, strict = 0, grouped = 0;
  // Keyed by the true character first and the one read second.
  std::map<std::pair<uint8_t, uint8_t>, int> confusions;
};

std::string Printable(uint8_t c) {
  // Printable ASCII stays as it is, other codes become an escape: 0xE9 gives \xE9.
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
  return buffer;
}

int Evaluate(const std::string& set, const std::vector<int>& dpis, bool italic) {
  charnet::TextSource text(kDictFolder);
  // The seed is fixed, so repeated runs with the same fonts and resolutions see the same lines and
  // their figures can be compared.
  std::mt19937 random(977);
  const std::vector<charnet::FontFile> fonts = FontsOfStyle(set, italic);
  Tally tallies[4];
  // This mode is global to the recogniser, which is why it is put back to 0 after the last line.
  ocr::SetItalicMode(italic ? 1 : 0);
  for (int line = 0; line < 400; ++line) {
    int32_t language = 0;
    const std::string words = text.Line(random, &language);
    const charnet::FontFile& font = fonts[random() % fonts.size()];
    const int dpi = dpis[random() % dpis.size()];
    const double pt = charnet::RandomPointSize(random, true);
    const charnet::Degrade degrade = charnet::RandomDegrade(random, true);
    charnet::RenderedLine rendered;
    if (!charnet::RenderLine(words, language, font, pt, dpi, degrade, false, random, rendered)) return 1;
    // The dictionary has to match the line's language before its shapes are classified.
    UseLanguage(language);
    for (const charnet::CharSample& s : rendered.samples) {
      if (!s.truth) continue;
      double up = s.up, down = s.down;
      ocr::ClassifyShape(s.shape, up, down, s.fixedPitch, s.interspace, 0);
      const ocr::CharResult* r = ocr::GetCharResult(s.shape);
      // Shapes without a result are not counted as samples, so the percentages refer to shapes
      // that did get an answer.
      if (!r) continue;
      Tally& t = tallies[ocr::CharAspectClass(ocr::ShapeWidth(s.shape), ocr::ShapeHeight(s.shape))];
      ++t.samples;
      t.strict += r->character == s.truth;
      t.grouped += charnet::SameGroup(r->character, s.truth);
      if (r->character != s.truth) ++t.confusions[{s.truth, r->character}];
    }
    charnet::FreeRenderedLine(rendered);
  }
  ocr::SetItalicMode(0);
  for (int a = 0; a < 4; ++a) {
    const Tally& t = tallies[a];
    std::printf("%s %d: samples %zu strict %.1f %% grouped %.1f %%\n", italic ? "italic" : "normal", a, t.samples,
                t.samples ? 100.0 * t.strict / t.samples : 0, t.samples ? 100.0 * t.grouped / t.samples : 0);
    std::vector<std::pair<int, std::pair<uint8_t, uint8_t>>> worst;
    // Counts are negated so that a plain ascending sort puts the most frequent confusion first:
    // -12 comes before -3. Printing turns the sign back.
    for (const auto& [pair, count] : t.confusions) worst.push_back({-count, pair});
    std::sort(worst.begin(), worst.end());
    std::string list = "  worst:";
    for (size_t i = 0; i < worst.size() && i < 10; ++i)
      list += " " + Printable(worst[i].second.first) + ">" + Printable(worst[i].second.second) + " " +
              std::to_string(-worst[i].first);
    std::printf("%s\n", list.c_str());
  }
  return 0;
}

// Pages of the held-out fonts with their truth: one TIFF and one truth file per style and
// resolution. Every truth box holds exactly the pieces of its character.
// The lines one under the other, 4 pixels apart, on one bilevel page; the characters placed with
// their line's offset.
bool StackLines(std::vector<charnet::RenderedLine>& lines, int32_t width, int32_t height, ImageRecord& page,
                std::vector<std::pair<const charnet::CharSample*, int32_t>>* placed) {
  // CreateImage takes the height before the width. The caller must have allowed for every line's
  // height plus 4, or the rows below would run past the page.
  if (CreateImage(&page, height, width, IMAGE_BILEVEL) != 0) return false;
  int32_t y0 = 0;
  for (charnet::RenderedLine& line : lines) {
    for (int32_t y = 0; y < GetImageHeight(&line.image); ++y) {
      const uint8_t* from = GetImageRow(&line.image, y);
      uint8_t* to = GetImageRow(&page, y0 + y);
      for (int32_t x = 0; x < GetImageWidth(&line.image); ++x)
        if (GetBilevelPixel(from, x)) SetBilevelPixel(to, x);
    }
    if (placed)
      for (const charnet::CharSample& s : line.samples)
        if (s.truth) placed->push_back({&s, y0});
    y0 += GetImageHeight(&line.image) + 4;
  }
  return true;
}

// A text zone of the given lines in one training font, undegraded (or grown by `grow`), written as
// a G4 TIFF for the text line tests.
int ZoneFixture(const std::string& out, const std::string& fontName, double pt, int dpi, int grow, int32_t language,
                const std::vector<std::string>& texts) {
  // Points into the vector below, so that vector has to outlive it. The search does not stop at a
  // match, so the last font whose path contains the name is used.
  const charnet::FontFile* font = nullptr;
  const std::vector<charnet::FontFile> fonts = charnet::FontsOf("training");
  for (const charnet::FontFile& f : fonts)
    if (std::string(f.path).find(fontName) != std::string::npos) font = &f;
  if (!font || texts.empty()) return Usage();
  std::mt19937 random(1);
  charnet::Degrade degrade;
  degrade.grow = grow;
  std::vector<charnet::RenderedLine> lines;
  int32_t width = 0, height = 0;
  for (const std::string& utf8 : texts) {
    // The command line gives UTF-8, while the renderer works with one Windows-1252 byte per
    // character.
    const std::string text = ToCp1252(QString::fromUtf8(utf8.c_str()));
    charnet::RenderedLine rendered;
    if (!charnet::RenderLine(text, language, *font, pt, dpi, degrade, false, random, rendered)) return 1;
    width = std::max(width, GetImageWidth(&rendered.image));
    // Adds the same 4 pixel gap that StackLines leaves, so the page is exactly high enough.
    height += GetImageHeight(&rendered.image) + 4;
    lines.push_back(rendered);
  }
  ImageRecord page{};
  if (!StackLines(lines, width, height, page, nullptr)) return 1;
  SetImageXResolution(&page, dpi);
  SetImageYResolution(&page, dpi);
  ItemList* list = NewImageList();
  PutInShell(list, &page);
  const int written = ocr::WriteTiffPages(out.c_str(), list, 4);
  // The page was handed to the list, and nothing else here frees it.
  FreeImageList(list);
  for (charnet::RenderedLine& line : lines) charnet::FreeRenderedLine(line);
  if (written != 0) std::fprintf(stderr, "charnet_train: cannot write %s\n", out.c_str());
  return written == 0 ? 0 : 1;
}

int Fixture(const QString& folder) {
  charnet::TextSource text(kDictFolder);
  // One generator serves all four pages, so changing the order of styles or resolutions changes
  // the content of the pages after the first.
  std::mt19937 random(4242);
  for (int italic = 0; italic < 2; ++italic)
    for (int dpi : {300, 200}) {
      const std::vector<charnet::FontFile> fonts = FontsOfStyle("heldout", italic == 1);
      std::vector<charnet::RenderedLine> lines;
      int counts[4] = {};
      int32_t width = 0, height = 0;
      std::vector<int32_t> languages;
      // Stops at 150 lines, or sooner once each of the four aspect classes has at least 100
      // characters.
      while (lines.size() < 150 && *std::min_element(counts, counts + 4) < 100) {
        int32_t language = 0;
        const std::string words = text.Line(random, &language);
        charnet::RenderedLine rendered;
        const charnet::FontFile& font = fonts[random() % fonts.size()];
        if (!charnet::RenderLine(words, language, font, charnet::RandomPointSize(random, true), dpi,
                                 charnet::RandomDegrade(random, true), false, random, rendered))
          return 1;
        for (const charnet::CharSample& s : rendered.samples)
          if (s.truth) ++counts[ocr::CharAspectClass(ocr::ShapeWidth(s.shape), ocr::ShapeHeight(s.shape))];
        width = std::max(width, GetImageWidth(&rendered.image));
        height += GetImageHeight(&rendered.image) + 4;
        lines.push_back(rendered);
      }
      ImageRecord page{};
      std::vector<std::pair<const charnet::CharSample*, int32_t>> placed;
      if (!StackLines(lines, width, height, page, &placed)) return 1;
      std::string truth;
      char entry[160];
      // Keep the characters whose box holds exactly their own pieces.
      ocr::ShapeList* shapes = ocr::BlobifyBINARY(&page);
      int kept = 0, perClass[4] = {};
      for (auto [s, dy] : placed) {
        const ocr::ShapeRecord* shape = s->shape;
        int& inClass = perClass[ocr::CharAspectClass(ocr::ShapeWidth(shape), ocr::ShapeHeight(shape))];
        // Caps a class at 250 entries, so that common shapes do not crowd the truth file.
        if (inClass >= 250) continue;
        // Adds up the points of all page pieces lying inside the character's box. A character of
        // 40 points made of pieces of 34 and 6 is kept. A foreign speck in the box raises the sum,
        // and a piece joined to a neighbour reaches outside and lowers it, so both are dropped.
        int32_t points = 0;
        for (int32_t i = 0; i < shapes->count; ++i) {
          const ocr::ShapeRecord* p = shapes->items[i];
          if (p->minX >= shape->minX && p->maxX <= shape->maxX && p->minY >= shape->minY + dy &&
              p->maxY <= shape->maxY + dy)
            points += p->count;
        }
        if (points != shape->count) continue;
        ++inClass;
        // Vertical values, up and down included, are moved by the line's offset so that they refer
        // to the page.
        std::snprintf(entry, sizeof entry, "%d %d %d %d %.3f %.3f %d %d %d %d\n", shape->minX, shape->minY + dy,
                      shape->maxX, shape->maxY + dy, s->up + dy, s->down + dy, s->interspace, s->fixedPitch ? 1 : 0,
                      s->language, s->truth);
        truth += entry;
        ++kept;
      }
      ocr::FreeShapeList(shapes);
      const QString name = folder + QString("/heldout_%1_%2").arg(italic ? "italic" : "normal").arg(dpi);
      ItemList* list = NewImageList();
      PutInShell(list, &page);
      const int written = ocr::WriteTiffPages(qPrintable(name + ".tif"), list, 4);
      FreeImageList(list);
      const std::string header = "# charnet_train --fixture DIR: " + std::to_string(kept) +
                                 " characters of the held-out fonts; x0 y0 x1 y1 up down interspace fixed language code\n";
      if (written != 0 || SaveBytes(name + ".txt", QByteArray::fromStdString(header + truth)) != SaveStep::kNone) {
        std::fprintf(stderr, "charnet_train: cannot write %s\n", qPrintable(name));
        return 1;
      }
      std::printf("%s: %d characters\n", qPrintable(name), kept);
      // Freed this late because the placed list points to the samples inside these lines.
      for (charnet::RenderedLine& line : lines) charnet::FreeRenderedLine(line);
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QGuiApplication is constructed, so that fonts can be rendered without a
  // display. An empty value counts as unset here.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  SetLibraryErrorCallback(QuietError);
  SetLibraryMessageCallback(QuietMessage);
  std::vector<std::string> args(argv + 1, argv + argc);
  bool quick = false, evaluate = false, italic = false, haveSeed = false;
  TrainingMix mix;
  std::string options;
  uint32_t seed = 0;
  std::string out, fonts, fixture, zone, fontName;
  std::vector<std::string> texts;
  double pt = 11;
  int grow = 0;
  int32_t language = 1;
  std::vector<int> dpis;
  // An option that lacks its value matches no branch and ends in Usage.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--quick") {
      quick = true;
    } else if ((a == "--lines" || a == "--scan-share" || a == "--song-share" || a == "--typeface-share") &&
               hasValue) {
      const std::string value = args[++i];
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      // The whole text has to be a number, so "0.5x" is refused.
      if (value.empty() || !end || *end) return Usage();
      if (a == "--lines") {
        // Written as a negated range so that NaN is refused too; the range is tested before the
        // cast, which would be undefined for huge values. 2.5 fails the second test.
        if (!(v >= 1 && v <= 100000) || v != static_cast<int>(v)) return Usage();
        mix.lines = static_cast<int>(v);
      } else {
        if (!(v >= 0 && v <= 1)) return Usage();
        (a == "--scan-share" ? mix.scanShare : a == "--song-share" ? mix.songShare : mix.typefaceShare) = v;
      }
      options += " " + a + " " + value;
    } else if (a == "--upright-only" || a == "--italic-only") {
      (a == "--upright-only" ? mix.uprightOnly : mix.italicOnly) = true;
      // Together they would leave no mode to train.
      if (mix.uprightOnly && mix.italicOnly) return Usage();
      options += " " + a;
    } else if (a == "--more-typefaces") {
      mix.moreTypefaces = true;
      options += " " + a;
    } else if (a == "--evaluate") {
      evaluate = true;
    } else if (a == "--italic") {
      italic = true;
    } else if (a == "--seed" && hasValue) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(args[++i].c_str(), &end, 10);
      // The limit keeps seed * 16 plus the job number within 32 bits: 0xFFFFFFF * 16 is
      // 0xFFFFFFF0.
      if (!end || *end || v > 0xFFFFFFF) return Usage();
      seed = static_cast<uint32_t>(v);
      haveSeed = true;
    } else if (a == "--out" && hasValue) {
      out = args[++i];
    } else if (a == "--fonts" && hasValue) {
      fonts = args[++i];
      if (fonts != "heldout" && fonts != "validation" && fonts != "training" && fonts != "more") return Usage();
    } else if (a == "--dpi" && hasValue) {
      const int dpi = std::atoi(args[++i].c_str());
      if (dpi != 200 && dpi != 300 && dpi != 400) return Usage();
      // May be given several times. The evaluation picks among all values, a zone uses the first.
      dpis.push_back(dpi);
    } else if (a == "--zone" && hasValue) {
      zone = args[++i];
    } else if (a == "--font" && hasValue) {
      fontName = args[++i];
    } else if (a == "--pt" && hasValue) {
      pt = std::atof(args[++i].c_str());
    } else if (a == "--grow" && hasValue) {
      grow = std::atoi(args[++i].c_str());
    } else if (a == "--language" && hasValue) {
      language = std::atoi(args[++i].c_str());
    } else if (!zone.empty() && a.rfind("--", 0) != 0) {
      // Free arguments count as text lines only once --zone has been seen. A value such as -1
      // after --grow was already consumed by its option and does not end up here.
      texts.push_back(a);
    } else if (a == "--fixture" && hasValue) {
      fixture = args[++i];
    } else {
      return Usage();
    }
  }
  // If several modes are given, the fixture wins over the zone, the zone over the evaluation, and
  // training is what remains.
  if (!fixture.empty()) return Fixture(QString::fromStdString(fixture));
  if (!zone.empty()) return ZoneFixture(zone, fontName, pt, dpis.empty() ? 300 : dpis[0], grow, language, texts);
  if (evaluate) {
    if (fonts.empty()) return Usage();
    if (dpis.empty()) dpis = {200, 300, 400};
    return Evaluate(fonts, dpis, italic);
  }
  if (!haveSeed || out.empty()) return Usage();
  return Train(seed, QString::fromStdString(out), quick, mix, options);
}
