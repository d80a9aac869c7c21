/*
 * Edits one line of encoded score text or lyrics and keeps its caret, selection and undo history.
 * A line starts with two header bytes, the line mark and a style byte, so column 2 lies before the
 * first character. m_nColumn counts from the line start, m_nCaret and m_nAnchor from the start of
 * the whole text, and ClampCaret recomputes the caret from the column. Editing methods call
 * SaveState, change the text and then call PushUndo. Clicks are stored first and turned into a
 * column later, once the text can be measured.
 */
#include "score/document/score_text_editor.h"

#include <algorithm>

#include "platform/clipboard.h"
#include "platform/text.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"
#include "score/engine/engine_state.h"
#include "score/engine/scale_ratio.h"

namespace {

bool CtrlHeld() { return (HeldModifiers() & Qt::ControlModifier) != 0; }
bool ShiftDown() { return (HeldModifiers() & Qt::ShiftModifier) != 0; }

// The clipboard's plain text as bytes; control characters are left out, so a pasted text can
// never carry a line mark into the lyric's encoding.
const QString kPlainText = QStringLiteral("text/plain");

std::string ClipboardBytes() {
  const std::optional<QByteArray> data = Clipboard().Data(kPlainText);
  if (!data) return {};
  std::string bytes = ToCp1252(QString::fromUtf8(*data));
  // The cast matters where char is signed: bytes from 128 up, such as 0xE9, would otherwise be
  // negative and be dropped as control characters.
  bytes.erase(std::remove_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 32; }),
              bytes.end());
  return bytes;
}

}  // namespace

// A negative line stands for the current one. Plain text has a single line starting at 0, so any
// other line number gives the end of the text.
int CScoreTextEditor::GetCaretLineStart(int line) const {
  const int n = line < 0 ? m_nLine : line;
  if (m_bLyricMode) return m_Text.GetLineStart(n);
  return n == 0 ? 0 : static_cast<int>(m_Text.Encoded().size());
}

// The length includes the two header bytes, so it is also the column behind the last character:
// "Abc" gives 5.
int CScoreTextEditor::GetCaretLineLength(int line) const {
  if (m_bLyricMode) return m_Text.GetLineLength(line < 0 ? m_nLine : line);
  return static_cast<int>(m_Text.Encoded().size());
}

std::string CScoreTextEditor::GetLineText(int line) const {
  // Without an open edit the caller gets sample text, not an empty string, so it must check
  // IsEditing() where the difference matters.
  if (!IsEditing()) return "Aa Bb Cc Dd Ee";
  if (m_bLyricMode) return m_Text.GetLine(line < 0 ? m_nLine : line);
  const std::string& s = m_Text.Encoded();
  return s.size() > 2 ? s.substr(2) : std::string();
}

void CScoreTextEditor::ClampCaret() {
  if (m_bLyricMode) {
    // Creates the current line when the text does not have it yet, so the lengths and offsets
    // below have a header to count from.
    if (m_Text.GetLineCount() <= m_nLine || m_Text.Encoded().size() < 2) m_Text.SetLine(m_nLine, "", nullptr);
    const int length = LineLength();
    // An unusable column goes to the line's end, not to the nearest bound: on a line of length 5,
    // columns 1 and 9 both become 5.
    if (m_nColumn < 2 || m_nColumn > length) m_nColumn = length;
    m_nCaret = LineStart() + m_nColumn;
    return;
  }
  m_nLine = 0;
  const int length = static_cast<int>(m_Text.Encoded().size());
  if (m_nColumn <= 0 || m_nColumn > length) m_nColumn = length;
  m_nCaret = m_nColumn;
}

int CScoreTextEditor::BeginLyricEdit(uint32_t staffAddress, int recordOffset, const char* text) {
  m_bLyricMode = 1;
  m_Text.Assign(text);
  ClampCaret();
  const int header = LineStart();
  uint8_t style = m_Text.GetStyleAt(header);
  // Takes just the alignment bits from the default; the rest of the stored style stays.
  style = static_cast<uint8_t>((style & ~kStyleAlignLeft) | (DefaultLineStyle() & kStyleAlignLeft));
  const uint8_t low = style & 0x0F;
  // These two kinds are parked in m_nPendingStyle while the line is edited as kind 13: 0x4C leaves
  // 12 pending and becomes 0x4D. TakeLyricText can put the kind back; typing or a handled key
  // drops it.
  if (low == 12 || low == 15) {
    m_nPendingStyle = low;
    style = static_cast<uint8_t>((style & 0xF0) | 13);
  } else {
    m_nPendingStyle = 0;
  }
  m_Text.SetLineHeader(header, style);
  if (m_nAnchor != -1) {
    const int start = LineStart();
    // A selection survives the move to another syllable only while Shift is held, and is clamped
    // into the new line.
    m_nAnchor = std::clamp(m_nAnchor, start + 2, start + LineLength());
    if (!ShiftDown()) m_nAnchor = -1;
  }
  m_nRecordOffset = recordOffset;
  m_nRecordStaff = staffAddress;
  // Old steps hold the text of the previous record and must not be undone into this one.
  ClearHistory();
  return 1;
}

int CScoreTextEditor::BeginTextEdit(uint32_t staffAddress, int recordOffset, const std::string& text) {
  m_bLyricMode = 0;
  // Text that already has a header is used as it stands; otherwise a default header goes in front,
  // so a bare "Abc" becomes 5 bytes.
  if (text.size() >= 2 && text[0] == kLineMark) {
    m_Text.AssignEncoded(text);
  } else {
    std::string encoded{kLineMark, static_cast<char>(DefaultLineStyle())};
    m_Text.AssignEncoded(encoded + text);
  }
  m_nPendingStyle = 0;
  m_nAnchor = -1;
  ClampCaret();
  m_nRecordOffset = recordOffset;
  m_nRecordStaff = staffAddress;
  ClearHistory();
  return 1;
}

// Must run before the change, because PushUndo builds its step from these values.
void CScoreTextEditor::SaveState() {
  m_SavedColumn = m_nColumn;
  m_SavedAnchor = m_nAnchor;
  m_SavedText = m_Text.Encoded();
}

void CScoreTextEditor::PushUndo(bool onlyWhenChanged) {
  // Lets pure caret moves pass without leaving an undo step.
  if (onlyWhenChanged && m_SavedText == m_Text.Encoded()) return;
  // A new change makes the undone steps meaningless, so the redo list is emptied.
  m_nRedo = 0;
  for (auto& step : m_Redo) step.text.clear();
  if (m_nUndo == kHistory) {
    // A full history drops its oldest step: A, B, C becomes B, C, A, and the new step then
    // overwrites A.
    std::rotate(m_Undo.begin(), m_Undo.begin() + 1, m_Undo.end());
    --m_nUndo;
  }
  m_Undo[static_cast<size_t>(m_nUndo++)] = TextEditStep{m_SavedColumn, m_SavedAnchor, m_nColumn, m_SavedText};
}

void CScoreTextEditor::ClearHistory() {
  for (auto& step : m_Undo) step = TextEditStep{};
  for (auto& step : m_Redo) step = TextEditStep{};
  m_nUndo = m_nRedo = 0;
  m_SavedText.clear();
}

void CScoreTextEditor::Undo() {
  if (m_nUndo < 1) return;
  TextEditStep step = std::move(m_Undo[static_cast<size_t>(--m_nUndo)]);
  if (m_nRedo == kHistory) {
    std::rotate(m_Redo.begin(), m_Redo.begin() + 1, m_Redo.end());
    --m_nRedo;
  }
  // The step keeps its columns but takes the current text, so Redo can bring back what is being
  // undone.
  m_Redo[static_cast<size_t>(m_nRedo++)] = TextEditStep{step.savedColumn, step.savedAnchor, step.column, m_Text.Encoded()};
  m_Text.AssignEncoded(step.text);
  m_nColumn = step.savedColumn;
  m_nAnchor = step.savedAnchor;
  ClampCaret();
}

void CScoreTextEditor::Redo() {
  if (m_nRedo < 1) return;
  TextEditStep step = std::move(m_Redo[static_cast<size_t>(--m_nRedo)]);
  if (m_nUndo == kHistory) {
    std::rotate(m_Undo.begin(), m_Undo.begin() + 1, m_Undo.end());
    --m_nUndo;
  }
  // Stored directly instead of through PushUndo, which would empty the redo list and end a series
  // of redos after one step.
  m_Undo[static_cast<size_t>(m_nUndo++)] = TextEditStep{step.savedColumn, step.savedAnchor, step.column, m_Text.Encoded()};
  m_Text.AssignEncoded(step.text);
  // Redo goes to the column after the change, where Undo returns to the column and anchor before
  // it.
  m_nColumn = step.column;
  m_nAnchor = -1;
  ClampCaret();
}

bool CScoreTextEditor::EraseSelection() {
  // An anchor equal to the caret is an empty selection; pressing Shift without moving leaves that
  // state.
  if (m_nAnchor == -1 || m_nAnchor == m_nCaret) return false;
  // The anchor may lie on either side: anchor 9 and caret 5 remove bytes 5 to 8 and leave the
  // caret at 5. The anchor itself is left for the caller to clear.
  const int from = std::min(m_nAnchor, m_nCaret), to = std::max(m_nAnchor, m_nCaret);
  std::string text = m_Text.Encoded();
  const int size = static_cast<int>(text.size());
  if (from < 0 || to > size) return false;
  text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  m_Text.AssignEncoded(std::move(text));
  m_nCaret = from;
  m_nColumn = from - LineStart();
  return true;
}

void CScoreTextEditor::ReplaceSelection(const char* characters, bool deleteSelection) {
  if (deleteSelection) EraseSelection();
  m_nAnchor = -1;
  // Null or empty input makes this a plain deletion.
  if (!characters || !*characters) return;
  std::string text = m_Text.Encoded();
  const std::string_view insert(characters);
  // The clamp keeps insert() from throwing when the caret lies outside the text.
  text.insert(static_cast<size_t>(std::clamp(m_nCaret, 0, static_cast<int>(text.size()))), insert);
  m_Text.AssignEncoded(std::move(text));
  m_nCaret += static_cast<int>(insert.size());
  m_nColumn += static_cast<int>(insert.size());
}

std::string CScoreTextEditor::GetSelectedText() const {
  if (m_nAnchor == -1) return {};
  const int from = std::max(0, std::min(m_nAnchor, m_nCaret));
  const int to = std::min(static_cast<int>(m_Text.Encoded().size()), std::max(m_nAnchor, m_nCaret));
  return to > from ? m_Text.Encoded().substr(static_cast<size_t>(from), static_cast<size_t>(to - from)) : std::string();
}

int CScoreTextEditor::OnChar(uint8_t character) {
  // Control characters are turned away before any state changes, so the caller sees 0 and the undo
  // history stays as it was.
  if (character < 32) return 0;
  SaveState();
  m_nPendingStyle = 0;
  EraseSelection();
  m_nAnchor = -1;
  const char c[2] = {static_cast<char>(character), 0};
  ReplaceSelection(c, false);
  PushUndo(false);
  return 1;
}

int CScoreTextEditor::OnKeyDown(int virtualKey) {
  const bool shift = ShiftDown(), ctrl = CtrlHeld();
  // Set before the caret moves, so the first shifted key marks where the selection starts.
  if (shift && m_nAnchor == -1) m_nAnchor = m_nCaret;
  SaveState();
  const int start = LineStart();
  const int length = LineLength();
  switch (virtualKey) {
    case vk::kBack:
      // A selection is removed in place of the single character. The column test protects the
      // header: at column 2 nothing is left to erase.
      if (!EraseSelection() && m_nColumn >= 3) {
        std::string text = m_Text.Encoded();
        text.erase(static_cast<size_t>(m_nCaret - 1), 1);
        m_Text.AssignEncoded(std::move(text));
        --m_nCaret;
        --m_nColumn;
      }
      m_nAnchor = -1;
      break;
    case vk::kEnd:
      m_nColumn = length;
      m_nCaret = start + length;
      break;
    case vk::kHome:
      m_nColumn = 2;
      m_nCaret = start + 2;
      break;
    case vk::kLeft:
      if (m_nColumn > 2) --m_nCaret, --m_nColumn;
      break;
    case vk::kRight:
      if (m_nColumn < length) ++m_nCaret, ++m_nColumn;
      break;
    case vk::kDelete:
      // Stops at the line's end; one byte further would be the next line's mark.
      if (!EraseSelection() && m_nCaret < start + length) {
        std::string text = m_Text.Encoded();
        text.erase(static_cast<size_t>(m_nCaret), 1);
        m_Text.AssignEncoded(std::move(text));
      }
      m_nAnchor = -1;
      break;
    case 'Z':
    case 'Y':
      // Ctrl+Z undoes; Ctrl+Y and Ctrl+Shift+Z redo. The early return skips PushUndo, which would
      // see changed text and record the undo itself as a new edit.
      if (ctrl) {
        if (virtualKey == 'Z' && !shift)
          Undo();
        else
          Redo();
        m_nPendingStyle = 0;
        return 1;
      }
      [[fallthrough]];
    default:
      PushUndo(true);
      // 0 reports the key as not handled, as for a plain Z or Y, whose character goes in through
      // OnChar.
      return 0;
  }
  m_nPendingStyle = 0;
  if (!shift) m_nAnchor = -1;
  PushUndo(true);
  return 1;
}

bool CScoreTextEditor::SetClickPoint(int x, int y, bool extend) {
  const bool shift = ShiftDown();
  m_ptClick = POINT{x, y};
  // With Shift held, an existing anchor stays, so the click extends the selection from there.
  if (shift && m_nAnchor != -1) return shift;
  if (extend) {
    if (!shift) m_nAnchor = -1;
  } else if (m_nAnchor == -1) {
    m_nAnchor = m_nCaret;
  }
  return shift;
}

int CScoreTextEditor::PlaceCaretAtPoint(DrawContext* dc, const CScaleRatio* zoom) {
  // The point (0, 0) means that no click is waiting. A stored click is cleared below, so it is
  // used once.
  if (m_ptClick.x == 0 && m_ptClick.y == 0) return 0;
  const POINT click = m_ptClick;
  m_ptClick = POINT{};
  const int before = m_nColumn;
  const int start = LineStart(), length = LineLength();
  // A click left of, above or below the text goes to the line's start; one to the right goes to
  // its end.
  if (click.x <= m_rcText.left || click.y < m_rcText.top || click.y > m_rcText.bottom) {
    m_nColumn = 2;
  } else if (click.x >= m_rcText.right) {
    m_nColumn = length;
  } else if (length < 3 || !dc) {
    m_nColumn = 2;
  } else {
    const int dx = zoom ? zoom->Scale(click.x - m_rcText.left) : click.x - m_rcText.left;
    const std::string_view line = std::string_view(m_Text.Encoded()).substr(static_cast<size_t>(start) + 2);
    // The width of the text before column c, header excluded, so column 2 has width 0.
    auto width = [&](int c) { return c <= 2 ? 0 : static_cast<int>(dc->GetTextExtent(line.substr(0, static_cast<size_t>(c - 2))).cx); };
    int column = length;
    for (int c = 3; c <= length; ++c)
      if (width(c) > dx) {
        column = c;
        break;
      }
    // Picks the nearer character edge, the left one on a tie. With edges at 0, 10 and 20 for
    // columns 2 to 4, a click at 14 first finds column 4, then steps back to 3 because 4 <= 6; a
    // click at 16 stays at 4.
    if (column > 2 && dx - width(column - 1) <= width(column) - dx) --column;
    m_nColumn = column;
  }
  m_nCaret = start + m_nColumn;
  return m_nColumn != before ? 1 : 0;
}

void CScoreTextEditor::MeasureCaret(DrawContext* dc) {
  if (!dc) return;
  const int start = LineStart();
  const std::string& s = m_Text.Encoded();
  // Clamped because substr() throws when its start lies past the end.
  const size_t from = std::min(s.size(), static_cast<size_t>(start) + 2);
  const size_t count = static_cast<size_t>(std::max(0, m_nColumn - 2));
  const SIZE extent = dc->GetTextExtent(std::string_view(s).substr(from, count));
  m_nCaretX = extent.cx;
  // An empty prefix may measure without height, so a space supplies the line height.
  m_nCaretHeight = extent.cy > 1 ? extent.cy : dc->GetTextExtent(" ").cy;
}

void CScoreTextEditor::ShowCaret(DrawContext* dc, bool show, const CScaleRatio* zoom) {
  (void)dc;
  m_bCaretShown = show;
  if (!show) return;
  POINT p{m_rcText.left + m_ptOrigin.x, m_rcText.top + m_ptOrigin.y};
  if (zoom) p = zoom->ScalePoint(p.x, p.y);
  // The caret's x offset is added after zooming and is not scaled itself. MeasureCaret has to run
  // first for it to be current.
  p.x += m_nCaretX;
  m_ptCaret = p;
}

RECT CScoreTextEditor::CaretRect() const {
  return RECT{m_ptCaret.x, m_ptCaret.y, m_ptCaret.x + 1, m_ptCaret.y + std::max(1, m_nCaretHeight)};
}

void CScoreTextEditor::CopySelection() {
  const std::string selected = GetSelectedText();
  // An empty selection leaves the clipboard's content alone.
  if (!selected.empty()) Clipboard().SetData(kPlainText, FromCp1252(selected).toUtf8());
}

void CScoreTextEditor::DeleteSelection() {
  SaveState();
  ReplaceSelection(nullptr, true);
  m_nAnchor = -1;
  PushUndo(true);
}

void CScoreTextEditor::Cut() {
  // The copy must come first, since deleting clears the selection.
  CopySelection();
  DeleteSelection();
}

void CScoreTextEditor::Paste() {
  SaveState();
  const std::string bytes = ClipboardBytes();
  // When the clipboard yields no usable text, the selection is kept and no undo step is added.
  if (!bytes.empty()) ReplaceSelection(bytes.c_str(), true);
  PushUndo(true);
}

bool CScoreTextEditor::CanPasteText() { return Clipboard().Data(kPlainText).has_value(); }

// Settles the current line's style for the given code and returns the encoded lyric, or nullopt
// when there is nothing to store. The low four bits of the style hold the line's kind, the high
// bits its other flags.
std::optional<std::string> CScoreTextEditor::TakeLyricText(int code, bool keep, bool newSyllable) {
  const int header = LineStart();
  const uint8_t def = DefaultLineStyle();
  uint8_t style = m_Text.GetStyleAt(header);
  const int low = style & 0x0F;
  const bool pending = m_nPendingStyle != 0;
  bool clearCharacters = false;
  const bool spanCode = code == 11 || code == 12 || code == 15;
  // A pending kind together with code 11, 12 or 15 counts as a replacement, even when a new
  // syllable was asked for.
  const bool flag = newSyllable && !(pending && spanCode);
  switch (code) {
    case 8:
      if (flag && low != 14) style = StyleAsWordEnd(style);
      else if (!flag) goto other;
      break;
    case 11:
      if (flag) {
        if (low == 14) style = StyleAsWordEnd(style);
        style = static_cast<uint8_t>((style & 0xF0) | 11);
      } else {
        style = static_cast<uint8_t>((def & 0xF0) | 11);
        clearCharacters = true;
      }
      break;
    case 15:
    case 12:
      if (flag) {
        if (low == 14) style = StyleAsWordEnd(style);
      } else {
        // The line is replaced by a bare header built from the default style: a default of 0x4D
        // gives 0x4F for code 15 and 0x4C for code 12.
        style = code == 15 ? static_cast<uint8_t>((def & 0xF0) | 15) : static_cast<uint8_t>(def & ~0x03);
        clearCharacters = true;
      }
      break;
    case 13:
      if (flag ? low != 14 : low == 14) style = StyleAsWordEnd(style);
      break;
    case 14:
      style = flag ? (low != 14 ? StyleAsWordEnd(style) : style) : StyleAsHyphen(style);
      break;
    default:
    other:
      // The kind parked by BeginLyricEdit returns here, so opening and leaving such a line
      // unchanged does not turn it into kind 13.
      if (pending)
        style = static_cast<uint8_t>((def & 0xF0) | m_nPendingStyle);
      else if (GetLineText().empty() && (low == 13 || low == 14))
        style = StyleAsWordEnd(style);
      break;
  }
  if (code >= 11 && code <= 15) m_nPendingStyle = 0;
  if (clearCharacters) {
    m_Text.SetLine(m_bLyricMode ? m_nLine : 0, "", &style);
  } else if (header + 1 < static_cast<int>(m_Text.Encoded().size())) {
    m_Text.SetLineHeader(header, style);
  } else {
    m_Text.SetLine(m_nLine, "", &style);
  }
  if (keep) {
    m_Text.TrimEmptyLines();
    const std::string& s = m_Text.Encoded();
    // A lone header of kind 13 carries nothing worth storing. A lone header of another kind, such
    // as 11, has meaning without characters and is returned.
    if (s.size() <= 2 && (s.size() < 2 || (static_cast<uint8_t>(s[1]) & 0x0F) == 13)) {
      m_Text.AssignEncoded({});
      return std::nullopt;
    }
  }
  if (m_Text.Encoded().empty()) return std::nullopt;
  return m_Text.Encoded();
}

// Copies the editor's values into the shared state. Caret and anchor go over as offsets into the
// encoded text, header bytes included.
void CScoreTextEditor::SyncTo(TextEditState& state) const {
  state.textOffset = m_nRecordOffset;
  state.staffAddress = m_nRecordStaff;
  state.lyric = m_bLyricMode != 0;
  state.text = m_Text.Encoded();
  state.caret = m_nCaret;
  state.anchor = m_nAnchor;
  state.textRect = m_rcText;
  state.repaintRect = m_rcRepaint;
  state.offset = m_ptOrigin;
}
