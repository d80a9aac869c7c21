// The in-place editor of texts and lyrics: the edited text, its caret and selection, a plain-text
// clipboard and a private undo history of 20 steps. In lyric mode the caret moves within one line
// (verse) of a lyric; in text mode the text is one line behind a two-byte header. Columns count
// from the line's header, so 2 is the first character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/win_types.h"
#include "score/document/styled_text.h"

class CScaleRatio;
class DrawContext;
struct TextEditState;

struct TextEditStep {
  int32_t savedColumn = 0;
  int32_t savedAnchor = -1;
  int32_t column = 0;
  std::string text;
};

// Virtual keys the editor and the view's key routing read.
namespace vk {
constexpr int kBack = 8, kTab = 9, kReturn = 13, kShift = 16, kControl = 17, kEscape = 27, kPrior = 33,
              kNext = 34, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46,
              kNumpad0 = 0x60, kSubtract = 0x6D, kF2 = 0x71, kF9 = 0x78;
}  // namespace vk

class CScoreTextEditor {
 public:
  static constexpr int kHistory = 20;

  CScoreTextEditor() = default;
  virtual ~CScoreTextEditor() = default;

  // Starts a lyric edit of verse line m_nLine of a column's lyric (null: none yet).
  int BeginLyricEdit(uint32_t staffAddress, int recordOffset, const char* text);
  // Starts a text edit of a text record's string (its two-byte header added when missing).
  int BeginTextEdit(uint32_t staffAddress, int recordOffset, const std::string& text);
  void EndEdit() { m_nRecordOffset = -1; }
  bool IsEditing() const { return m_nRecordOffset != -1; }
  void ClampCaret();

  // 0 for characters below 32.
  int OnChar(uint8_t character);
  // 1 when the key was handled.
  int OnKeyDown(int virtualKey);
  // Whether Shift is down.
  bool SetClickPoint(int x, int y, bool extend);
  void SetOrigin(int x, int y) { m_ptOrigin = POINT{x, y}; }
  // 1 when the column changed.
  int PlaceCaretAtPoint(DrawContext* dc, const CScaleRatio* zoom);
  void MeasureCaret(DrawContext* dc);
  // Our own caret: state for the view's overlay (device units).
  void ShowCaret(DrawContext* dc, bool show, const CScaleRatio* zoom);
  bool CaretShown() const { return m_bCaretShown; }
  RECT CaretRect() const;

  void ReplaceSelection(const char* characters, bool deleteSelection);
  std::string GetSelectedText() const;
  bool HasSelection() const { return !GetSelectedText().empty(); }
  void CopySelection();
  void DeleteSelection();
  void Cut();
  void Paste();
  static bool CanPasteText();

  std::string GetLineText(int line = -1) const;
  int GetCaretLineLength(int line = -1) const;
  int GetCaretLineStart(int line = -1) const;
  // The lyric with a link code applied to the current line; nullopt when it became empty.
  std::optional<std::string> TakeLyricText(int code, bool keep, bool newSyllable);

  void Undo();
  void Redo();
  void ClearHistory();
  int UndoCount() const { return m_nUndo; }
  int RedoCount() const { return m_nRedo; }

  // Mirrors the edit into the engine's state, which drawing and remeasuring read.
  void SyncTo(TextEditState& state) const;

  const CStyledText& Text() const { return m_Text; }
  CStyledText& Text() { return m_Text; }
  int RecordOffset() const { return m_nRecordOffset; }
  uint32_t RecordStaff() const { return m_nRecordStaff; }
  bool LyricMode() const { return m_bLyricMode != 0; }
  void SetLyricMode(bool on) { m_bLyricMode = on ? 1 : 0; }
  int Caret() const { return m_nCaret; }
  int Anchor() const { return m_nAnchor; }
  void SetAnchor(int anchor) { m_nAnchor = anchor; }
  int Column() const { return m_nColumn; }
  void SetColumn(int column) { m_nColumn = column; }
  int Line() const { return m_nLine; }
  void SetLine(int line) { m_nLine = line; }
  int16_t StyleIndex() const { return m_nStyleIndex; }
  void SetStyleIndex(int16_t index) { m_nStyleIndex = index; }
  uint8_t PendingStyle() const { return m_nPendingStyle; }
  const RECT& TextRect() const { return m_rcText; }
  void SetTextRect(const RECT& rect) { m_rcText = rect; }
  POINT Origin() const { return m_ptOrigin; }
  RECT& RepaintRect() { return m_rcRepaint; }
  // Lyric keys: 2 while the syllable may move on to the previous or next column, else 0.
  int MoveState() const { return m_nMoveState; }
  void SetMoveState(int state) { m_nMoveState = state; }
  int CaretX() const { return m_nCaretX; }
  int CaretHeight() const { return m_nCaretHeight; }

 private:
  int LineStart() const { return GetCaretLineStart(-1); }
  int LineLength() const { return GetCaretLineLength(-1); }
  void SaveState();
  void PushUndo(bool onlyWhenChanged);
  // Deletes the selection, caret to its start; false without one.
  bool EraseSelection();
  void SyncCaret() { m_nCaret = LineStart() + m_nColumn; }

  std::array<TextEditStep, kHistory> m_Undo;
  std::array<TextEditStep, kHistory> m_Redo;
  int32_t m_SavedColumn = 0, m_SavedAnchor = -1;
  std::string m_SavedText;
  int32_t m_nUndo = 0, m_nRedo = 0;
  int32_t m_nCaret = 0;
  int32_t m_nAnchor = -1;
  int32_t m_nRecordOffset = -1;
  uint32_t m_nRecordStaff = 0xFFFFFFFF;
  int m_bLyricMode = 0;
  RECT m_rcText{};
  POINT m_ptClick{};
  POINT m_ptOrigin{};
  uint8_t m_nPendingStyle = 0;
  int32_t m_nColumn = 0;
  int32_t m_nLine = 0;
  int16_t m_nStyleIndex = 0;
  CStyledText m_Text;
  int32_t m_nCaretX = 0, m_nCaretHeight = 0;
  RECT m_rcRepaint{};
  int m_nMoveState = 0;
  bool m_bCaretShown = false;
  POINT m_ptCaret{};
};

class CEMFScore;
class CScoreEngine;
struct PaletteCall;
class TextEditorView;
class LyricViewService;

// The editor as the engine's drawing and the text tool reach it: the in-place text editor seam
// and the lyric painter's view of the edited syllable. The score whose edit began last is the
// one shown.
TextEditorView& ScoreTextEditorView();
LyricViewService& ScoreLyricEditing();
// A score going away stops being the edited one.
void ForgetTextEdit(const CEMFScore* score);
// The score whose text or lyric is under edit, or null.
CEMFScore* TextEditScore();
void SetTextEditScore(CEMFScore* score);
// The lyric tool's palette handler.
int RunLyricTool(CScoreEngine& engine, const PaletteCall& call);
