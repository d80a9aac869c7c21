// Hand-made character networks for the classifier tests: one built from explicit neurons, and one
// whose outputs are fixed values whatever the input (output neurons with no inputs and a bias).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ocr/char_classifier.h"
#include "ocr/char_network.h"
#include "ocr/char_result.h"
#include "ocr/shape.h"

class TestNetwork {
 public:
  struct Neuron {
    int32_t bias;
    std::vector<uint16_t> sources;
    std::vector<int32_t> weights;
  };
  TestNetwork(int32_t inputs, std::vector<Neuron> hidden, std::vector<Neuron> outputs)
      : layers_(std::move(hidden)) {
    layers_.insert(layers_.end(), outputs.begin(), outputs.end());
    neurons_.assign(static_cast<size_t>(inputs) + layers_.size(), ocr::CharNeuron{});
    for (size_t n = 0; n < layers_.size(); ++n) {
      ocr::CharNeuron& neuron = neurons_[inputs + n];
      neuron.bias = layers_[n].bias;
      neuron.fanIn = static_cast<int32_t>(layers_[n].sources.size());
      neuron.sources = layers_[n].sources.data();
      neuron.weights = layers_[n].weights.data();
    }
    network_ = {inputs, static_cast<int32_t>(layers_.size() - outputs.size()), static_cast<int32_t>(outputs.size()),
                neurons_.data()};
  }
  ocr::CharNetwork& get() { return network_; }
  // A pass, keeping its activations for value().
  int Run(const double* inputs, double* outputs) {
    values_.assign(neurons_.size(), 0);
    return ocr::RunCharNetwork(network_, inputs, outputs, values_.data());
  }
  int32_t value(int32_t n) const { return values_[n]; }

 private:
  std::vector<Neuron> layers_;
  std::vector<int32_t> values_;
  std::vector<ocr::CharNeuron> neurons_;
  ocr::CharNetwork network_{};
};

// The bias whose activation is `thousandths`.
inline int32_t BiasFor(int32_t thousandths) {
  if (thousandths >= 1000) return ocr::kActivationLimit;
  if (thousandths <= 0) return -ocr::kActivationLimit;
  int32_t x = -ocr::kActivationLimit + 1;
  while (ocr::CharActivation(x) < thousandths) ++x;
  return x;
}

// Puts a network with fixed outputs in place of the built-in one of a mode and aspect class: every
// listed character scores its value (thousandths), every other output `rest`.
class KnownOutputs {
 public:
  KnownOutputs(int mode, int aspectClass, int32_t rest, const std::map<uint8_t, int32_t>& scores = {})
      : mode_(mode), aspect_(aspectClass), network_(MakeNetwork(mode, aspectClass, rest, scores)) {
    previous_ = ocr::SetCharNetwork(mode, aspectClass, &network_.get());
  }
  ~KnownOutputs() { ocr::SetCharNetwork(mode_, aspect_, previous_); }
  KnownOutputs(const KnownOutputs&) = delete;
  KnownOutputs& operator=(const KnownOutputs&) = delete;

 private:
  static TestNetwork MakeNetwork(int mode, int aspectClass, int32_t rest, const std::map<uint8_t, int32_t>& scores) {
    std::vector<TestNetwork::Neuron> outputs;
    for (const uint8_t* c = ocr::CharClassList(mode, aspectClass); *c != ocr::kNoCharClass; ++c) {
      const auto found = scores.find(static_cast<uint8_t>(ocr::kCharClassAlphabet[*c]));
      outputs.push_back({BiasFor(found == scores.end() ? rest : found->second), {}, {}});
    }
    return TestNetwork(ocr::kCharGrids[aspectClass].inputs, {}, outputs);
  }
  int mode_, aspect_;
  TestNetwork network_;
  const ocr::CharNetwork* previous_ = nullptr;
};

// A solid w × h rectangle shape with its top-left corner at (x, y).
inline ocr::ShapeRecord* BlockShape(int32_t x, int32_t y, int32_t w, int32_t h) {
  ocr::ShapeRecord* shape = ocr::NewShape();
  for (int32_t dy = 0; dy < h; ++dy)
    for (int32_t dx = 0; dx < w; ++dx) ocr::AddPoint(shape, x + dx, y + dy);
  return shape;
}

inline double ScoreOf(const ocr::CharResult* r, uint8_t c) { return r->scores[ocr::CharClassOf(c)]; }
