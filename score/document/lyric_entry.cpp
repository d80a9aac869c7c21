// Lyric entry: the Lyric tool's click, the keys that move between chord columns and verse lines
// and set the hyphen and extender links, and the write-back of the edited syllable.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/bytes.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/measuring_context.h"
#include "platform/ui/key_state.h"
#include "score/document/emf_score.h"
#include "score/engine/lyric_links.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kLyricUndoLevel = 512;

// The "vrte" columns of the row's staff in stream order.
std::vector<int> ChordColumns(CScoreEngine& engine, int row) {
  std::vector<int> columns;
  ForEachRecord(CursorStream(engine.Bind(), row), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "vrte")) columns.push_back(at);
    return true;
  });
  return columns;
}

// The column before (step -1) or after (step 1) one of the list; -1 when none.
int Neighbour(const std::vector<int>& columns, int column, int step) {
  // A column missing from the list gives -1 too, just like a step past either end.
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == column) {
      // The index is made signed first, so that step -1 from index 0 gives -1 and fails the range
      // test instead of wrapping to a huge value.
      const auto j = static_cast<long>(i) + step;
      return j >= 0 && j < static_cast<long>(columns.size()) ? columns[static_cast<size_t>(j)] : -1;
    }
  return -1;
}

bool Held(Qt::KeyboardModifier modifier) { return (HeldModifiers() & modifier) != 0; }

// The verse line of a chord column's lyric whose syllable box holds a page point; the verse lines'
// first top and height (0 when the staff has no lyric to measure them by).
struct SyllableHit {
  // Stays -1 when no box holds the point. The metrics below can be filled even then, and
  // ApplyLyricTool uses them to turn a click beside the syllables into a verse line.
  int column = -1;
  int line = 0;
  RECT box{};
  int firstTop = 0, lineHeight = 0, lines = 1;
};

// The syllable boxes of row 0's staff, in stream order, each line of a column h lower; the first
// verse line halfway down the room to the next staff (20 below the staff without one).
SyllableHit FindSyllableAt(CEMFScore& score, DrawContext* dc, POINT page) {
  SyllableHit hit;
  ScoreHeader* header = score.Bind();
  const uint8_t* stream = CursorStream(header, 0);
  const ShortRect* staff = CursorGetStaffRect(header, 0);
  if (!dc || !stream || !staff) return hit;
  const int left = staff->left, bottom = staff->bottom;
  int nextTop = -1;
  const int index = CursorGetStaffIndex(header, 0);
  // Row 3 serves as a scratch cursor: it takes over row 0's position and steps to the next staff,
  // so row 0 stays on its own staff.
  if (index + 1 < CursorGetStaffCount(header, 0) && CursorCopyPosition(header, 0, 3) > 0 &&
      CursorEnterStaff(header, 3, index + 1))
    if (const ShortRect* next = CursorGetStaffRect(header, 3)) nextTop = next->top;
  const int lines = score.GetLyricLineCount(0);
  const DcFont* previous = dc->CurrentFont();
  DcFont font;
  bool selected = false;
  int h = 0, firstTop = 0;
  for (const int column : ChordColumns(score, 0)) {
    const uint8_t* rec = score.RecordAt(0, column);
    int style = 0;
    const char* lyric = rec ? StreamTextAt(CursorStream(header, 0), Get16(rec, column::kLyric), &style) : nullptr;
    if (!lyric) continue;
    // The first column with a lyric chooses the font, and the line height and first top come from
    // it once; all later columns are measured with the same font. If the font can't be selected,
    // the search ends without a hit and the line height stays 0.
    if (!selected) {
      if (DrawServices().SelectTextStyleFont(score, 0, style, dc, &font, nullptr) < 0) break;
      selected = true;
      h = dc->GetTextExtent(" ").cy;
      // With the staff's bottom at 100, the next staff at 200, h 10 and two lines, the first top
      // is 100 + (200 - 20 - 100) / 2 = 140.
      firstTop = nextTop < 0 ? bottom + 20 : bottom + (nextTop - h * lines - bottom) / 2;
      hit.firstTop = firstTop, hit.lineHeight = h, hit.lines = lines;
    }
    const CStyledText text(lyric);
    const ShortRect* e = record::Extent(rec);
    const int l = e->left + left, r = e->right + left;
    for (int line = 0; line < text.GetLineCount(); ++line) {
      // The added space gives an empty verse line some width as well.
      const SIZE size = dc->GetTextExtent(text.GetLine(line) + " ");
      const int top = firstTop + line * h;
      const RECT box = LyricSyllableBox(l, r, size.cx, size.cy, top, text.GetLineStyle(line) & 0x10);
      if (PtInRect(box, page)) {
        hit.column = column, hit.line = line, hit.box = box;
        break;
      }
    }
    if (hit.column >= 0) break;
  }
  // The selected font is a local of this function, so the context gets its former font back before
  // the return.
  if (selected) dc->SelectFont(previous);
  return hit;
}

// The chord column a click in the lyric band under row 0's staff stands for: the band runs from
// the staff's bottom to the next staff of the system (three staff heights without one); the column
// is the one whose extent spans the click's x, else the one whose middle is nearest. -1 outside
// the band.
int ColumnAboveLyricBand(CEMFScore& score, POINT page) {
  ScoreHeader* header = score.Bind();
  const ShortRect* staff = CursorGetStaffRect(header, 0);
  if (!staff || page.y <= staff->bottom || page.x < staff->left || page.x > staff->right) return -1;
  // For a staff from 100 to 140 without a successor the limit is 140 + 3 * 40 = 260, so y from 141
  // to 259 lies in the band.
  int limit = staff->bottom + 3 * (staff->bottom - staff->top);
  const int index = CursorGetStaffIndex(header, 0);
  if (index + 1 < CursorGetStaffCount(header, 0) && CursorCopyPosition(header, 0, 3) > 0 &&
      CursorEnterStaff(header, 3, index + 1))
    if (const ShortRect* next = CursorGetStaffRect(header, 3)) limit = next->top;
  if (page.y >= limit) return -1;
  int best = -1, bestDistance = 0;
  for (const int column : ChordColumns(score, 0)) {
    const ShortRect* e = record::Extent(score.RecordAt(0, column));
    const int left = staff->left + e->left, right = staff->left + e->right;
    // Zero inside the column's extent, otherwise the gap to its nearer edge: for extents 10-20 and
    // 40-50, x = 27 gives 7 and 13, and the first column wins. On a tie the earlier column stays,
    // because only a smaller distance replaces it.
    const int distance = page.x < left ? left - page.x : page.x > right ? page.x - right : 0;
    if (best < 0 || distance < bestDistance) {
      best = column;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

// Gives the rectangle that RepaintEditedText hands to the editor for repainting: the room for the
// staff's verse lines plus one more, stretched to take in the syllable as last drawn. It is empty
// when the row has no staff.
RECT CEMFScore::LyricBand(int row) {
  ScoreHeader* header = Bind();
  const ShortRect* own = CursorGetStaffRect(header, row);
  if (!own) return RECT{};
  const RECT staff{own->left, own->top, own->right, own->bottom};
  MeasuringContext measuring;
  DrawContext* dc = activeView ? activeView->PrepareDC() : nullptr;
  // Without a view the text is measured on the local context, so the band can be computed with no
  // window open.
  if (!dc) dc = measuring.Get();
  const DcFont* previous = dc->CurrentFont();
  DcFont font;
  const bool selected = DrawServices().SelectTextStyleFont(*this, 0, m_TextEditor.StyleIndex(), dc, &font, nullptr) >= 0;
  const int h = dc->GetTextExtent(" ").cy;
  if (selected) dc->SelectFont(previous);
  const int lines = GetLyricLineCount(row);
  RECT band = staff;
  const int index = CursorGetStaffIndex(header, row);
  // The scratch row must differ from the row asked about, or stepping to the next staff would move
  // the caller's own cursor.
  const int scratch = row == 3 ? 2 : 3;
  const ShortRect* next = nullptr;
  if (index + 1 < CursorGetStaffCount(header, row) && CursorCopyPosition(header, row, scratch) > 0 &&
      CursorEnterStaff(header, scratch, index + 1))
    next = CursorGetStaffRect(header, scratch);
  if (next) {
    // The gap between the staves, narrowed to the verse lines and one more.
    const int shrink = (next->top - staff.bottom - h * (lines + 1) + 1) / 2;
    // With the staff's bottom at 100, the next top at 200, h 10 and two lines, shrink is (100 - 30
    // + 1) / 2 = 35 and the band runs from 135 to 165. When the lines need more than the gap,
    // shrink turns negative and the band reaches over both staves.
    band = RECT{std::min<int>(staff.left, next->left), staff.bottom + shrink, std::max<int>(staff.right, next->right),
                next->top - shrink};
  } else {
    // Without a next staff the band starts at the staff's bottom and is one staff height plus the
    // verse lines and one more tall.
    OffsetRect(&band, 0, staff.bottom - staff.top);
    band.bottom += h * (lines + 1);
  }
  // The edited syllable as last drawn, which the staff's own lyric offset may place outside.
  const RECT text = m_TextEditor.TextRect();
  // Only top and bottom can grow here, as the text's box is given the band's own left and right.
  // An empty text box is skipped.
  if (!IsRectEmpty(text)) UnionRect(&band, band, RECT{band.left, text.top, band.right, text.bottom});
  InflateRect(&band, 10, 10);
  OffsetRect(&band, m_TextEditor.Origin().x, m_TextEditor.Origin().y);
  return band;
}

// Writes the editor's text into the column's record, but only if the editor is in lyric mode on
// this very column and staff; for another column it just syncs the edit. Column -1 does nothing
// and is returned as it is.
int CEMFScore::RepaintEditedText(int row, int column) {
  if (column == -1) return -1;
  CScoreTextEditor& editor = m_TextEditor;
  if (column == editor.RecordOffset() && GetStaffAddress(row) == editor.RecordStaff() && editor.LyricMode()) {
    CChordCursor cursor(this, row, column);
    const std::string& text = editor.Text().Encoded();
    // An empty text is stored as null, which takes the lyric off the column, and there is then no
    // text to give a style to.
    cursor.SetLyricText(text.empty() ? nullptr : text.c_str());
    if (!text.empty()) cursor.SetLyricStyleIndex(editor.StyleIndex());
    editor.RepaintRect() = LyricBand(row);
  }
  SyncTextEdit();
  return column;
}

// Handles one typed character or, with `character` false, one virtual key, and returns 0 for keys
// it does not take. The usual path is to store the syllable in its column, set the verse line and
// move state, and then begin the target column.
int CEMFScore::HandleKey(int row, int key, bool character) {
  CScoreTextEditor& e = m_TextEditor;
  if (!e.IsEditing() || !e.LyricMode()) return 0;
  (void)row;  // all editing works on row 0's staff
  // These offsets are read once and used after the stores below, so the code relies on a lyric
  // store leaving the records where they are.
  const std::vector<int> columns = ChordColumns(*this, 0);
  const int column = e.RecordOffset();
  const uint32_t staff = GetStaffAddress(0);
  const auto store = [&](int code, bool keep, bool newSyllable) {
    const auto text = e.TakeLyricText(code, keep, newSyllable);
    // Writes to the column begun last, which need not be `column`: the link keys begin a neighbour
    // and then store into it.
    CChordCursor cursor(this, 0, e.RecordOffset());
    cursor.SetLyricText(text ? text->c_str() : nullptr);
  };
  const auto begin = [&](int c) {
    CChordCursor cursor(this, 0, c);
    // Opens the column with the text its record holds, so anything worth keeping in the previous
    // column must have been stored before.
    e.BeginLyricEdit(staff, c, cursor.GetLyricText());
    RepaintEditedText(0, c);
  };
  const auto setStyleIndex = [&] {
    CChordCursor cursor(this, 0, e.RecordOffset());
    if (cursor.GetLyricText()) cursor.SetLyricStyleIndex(e.StyleIndex());
  };
  const int lines = GetLyricLineCount(0);
  const bool shift = Held(Qt::ShiftModifier), ctrl = Held(Qt::ControlModifier);

  if (character) {
    const uint32_t mode = PaletteState().ModeFlags() & (palette_tool::kInsert | palette_tool::kChange);
    if (!mode) return 0;
    // A caret line shorter than 3 counts as an empty syllable, and the two link keys then take
    // their other path.
    const bool hasText = e.GetCaretLineLength() >= 3;
    const int next = Neighbour(columns, column, 1);
    const int previous = Neighbour(columns, column, -1);
    // An empty syllable takes the link, and so does the syllable before it.
    const auto linkEmptySyllable = [&](int code) {
      if (previous != -1) {
        begin(previous);
        store(code, false, true);
        RepaintEditedText(0, previous);
        // Goes back to the column of the key; without this the next store would write into the
        // previous column again.
        begin(column);
      }
      store(code, false, false);
      setStyleIndex();
    };
    switch (key) {
      case ' ':
        store(13, false, false);
        if (next == -1) {
          begin(column);
          return 1;
        }
        e.SetMoveState(2);
        begin(next);
        // The result is dropped, so this call itself writes nothing into the next column's record.
        e.TakeLyricText(13, false, true);
        return 1;
      case '-':
        if (hasText) {
          e.SetMoveState(2);
          begin(column);
          // The hyphen's code 14 goes to both ends of the link: here with the last argument false,
          // on the next column with true. In the last column there is no second end, and the same
          // column is begun again.
          store(14, false, false);
          if (next == -1) {
            begin(column);
            return 1;
          }
          begin(next);
          store(14, false, true);
          return 1;
        }
        linkEmptySyllable(12);
        if (next == -1) {
          begin(column);
          return 1;
        }
        e.SetMoveState(2);
        begin(next);
        return 1;
      case '_':
        // An extender after the last column has no far end, so it gets code 11 instead of the 15
        // used for a pair.
        if (hasText && next == -1) {
          store(11, false, true);
          begin(column);
          return 1;
        }
        if (hasText) {
          store(15, false, true);
          begin(next);
          store(15, false, false);
          setStyleIndex();
          // The extender covers the next column, so editing goes on one column later: from A in A
          // B C, A and B are linked and C is opened. With only A and B, it stays on B.
          const int after = Neighbour(columns, next, 1);
          e.SetMoveState(2);
          begin(after == -1 ? next : after);
          return 1;
        }
        linkEmptySyllable(15);
        e.SetMoveState(2);
        begin(next == -1 ? column : next);
        return 1;
      default:
        return 0;
    }
  }

  // While a selection exists, none of the keys below is handled, Tab and Escape included.
  if (e.Anchor() != -1 && e.Anchor() != e.Caret()) return 0;
  const int line = e.Line();
  // A move to another column: storing first, beginning the same column again when there is none.
  const auto moveTo = [&](int target, int state) {
    if (target == -1) {
      begin(column);
      return;
    }
    e.SetMoveState(state);
    begin(target);
  };
  switch (key) {
    case vk::kBack:
    case vk::kLeft: {
      // Shift+Backspace moves the verse lines up by one in the columns after this one and leaves
      // this column's text as it is.
      if (shift && key == vk::kBack) {
        for (const int c : columns) {
          if (c <= column) continue;
          CChordCursor cursor(this, 0, c);
          const char* old = cursor.GetLyricText();
          CStyledText text(old);
          if (!old) text.Assign(nullptr);
          for (int k = std::max(line, 1); k < lines; ++k) {
            const std::string moved = text.GetLine(k);
            text.SetLine(k - 1, moved.c_str(), nullptr);
          }
          if (lines > 0) text.SetLine(lines - 1, nullptr, nullptr);
          text.TrimEmptyLines();
          cursor.SetLyricText(text.Encoded().c_str());
        }
        begin(column);
        return 1;
      }
      // Leaves the syllable only at move state 2, the state that the forward moves start with;
      // otherwise, and for Shift+Left, the key is not taken.
      if (e.MoveState() != 2 || shift) return 0;
      store(key, true, true);
      const int previous = Neighbour(columns, column, -1);
      if (previous == -1) {
        begin(column);
        return 1;
      }
      e.SetMoveState(0);
      begin(previous);
      // Backspace differs from Left only in this extra call on the column just opened.
      if (key == vk::kBack) e.TakeLyricText(13, false, false);
      return 1;
    }
    case vk::kTab: {
      e.SetAnchor(-1);
      store(0, true, false);
      moveTo(Neighbour(columns, column, shift ? -1 : 1), 2);
      return 1;
    }
    case vk::kReturn:
      if (shift) {
        // At the greatest number of lines nothing is inserted, but the key still counts as
        // handled.
        if (lines >= kMaxLyricLines) return 1;
        for (const int c : columns) {
          if (c <= column) continue;
          CChordCursor cursor(this, 0, c);
          const char* old = cursor.GetLyricText();
          CStyledText text(old);
          if (!old) text.Assign(nullptr);
          // Opens a gap under the caret's line in the later columns, pushing their lower verses
          // down. A column where the insertion fails is not written.
          if (text.InsertEmptyLine(line + 1, false, nullptr)) cursor.SetLyricText(text.Encoded().c_str());
        }
        begin(column);
        return 1;
      }
      // Ctrl+Return inserts the empty line in this column alone, at the caret's index, and raises
      // the line index by one, up to the last allowed line.
      if (ctrl) {
        store(0, false, false);
        CStyledText text = e.Text();
        text.InsertEmptyLine(line, true, nullptr);
        CChordCursor(this, 0, column).SetLyricText(text.Encoded().c_str());
        e.SetLine(std::min(line + 1, kMaxLyricLines - 1));
        e.SetMoveState(2);
        begin(column);
        return 1;
      }
      store(0, false, false);
      e.SetLine(std::min(line + 1, kMaxLyricLines - 1));
      moveTo(Neighbour(columns, column, 1), 2);
      return 1;
    case vk::kEscape: {
      // The text is written back while the editor still knows its column and is in lyric mode;
      // EndEdit comes last for that reason.
      RepaintEditedText(0, column);
      const int finished = FinishTextEdit();
      m_TextEditor.EndEdit();
      return finished;
    }
    case vk::kUp:
      if (shift) return 0;
      store(0, false, false);
      e.SetLine(std::max(line - 1, 0));
      begin(column);
      return 1;
    case vk::kDown:
      if (shift) return 0;
      store(0, false, false);
      // Down stops at the last verse line in use, whereas Return may go one past it and so start a
      // new verse.
      if (line < lines - 1) e.SetLine(line + 1);
      begin(column);
      return 1;
    case vk::kDelete:
      if (shift) return 0;
      if (ctrl) {
        const auto taken = e.TakeLyricText(0, false, false);
        CStyledText text;
        text.AssignEncoded(taken ? *taken : std::string());
        // Ctrl+Delete drops the caret's whole verse line from this column; the other columns keep
        // theirs.
        text.RemoveLine(line);
        CChordCursor(this, 0, column).SetLyricText(text.Encoded().c_str());
        e.SetMoveState(2);
        begin(column);
        return 1;
      }
      // Delete joins with the next column only when the move state equals the length of the
      // caret's line; before that the key is not taken.
      if (e.GetCaretLineLength() != e.MoveState()) return 0;
      e.TakeLyricText(13, false, false);
      store(0, false, false);
      if (const int next = Neighbour(columns, column, 1); next != -1) {
        e.SetMoveState(2);
        begin(next);
        // The next column gets the same code 13 as this one, with the last argument true for the
        // far end, the pattern the hyphen uses with 14.
        store(13, false, true);
      } else {
        begin(column);
      }
      return 1;
    case vk::kRight:
      if (shift || e.GetCaretLineLength() != e.MoveState()) return 0;
      store(0, false, false);
      moveTo(Neighbour(columns, column, 1), 2);
      return 1;
    default:
      return 0;
  }
}

// Ends any edit in progress, finds the chord column for the click and then, by palette mode, opens
// its syllable for editing or deletes its lyric. Returns 3 when the click was used and 0 when not.
int CEMFScore::ApplyLyricTool(int tool, const RECT& click, const CScaleRatio* zoom) {
  (void)tool;
  if (!Bind() || !CursorStream(Bind(), 0)) return 0;
  if (textEditor.IsOpen()) FinishTextEdit();
  m_TextEditor.EndEdit();
  m_TextEditor.SetStyleIndex(1);
  m_TextEditor.SetLyricMode(true);
  const uint32_t mode = PaletteState().ModeFlags() & palette_tool::kModeMask;
  MeasuringContext measuring;
  DrawContext* dc = activeView ? activeView->PrepareDC() : nullptr;
  if (!dc) dc = measuring.Get();
  const POINT page{click.left, click.top};
  // A syllable under the click gives its verse line; else the column under it, line 0.
  const SyllableHit hit = FindSyllableAt(*this, dc, page);
  int column = hit.column;
  int line = hit.column >= 0 ? hit.line : 0;
  // No syllable was hit, so the chord at the point is tried next, in staff coordinates, and after
  // it the band under the staff.
  if (column < 0) {
    CChordCursor cursor(this, 0, 0);
    POINT p{};
    cursor.ToStaffCoords(&p, click.left, click.top);
    column = cursor.FindChordAtPoint(p.x, p.y);
  }
  // A click in the lyric band under a note starts that note's syllable, on the verse line clicked.
  if (column < 0 && (column = ColumnAboveLyricBand(*this, page)) >= 0 && hit.lineHeight > 0)
    line = std::clamp((page.y - hit.firstTop) / hit.lineHeight, 0, hit.lines - 1);
  // In insert or change mode a click that finds no column still counts as used.
  if (column < 0) return mode == palette_tool::kInsert || mode == palette_tool::kChange ? 3 : 0;
  if (mode & (palette_tool::kInsert | palette_tool::kChange)) {
    BeginUndoStep(kLyricUndoLevel);
    // The verse line is set before the edit begins, the same order the keys follow.
    m_TextEditor.SetLine(line);
    CChordCursor chord(this, 0, column);
    m_TextEditor.BeginLyricEdit(GetStaffAddress(0), column, chord.GetLyricText());
    if (hit.column >= 0) {
      // The caret goes to the character boundary nearest the click, measured at the view's zoom.
      m_TextEditor.SetTextRect(hit.box);
      m_TextEditor.SetClickPoint(page.x, page.y, true);
      const DcFont* previous = dc->CurrentFont();
      DcFont font;
      int style = 0;
      // Called only for the style it writes; the text it returns is not needed.
      StreamTextAt(CursorStream(Bind(), 0), Get16(RecordAt(0, column), column::kLyric), &style);
      const bool selected = DrawServices().SelectTextStyleFont(*this, 0, style, dc, &font, zoom) >= 0;
      // Needs the syllable's font selected at the view's zoom, since the click is matched against
      // measured character widths.
      m_TextEditor.PlaceCaretAtPoint(dc, zoom);
      if (selected) dc->SelectFont(previous);
    }
    RepaintEditedText(0, column);
    return 3;
  }
  if ((mode & palette_tool::kDeleteGroup) != 0) {
    CChordCursor chord(this, 0, column);
    // A column without a lyric leaves before the undo step begins, so no empty step is made.
    if (!chord.GetLyricText()) return 0;
    BeginUndoStep(kLyricUndoLevel);
    chord.SetLyricText(nullptr);
    // The links are updated after the text is gone but before the step ends, so both changes
    // belong to one undo step.
    UpdateLyricConnections(0);
    EndUndoStep(1);
    return 3;
  }
  return 0;
}
