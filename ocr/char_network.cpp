/*
 * Evaluates sparse networks in integer thousandths. RunCharNetwork converts the inputs, computes
 * the remaining neurons in index order through RunNeuron and hands the output layer back as
 * fractions. All activations share one array, so a neuron's sources must have lower indexes than
 * its own. Each reading can replace a built-in network through SetCharNetwork, and GetCharNetwork
 * falls back to the built-in one.
 */
#include "ocr/char_network.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ocr {

const CharNetworkShape kCharNetworkShapes[kCharNetworkModes][kCharAspectClasses] = {
    {{63, 29, 58, 2045, 30, 40, 15, 21},
     {66, 40, 86, 2834, 24, 39, 14, 23},
     {67, 43, 89, 3903, 32, 44, 22, 29},
     {63, 25, 35, 1453, 32, 39, 14, 18}},
    {{63, 18, 36, 1034, 31, 39, 9, 13},
     {66, 42, 84, 3631, 32, 41, 20, 31},
     {67, 44, 89, 3993, 29, 43, 23, 30},
     {63, 27, 55, 1894, 29, 41, 13, 19}},
};

namespace {

// act(x) for x = 0 .. 6999 and for -x = 1 .. 6999.
struct ActivationTables {
  // Both signs need a table because truncation breaks the symmetry: 1000 gives 731 and -1000 gives
  // 268, which add up to 999.
  int32_t positive[kActivationLimit];
  int32_t negative[kActivationLimit];
  ActivationTables() {
    for (int32_t x = 0; x < kActivationLimit; ++x) {
      positive[x] = static_cast<int32_t>(std::floor(1000.0 / (1.0 + std::exp(-x / 1000.0))));
      negative[x] = static_cast<int32_t>(std::floor(1000.0 / (1.0 + std::exp(x / 1000.0))));
    }
  }
};

const ActivationTables& Tables() {
  static const ActivationTables tables;
  return tables;
}

// Input × 1000 truncated toward zero; values too large for the sums are held at the 32-bit edge.
int32_t InputValue(double input) {
  const double scaled = input * 1000.0;
  // A value that is not a number differs from itself and becomes 0; converting it to an integer
  // would be undefined.
  if (!(scaled == scaled)) return 0;
  if (scaled >= 2e9) return 2000000000;
  if (scaled <= -2e9) return -2000000000;
  return static_cast<int32_t>(scaled);
}

int32_t RunNeuron(const int32_t* values, const CharNeuron& neuron) {
  // The data keeps every sum inside 32 bits (WorstCaseNeuronSum); a wider sum saturates instead
  // of wrapping for inputs outside the classifier's ranges.
  int64_t sum = 0;
  for (int32_t c = 0; c < neuron.fanIn; ++c)
    sum += static_cast<int64_t>(neuron.weights[c]) * values[neuron.sources[c]];
  if (sum > std::numeric_limits<int32_t>::max()) sum = std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) sum = std::numeric_limits<int32_t>::min();
  // Weight times value is in millionths, so it is divided by 1000 before the bias is added. Weight
  // 1500 and value 800 give 1200; with bias -200 the activation is taken at 1000, which is 731.
  return CharActivation(static_cast<int32_t>(sum / 1000) + neuron.bias);
}

}  // namespace

int32_t CharActivation(int32_t x) {
  if (x >= kActivationLimit) return 1000;
  // Also keeps -x inside the negative table, whose last index is 6999.
  if (x <= -kActivationLimit) return 0;
  return x >= 0 ? Tables().positive[x] : Tables().negative[-x];
}

int RunCharNetwork(const CharNetwork& network, const double* inputs, double* outputs, int32_t* values) {
  for (int32_t k = 0; k < network.inputs; ++k) values[k] = InputValue(inputs[k]);
  const int32_t end = network.inputs + network.hidden + network.outputs;
  // Hidden neurons precede output neurons, so their activations are ready when the outputs read
  // them.
  for (int32_t n = network.inputs; n < end; ++n) values[n] = RunNeuron(values, network.neurons[n]);
  const int32_t* out = values + network.inputs + network.hidden;
  // Divided rather than multiplied by 0.001, so that 950 reads exactly as 0.95.
  for (int32_t k = 0; k < network.outputs; ++k) outputs[k] = out[k] / 1000.0;
  return 0;
}

int64_t WorstCaseNeuronSum(const CharNetwork& network) {
  const int32_t grid = network.inputs - 3;
  int64_t worst = 0;
  const int32_t end = network.inputs + network.hidden + network.outputs;
  for (int32_t n = network.inputs; n < end; ++n) {
    const CharNeuron& neuron = network.neurons[n];
    int64_t sum = 0;
    for (int32_t c = 0; c < neuron.fanIn; ++c) {
      const int32_t source = neuron.sources[c];
      int64_t reach = 1000;
      // With 63 inputs the grid ends at 59 and 60 is the aspect feature, so 61 and 62 are the
      // offsets that can reach 10000.
      if (source >= grid + 1 && source < network.inputs) reach = 1000 * kMaxOffsetFeature;
      sum += std::llabs(static_cast<int64_t>(neuron.weights[c])) * reach;
    }
    if (sum > worst) worst = sum;
  }
  return worst;
}

const CharNetwork& GetCharNetwork(int mode, int aspectClass) {
  const CharNetwork* network = Reading().networks[mode][aspectClass];
  return network ? *network : kBuiltInCharNetworks[mode][aspectClass];
}

const CharNetwork* SetCharNetwork(int mode, int aspectClass, const CharNetwork* network) {
  const CharNetwork* previous = &GetCharNetwork(mode, aspectClass);
  // Keeps the pointer, not a copy, so the network must outlive its use. Null restores the built-in
  // one.
  Reading().networks[mode][aspectClass] = network;
  return previous;
}

}  // namespace ocr
