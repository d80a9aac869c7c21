// The text side of relayout: measuring a "text" record with its style's font, measuring every
// text of the score, and closing the in-place text edit.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"
#include "score/model/text_area.h"

namespace {

constexpr int kFlagBaseline = 0x1, kFlagBottomAnchor = 0x2;
// The width fit steps the character width by one; a font that never crosses the stored width
// (a face that ignores widths) stops after this many steps.
constexpr int kMaxWidthFitSteps = 200;

// The first line of a stored text: its line header (mark 4 and style byte) or old marker 1-3
// skipped, up to the next line.
std::string FirstTextLine(const char* s) {
  std::string line;
  if (!s) return line;
  auto isMark = [](char c) { return c == 4 || (c >= 1 && c <= 3); };
  size_t i = 0;
  if (s[0] == 4)
    i = s[1] ? 2 : 1;
  else if (isMark(s[0]))
    i = 1;
  for (; s[i] && !isMark(s[i]); ++i) line += s[i];
  return line;
}

int TextWidth(DrawContext* dc, DcFont* font, const LOGFONT& lf, const std::string& text) {
  if (!font->CreateFontIndirect(lf)) return 0;
  dc->SelectFont(font);
  return dc->GetTextExtent(text).cx;
}

}  // namespace

int CScoreEngine::StoreEditedText(int row, int offset, const std::string& text) {
  uint8_t* rec = RecordAt(row, offset);
  if (!rec || !TagIs(rec, "text")) return -1;
  StreamTextArea area(this, row);
  const int old = GetU16(rec, text_record::kTextId);
  int id = 0;
  if (text.empty()) {
    if (old) area.RemoveEntry(old);
  } else if (old && area.GetString(old)) {
    id = area.ReplaceString(old, text.c_str());
    if (!id) return old;  // not stored: the old text stays
  } else {
    id = area.AddString(text.c_str());
    if (!id) return 0;
  }
  Put16(RecordAt(row, offset), text_record::kTextId, id);  // the stream may have moved
  return id;
}

int CScoreEngine::RemeasureText(int row, int offset) {
  if (offset == -1 || !activeView) return -1;
  DrawContext* dc = activeView->PrepareDC();
  if (!dc) return -1;
  ScoreHeader* header = Header();
  uint8_t* rec = RecordAt(row, offset);
  if (!rec || !TagIs(rec, "text")) return -1;
  const uint32_t address = PackStaffAddress(CursorGetPartIndex(header, row), CursorGetPageIndex(header, row),
                                            CursorGetSystemIndex(header, row), CursorGetStaffIndex(header, row));
  const bool edited = textEditor.IsOpen() && !textEditor.lyric && textEditor.textOffset == offset &&
                      textEditor.staffAddress == address;
  if (edited) {
    StoreEditedText(row, offset, textEditor.text);
    rec = RecordAt(row, offset);
  }
  const ShortRect old = *record::Extent(rec);
  StreamTextArea area(this, row);
  const int id = GetU16(rec, text_record::kTextId);
  const std::string line = FirstTextLine(area.GetString(id)) + " ";
  CTextStyleList& styles = TextStyles();
  const int styleIndex = area.GetStyleIndex(id, true);
  if (styleIndex >= styles.GetSize()) return -1;
  TextStyleRecord& style = styles[styleIndex];
  LOGFONT stored;
  std::memcpy(&stored, style.data() + text_style::kFont, sizeof stored);

  // The extent is kept in page units: measured with the unzoomed font, as the page draws it at
  // 100 %; the view scales text and rectangle alike.
  LOGFONT lf;
  ScaleFontForDevice(&lf, stored, row, dc, nullptr);
  const DcFont* previous = dc->CurrentFont();
  DcFont font;
  if (!font.CreateFontIndirect(lf)) return -1;
  dc->SelectFont(&font);

  ShortRect r = old;
  int flags = GetU16(rec, text_record::kTextFlags);
  if (flags & kFlagBaseline) {
    flags &= ~kFlagBaseline;
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    const int baseline = r.top;
    r.top = static_cast<int16_t>(baseline - tm.tmAscent);
    r.bottom = static_cast<int16_t>(baseline + tm.tmDescent);
    if (style[text_style::kName + 7] == ' ') {
      // Fit the character width to the stored rectangle.
      if (lf.lfWidth == 0) {
        TEXTMETRIC m;
        dc->GetTextMetrics(&m);
        lf.lfWidth = m.tmAveCharWidth;
      }
      int g = r.left + dc->GetTextExtent(line).cx - r.right;
      const int step = g < 1 ? 1 : -1;
      int h = g;
      for (int i = 0; i < kMaxWidthFitSteps && lf.lfWidth + step > 0; ++i) {
        lf.lfWidth += step;
        h = r.left + TextWidth(dc, &font, lf, line) - r.right;
        if (static_cast<int64_t>(g) * h <= 0) break;
        g = h;
      }
      if (std::abs(g) < std::abs(h)) lf.lfWidth -= step;
      // The style keeps the width in its own units: scale back by the height ratio.
      const int32_t styleWidth =
          lf.lfHeight ? static_cast<int32_t>(static_cast<int64_t>(lf.lfWidth) * stored.lfHeight / lf.lfHeight) : lf.lfWidth;
      if (styleWidth != stored.lfWidth) {
        stored.lfWidth = styleWidth;
        std::memcpy(style.data() + text_style::kFont, &stored, sizeof stored);
      }
      if (!font.CreateFontIndirect(lf)) {
        dc->SelectFont(previous);
        return -1;
      }
      dc->SelectFont(&font);
    }
  }
  const SIZE extent = dc->GetTextExtent(line);
  dc->SelectFont(previous);
  r.right = static_cast<int16_t>(r.left + extent.cx + 1);
  if (flags & kFlagBottomAnchor) {
    flags &= ~kFlagBottomAnchor;
    r.top = static_cast<int16_t>(r.bottom - extent.cy - 1);
  } else {
    r.bottom = static_cast<int16_t>(r.top + extent.cy + 1);
  }
  rec = RecordAt(row, offset);
  *record::Extent(rec) = r;
  Put16(rec, text_record::kTextFlags, flags);

  if (edited) {
    const ShortRect* staff = StreamRect(CursorStream(header, row));
    const int dx = staff ? staff->left : 0, dy = staff ? staff->top : 0;
    textEditor.textRect = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    RECT repaint{std::min(old.left, r.left) + dx, std::min(old.top, r.top) + dy, std::max(old.right, r.right) + dx,
                 std::max(old.bottom, r.bottom) + dy};
    repaint.left += textEditor.offset.x;
    repaint.right += textEditor.offset.x;
    repaint.top += textEditor.offset.y;
    repaint.bottom += textEditor.offset.y;
    repaint.right += (repaint.right - repaint.left) / 10;
    textEditor.repaintRect = repaint;
  }
  return offset;
}

int CScoreEngine::RemeasureAllTexts() {
  ScoreHeader* header = Header();
  CCursorGuard guard(this, 3, true);
  int measured = 0;
  std::vector<int> texts;
  CursorReset(header, 3);
  for (int part = 0; part < ScoreGetPartCount(header); ++part) {
    if (!CursorEnterPart(header, 3, part)) continue;
    for (int page = 0, pages = CursorGetPageCount(header, 3); page < pages; ++page) {
      if (!CursorEnterPage(header, 3, page)) continue;
      for (int system = 0, systems = CursorGetSystemCount(header, 3); system < systems; ++system) {
        if (!CursorEnterSystem(header, 3, system)) continue;
        for (int staff = 0, staves = CursorGetStaffCount(header, 3); staff < staves; ++staff) {
          if (!CursorEnterStaff(header, 3, staff)) continue;
          texts.clear();
          ForEachRecord(CursorStream(header, 3), 0, [&](int at, uint8_t* rec) {
            if (TagIs(rec, "text")) texts.push_back(at);
            return true;
          });
          for (int at : texts)
            if (RemeasureText(3, at) >= 0) ++measured;
          CursorLeaveStaff(header, 3);
        }
        CursorLeaveSystem(header, 3);
      }
      CursorLeavePage(header, 3);
    }
    CursorLeavePart(header, 3);
  }
  return measured;
}

int CScoreEngine::FinishTextEdit() {
  if (!textEditor.IsOpen()) return 0;
  const int offset = textEditor.textOffset;
  ScoreHeader* header = Header();
  if (textEditor.lyric) {
    CChordCursor column(this, 0, offset);
    column.SetLyricText(textEditor.text.c_str());
    textEditor.Close();
    StoreChordEditing(header).UpdateLyricConnections(header, 0);
    EndUndoStep(1);
    NoticeStaffChanged(header, 0);
    return 1;
  }
  // A text emptied by the edit loses its record; the removal is committed like any other edit so
  // that Undo brings the text back.
  if (StoreEditedText(0, offset, textEditor.text) == 0) CTextCursor(this, 0, offset).Remove();
  EndUndoStep(1);
  textEditor.Close();
  return 1;
}
