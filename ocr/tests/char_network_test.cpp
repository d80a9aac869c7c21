/*
 * Checks the fixed-point network pass and the built-in tables it runs on. Inputs, activations and
 * biases are integers in thousandths, and small TestNetwork instances keep the activations of each
 * pass so that single neurons can be compared with hand-computed values. The built-in networks are
 * checked for layering and for sums that fit 32 bits, and the last test covers swapping a network
 * and putting it back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "char_fixture.h"
#include "ocr/char_classifier.h"
#include "ocr/char_network.h"

using namespace ocr;

// The sigmoid is rounded down, not to nearest: act(-1) is 499.75 and gives 499, act(-1000) is
// 268.9 and gives 268. From 7000 outwards the value is fixed at 1000 or 0, whereas 6999 still
// gives 999.
TEST(CharNetwork, ActivationTableInThousandths) {
  const struct {
    int32_t x, act;
  } cases[] = {{0, 500}, {1000, 731}, {-1000, 268}, {6999, 999}, {7000, 1000}, {123456, 1000},
               {-6999, 0}, {-7000, 0}, {-123456, 0}, {1, 500}, {-1, 499}};
  for (const auto& c : cases) EXPECT_EQ(CharActivation(c.x), c.act) << "x = " << c.x;
  // Samples the whole range between the limits against the floating-point formula.
  for (int32_t x = -6999; x < 7000; x += 37)
    EXPECT_EQ(CharActivation(x), static_cast<int32_t>(std::floor(1000 / (1 + std::exp(-x / 1000.0))))) << x;
}

// Neurons are numbered through the layers: inputs 0 and 1, hidden 2 to 5, output 6. The weighted
// sum is divided by 1000 before the bias is added, and the quotient is cut towards zero.
TEST(CharNetwork, FixedPointPass) {
  // Hidden neuron 2 reads input 0 with weight 1 and bias 1000; hidden 3 reads input 1 with weight -1;
  // hidden 4 saturates up, hidden 5 down; output 6 reads hidden 2 and 3 (whose values are known).
  TestNetwork net(2,
                  {{1000, {0}, {1}},
                   {0, {1}, {-1}},
                   {0, {0}, {7000}},
                   {0, {0}, {-7000}}},
                  {{-500, {2, 3}, {1000, -1000}}});
  const struct {
    double input;
    int32_t entered;
  } inputs[] = {{1.0, 1000}, {0.0019, 1}, {-0.0019, -1}, {0.999, 999}};
  // Inputs are also cut towards zero: 0.0019 becomes 1.9 and enters as 1, and -0.0019 enters as
  // -1, not -2.
  for (const auto& c : inputs) {
    const double in[2] = {c.input, 0.999};
    double out[1];
    EXPECT_EQ(net.Run(in, out), 0);
    EXPECT_EQ(net.value(0), c.entered) << c.input;
  }
  const double in[2] = {0.999, 0.999};  // sums 999 and -999: both act(bias)
  double out[1];
  net.Run(in, out);
  // An input of 999 with weight 1 gives 999 / 1000 = 0, so only the bias counts: act(1000) = 731
  // and act(0) = 500. With a full input of 1000, hidden 3 gets -1 and drops to 499.
  EXPECT_EQ(net.value(2), 731);
  EXPECT_EQ(net.value(3), 500);
  EXPECT_EQ(net.value(4), 999) << "6993 stays below the limit";
  EXPECT_EQ(net.value(5), 0);
  const double full[2] = {1.0, 1.0};
  net.Run(full, out);
  EXPECT_EQ(net.value(4), 1000);
  EXPECT_EQ(net.value(5), 0);
  // The output reads the hidden values of this pass.
  EXPECT_EQ(net.value(3), 499);
  // Here (731 - 499) * 1000 / 1000 - 500 = -268, whose activation is 433, so the caller receives
  // 0.433.
  EXPECT_EQ(net.value(6), CharActivation((net.value(2) * 1000 - 499 * 1000) / 1000 - 500));
  EXPECT_DOUBLE_EQ(out[0], net.value(6) / 1000.0);
}

// Both connections read the same input with large weights, so an unguarded 32-bit sum could wrap
// and flip its sign; the neuron must still end at the limit on the input's side.
TEST(CharNetwork, HugeInputsSaturateInsteadOfWrapping) {
  TestNetwork net(1, {{0, {0, 0}, {30000, 30000}}}, {{0, {1}, {1000}}});
  const double in[1] = {1e12};
  double out[1];
  net.Run(in, out);
  EXPECT_EQ(net.value(1), 1000);
  const double low[1] = {-1e12};
  net.Run(low, out);
  EXPECT_EQ(net.value(1), 0);
}

// The built-in data: the table's sizes, totals and fan-ins, the layering, the ranges and sums that
// stay inside 32 bits.
TEST(CharNetwork, BuiltInNetworksHaveTheirShapes) {
  for (int mode = 0; mode < kCharNetworkModes; ++mode)
    for (int aspect = 0; aspect < kCharAspectClasses; ++aspect) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " class " << aspect);
      const CharNetwork& net = kBuiltInCharNetworks[mode][aspect];
      const CharNetworkShape& shape = kCharNetworkShapes[mode][aspect];
      EXPECT_EQ(net.inputs, shape.inputs);
      EXPECT_EQ(net.inputs, kCharGrids[aspect].inputs);
      EXPECT_EQ(net.hidden, shape.hidden);
      EXPECT_EQ(net.outputs, shape.outputs);
      int32_t listed = 0;
      for (const uint8_t* c = CharClassList(mode, aspect); *c != kNoCharClass; ++c) ++listed;
      // Outputs pair with the class list by position, so the counts must agree or scores would go
      // to the wrong characters.
      EXPECT_EQ(listed, shape.outputs);
      int32_t connections = 0;
      for (int32_t n = 0; n < net.inputs + net.hidden + net.outputs; ++n) {
        const CharNeuron& neuron = net.neurons[n];
        connections += neuron.fanIn;
        const bool input = n < net.inputs, hidden = !input && n < net.inputs + net.hidden;
        if (input) {
          EXPECT_EQ(neuron.fanIn, 0);
          continue;
        }
        const int32_t low = hidden ? shape.hiddenFanInMin : shape.outputFanInMin;
        const int32_t high = hidden ? shape.hiddenFanInMax : shape.outputFanInMax;
        EXPECT_GE(neuron.fanIn, low) << n;
        EXPECT_LE(neuron.fanIn, high) << n;
        EXPECT_LE(std::abs(neuron.bias), kMaxCharBias) << n;
        std::set<uint16_t> seen;
        for (int32_t c = 0; c < neuron.fanIn; ++c) {
          const uint16_t source = neuron.sources[c];
          // Hidden neurons may read only inputs, and outputs only hidden neurons, so each layer's
          // sources are computed before it is reached.
          EXPECT_TRUE(seen.insert(source).second) << "repeated source of neuron " << n;
          if (hidden)
            EXPECT_LT(source, net.inputs) << n;
          else
            EXPECT_TRUE(source >= net.inputs && source < net.inputs + net.hidden) << n;
          EXPECT_LE(std::abs(neuron.weights[c]), kMaxCharWeight) << n;
        }
      }
      EXPECT_EQ(connections, shape.connections);
      // The worst case is held in 64 bits, so a sum too large for the 32-bit pass shows here
      // instead of wrapping.
      EXPECT_LE(WorstCaseNeuronSum(net), static_cast<int64_t>(INT32_MAX));
    }
}

// SetCharNetwork hands back the network it replaces. It must be put back before `net` goes out of
// scope, or the table would point at a destroyed object.
TEST(CharNetwork, SeamReplacesAndRestoresANetwork) {
  TestNetwork net(63, {}, {});
  const CharNetwork* builtIn = SetCharNetwork(1, 3, &net.get());
  EXPECT_EQ(builtIn, &kBuiltInCharNetworks[1][3]);
  EXPECT_EQ(&GetCharNetwork(1, 3), &net.get());
  EXPECT_EQ(SetCharNetwork(1, 3, builtIn), &net.get());
  EXPECT_EQ(&GetCharNetwork(1, 3), &kBuiltInCharNetworks[1][3]);
}
