#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "char_fixture.h"
#include "image/image_list.h"
#include "image_fixture.h"
#include "ocr/char_result.h"
#include "ocr/image_list.h"
#include "ocr/shape_list.h"
#include "ocr/word_dictionary.h"
#include "ocr/word_search.h"
#include "ocr/zone_reading.h"

using namespace ocr;

namespace {

struct ZoneCase {
  const char* file;
  int32_t language;
  std::vector<std::string> words;  // CP1252
  bool italic;
};

// A zone image of the fixtures cut into lines at 200 dpi, with the English dictionary loaded.
struct SpeckledZone {
  explicit SpeckledZone(const char* name) {
    const std::string path = std::string(ORVANTA_ZONE_DIR) + "/" + name;
    uint16_t compression = 0;
    pages = ReadImageFilePages(path.c_str(), &compression, nullptr);
    if (!pages || LoadDictionary(ORVANTA_DICTIONARY_DIR, kEnglish) != 0) return;
    ResetWordSearch();
    built = BuildZoneLines(GetListItem(pages, 0), 200, zone) == 0;
  }
  ~SpeckledZone() {
    if (pages) FreeImageList(pages);
  }
  ItemList* pages = nullptr;
  ZoneLines zone;
  bool built = false;
};

// A line of square letters with a block in place of its third word, read by networks of known
// outputs: every square scores "o" and every other shape scores zero in every class, so the block
// yields nothing. It is left out and the words after it are still read.
TEST(ZoneReading, AWordThatYieldsNothingLeavesTheRestOfItsLineRead) {
  std::vector<std::unique_ptr<KnownOutputs>> networks;
  for (int mode = 0; mode < 2; ++mode)
    for (int aspect = 0; aspect < 4; ++aspect)
      networks.push_back(std::make_unique<KnownOutputs>(
          mode, aspect, 0, aspect == 2 ? std::map<uint8_t, int32_t>{{'o', 990}} : std::map<uint8_t, int32_t>{}));
  // Words of 12 x 12 squares 3 apart, 14 between words; the block is 10 x 16 (aspect class 1).
  constexpr int32_t kTop = 20, kSize = 12, kWordGap = 14;
  std::vector<std::string> rows(52, std::string(240, '.'));
  const auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    for (int32_t dy = 0; dy < h; ++dy) rows[y + dy].replace(x, w, std::string(w, '#'));
  };
  int32_t x = 10, blockLeft = 0;
  for (const int letters : {3, 2, 0, 2, 3}) {
    if (letters == 0) {
      blockLeft = x;
      fill(x, kTop - 4, 10, 16);
      x += 10 + kWordGap;
      continue;
    }
    for (int i = 0; i < letters; ++i, x += kSize + 3) fill(x, kTop, kSize, kSize);
    x += kWordGap - 3;
  }
  TestImage image(rows);
  ASSERT_EQ(LoadDictionary(ORVANTA_DICTIONARY_DIR, kEnglish), 0);
  ResetWordSearch();
  ZoneLines zone;
  ASSERT_EQ(BuildZoneLines(image.get(), 200, zone), 0);
  ASSERT_EQ(zone.lines.size(), 1u);
  std::vector<std::string> words;
  std::vector<int32_t> lefts;
  ReadLineWords(zone.lines[0], [&](const LineWord& w) {
    std::string text;
    for (int32_t i = 0; i < w.shapes->count; ++i) text += static_cast<char>(ShapeChar(w.shapes->items[i]));
    words.push_back(text);
    lefts.push_back(ListBox(w.shapes).minX);
  });
  EXPECT_EQ(words, (std::vector<std::string>{"ooo", "oo", "oo", "ooo"}));
  for (const int32_t left : lefts) EXPECT_NE(left, blockLeft) << "the block gives no word";
  ResetWordSearch();
  UnloadDictionary();
}

// Three speckled lyric lines at 9 points and 200 dpi, cut from page 3 of `ocr_accuracy --dpi 200
// --language english --point-size 9 --blur 0.7 --impulse 0.5 --lines 100 --save DIR` (rows 552 to
// 751): one in a bold sans, two in a thin serif whose hairlines the blur took, leaving stems about
// five pixels wide. Measured on their shapes, the zone's print was "too small to read" and all three
// lines were set aside; the bold line reads whole.
TEST(ZoneReading, ThinStrokesBrokenIntoStemsDoNotSetTheZoneAside) {
  SpeckledZone file("speckled_bold_and_thin.tif");
  ASSERT_TRUE(file.built);
  ZoneLines& zone = file.zone;
  std::vector<std::string> words;
  int read = 0;
  for (size_t l = 0; l < zone.lines.size(); ++l) {
    if (zone.rejected[l]) continue;
    ++read;
    ReadLineWords(zone.lines[l], [&](const LineWord& w) {
      std::string text;
      for (int32_t i = 0; i < w.shapes->count; ++i) text += static_cast<char>(ShapeChar(w.shapes->items[i]));
      words.push_back(text);
    });
  }
  EXPECT_EQ(read, 3);
  for (const char* word : {"vent", "tad", "poles", "leged", "bleep", "bar"})
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
}

// Zones rendered from the training fonts by scripts/make_text_zones.sh.
TEST(ZoneReading, RenderedZonesComeOutAsWritten) {
  const std::vector<std::string> sentence = {"The", "garden", "was",    "full",  "of",     "small", "flowers,",
                                             "and", "the",    "modern", "house", "stood", "behind", "them."};
  const ZoneCase cases[] = {
      {"english_300", kEnglish, sentence, false},
      {"english_200", kEnglish, sentence, false},
      {"eroded", kEnglish, {"summer", "morning"}, false},
      {"touching", kEnglish, {"modern", "turn", "burn"}, false},
      {"long", kEnglish, {"understanding", "everything"}, false},
      {"italic", kEnglish, {"quietly", "spoken", "words"}, true},
      {"french", kFrench, {"\xE9l\xE8ve", "\xE9t\xE9", "o\xF9", "\xE7" "a"}, false},
      {"dutch", kDutch, {"de", "koffie", "is", "ge\xEB" "erd"}, false},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(ORVANTA_ZONE_DIR) + "/" + c.file + ".tif";
    uint16_t compression = 0;
    ItemList* pages = ReadImageFilePages(path.c_str(), &compression, nullptr);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(compression, 4);
    ASSERT_EQ(LoadDictionary(ORVANTA_DICTIONARY_DIR, c.language), 0);
    ResetWordSearch();
    ZoneLines zone;
    ASSERT_EQ(BuildZoneLines(GetListItem(pages, 0), GetImageXResolution(GetListItem(pages, 0)), zone), 0);
    std::vector<std::string> words;
    bool allItalic = true;
    for (size_t l = 0; l < zone.lines.size(); ++l) {
      EXPECT_EQ(zone.rejected[l], 0);
      ReadLineWords(zone.lines[l], [&](const LineWord& w) {
        std::string text;
        for (int32_t i = 0; i < w.shapes->count; ++i) text += static_cast<char>(ShapeChar(w.shapes->items[i]));
        words.push_back(text);
        allItalic = allItalic && w.italic;
        EXPECT_GT(w.score, 0.5) << text;
      });
    }
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(allItalic, c.italic);
    FreeImageList(pages);
  }
  ResetWordSearch();
  UnloadDictionary();
}

}  // namespace
