// The text record under in-place edit: the editor's state as drawing sees it, and its drawing on
// a light grey box with the selection inverted on dark grey.
#pragma once

#include <string>

#include "platform/ui/draw_context.h"
#include "score/engine/staff_context.h"

class CScoreEngine;

// The score view's in-place text editor installs itself here; the default has no text, no caret
// and no selection.
class TextEditorView {
 public:
  virtual ~TextEditorView() = default;
  // The edited text (its first line); false when the editor holds none and the record's own
  // text stands.
  virtual bool CurrentText(std::string* text);
  // Caret and selection start as character indexes; -1 for none.
  virtual int Caret() const { return -1; }
  virtual int SelectionStart() const { return -1; }
  // The text's rectangle in score units (staff-relative), set each time it is drawn.
  virtual void SetTextRect(const RECT& rect);
  // Shows the caret over the text drawn at its view rectangle.
  virtual void DrawCaret(DrawContext* dc, const RECT& view);
  // Starts the in-place edit of the "text" record at an offset of row 0's staff with the caret
  // placed from a page point; false when no editor takes it.
  virtual bool StartEdit(CScoreEngine& engine, int offset, POINT page) {
    (void)engine;
    (void)offset;
    (void)page;
    return false;
  }
};

TextEditorView& TextEditor();
// Installs an editor (nullptr restores the default); returns the previous one.
TextEditorView* SetTextEditorView(TextEditorView* editor);

// Draws the edited text with its top left at `at` (view units) in `color` with the selected font.
void DrawEditedText(DrawContext* dc, const CStaffContext& ctx, POINT at, const std::string& text, COLORREF color);
