// What the score view tells the lyric pass of the row painter: the syllables that score following
// marks and the syllable under in-place editing.
#pragma once

#include <cstdint>

#include "platform/ui/draw_context.h"

class CScoreEngine;

// The syllable under in-place editing and the editor's selection in it (start == end: none).
struct EditedSyllable {
  int columnOffset = -1;
  uint32_t staffAddress = 0;  // packed part, page, system, staff
  int verseLine = -1;
  int selectionStart = 0, selectionEnd = 0;
};

class LyricViewService {
 public:
  virtual ~LyricViewService() = default;
  // The verse line that score following marks under the chord column at an offset of the row's
  // staff, or -1; by default the engine's highlight ring answers.
  virtual int HighlightedVerseLine(CScoreEngine& engine, int row, int columnOffset);
  // False when no syllable is under editing.
  virtual bool GetEditedSyllable(CScoreEngine& engine, EditedSyllable* out);
  // The edited syllable's box in page units, once drawn; the editor then draws its caret.
  virtual void SetEditorTextRect(DrawContext* dc, const RECT& pageRect);
};

// The default marks nothing and edits nothing.
LyricViewService& LyricView();
LyricViewService* SetLyricViewService(LyricViewService* service);
