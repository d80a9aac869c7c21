// A second reading of one time-signature digit, from its shape on a coarse grid, for digits the
// profile rules name nothing: a small network trained on the digits of many music typefaces drawn
// with heavier, lighter, slanted and brush-like strokes (tools/time_digit_train).
#pragma once

#include "platform/geometry.h"
#include "recognition/page/recognition_page.h"

// The grid the glyph is scaled onto, and the network's inputs: the ink share of each cell, the
// glyph's width over its height and the middle line's place in it.
constexpr int kTimeDigitGridW = 8, kTimeDigitGridH = 12;
constexpr int kTimeDigitInputs = kTimeDigitGridW * kTimeDigitGridH + 2;
// The network's answers: index 0 no digit, then these digits.
constexpr int kTimeDigitClasses = 9;
inline constexpr int kTimeDigitOfClass[kTimeDigitClasses] = {0, 1, 2, 3, 4, 5, 6, 8, 9};

// The inputs of the glyph in rect (page rows), yB the staff line that crosses it.
void TimeDigitInputs(const RecognitionPage& page, const ShortRect& rect, int yB, float* inputs);
// Each class's share (softmax) for the inputs.
void TimeDigitShares(const float* inputs, float* shares);
// The share the best class must hold for a digit to be taken.
float TimeDigitSureness();
// The digit read from the glyph's shape when its class holds at least TimeDigitSureness() of the
// shares, else 0.
int ReadTimeDigitShape(const RecognitionPage& page, const ShortRect& rect, int yB);

// For the digit tools: every number glyph the rules classify is handed to the sink with what the
// rules read (before the shape reading). One sink a thread; null (the default) for none.
using TimeDigitSampleSink = void (*)(void* user, const RecognitionPage& page, const ShortRect& rect, int yB,
                                     int rulesCode);
void SetTimeDigitSampleSink(TimeDigitSampleSink sink, void* user);
void ReportTimeDigitSample(const RecognitionPage& page, const ShortRect& rect, int yB, int rulesCode);
