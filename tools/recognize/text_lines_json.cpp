/*
 * Turns one page of an image file into a single JSON object on standard output: the text lines
 * with their measures and words, then the underlines. The page is loaded, its resolution checked
 * and its lines built before anything is printed; words are then read line by line while the
 * output is written. The word search is reset before and after that work. Error messages go to
 * standard error, apart from the JSON.
 */
#include "text_lines_json.h"

#include <cstdio>
#include <string>

#include "image/image_list.h"
#include "ocr/char_result.h"
#include "ocr/image_list.h"
#include "ocr/text_recognizer.h"
#include "ocr/word_dictionary.h"
#include "ocr/word_search.h"
#include "ocr/zone_reading.h"
#include "text_json.h"

// A JSON string of CP1252 text.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // A plain char may be signed, and then 0xE9 would be negative and pass the test for control
    // characters below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else if (u < 0x80) {
      out += c;
    } else {
      // Windows-1252 upper half: the letters used here map to Latin-1, œ to U+0153.
      const unsigned code = u == 0x9C ? 0x153 : u;
      if (code < 0x800) {
        // Two-byte UTF-8: é (0xE9) gives C3 A9, and œ (0x153) gives C5 93.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    }
  }
  return out + "\"";
}

int LanguageOfName(const std::string& name) {
  if (name == "english") return ocr::kEnglish;
  if (name == "french") return ocr::kFrench;
  if (name == "dutch") return ocr::kDutch;
  return 0;
}

int TextLinesJson(const std::string& path, int page, int language) {
  uint16_t compression = 0;
  ItemList* pages = ocr::ReadImageFilePages(path.c_str(), &compression, nullptr);
  // Pages count from 1 for the caller and from 0 in the list.
  ImageRecord* zone = pages ? GetListItem(pages, page - 1) : nullptr;
  if (!zone) {
    std::fprintf(stderr, "recognize: %s: cannot read page %d as a bilevel image\n", path.c_str(), page);
    if (pages) FreeImageList(pages);
    return 1;
  }
  // A missing dictionary is reported but does not stop the reading.
  const int loaded = ocr::LoadDictionary(ProgramDictionaryFolder(), language);
  if (loaded != 0) std::fprintf(stderr, "recognize: no dictionary for language %d (%d); words are not looked up\n", language, loaded);
  ocr::ResetWordSearch();
  ocr::ZoneLines zoneLines;
  const int built = ocr::BuildZoneLines(zone, CheckTextPageResolution(zone), zoneLines);
  std::printf("{\"result\": %d, \"lines\": [", built);
  for (size_t l = 0; l < zoneLines.lines.size(); ++l) {
    ocr::TextLine& line = zoneLines.lines[l];
    const ocr::ShapeBox box = ocr::ListBox(line.shapes);
    std::printf("%s\n  {\"box\": [%d, %d, %d, %d], \"slope\": %.4f, \"baseline\": %.2f, \"top_line\": %.2f, "
                "\"mean_width\": %.2f, \"mean_height\": %.2f, \"fixed_pitch\": %d, \"pitch\": %.2f, "
                "\"pitch_deviation\": %.2f, \"font_size\": %d, \"word_space\": %d, \"rejected\": %d, \"words\": [",
                l ? "," : "", box.minX, box.minY, box.maxX, box.maxY, line.slope, line.baseline, line.topLine,
                line.meanWidth, line.meanHeight, line.fixedPitch, line.pitch, line.pitchDeviation, line.fontSize,
                line.wordSpace, zoneLines.rejected[l]);
    // A rejected line still prints its box and measures, with an empty word array.
    if (!zoneLines.rejected[l]) {
      bool first = true;
      ocr::ReadLineWords(line, [&](const ocr::LineWord& w) {
        std::string text;
        std::string boxes;
        // Each shape adds one character and one box, so character i of the text belongs to box i.
        for (int32_t i = 0; i < w.shapes->count; ++i) {
          const ocr::ShapeRecord* s = w.shapes->items[i];
          text += static_cast<char>(ocr::ShapeChar(s));
          // Four numbers of up to 11 characters, with brackets and separators, need at most 55
          // bytes with the terminator.
          char buf[64];
          std::snprintf(buf, sizeof buf, "%s[%d, %d, %d, %d]", i ? ", " : "", s->minX, s->minY, s->maxX, s->maxY);
          boxes += buf;
        }
        std::printf("%s\n    {\"text\": %s, \"score\": %.3f, \"italic\": %d, \"not_found\": %d, \"boxes\": [%s]}",
                    first ? "" : ",", Quoted(text).c_str(), w.score, w.italic, w.notFound, boxes.c_str());
        first = false;
      });
    }
    std::printf("]}");
  }
  std::printf("\n], \"underlines\": [");
  for (int32_t u = 0; u < zoneLines.underlines.count; ++u) {
    const ocr::UnderlineEntry& e = zoneLines.underlines.entries[u];
    std::printf("%s[%d, %d, %d]", u ? ", " : "", e.y, e.fromX, e.toX);
  }
  std::printf("]}\n");
  ocr::ResetWordSearch();
  FreeImageList(pages);
  // A non-zero build result also stands in "result"; the JSON is complete even when 1 is returned.
  return built == 0 ? 0 : 1;
}
