// Training lines of the character networks drawn with a varied typeface (wider, narrower, slanted,
// emboldened): every letter still finds its ink, and the ink changes as asked.
#include <gtest/gtest.h>

#include <QRawFont>
#include <QString>
#include <map>
#include <random>
#include <string>

#include "tools/charnet_train/render.h"

namespace {

struct Drawn {
  int letters = 0;     // samples that carry their character
  long ink = 0;        // black pixels of the line
  double width = 0;    // ink box of the whole line
};

void Draw(const std::string& text, const charnet::Degrade& degrade, Drawn& drawn) {
  const charnet::FontFile font{"fonts-liberation", "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
                               false, true};
  std::mt19937 random(5);
  charnet::RenderedLine line;
  ASSERT_TRUE(charnet::RenderLine(text, 1, font, 14, 300, degrade, false, random, line)) << font.path;
  for (const charnet::CharSample& s : line.samples) drawn.letters += s.truth != 0;
  for (int32_t y = 0; y < GetImageHeight(&line.image); ++y) {
    const uint8_t* row = GetImageRow(&line.image, y);
    for (int32_t x = 0; x < GetImageWidth(&line.image); ++x) drawn.ink += GetBilevelPixel(row, x) ? 1 : 0;
  }
  ASSERT_FALSE(line.words.empty());
  drawn.width = line.words.back().x1 - line.words.front().x0;
  charnet::FreeRenderedLine(line);
}

}  // namespace

TEST(CharnetRender, VariedTypefacesKeepEveryLetterOnItsInk) {
  const std::string text = "quiet hymns of brown foxes";
  int letters = 0;
  for (char c : text) letters += c != ' ';
  Drawn plain;
  ASSERT_NO_FATAL_FAILURE(Draw(text, charnet::Degrade{}, plain));
  EXPECT_EQ(plain.letters, letters);
  const struct {
    double stretch, slant, embolden;
  } cases[] = {{1.15, 0, 0}, {0.85, 0, 0}, {1, 0.12, 0}, {1, -0.08, 0}, {1, 0, 0.035}, {0.85, 0.12, 0.035}};
  for (const auto& c : cases) {
    charnet::Degrade degrade;
    degrade.stretch = c.stretch;
    degrade.slant = c.slant;
    degrade.embolden = c.embolden;
    Drawn drawn;
    ASSERT_NO_FATAL_FAILURE(Draw(text, degrade, drawn));
    const std::string label = std::to_string(c.stretch) + " " + std::to_string(c.slant) + " " +
                              std::to_string(c.embolden);
    EXPECT_EQ(drawn.letters, letters) << label;
    EXPECT_NEAR(drawn.width / plain.width, c.stretch, 0.04) << label;
    if (c.embolden > 0)
      EXPECT_GT(drawn.ink, plain.ink * c.stretch * 1.1) << label;
    else
      EXPECT_NEAR(static_cast<double>(drawn.ink) / plain.ink, c.stretch, 0.08) << label;
  }
}

// A typeface the networks train on is never one they are judged by: the validation and held-out
// sets share no family with the training sets, nor with each other.
TEST(CharnetRender, FontSetsShareNoTypeface) {
  std::map<std::string, std::string> setOf;  // family -> the set that has it
  for (const char* set : {"more", "validation", "heldout"}) {
    std::map<std::string, bool> families;
    for (const charnet::FontFile& font : charnet::FontsOf(set)) {
      const QRawFont raw(QString::fromUtf8(font.path), 12);
      if (!raw.isValid()) continue;  // a font not installed draws nothing
      families[raw.familyName().toStdString()] = true;
    }
    EXPECT_FALSE(families.empty()) << set;  // the fonts are installed with the project's packages
    for (const auto& [family, unused] : families) {
      const auto [it, added] = setOf.emplace(family, set);
      EXPECT_TRUE(added) << family << " is in both " << it->second << " and " << set;
    }
  }
}
