// Words of hand-read shapes: each shape a block with a CharResult set by the test, so the word
// rules run without networks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ocr/accent_form.h"
#include "ocr/char_result.h"
#include "ocr/dictionary_writer.h"
#include "ocr/shape_list.h"
#include "ocr/word_dictionary.h"
#include "ocr/word_search.h"

// One shape read as `c` with corrected probability q (and probability q), other class scores given.
struct ReadChar {
  char c;
  double q;
  std::map<char, double> others = {};
};

// A word of blocks 10 × 20 px, 3 px apart, read as given; owns the list.
class ReadWord {
 public:
  explicit ReadWord(const std::vector<ReadChar>& chars, int32_t x0 = 0, int32_t width = 10, int32_t gap = 3) {
    list_ = ocr::NewShapeList();
    int32_t x = x0;
    for (const ReadChar& rc : chars) {
      ocr::ShapeRecord* s = ocr::NewShape();
      for (int32_t dy = 0; dy < 20; ++dy)
        for (int32_t dx = 0; dx < width; ++dx) ocr::AddPoint(s, x + dx, 100 + dy);
      ocr::CharResult* r = ocr::AttachCharResult(s);
      r->character = static_cast<uint8_t>(rc.c);
      r->probability = r->correctedProbability = rc.q;
      r->up = 100;
      r->down = 119;
      r->scores[ocr::CharClassOf(static_cast<uint8_t>(rc.c))] = rc.q;
      for (const auto& [c, v] : rc.others) r->scores[ocr::CharClassOf(static_cast<uint8_t>(c))] = v;
      ocr::AddShape(list_, s);
      x += width + gap;
    }
  }
  // Every character of the text read at q.
  ReadWord(const std::string& text, double q) : ReadWord(Chars(text, q)) {}
  ~ReadWord() { ocr::FreeShapeList(list_); }
  ReadWord(const ReadWord&) = delete;
  ReadWord& operator=(const ReadWord&) = delete;

  ocr::ShapeList* get() { return list_; }
  ocr::ShapeList*& ref() { return list_; }
  std::string text() const {
    std::string t;
    for (int32_t i = 0; i < list_->count; ++i) t += static_cast<char>(ocr::ShapeChar(list_->items[i]));
    return t;
  }

  static std::vector<ReadChar> Chars(const std::string& text, double q) {
    std::vector<ReadChar> chars;
    for (const char c : text) chars.push_back({c, q});
    return chars;
  }

 private:
  ocr::ShapeList* list_ = nullptr;
};

// Loads a dictionary of the given words for the language (and resets the word search).
inline void LoadWordList(const std::vector<std::string>& words, int32_t language) {
  std::vector<std::string> forms;
  for (const std::string& w : words) forms.push_back(ocr::Decompose(w));
  std::string error;
  const std::string bytes = ocr::BuildDictionary(forms, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  ASSERT_EQ(ocr::LoadDictionaryBytes(bytes, language), 0);
  ocr::ResetWordSearch();
}
