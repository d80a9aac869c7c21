// Reading of unseen fonts: pages rendered from fonts kept out of the networks' training (made by
// charnet_train --fixture), each character read through the classifier against its guide lines.
// The thresholds sit just under the figures measured when the networks were committed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_list.h"
#include "ocr/blobify.h"
#include "ocr/char_classifier.h"
#include "ocr/char_result.h"
#include "ocr/image_list.h"
#include "ocr/shape_list.h"
#include "ocr/word_dictionary.h"
#include "report_capture.h"

using namespace ocr;

namespace {

struct TruthEntry {
  int32_t x0, y0, x1, y1;
  double up, down;
  int32_t interspace, fixed, language, code;
};

std::vector<TruthEntry> ReadTruth(const std::string& path) {
  std::vector<TruthEntry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TruthEntry e{};
    if (fields >> e.x0 >> e.y0 >> e.x1 >> e.y1 >> e.up >> e.down >> e.interspace >> e.fixed >> e.language >> e.code)
      entries.push_back(e);
  }
  return entries;
}

// Look-alikes read as right in the grouped score: l 1 I ! |, O 0 o and the case pairs of one shape.
bool Grouped(uint8_t a, uint8_t b) {
  if (a == b) return true;
  static const char* const kLookAlikes[] = {"l1I!|", "O0o", "cC", "sS", "vV", "wW", "xX", "zZ", "uU"};
  for (const char* group : kLookAlikes)
    if (std::strchr(group, a) && std::strchr(group, b)) return true;
  return false;
}

struct Score {
  int samples = 0, strict = 0, grouped = 0;
};

// Reads every character of one page; scores by aspect class.
void ReadAccuracyPage(const std::string& name, int italic, Score (&scores)[4]) {
  const std::string base = std::string(ORVANTA_CHARNET_FIXTURE) + "/" + name;
  uint16_t compression = 0;
  ItemList* pages = ReadImageFilePages((base + ".tif").c_str(), &compression);
  ASSERT_NE(pages, nullptr) << base;
  ASSERT_EQ(compression, 4) << "Group 4 pages";
  ShapeList* shapes = BlobifyBINARY(GetListItem(pages, 0));
  ASSERT_NE(shapes, nullptr);
  const std::vector<TruthEntry> truth = ReadTruth(base + ".txt");
  ASSERT_GT(truth.size(), 400u);
  SetItalicMode(italic);
  for (const TruthEntry& e : truth) {
    ShapeRecord* character = nullptr;
    for (int32_t i = 0; i < shapes->count; ++i) {
      const ShapeRecord* s = shapes->items[i];
      if (s->minX < e.x0 || s->maxX > e.x1 || s->minY < e.y0 || s->maxY > e.y1) continue;
      ShapeRecord* joined = character ? AddShapes(character, s) : CopyShape(s);
      if (character) FreeShape(character);
      character = joined;
    }
    ASSERT_NE(character, nullptr) << e.x0 << " " << e.y0;
    {
      ReportCapture quiet;
      LoadDictionaryBytes("", e.language);
    }
    double up = e.up, down = e.down;
    ClassifyShape(character, up, down, e.fixed, e.interspace, 0);
    const uint8_t read = GetCharResult(character)->character;
    Score& score = scores[CharAspectClass(ShapeWidth(character), ShapeHeight(character))];
    ++score.samples;
    score.strict += read == e.code;
    score.grouped += Grouped(read, static_cast<uint8_t>(e.code));
    FreeShape(character);
  }
  SetItalicMode(0);
  FreeShapeList(shapes);
  FreeImageList(pages);
}

}  // namespace

TEST(CharAccuracy, HeldOutFontsAreReadWell) {
  // Minimum strict and grouped top-1 (per cent) per network, both resolutions together.
  const struct {
    int italic;
    double strict[4], grouped[4];
  } goals[] = {
      {0, {97.5, 95.0, 98.0, 98.5}, {97.5, 96.0, 98.0, 98.5}},
      {1, {90.5, 93.0, 97.0, 95.5}, {92.0, 94.5, 97.0, 95.5}},
  };
  for (const auto& goal : goals) {
    Score scores[4];
    for (const char* dpi : {"300", "200"})
      ASSERT_NO_FATAL_FAILURE(
          ReadAccuracyPage(std::string("heldout_") + (goal.italic ? "italic_" : "normal_") + dpi, goal.italic, scores));
    for (int a = 0; a < 4; ++a) {
      const Score& s = scores[a];
      ASSERT_GT(s.samples, 100) << a;
      const double strict = 100.0 * s.strict / s.samples, grouped = 100.0 * s.grouped / s.samples;
      std::printf("%s %d: %d characters, strict %.1f %%, grouped %.1f %%\n", goal.italic ? "italic" : "normal", a,
                  s.samples, strict, grouped);
      EXPECT_GE(strict, goal.strict[a]) << (goal.italic ? "italic " : "normal ") << a;
      EXPECT_GE(grouped, goal.grouped[a]) << (goal.italic ? "italic " : "normal ") << a;
    }
  }
}
