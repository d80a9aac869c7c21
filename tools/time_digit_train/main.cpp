// Trains the shape network of the time-signature digit reader (recognition/symbols/
// time_digit_shapes.h) and writes it as the compiled table time_digit_net.inc; reports each
// typeface's digit accuracy, by the rules alone and by the rules with the network.
//
//   time_digit_train --data SAMPLES.txt [--out NET.inc] [--seed N] [--epochs N] [--hidden N] [--rate R]
//   time_digit_train --data SAMPLES.txt --report
//
// SAMPLES.txt (tools/recognize/crops/time_digit_set.py): one line a number glyph, "SET FONT LABEL
// RULES INPUTS...": SET train, val (chooses the sureness threshold) or judge (never trained on or
// chosen by), LABEL the digit (0: no time signature there), RULES what the digit rules read.
// --report reads the compiled network as it is and trains nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/symbols/time_digit_shapes.h"

namespace {

// One glyph as main reads it from the sample file. x holds kTimeDigitInputs values in the order
// the network takes them; main keeps only lines that fill it completely. A label or rules of 0
// means no digit, which is why Read and Report test them as truth values.
struct Sample {
  std::string set, font;
  int label = 0, rules = 0;
  std::vector<float> x;
};

// Inverse of kTimeDigitOfClass, by linear search. It returns -1 for a digit without a class; main
// drops such samples while loading, so the later casts of the result to size_t never see a
// negative index.
int ClassOf(int digit) {
  for (int k = 0; k < kTimeDigitClasses; ++k)
    if (kTimeDigitOfClass[k] == digit) return k;
  return -1;
}

// A network with one tanh hidden layer and softmax output. Both matrices are stored row by row: w1
// has one row of kTimeDigitInputs per hidden unit, w2 one row of hidden values per class. The
// training loop and WriteTable index them the same way, so a change of layout must reach all
// three.
struct Net {
  int hidden = 32;
  std::vector<float> w1, b1, w2, b2;
  // Set hidden before calling this, since the sizes and the spread of w2 come from it. The
  // deviation 1/sqrt(n) keeps a sum over n inputs from growing with n: 32 hidden units give about
  // 0.177. Random weights also make the hidden units differ; with equal ones they would all learn
  // the same thing.
  void Init(std::mt19937& rng) {
    std::normal_distribution<float> n1(0, 1.0f / std::sqrt(float(kTimeDigitInputs)));
    std::normal_distribution<float> n2(0, 1.0f / std::sqrt(float(hidden)));
    w1.resize(size_t(hidden) * kTimeDigitInputs);
    for (float& v : w1) v = n1(rng);
    b1.assign(size_t(hidden), 0);
    w2.resize(size_t(kTimeDigitClasses) * hidden);
    for (float& v : w2) v = n2(rng);
    b2.assign(kTimeDigitClasses, 0);
  }
  // Shares; h receives the hidden values.
  void Forward(const float* x, float* h, float* p) const {
    for (int j = 0; j < hidden; ++j) {
      float s = b1[size_t(j)];
      for (int i = 0; i < kTimeDigitInputs; ++i) s += w1[size_t(j) * kTimeDigitInputs + size_t(i)] * x[i];
      h[j] = std::tanh(s);
    }
    float most = -1e30f;
    for (int k = 0; k < kTimeDigitClasses; ++k) {
      float s = b2[size_t(k)];
      for (int j = 0; j < hidden; ++j) s += w2[size_t(k) * size_t(hidden) + size_t(j)] * h[j];
      p[k] = s;
      most = std::max(most, s);
    }
    float sum = 0;
    // Subtracting the largest score first keeps exp from overflowing and makes the largest term 1,
    // so the sum cannot be zero. Scores 100 and 98 alone would become 1 and 0.135, then shares of
    // 0.881 and 0.119.
    for (int k = 0; k < kTimeDigitClasses; ++k) sum += p[k] = std::exp(p[k] - most);
    for (int k = 0; k < kTimeDigitClasses; ++k) p[k] /= sum;
  }
};

// The digit the reader gives: the rules' when they name one, else the network's when sure.
int Read(const Sample& s, const float* shares, float sure) {
  if (s.rules) return s.rules;
  const int best = int(std::max_element(shares, shares + kTimeDigitClasses) - shares);
  return shares[best] >= sure ? kTimeDigitOfClass[best] : 0;
}

// shares runs parallel to data: row i belongs to sample i. Groups are keyed by set and font
// together, so a font in two sets gets two rows, printed in the map's sorted order.
void Report(const std::vector<Sample>& data, const std::vector<std::vector<float>>& shares, float sure) {
  struct Tally {
    int digits = 0, rulesRight = 0, right = 0, negatives = 0, rulesFalse = 0, falseDigits = 0;
  };
  std::map<std::string, Tally> fonts;
  for (size_t i = 0; i < data.size(); ++i) {
    const Sample& s = data[i];
    Tally& t = fonts[s.set + " " + s.font];
    const int got = Read(s, shares[i].data(), sure);
    if (s.label) {
      ++t.digits;
      // The comparison adds 1 or 0.
      t.rulesRight += s.rules == s.label;
      t.right += got == s.label;
    } else {
      ++t.negatives;
      t.rulesFalse += s.rules != 0;
      t.falseDigits += got != 0;
    }
  }
  std::printf("%-16s %6s %8s %8s %6s %8s %8s\n", "set font", "digits", "rules", "+shape", "other", "rules", "+shape");
  // For digits the columns give the fraction read correctly, for the others the fraction wrongly
  // read as a digit, so there lower is better. A group lacking one kind prints 0 instead of
  // dividing by zero.
  for (const auto& [name, t] : fonts)
    std::printf("%-16s %6d %8.3f %8.3f %6d %8.3f %8.3f\n", name.c_str(), t.digits,
                t.digits ? double(t.rulesRight) / t.digits : 0.0, t.digits ? double(t.right) / t.digits : 0.0,
                t.negatives, t.negatives ? double(t.rulesFalse) / t.negatives : 0.0,
                t.negatives ? double(t.falseDigits) / t.negatives : 0.0);
}

// The written text names kTimeDigitInputs and kTimeDigitClasses without defining them, so they
// must be declared before the point of inclusion. kTimeDigitHidden is written first because the
// arrays below use it as a dimension.
void WriteTable(const Net& net, float sure, const char* path, int seed, size_t trained) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "time_digit_train: %s cannot be written\n", path);
    std::exit(1);
  }
  std::fprintf(f, "// Written by tools/time_digit_train (seed %d, %zu glyphs): the time-signature digit shape network.\n",
               seed, trained);
  std::fprintf(f, "inline constexpr int kTimeDigitHidden = %d;\n", net.hidden);
  // Three decimals hold every threshold main can choose, such as 0.995, without rounding.
  std::fprintf(f, "inline constexpr float kTimeDigitSure = %.3ff;\n", double(sure));
  const auto rows = [&](const char* name, const std::vector<float>& v, int n, int m, const char* mName) {
    std::fprintf(f, "inline constexpr float %s[%d][%s] = {\n", name, n, mName);
    for (int r = 0; r < n; ++r) {
      std::fputs("    {", f);
      for (int c = 0; c < m; ++c) std::fprintf(f, "%s%.5gf", c ? "," : "", double(v[size_t(r) * size_t(m) + size_t(c)]));
      std::fputs("},\n", f);
    }
    std::fputs("};\n", f);
  };
  const auto line = [&](const char* name, const std::vector<float>& v, const char* n) {
    std::fprintf(f, "inline constexpr float %s[%s] = {", name, n);
    for (size_t c = 0; c < v.size(); ++c) std::fprintf(f, "%s%.5gf", c ? "," : "", double(v[c]));
    std::fputs("};\n", f);
  };
  rows("kTimeDigitW1", net.w1, net.hidden, kTimeDigitInputs, "kTimeDigitInputs");
  line("kTimeDigitB1", net.b1, "kTimeDigitHidden");
  rows("kTimeDigitW2", net.w2, kTimeDigitClasses, net.hidden, "kTimeDigitHidden");
  line("kTimeDigitB2", net.b2, "kTimeDigitClasses");
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataPath, out;
  int seed = 139, epochs = 60;
  int hidden = 32;
  float rate0 = 0.01f;
  bool report = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that lacks its value matches no branch and ends in the usage message with exit
    // code 2.
    if (a == "--data" && i + 1 < argc) dataPath = argv[++i];
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--seed" && i + 1 < argc) seed = std::atoi(argv[++i]);
    else if (a == "--epochs" && i + 1 < argc) epochs = std::atoi(argv[++i]);
    else if (a == "--hidden" && i + 1 < argc) hidden = std::atoi(argv[++i]);
    else if (a == "--rate" && i + 1 < argc) rate0 = float(std::atof(argv[++i]));
    else if (a == "--report") report = true;
    else {
      std::fprintf(stderr, "usage: time_digit_train --data SAMPLES.txt [--out NET.inc] [--seed N] [--epochs N] "
                           "[--hidden N] [--rate R] | --data SAMPLES.txt --report\n");
      return 2;
    }
  }
  std::ifstream in(dataPath);
  if (!in) {
    std::fprintf(stderr, "time_digit_train: %s cannot be read\n", dataPath.c_str());
    return 1;
  }
  std::vector<Sample> data;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    Sample s;
    if (!(ls >> s.set >> s.font >> s.label >> s.rules) || ClassOf(s.label) < 0) continue;
    s.x.resize(kTimeDigitInputs);
    bool ok = true;
    // After the first failed read the rest are skipped, and a line with too few inputs is dropped
    // whole.
    for (float& v : s.x) ok = ok && bool(ls >> v);
    if (ok) data.push_back(std::move(s));
  }
  std::vector<std::vector<float>> shares(data.size(), std::vector<float>(kTimeDigitClasses));
  if (report) {
    for (size_t i = 0; i < data.size(); ++i) TimeDigitShares(data[i].x.data(), shares[i].data());
    Report(data, shares, TimeDigitSureness());
    return 0;
  }
  // This one generator draws the starting weights, the shuffles and the jitter in turn, so adding
  // or moving a draw changes the result for a given seed.
  std::mt19937 rng{static_cast<uint32_t>(seed)};
  Net net;
  net.hidden = hidden;
  net.Init(rng);
  std::vector<size_t> train;
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i].set == "train") train.push_back(i);
  // Each class weighs alike: the glyphs that are no digit outnumber each digit.
  std::vector<float> weight(kTimeDigitClasses, 0);
  for (const size_t i : train) weight[size_t(ClassOf(data[i].label))] += 1;
  // Turns counts into weights that give each class present the same total. With 1000 glyphs and,
  // say, ten classes, a class of 500 gets 0.2 and one of 50 gets 2, both totalling 100. An absent
  // class gets 0.
  for (float& w : weight) w = w > 0 ? float(train.size()) / (kTimeDigitClasses * w) : 0;
  std::vector<float> h(static_cast<size_t>(hidden)), p(kTimeDigitClasses), dh(static_cast<size_t>(hidden)),
      x(kTimeDigitInputs);
  std::normal_distribution<float> jitter(0, 0.05f);
  for (int epoch = 0; epoch < epochs; ++epoch) {
    // The rate falls linearly to just above a tenth: with the defaults from 0.01 to 0.00115 in the
    // last epoch.
    const float rate = rate0 * (1.0f - 0.9f * float(epoch) / float(epochs));
    std::shuffle(train.begin(), train.end(), rng);
    double loss = 0;
    for (const size_t i : train) {
      const Sample& s = data[i];
      // Only the leading grid inputs get noise, drawn anew each epoch and clamped to 0..1; the
      // remaining ones pass unchanged. The stored sample is not modified.
      for (int k = 0; k < kTimeDigitInputs; ++k)
        x[size_t(k)] = k < kTimeDigitGridW * kTimeDigitGridH ? std::clamp(s.x[size_t(k)] + jitter(rng), 0.0f, 1.0f)
                                                              : s.x[size_t(k)];
      net.Forward(x.data(), h.data(), p.data());
      const int target = ClassOf(s.label);
      const float w = weight[size_t(target)];
      // The floor keeps the logarithm finite when the share reaches zero.
      loss -= w * std::log(std::max(p[size_t(target)], 1e-7f));
      std::fill(dh.begin(), dh.end(), 0.0f);
      for (int k = 0; k < kTimeDigitClasses; ++k) {
        // Gradient of the weighted loss by this class's score. A target share of 0.7 gives -0.3
        // times w, which raises the score; other classes get a positive value, which lowers
        // theirs.
        const float g = w * (p[size_t(k)] - (k == target ? 1.0f : 0.0f));
        for (int j = 0; j < hidden; ++j) {
          // Must come before the update below, so that the error passed back uses the weights
          // Forward used.
          dh[size_t(j)] += g * net.w2[size_t(k) * size_t(hidden) + size_t(j)];
          net.w2[size_t(k) * size_t(hidden) + size_t(j)] -= rate * g * h[size_t(j)];
        }
        net.b2[size_t(k)] -= rate * g;
      }
      for (int j = 0; j < hidden; ++j) {
        // 1 - h*h is the slope of tanh: a unit at 0.8 passes on 0.36 of its error, a saturated one
        // almost none.
        const float g = dh[size_t(j)] * (1 - h[size_t(j)] * h[size_t(j)]);
        for (int k = 0; k < kTimeDigitInputs; ++k) net.w1[size_t(j) * kTimeDigitInputs + size_t(k)] -= rate * g * x[size_t(k)];
        net.b1[size_t(j)] -= rate * g;
      }
    }
    if (epoch % 10 == 9 || epoch == epochs - 1) std::printf("epoch %d loss %.4f\n", epoch + 1, loss / double(train.size()));
  }
  std::vector<float> hh(static_cast<size_t>(hidden));
  // Recomputes the shares of all sets with the final weights and without jitter; the threshold
  // search and Report both read them.
  for (size_t i = 0; i < data.size(); ++i) net.Forward(data[i].x.data(), hh.data(), shares[i].data());
  // The sureness: the least of the candidates at which no validation glyph that is no digit, and
  // at most one in a hundred of the validation digits the rules miss, is read as a wrong digit.
  float sure = 0.999f;
  for (const float t : {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.95f, 0.98f, 0.99f, 0.995f, 0.999f}) {
    int wrong = 0, asked = 0;
    for (size_t i = 0; i < data.size(); ++i) {
      const Sample& s = data[i];
      // Where the rules name a digit, Read ignores the shares, so such glyphs say nothing about
      // the threshold.
      if (s.set != "val" || s.rules) continue;
      ++asked;
      const int got = Read(s, shares[i].data(), t);
      // A false digit on a non-digit counts as 100 errors. With 250 glyphs asked, two misread
      // digits pass (200 <= 250), while three, or a single false digit (10000), do not.
      if (got && got != s.label) wrong += s.label ? 1 : 100;
    }
    // The candidates ascend, so the first to pass is the least. If none passes, sure keeps 0.999.
    if (wrong * 100 <= asked) {
      sure = t;
      break;
    }
  }
  std::printf("sureness %.3f\n", double(sure));
  Report(data, shares, sure);
  if (!out.empty()) WriteTable(net, sure, out.c_str(), seed, train.size());
  return 0;
}
