// Character results: the 97 character classes, the result a classified shape carries, and the
// word-level corrections that re-pick look-alike characters (l 1 I, O 0 o, 5 S s ...) within the
// case class of their word.
#pragma once

#include <array>
#include <cstdint>

#include "ocr/shape.h"
#include "ocr/shape_list.h"

namespace ocr {

constexpr int32_t kCharClassCount = 97;
constexpr uint8_t kNoCharClass = 255;

// The classes in class order, CP1252 bytes (œ is 0x9C).
inline constexpr char kCharClassAlphabet[kCharClassCount + 1] =
    "!#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    "\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xF4\xF6\xF9\xFB\xEE\xEF\x9C";

constexpr std::array<uint8_t, 256> MakeCharToClassTable() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = kNoCharClass;
  for (int c = 0; c < kCharClassCount; ++c) table[static_cast<uint8_t>(kCharClassAlphabet[c])] = static_cast<uint8_t>(c);
  return table;
}
// Class index of a character code, kNoCharClass for none.
inline constexpr std::array<uint8_t, 256> kCharToClassTable = MakeCharToClassTable();
inline uint8_t CharClassOf(uint8_t c) { return kCharToClassTable[c]; }

inline bool IsAsciiUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
inline bool IsAsciiLower(uint8_t c) { return c >= 'a' && c <= 'z'; }
inline bool IsAsciiDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The attached data of a classified shape.
struct CharResult {
  uint8_t character;            // the character currently chosen
  double up;                    // guide lines the shape was classified with
  double down;
  double probability;           // score of the classifier's best class
  double correctedProbability;  // score of the chosen character after corrections
  double scores[kCharClassCount];
};

// The shape's result, or nullptr when it has not been classified.
CharResult* GetCharResult(const ShapeRecord* shape);

// The chosen character (' ' without a result), its probability P, its corrected probability Q and
// the class score of a character (0 without a result or class).
uint8_t ShapeChar(const ShapeRecord* shape);
double ShapeP(const ShapeRecord* shape);
double ShapeQ(const ShapeRecord* shape);
double ShapeScore(const ShapeRecord* shape, uint8_t c);
// The shape's result block, attached when there is none; nullptr when it cannot be attached.
CharResult* AttachCharResult(ShapeRecord* shape);

enum WordCase : int { kUpperCaseWord = 0, kLowerCaseWord = 1, kDigitWord = 2, kAbbreviation = 3, kOtherWord = 4 };

// Case class of a word of classified shapes (the language is the dictionary language).
int WordCaseClass(const ShapeList* word);
// Whether the word may be a number: no letter but l, I, O, o, and at least one digit or such letter.
bool LooksNumeric(const ShapeList* word);
// Re-picks one shape's character within the word's case class; next and previous may be null.
void RepickCharacter(ShapeRecord* shape, const ShapeRecord* next, int32_t position, const ShapeRecord* previous,
                     int caseClass, int32_t length);
void RepickWord(ShapeList* word, int caseClass);

double WordMinProbability(const ShapeList* word);
double WordMeanProbability(const ShapeList* word);
double WordConfidentMean(const ShapeList* word);

}  // namespace ocr
