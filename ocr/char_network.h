// The character networks: eight small sparse feed-forward networks (one per aspect class in the
// normal and the italic mode) in fixed point. Values, biases and weights are thousandths; the
// logistic activation comes from two tables, so a pass is integer arithmetic. The networks are
// constant: a pass keeps its activations in the caller's buffer.
// The weights are compiled-in data written by tools/charnet_train (char_network_data.cpp).
#pragma once

#include <cstdint>

namespace ocr {

struct CharNeuron {
  int32_t bias;             // thousandths
  int32_t fanIn;            // 0 for input neurons
  const uint16_t* sources;  // indexes of earlier neurons of the same network
  const int32_t* weights;   // thousandths, in the order of the sources
};

// Neurons 0 .. inputs-1 are the input layer, the next `hidden` the hidden layer, the next `outputs`
// the output layer. Hidden neurons draw on inputs only, output neurons on hidden neurons only.
struct CharNetwork {
  int32_t inputs;
  int32_t hidden;
  int32_t outputs;
  const CharNeuron* neurons;
};

constexpr int kCharNetworkModes = 2;    // 0 normal, 1 italic
constexpr int kCharAspectClasses = 4;
constexpr int32_t kActivationLimit = 7000;

// The shape each network must have: inputs, hidden, outputs, connections (sum of fan-ins) and the
// fan-in ranges of the hidden and output neurons.
struct CharNetworkShape {
  int32_t inputs, hidden, outputs, connections;
  int32_t hiddenFanInMin, hiddenFanInMax, outputFanInMin, outputFanInMax;
};
extern const CharNetworkShape kCharNetworkShapes[kCharNetworkModes][kCharAspectClasses];

// Data limits that keep every neuron sum inside 32 bits.
constexpr int32_t kMaxCharWeight = 30000;
constexpr int32_t kMaxCharBias = 8000;
constexpr int32_t kMaxOffsetFeature = 10;

// The logistic function in thousandths, truncated: 1000 from x >= 7000, 0 from x <= -7000.
int32_t CharActivation(int32_t x);

// Runs the network: inputs has network.inputs doubles, outputs receives network.outputs doubles in
// [0, 1] (steps of 0.001). values receives every neuron's activation in thousandths (for an input
// neuron the input × 1000): inputs + hidden + outputs entries. Returns 0.
int RunCharNetwork(const CharNetwork& network, const double* inputs, double* outputs, int32_t* values);

// The largest magnitude a weighted sum of a neuron of the network can reach with grid inputs in
// [0, 1], the aspect feature in [-1, 1] and the two offset features in [-10, 10] (the last three
// inputs); hidden sources in [0, 1000].
int64_t WorstCaseNeuronSum(const CharNetwork& network);

// The network the current reading's classifier uses for a mode and aspect class. SetCharNetwork puts
// another in its place for that reading (tests use networks with known outputs) and returns the one
// it replaces.
const CharNetwork& GetCharNetwork(int mode, int aspectClass);
const CharNetwork* SetCharNetwork(int mode, int aspectClass, const CharNetwork* network);

// The built-in networks (generated data).
extern const CharNetwork kBuiltInCharNetworks[kCharNetworkModes][kCharAspectClasses];

}  // namespace ocr
