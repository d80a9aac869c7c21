/*
 * Draws the text under edit and tells the installed editor where it stands. The editor sits in a
 * service slot whose default answers with no caret and no selection, so drawing works without one.
 * DrawEditedText measures the text, passes its rectangle on, paints box and text, then paints the
 * selected part again on top.
 */
#include "score/engine/edited_text.h"

#include "platform/service_slot.h"

#include <algorithm>

namespace {
TextEditorView theDefaultEditor;
ServiceSlot<TextEditorView> theEditor{theDefaultEditor};
constexpr COLORREF kEditBackground = 0xD0D0D0;
constexpr COLORREF kSelectionBackground = 0x2F2F2F;
}  // namespace

bool TextEditorView::CurrentText(std::string*) { return false; }
void TextEditorView::SetTextRect(const RECT&) {}
void TextEditorView::DrawCaret(DrawContext*, const RECT&) {}

TextEditorView& TextEditor() { return theEditor.Get(); }
TextEditorView* SetTextEditorView(TextEditorView* editor) { return theEditor.Install(editor); }

void DrawEditedText(DrawContext* dc, const CStaffContext& ctx, POINT at, const std::string& text, COLORREF color) {
  TextEditorView& editor = TextEditor();
  // The extra space leaves room for a caret after the last character and gives empty text a box
  // too.
  const std::string shown = text + " ";
  const SIZE extent = dc->GetTextExtent(shown);
  const RECT view{at.x, at.y, at.x + extent.cx, at.y + extent.cy};
  // The editor gets its rectangle relative to the staff and unzoomed, so the view origin comes off
  // before the scale is undone.
  RECT score{view.left - ctx.viewOriginX, view.top - ctx.viewOriginY, view.right - ctx.viewOriginX,
             view.bottom - ctx.viewOriginY};
  if (ctx.IsZoomed()) score = ctx.zoom->UnscaleRect(score);
  editor.SetTextRect(score);
  editor.DrawCaret(dc, view);
  dc->FillRect(view, DcBrush(kEditBackground));
  dc->SetTextColor(color);
  dc->TextOut(view.left, view.top, shown);
  const int caret = editor.Caret(), start = editor.SelectionStart();
  if (caret == -1 || start == caret || start < 0) return;
  const int size = static_cast<int>(text.size());
  // The selection may run either way and past the text drawn: caret 7 and start 3 in five
  // characters give 3 to 5.
  const int from = std::clamp(std::min(caret, start), 0, size), to = std::clamp(std::max(caret, start), 0, size);
  if (from == to) return;
  const int x0 = view.left + dc->GetTextExtent(std::string_view(text).substr(0, from)).cx;
  const int x1 = view.left + dc->GetTextExtent(std::string_view(text).substr(0, to)).cx;
  dc->FillRect(RECT{x0, view.top, x1, view.bottom}, DcBrush(kSelectionBackground));
  // Flipping all 24 colour bits turns black text white; the last line restores the colour for the
  // caller.
  dc->SetTextColor(color ^ 0xFFFFFF);
  dc->TextOut(x0, view.top, std::string_view(text).substr(from, to - from));
  dc->SetTextColor(color);
}
