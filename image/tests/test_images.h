// Small images for the tests, drawn as text rows ('#' black, '.' white).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/image_record.h"
#include "image/library_report.h"

// Owns a stack record's bitmap.
struct ScopedImage {
  // Zeroed at the start, so the destructor has a defined record to free even when no bitmap was
  // ever created.
  ImageRecord record{};
  ScopedImage() = default;
  // A copy would hold the same bitmap pointer, and both destructors would free it.
  ScopedImage(const ScopedImage&) = delete;
  ~ScopedImage() { FreeImageData(&record); }
  ImageRecord* get() { return &record; }
};

// The first row sets the width, so there must be at least one row and none may be longer than the
// first. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT here only
// leaves this function.
inline void DrawBilevel(ImageRecord* image, const std::vector<std::string>& rows) {
  ASSERT_EQ(CreateImage(image, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), IMAGE_BILEVEL), 0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') SetBilevelPixel(GetImageRow(image, static_cast<int>(y)), static_cast<int>(x));
}

inline std::vector<std::string> BilevelRows(const ImageRecord* image) {
  std::vector<std::string> rows;
  for (int y = 0; y < GetImageHeight(image); ++y) {
    std::string row;
    for (int x = 0; x < GetImageWidth(image); ++x) row += GetBilevelPixel(GetImageRow(image, y), x) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Takes one byte per pixel, so it suits grey images and not packed bilevel ones.
inline int Gray(const ImageRecord* image, int x, int y) { return GetImageRow(image, y)[x]; }

// Collects library messages for one test.
class MessageLog {
 public:
  MessageLog() : previous_(SetLibraryMessageCallback(&MessageLog::Record)) { Lines().clear(); }
  ~MessageLog() { SetLibraryMessageCallback(previous_); }
  // Static because the callback is a plain function with no object to write to; every log shares
  // these lines, and a new log empties them.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  bool Contains(const std::string& text) const {
    for (const auto& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static void Record(const char* function, int level, const char* format, va_list args) {
    char text[512];
    // Messages longer than 511 characters are cut to fit.
    vsnprintf(text, sizeof text, format, args);
    Lines().push_back(std::to_string(level) + " " + (function ? function : "") + ": " + text);
  }
  LibraryMessageCallback previous_;
};
