// The word hypothesis search: a word's classified shapes become its best reading, trying each
// shape as it is, split into pieces or fused with its neighbours, scoring every complete reading
// against the dictionary and repairing near misses.
#pragma once

#include <cstdint>

#include "ocr/shape_list.h"

namespace ocr {

enum DictState : int32_t { kNotInDict = 0, kInDict = 1, kDictNotAsked = 2 };
enum WordPlace : int32_t { kFirstWord = 0, kLastWord = 1, kMiddleWord = 2 };

struct WordSearchParams {
  int32_t interspace = 0;  // pitch of a fixed-pitch line, else its mean width
  int32_t meanHeight = 0;
  int32_t fixedPitch = 0;
  int32_t position = kMiddleWord;
  int32_t wordSpace = 0;
  int32_t evaluations = 1;
  int32_t stop = 0;
};

constexpr int32_t kMaxWordShapes = 26;

// The library-wide state of the search: the best reading of the word being searched, and what
// carries from one word to the next (italic, a hyphenated prefix from the end of the last line).
struct WordSearchState {
  double bestScore = 0;
  int32_t bestCaseClass = 0;
  int32_t bestDictState = kDictNotAsked;
  bool previousItalic = false;
  bool prefixPending = false;
  char pendingPrefix[kMaxWordShapes + 1] = {};
};

WordSearchState& TheWordSearch();
// Forgets everything, including the word caches; the zone driver calls it before a zone and after
// a zone that was cancelled or failed.
void ResetWordSearch();

// The best reading of the word; the list may be replaced by a better hypothesis. Returns the
// word's score, 0 when the word yields nothing usable.
double WordOcr(ShapeList*& word, int32_t interspace, int32_t meanHeight, int32_t fixedPitch, int32_t position,
               int32_t wordSpace, int32_t* italic, int32_t* notFound);
// The search from position k; *newWord (when *changed is 1) replaces the word.
double BestHypo(ShapeList* word, ShapeList** newWord, int32_t* changed, int32_t k, int caseClass,
                WordSearchParams& params);
// The score of one complete hypothesis.
double ProbaWord(const ShapeList* word, int32_t position, int caseClass, int32_t* dictState, double* mean,
                 double* minimum);
bool IsSlanted(const ImageRecord* wordImage);
// Removes from a read word the "'" and "-" that are pieces of its letters or specks beside them
// (a "'" at the x-height after a letter, a mark whose box reaches into a letter's), unless the
// word reads as a dictionary word with the mark and not without it.
void DropLetterPieces(ShapeList* word, int32_t position);
// Gives each unread lower-case letter of a read word whose box cannot hold it (a "b" hanging below
// the base line, an "a" reaching the ascender line) the best scored letter that its box can hold
// and that makes the word a dictionary word; a letter no such word fits stays.
void RepairUnreadLetters(ShapeList* word, int32_t position);
// Reads as a comma the full stop ending a word that hangs a tenth of the line or more below the
// base line: a full stop sits on it (blurred, a pixel below); a comma whose tail blurred into a
// dot still hangs two or three pixels below it at 9 points and 200 dpi.
void RepairFinalStop(ShapeList* word);

}  // namespace ocr
