// Small bilevel images drawn as text ('#' black) and the components a plain flood fill finds in
// them, to check the labelling against.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ocr/image_record.h"

// Owns an ImageRecord's pixels for the length of a test.
class TestImage {
 public:
  TestImage(int32_t width, int32_t height, int32_t type = ocr::kImageBilevel) {
    ocr::CreateImage(&image_, height, width, type);
  }
  explicit TestImage(const std::vector<std::string>& rows)
      : TestImage(static_cast<int32_t>(rows.empty() ? 1 : rows[0].size()), static_cast<int32_t>(rows.size())) {
    for (int32_t y = 0; y < image_.height; ++y)
      for (int32_t x = 0; x < image_.width; ++x)
        if (rows[y][x] == '#') ocr::SetBilevelPixel(&image_, x, y);
  }
  ~TestImage() { ocr::FreeImageData(&image_); }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  ocr::ImageRecord* get() { return &image_; }
  bool black(int32_t x, int32_t y) const { return ocr::GetBilevelPixel(&image_, x, y); }

 private:
  ocr::ImageRecord image_;
};

using PointSet = std::set<std::pair<int32_t, int32_t>>;

// 8-connected components in raster order of their first pixel.
inline std::vector<PointSet> FloodComponents(const TestImage& image, int32_t w, int32_t h) {
  std::vector<int32_t> seen(static_cast<size_t>(w) * h, 0);
  std::vector<PointSet> components;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!image.black(x, y) || seen[y * w + x]) continue;
      PointSet set;
      std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
      seen[y * w + x] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        set.insert({px, py});
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[ny * w + nx] || !image.black(nx, ny)) continue;
            seen[ny * w + nx] = 1;
            stack.push_back({nx, ny});
          }
      }
      components.push_back(std::move(set));
    }
  return components;
}
