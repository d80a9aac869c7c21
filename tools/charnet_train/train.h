// Training of one character network: a dense float sigmoid network trained on one-hot targets,
// pruned to the connection budget of its shape, fine-tuned with the pruned connections held at
// zero, and quantised to thousandths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ocr/char_network.h"

namespace charnet {

struct TrainingSet {
  int32_t inputs = 0;
  std::vector<float> x;        // samples × inputs
  std::vector<int16_t> target;  // output index, -1 for a negative
  size_t size() const { return target.size(); }
};

// A quantised network in the layout of the compiled tables.
struct QuantisedNetwork {
  int32_t inputs = 0, hidden = 0, outputs = 0;
  std::vector<int32_t> bias;                     // hidden then output neurons
  std::vector<std::vector<uint16_t>> sources;    // per hidden and output neuron
  std::vector<std::vector<int32_t>> weights;
};

struct TrainReport {
  double floatAccuracy = 0;      // top-1 of the positives of the validation set, pruned float net
  double quantisedAccuracy = 0;  // the same through the integer pass
  int64_t worstSum = 0;
};

QuantisedNetwork TrainNetwork(const ocr::CharNetworkShape& shape, const TrainingSet& train,
                              const TrainingSet& validation, uint32_t seed, int epochs, TrainReport& report);

// The integer network for the run-time pass; `storage` keeps its arrays.
struct NetworkStorage {
  std::vector<ocr::CharNeuron> neurons;
};
ocr::CharNetwork MakeCharNetwork(const QuantisedNetwork& q, NetworkStorage& storage);

// The generated source of the eight networks.
std::string GenerateSource(const QuantisedNetwork (&networks)[2][4]);

}  // namespace charnet
