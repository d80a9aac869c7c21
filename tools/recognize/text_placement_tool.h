// The text side of the tool's recognition: the page job reads the words as the program's preparer
// asks (text flag of the recognition options, the --language given), the placement can be left
// out, and the recognised texts are measured as a score window measures them when it opens.
#pragma once

struct PageJobRecord;
class CScoreEngine;
class RecognizedTextPlacement;

struct TextPlacementToolOptions {
  int language = 1;    // 1 English, 2 French, 3 Dutch
  bool place = true;   // false: words are read and marked, not placed
};
TextPlacementToolOptions& TheTextPlacementToolOptions();

// The job's text flag from bit 4 of the recognition flags and its language from the options.
void PrepareTextReading(PageJobRecord& job);

// Installs the null placement for its life when the options leave the placement out.
class ScopedTextPlacementChoice {
 public:
  ScopedTextPlacementChoice();
  ~ScopedTextPlacementChoice();
  ScopedTextPlacementChoice(const ScopedTextPlacementChoice&) = delete;
  ScopedTextPlacementChoice& operator=(const ScopedTextPlacementChoice&) = delete;

 private:
  bool swapped_ = false;
  RecognizedTextPlacement* previous_ = nullptr;
};

// Lays out every text record of the score through an offscreen view at 100 %; the texts measured.
int MeasureRecognisedTexts(CScoreEngine& engine);
