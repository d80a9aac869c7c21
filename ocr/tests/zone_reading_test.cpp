#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_list.h"
#include "ocr/char_result.h"
#include "ocr/image_list.h"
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
    ItemList* pages = ReadImageFilePages(path.c_str(), &compression, false);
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
