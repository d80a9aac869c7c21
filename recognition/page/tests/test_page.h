// Small hand-drawn pages for the recognition tests, and a message catcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page/recognition_messages.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"

// A packed bottom-up page, background set, padding bits set.
class TestPage {
 public:
  TestPage(int width, int height, int dpi = 300) : width_(width), height_(height), dpi_(dpi) {
    stride_ = ((width + 31) >> 3) & ~3;
    bits_.assign(static_cast<size_t>(stride_) * height, 0xFF);
  }
  // Rows of text, top first: '#' is ink.
  static TestPage FromText(const std::vector<std::string>& rows, int dpi = 300) {
    TestPage page(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), dpi);
    for (int y = 0; y < page.height_; ++y)
      for (int x = 0; x < page.width_; ++x)
        if (rows[y][x] == '#') page.Ink(x, y);
    return page;
  }

  // Ink at (x, y) of the page, padding columns included.
  void Ink(int x, int y) {
    if (x < 0 || y < 0 || x >= stride_ * 8 || y >= height_) return;
    bits_[static_cast<size_t>(height_ - 1 - y) * stride_ + (x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }
  void Fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Ink(x, y);
  }
  // Five lines of `thickness` rows, the top one starting at row y.
  void Staff(int x0, int x1, int y, int spacing, int thickness = 2) {
    for (int k = 0; k < 5; ++k) Fill(x0, y + k * spacing, x1, y + k * spacing + thickness);
  }

  // Sets the values of `page` to this page's and encodes both its run blocks.
  bool Encode(RecognitionPage& page) const {
    page.SetValues(width_, height_, dpi_);
    return BuildRunBlocks(page, bits_.data());
  }

  const uint8_t* bits() const { return bits_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, dpi_, stride_;
  std::vector<uint8_t> bits_;
};

// Records the message boxes of the page while it lends the page its messages.
class MessageCatcher : public RecognitionMessages {
 public:
  explicit MessageCatcher(RecognitionPage& page) : page_(page), previous_(page.messages) { page.messages = this; }
  ~MessageCatcher() override { page_.messages = previous_; }
  MessageCatcher(const MessageCatcher&) = delete;
  MessageCatcher& operator=(const MessageCatcher&) = delete;
  void Show(const std::string& text, const std::string& caption, MessageIcon) override {
    shown.push_back(caption + ": " + text);
  }
  std::vector<std::string> shown;

 private:
  RecognitionPage& page_;
  RecognitionMessages* previous_;
};

// The (start, end) pairs of a record.
inline std::vector<std::pair<int, int>> Pairs(const int16_t* record) {
  std::vector<std::pair<int, int>> pairs;
  for (int k = 0; k < RecordPairs(record); ++k)
    pairs.emplace_back(record[kRunRecordHeaderWords + 2 * k], record[kRunRecordHeaderWords + 2 * k + 1]);
  return pairs;
}
