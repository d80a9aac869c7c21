/*
 * Reads a digit by scaling its ink onto a coarse grid, adding two proportions, and running these
 * inputs through a network with one hidden layer whose tables come from the included file. The
 * order of the inputs must stay as those tables expect. The best class counts only if its share
 * reaches the threshold. Reading keeps no state; the sample sink is separate and does not affect
 * the result.
 */
#include "recognition/symbols/time_digit_shapes.h"

#include <algorithm>
#include <cmath>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/time_digit_net.inc"

namespace {

// The user pointer is only stored, so its target must outlive the sink's use on this thread.
thread_local TimeDigitSampleSink tSink = nullptr;
thread_local void* tSinkUser = nullptr;

}  // namespace

void TimeDigitInputs(const RecognitionPage& page, const ShortRect& rect, int yB, float* inputs) {
  std::fill(inputs, inputs + kTimeDigitInputs, 0.0f);
  const int left = std::max<int>(rect.left, 0), right = std::min<int>(rect.right, page.geometry.width);
  const int top = std::max<int>(rect.top, 0), bottom = std::min<int>(rect.bottom, page.geometry.height);
  const int W = right - left, H = bottom - top;
  // An empty clipped rectangle leaves every input at zero.
  if (W <= 0 || H <= 0) return;
  // Ink counted per cell along each row's runs; a pixel falls in the cell of its scaled place.
  for (int y = top; y < bottom; ++y) {
    const int row = (y - top) * kTimeDigitGridH / H;
    for (int x = left; x < right;) {
      int a = x, e = 0;
      const int kind = NextRowRun(page, a, e, y);
      if (kind != 0) {
        // A run that doesn't advance past x would otherwise loop forever.
        if (e <= x) break;
        x = e;
        continue;
      }
      const int from = std::max(a, left), to = std::min(e, right);
      for (int i = from; i < to; ++i) inputs[row * kTimeDigitGridW + (i - left) * kTimeDigitGridW / W] += 1.0f;
      if (e <= x) break;
      x = e;
    }
  }
  // Each cell's share of ink: the pixels it holds are its rows times its columns.
  int rows[kTimeDigitGridH] = {}, cols[kTimeDigitGridW] = {};
  // Uses the same integer scaling as the ink count, so the divisors match: a width of 20 gives
  // cells of 3 and 2 columns in turn.
  for (int y = 0; y < H; ++y) ++rows[y * kTimeDigitGridH / H];
  for (int x = 0; x < W; ++x) ++cols[x * kTimeDigitGridW / W];
  for (int r = 0; r < kTimeDigitGridH; ++r)
    for (int c = 0; c < kTimeDigitGridW; ++c) {
      float& cell = inputs[r * kTimeDigitGridW + c];
      // A glyph smaller than the grid leaves some cells without pixels; at height 6 every second
      // grid row is empty, and the test avoids dividing by zero.
      cell = rows[r] > 0 && cols[c] > 0 ? cell / float(rows[r] * cols[c]) : 0.0f;
    }
  inputs[kTimeDigitGridW * kTimeDigitGridH] = float(W) / float(H);
  inputs[kTimeDigitGridW * kTimeDigitGridH + 1] = float(yB - top) / float(H);
}

void TimeDigitShares(const float* inputs, float* shares) {
  float hidden[kTimeDigitHidden];
  for (int j = 0; j < kTimeDigitHidden; ++j) {
    float s = kTimeDigitB1[j];
    for (int i = 0; i < kTimeDigitInputs; ++i) s += kTimeDigitW1[j][i] * inputs[i];
    hidden[j] = std::tanh(s);
  }
  float most = -1e30f;
  for (int k = 0; k < kTimeDigitClasses; ++k) {
    float s = kTimeDigitB2[k];
    for (int j = 0; j < kTimeDigitHidden; ++j) s += kTimeDigitW2[k][j] * hidden[j];
    shares[k] = s;
    most = std::max(most, s);
  }
  float sum = 0;
  // Subtracting the largest score makes the greatest exponent 0, so exp can't overflow and the sum
  // is at least about 1.
  for (int k = 0; k < kTimeDigitClasses; ++k) sum += shares[k] = std::exp(shares[k] - most);
  for (int k = 0; k < kTimeDigitClasses; ++k) shares[k] /= sum;
}

float TimeDigitSureness() { return kTimeDigitSure; }

int ReadTimeDigitShape(const RecognitionPage& page, const ShortRect& rect, int yB) {
  float inputs[kTimeDigitInputs], shares[kTimeDigitClasses];
  TimeDigitInputs(page, rect, yB, inputs);
  TimeDigitShares(inputs, shares);
  const int best = int(std::max_element(shares, shares + kTimeDigitClasses) - shares);
  // Zero means either an unsure reading or a sure answer of no digit.
  return shares[best] >= kTimeDigitSure ? kTimeDigitOfClass[best] : 0;
}

void SetTimeDigitSampleSink(TimeDigitSampleSink sink, void* user) {
  tSink = sink;
  tSinkUser = user;
}

void ReportTimeDigitSample(const RecognitionPage& page, const ShortRect& rect, int yB, int rulesCode) {
  if (tSink) tSink(tSinkUser, page, rect, yB, rulesCode);
}
