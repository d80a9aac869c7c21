// Dictionary-guided correction of a word reading: the dictionary words the shapes could also be
// read as, rated against the shapes' class scores.
#pragma once

#include <cstdint>
#include <string>

#include "ocr/shape_list.h"

namespace ocr {

// Replaces the text by a dictionary reading that beats the search's best score: 1, else 0.
int BestApprox(int caseClass, std::string& text, const ShapeList* shapes, double* score);
// One substituted character that makes a dictionary word (flag 0: upper-case alphabet).
int SingleSubstitution(std::string& text, const ShapeList* shapes, int flag, double* score);
// A two-letter word of the language's list that fits the two shapes.
int TwoLetterWord(const ShapeList* shapes, std::string& text, double* score);
// Mean over the text's positions of Q where the shape reads that character, else its class score.
double WordScoreFor(const std::string& text, const ShapeList* shapes);
bool IsPlainWord(const std::string& text);
// Whether a recognised character r may stand for the candidate c.
bool AreConfusable(uint8_t recognised, uint8_t candidate);

}  // namespace ocr
