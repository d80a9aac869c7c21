// The in-place editor behind the engine's seams: the text tool starts edits through it, the text
// and lyric drawers ask it for the edited text, caret and selection.
#include "score/document/emf_score.h"
#include "score/document/score_text_editor.h"
#include "score/engine/edited_text.h"
#include "score/engine/lyric_view_service.h"
#include "score/engine/palette_dispatch.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kind_cursors.h"

namespace {

// The score whose editor the views below consult; it is not owned. A score that goes away must be
// passed to ForgetTextEdit, or this pointer would dangle.
CEMFScore* g_editing = nullptr;

// The editor of the score under edit, when its edit is open.
CScoreTextEditor* OpenEditor(bool lyric) {
  // The kind must match as well, so an open lyric edit looks closed to the text drawer and the
  // other way round.
  if (!g_editing || !g_editing->textEditor.IsOpen() || g_editing->textEditor.lyric != lyric) return nullptr;
  CScoreTextEditor& editor = g_editing->Editor();
  return editor.IsEditing() ? &editor : nullptr;
}

// Holds no state of its own: each query looks up the open editor anew, so an edit that has ended
// is noticed at once.
class EditorView : public TextEditorView {
 public:
  bool CurrentText(std::string* text) override {
    CScoreTextEditor* editor = OpenEditor(false);
    if (!editor) return false;
    *text = editor->GetLineText();
    return true;
  }
  int Caret() const override {
    CScoreTextEditor* editor = OpenEditor(false);
    // Editor offsets count the two header bytes before the first character, so offset 2 becomes 0
    // here. -1 means that no text edit is open.
    return editor ? editor->Caret() - 2 : -1;
  }
  int SelectionStart() const override {
    CScoreTextEditor* editor = OpenEditor(false);
    return editor && editor->Anchor() != -1 ? editor->Anchor() - 2 : -1;
  }
  void SetTextRect(const RECT& rect) override {
    if (CScoreTextEditor* editor = OpenEditor(false)) editor->SetTextRect(rect);
  }
  void DrawCaret(DrawContext* dc, const RECT& view) override {
    CScoreTextEditor* editor = OpenEditor(false);
    if (!editor || !dc) return;
    // Only refreshes the caret's measured position and height; nothing is painted here.
    editor->MeasureCaret(dc);
    editor->SetOrigin(0, 0);
    (void)view;
  }
  bool StartEdit(CScoreEngine& engine, int offset, POINT page) override {
    auto* score = dynamic_cast<CEMFScore*>(&engine);
    if (!score) return false;
    CTextCursor text(&engine, 0, offset);
    const char* current = text.GetString();
    CScoreTextEditor& editor = score->Editor();
    // The edit must begin before the click is stored, because beginning it resets the anchor.
    editor.BeginTextEdit(engine.GetStaffAddress(0), offset, current ? current : "");
    editor.SetClickPoint(page.x, page.y, true);
    g_editing = score;
    return true;
  }
};

class LyricEditing : public LyricViewService {
 public:
  bool GetEditedSyllable(CScoreEngine& engine, EditedSyllable* out) override {
    // Another score may be drawn while this one is edited; it must not show the edited syllable.
    if (&engine != g_editing) return false;
    CScoreTextEditor* editor = OpenEditor(true);
    if (!editor) return false;
    out->columnOffset = editor->RecordOffset();
    out->staffAddress = editor->RecordStaff();
    out->verseLine = editor->Line();
    // Selection offsets count from the line's first character, past its header. With a line start
    // of 10, an anchor at 14 and the caret at 17, the result is 2 and 5. The pair is not sorted,
    // and both are 0 without an anchor.
    const int start = editor->GetCaretLineStart() + 2;
    out->selectionStart = editor->Anchor() == -1 ? 0 : editor->Anchor() - start;
    out->selectionEnd = editor->Anchor() == -1 ? 0 : editor->Caret() - start;
    return true;
  }
  void SetEditorTextRect(DrawContext* dc, const RECT& pageRect) override {
    CScoreTextEditor* editor = OpenEditor(true);
    if (!editor) return;
    editor->SetTextRect(pageRect);
    editor->MeasureCaret(dc);
  }
};

EditorView theEditorView;
LyricEditing theLyricEditing;

}  // namespace

TextEditorView& ScoreTextEditorView() { return theEditorView; }
LyricViewService& ScoreLyricEditing() { return theLyricEditing; }
void ForgetTextEdit(const CEMFScore* score) {
  // Compares first, so dropping one score leaves an edit in another alone.
  if (g_editing == score) g_editing = nullptr;
}
CEMFScore* TextEditScore() { return g_editing; }
void SetTextEditScore(CEMFScore* score) { g_editing = score; }

int RunLyricTool(CScoreEngine& engine, const PaletteCall& call) {
  auto* score = dynamic_cast<CEMFScore*>(&engine);
  if (!score) return -1;
  // Set before the tool runs, so the views can already reach this score's editor during the call.
  g_editing = score;
  return score->ApplyLyricTool(call.tool, call.rect, call.zoom);
}
