// A drawn page with one stave, its run-length form and the stave parameters the detectors read.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/localizer_base.h"

class SymbolScene {
 public:
  // A page of width x height; the staff (space S, lines `line` rows thick) starts at row staffTop
  // unless staffTop is negative (no staff drawn; the measures are still set).
  SymbolScene(int width, int height, int S = 20, int staffTop = 100, int line = 2)
      : image(width, height), S(S), line(line), staffTop(staffTop) {
    if (staffTop >= 0) image.Staff(0, width, staffTop, S, line);
    store.assign(static_cast<size_t>(kTrBufCount) * kBufferLength, 0);
    for (int i = 0; i < kTrBufCount; ++i) table.buffers[i] = store.data() + static_cast<size_t>(i) * kBufferLength;
    table.length = kBufferLength;
  }

  // Encodes the drawing and sets the stave parameters up (head width 1.3 S).
  bool Encode() {
    if (!image.Encode(page)) return false;
    StaffRecord staff;
    staff.spacing = S;
    staff.barThreshold = 5 * line;
    staff.sampleCount = 2;
    const int top = staffTop >= 0 ? staffTop : 100;
    for (int k = 0; k < 2; ++k) {
      int32_t* s = staff.sample(k);
      s[0] = k == 0 ? 0 : image.width() - 1;
      for (int l = 0; l < 5; ++l) s[1 + l] = top + l * S;
    }
    params.Setup(staff, image.width(), image.height(), Wf(), Wf());
    params.trBufs = &table;
    return true;
  }
  int Wf() const { return (13 * S + 5) / 10; }
  int H() const { return 4 * S; }

  // A filled ellipse around (cx, cy).
  void Disc(double cx, double cy, double rx, double ry) {
    for (int y = static_cast<int>(cy - ry) - 1; y <= cy + ry + 1; ++y)
      for (int x = static_cast<int>(cx - rx) - 1; x <= cx + rx + 1; ++x) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        if (u * u + v * v <= 1.0) image.Ink(x, y);
      }
  }
  // A stroke of thickness t between two points.
  void Stroke(double x0, double y0, double x1, double y1, double t) {
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    const int xa = static_cast<int>(std::min(x0, x1) - t) - 1, xb = static_cast<int>(std::max(x0, x1) + t) + 1;
    const int ya = static_cast<int>(std::min(y0, y1) - t) - 1, yb = static_cast<int>(std::max(y0, y1) + t) + 1;
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x) {
        const double px = x + 0.5 - x0, py = y + 0.5 - y0;
        const double k = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
        const double ex = px - k * dx, ey = py - k * dy;
        if (ex * ex + ey * ey <= t * t / 4) image.Ink(x, y);
      }
  }
  // A beam whose top edge runs from (xa, ya) to (xb, yb), `thickness` rows deep.
  void Beam(int xa, double ya, int xb, double yb, int thickness) {
    for (int x = xa; x < xb; ++x) {
      const int top = static_cast<int>(std::lround(ya + (yb - ya) * (x - xa) / std::max(1, xb - xa)));
      image.Fill(x, top, x + 1, top + thickness);
    }
  }

  static constexpr int kBufferLength = 4096;
  TestPage image;
  RecognitionPage page;
  CLocalizerBase params;
  TrBufTable table;
  std::vector<int16_t> store;
  int S, line, staffTop;
};
