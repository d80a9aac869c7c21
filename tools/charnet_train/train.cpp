#include "train.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>

namespace charnet {

namespace {

constexpr float kMaxWeight = 29.9f;
constexpr float kMaxBias = 7.9f;

struct FloatNet {
  int32_t I, H, O;
  std::vector<float> w1, b1, w2, b2;  // w1: H × I, w2: O × H
  std::vector<uint8_t> m1, m2;        // kept connections
};

float Sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

void Forward(const FloatNet& n, const float* x, float* hidden, float* out) {
  for (int32_t h = 0; h < n.H; ++h) {
    float s = n.b1[h];
    const float* w = &n.w1[static_cast<size_t>(h) * n.I];
    for (int32_t i = 0; i < n.I; ++i) s += w[i] * x[i];
    hidden[h] = Sigmoid(s);
  }
  for (int32_t o = 0; o < n.O; ++o) {
    float s = n.b2[o];
    const float* w = &n.w2[static_cast<size_t>(o) * n.H];
    for (int32_t h = 0; h < n.H; ++h) s += w[h] * hidden[h];
    out[o] = Sigmoid(s);
  }
}

struct Adam {
  std::vector<float> m, v;
  explicit Adam(size_t n) : m(n, 0), v(n, 0) {}
  void Step(std::vector<float>& p, const std::vector<float>& g, float lr, int t, const std::vector<uint8_t>* mask,
            float limit) {
    const float b1 = 0.9f, b2 = 0.999f;
    const float c1 = 1 - std::pow(b1, static_cast<float>(t)), c2 = 1 - std::pow(b2, static_cast<float>(t));
    for (size_t i = 0; i < p.size(); ++i) {
      if (mask && !(*mask)[i]) continue;
      m[i] = b1 * m[i] + (1 - b1) * g[i];
      v[i] = b2 * v[i] + (1 - b2) * g[i] * g[i];
      p[i] -= lr * (m[i] / c1) / (std::sqrt(v[i] / c2) + 1e-8f);
      p[i] = std::clamp(p[i], -limit, limit);
    }
  }
};

void Train(FloatNet& n, const TrainingSet& data, std::mt19937& random, int epochs, float lr) {
  const size_t count = data.size();
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::vector<float> gw1(n.w1.size()), gb1(n.b1.size()), gw2(n.w2.size()), gb2(n.b2.size());
  Adam a1(n.w1.size()), ab1(n.b1.size()), a2(n.w2.size()), ab2(n.b2.size());
  std::vector<float> hidden(n.H), out(n.O), dout(n.O), dh(n.H);
  const size_t batch = 16;
  int t = 0;
  for (int epoch = 0; epoch < epochs; ++epoch) {
    for (size_t i = count; i > 1; --i) std::swap(order[i - 1], order[random() % i]);
    const float rate = lr * (epoch < epochs / 2 ? 1.0f : 0.3f);
    for (size_t start = 0; start < count; start += batch) {
      std::fill(gw1.begin(), gw1.end(), 0.0f);
      std::fill(gb1.begin(), gb1.end(), 0.0f);
      std::fill(gw2.begin(), gw2.end(), 0.0f);
      std::fill(gb2.begin(), gb2.end(), 0.0f);
      const size_t end = std::min(count, start + batch);
      for (size_t k = start; k < end; ++k) {
        const size_t s = order[k];
        const float* x = &data.x[s * n.I];
        Forward(n, x, hidden.data(), out.data());
        for (int32_t o = 0; o < n.O; ++o) dout[o] = out[o] - (data.target[s] == o ? 1.0f : 0.0f);
        std::fill(dh.begin(), dh.end(), 0.0f);
        for (int32_t o = 0; o < n.O; ++o) {
          float* g = &gw2[static_cast<size_t>(o) * n.H];
          const float* w = &n.w2[static_cast<size_t>(o) * n.H];
          for (int32_t h = 0; h < n.H; ++h) {
            g[h] += dout[o] * hidden[h];
            dh[h] += dout[o] * w[h];
          }
          gb2[o] += dout[o];
        }
        for (int32_t h = 0; h < n.H; ++h) {
          const float d = dh[h] * hidden[h] * (1 - hidden[h]);
          float* g = &gw1[static_cast<size_t>(h) * n.I];
          for (int32_t i = 0; i < n.I; ++i) g[i] += d * x[i];
          gb1[h] += d;
        }
      }
      ++t;
      a1.Step(n.w1, gw1, rate, t, &n.m1, kMaxWeight);
      ab1.Step(n.b1, gb1, rate, t, nullptr, kMaxBias);
      a2.Step(n.w2, gw2, rate, t, &n.m2, kMaxWeight);
      ab2.Step(n.b2, gb2, rate, t, nullptr, kMaxBias);
    }
  }
}

double FloatAccuracy(const FloatNet& n, const TrainingSet& data) {
  std::vector<float> hidden(n.H), out(n.O);
  size_t right = 0, total = 0;
  for (size_t s = 0; s < data.size(); ++s) {
    if (data.target[s] < 0) continue;
    Forward(n, &data.x[s * n.I], hidden.data(), out.data());
    ++total;
    if (std::max_element(out.begin(), out.end()) - out.begin() == data.target[s]) ++right;
  }
  return total ? static_cast<double>(right) / total : 0;
}

// Keeps, per neuron, its strongest connections within the fan-in range, the total exactly the
// budget: every neuron starts at its minimum, then the strongest remaining connections are added
// wherever the neuron's maximum allows.
void Prune(FloatNet& n, const ocr::CharNetworkShape& shape) {
  struct Candidate {
    float strength;
    int32_t layer, neuron, source;
  };
  std::vector<Candidate> rest;
  std::vector<int32_t> fan(n.H + n.O, 0);
  int32_t kept = 0;
  const auto rank = [](std::vector<Candidate>& c) {
    std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
  };
  for (int layer = 0; layer < 2; ++layer) {
    const int32_t neurons = layer == 0 ? n.H : n.O, width = layer == 0 ? n.I : n.H;
    const int32_t minimum = layer == 0 ? shape.hiddenFanInMin : shape.outputFanInMin;
    std::vector<float>& w = layer == 0 ? n.w1 : n.w2;
    std::vector<uint8_t>& m = layer == 0 ? n.m1 : n.m2;
    std::fill(m.begin(), m.end(), 0);
    for (int32_t j = 0; j < neurons; ++j) {
      std::vector<Candidate> c;
      for (int32_t i = 0; i < width; ++i)
        c.push_back({std::fabs(w[static_cast<size_t>(j) * width + i]), layer, j, i});
      rank(c);
      for (int32_t k = 0; k < width; ++k) {
        if (k < minimum) {
          m[static_cast<size_t>(j) * width + c[k].source] = 1;
          ++kept;
        } else {
          rest.push_back(c[k]);
        }
      }
      fan[layer == 0 ? j : n.H + j] = std::min(minimum, width);
    }
  }
  rank(rest);
  for (const Candidate& c : rest) {
    if (kept >= shape.connections) break;
    const int32_t index = c.layer == 0 ? c.neuron : n.H + c.neuron;
    const int32_t maximum = c.layer == 0 ? shape.hiddenFanInMax : shape.outputFanInMax;
    if (fan[index] >= maximum) continue;
    ++fan[index];
    ++kept;
    const int32_t width = c.layer == 0 ? n.I : n.H;
    (c.layer == 0 ? n.m1 : n.m2)[static_cast<size_t>(c.neuron) * width + c.source] = 1;
  }
  for (size_t i = 0; i < n.w1.size(); ++i)
    if (!n.m1[i]) n.w1[i] = 0;
  for (size_t i = 0; i < n.w2.size(); ++i)
    if (!n.m2[i]) n.w2[i] = 0;
}

int32_t Thousandths(float v) { return static_cast<int32_t>(std::lround(static_cast<double>(v) * 1000)); }

}  // namespace

ocr::CharNetwork MakeCharNetwork(const QuantisedNetwork& q, NetworkStorage& storage) {
  storage.neurons.assign(static_cast<size_t>(q.inputs + q.hidden + q.outputs), ocr::CharNeuron{});
  for (int32_t k = 0; k < q.hidden + q.outputs; ++k) {
    ocr::CharNeuron& n = storage.neurons[q.inputs + k];
    n.bias = q.bias[k];
    n.fanIn = static_cast<int32_t>(q.sources[k].size());
    n.sources = q.sources[k].data();
    n.weights = q.weights[k].data();
  }
  return {q.inputs, q.hidden, q.outputs, storage.neurons.data()};
}

QuantisedNetwork TrainNetwork(const ocr::CharNetworkShape& shape, const TrainingSet& train,
                              const TrainingSet& validation, uint32_t seed, int epochs, TrainReport& report) {
  std::mt19937 random(seed);
  FloatNet n{shape.inputs, shape.hidden, shape.outputs, {}, {}, {}, {}, {}, {}};
  n.w1.resize(static_cast<size_t>(n.H) * n.I);
  n.w2.resize(static_cast<size_t>(n.O) * n.H);
  n.b1.assign(n.H, 0);
  n.b2.assign(n.O, -2);
  n.m1.assign(n.w1.size(), 1);
  n.m2.assign(n.w2.size(), 1);
  std::uniform_real_distribution<float> init(-1, 1);
  for (float& w : n.w1) w = init(random) * 2.0f / std::sqrt(static_cast<float>(n.I));
  for (float& w : n.w2) w = init(random) * 2.0f / std::sqrt(static_cast<float>(n.H));
  Train(n, train, random, epochs, 0.01f);
  Prune(n, shape);
  Train(n, train, random, std::max(2, epochs / 2), 0.004f);
  report.floatAccuracy = FloatAccuracy(n, validation);

  QuantisedNetwork q;
  q.inputs = n.I;
  q.hidden = n.H;
  q.outputs = n.O;
  // One neuron's kept connections: row `j` of a weight matrix `width` wide, sources numbered from `base`.
  const auto append = [&q](float bias, const std::vector<float>& w, const std::vector<uint8_t>& m, int32_t j,
                           int32_t width, int32_t base) {
    q.bias.push_back(Thousandths(bias));
    std::vector<uint16_t> sources;
    std::vector<int32_t> weights;
    for (int32_t i = 0; i < width; ++i)
      if (m[static_cast<size_t>(j) * width + i]) {
        sources.push_back(static_cast<uint16_t>(base + i));
        weights.push_back(Thousandths(w[static_cast<size_t>(j) * width + i]));
      }
    q.sources.push_back(sources);
    q.weights.push_back(weights);
  };
  for (int32_t h = 0; h < n.H; ++h) append(n.b1[h], n.w1, n.m1, h, n.I, 0);
  for (int32_t o = 0; o < n.O; ++o) append(n.b2[o], n.w2, n.m2, o, n.H, n.I);

  NetworkStorage storage;
  ocr::CharNetwork network = MakeCharNetwork(q, storage);
  report.worstSum = ocr::WorstCaseNeuronSum(network);
  std::vector<double> in(n.I), out(n.O);
  std::vector<int32_t> values(static_cast<size_t>(n.I + n.H + n.O));
  size_t right = 0, total = 0;
  for (size_t s = 0; s < validation.size(); ++s) {
    if (validation.target[s] < 0) continue;
    for (int32_t i = 0; i < n.I; ++i) in[i] = validation.x[s * n.I + i];
    ocr::RunCharNetwork(network, in.data(), out.data(), values.data());
    ++total;
    if (std::max_element(out.begin(), out.end()) - out.begin() == validation.target[s]) ++right;
  }
  report.quantisedAccuracy = total ? static_cast<double>(right) / total : 0;
  return q;
}

std::string GenerateSource(const QuantisedNetwork (&networks)[2][4]) {
  std::string s =
      "// Generated by tools/charnet_train (scripts/train_charnet.sh). Do not edit.\n"
      "#include \"ocr/char_network.h\"\n\nnamespace ocr {\n\nnamespace {\n";
  char buffer[160];  // holds a neuron line with every field at its widest (151 characters)
  for (int m = 0; m < 2; ++m)
    for (int a = 0; a < 4; ++a) {
      const QuantisedNetwork& q = networks[m][a];
      std::string sources, weights, neurons;
      size_t offset = 0;
      for (int32_t k = 0; k < q.inputs; ++k) neurons += "    {0, 0, nullptr, nullptr},\n";
      for (size_t k = 0; k < q.sources.size(); ++k) {
        std::snprintf(buffer, sizeof buffer, "    {%d, %zu, kSources%d%d + %zu, kWeights%d%d + %zu},\n", q.bias[k],
                      q.sources[k].size(), m, a, offset, m, a, offset);
        neurons += buffer;
        for (size_t c = 0; c < q.sources[k].size(); ++c) {
          sources += std::to_string(q.sources[k][c]) + ((offset + c + 1) % 20 ? ", " : ",\n    ");
          weights += std::to_string(q.weights[k][c]) + ((offset + c + 1) % 12 ? ", " : ",\n    ");
        }
        offset += q.sources[k].size();
      }
      const std::string tag = std::to_string(m) + std::to_string(a);
      s += "\nconst uint16_t kSources" + tag + "[] = {\n    " + sources + "};\n";
      s += "const int32_t kWeights" + tag + "[] = {\n    " + weights + "};\n";
      s += "const CharNeuron kNeurons" + tag + "[] = {\n" + neurons + "};\n";
    }
  s += "\n}  // namespace\n\nconst CharNetwork kBuiltInCharNetworks[kCharNetworkModes][kCharAspectClasses] = {\n";
  for (int m = 0; m < 2; ++m) {
    s += "    {";
    for (int a = 0; a < 4; ++a) {
      const QuantisedNetwork& q = networks[m][a];
      std::snprintf(buffer, sizeof buffer, "%s{%d, %d, %d, kNeurons%d%d}", a ? ", " : "", q.inputs, q.hidden,
                    q.outputs, m, a);
      s += buffer;
    }
    s += "},\n";
  }
  s += "};\n\n}  // namespace ocr\n";
  return s;
}

}  // namespace charnet
