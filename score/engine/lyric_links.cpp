/*
 * Works out which joins the lyric syllables of a staff need and draws them. LyricLinks holds one
 * state per verse line and expects its entries from left to right: Entry emits the join left
 * pending by earlier entries once its end is known, then stores the new code. Finish emits what is
 * still open at the end of the staff. The links are plain data until DrawLyricLink passes them to
 * the matching drawing function, and two further helpers place the syllable box and the first
 * verse line.
 */
#include "score/engine/lyric_links.h"

#include <QRawFont>
#include <algorithm>
#include <cmath>

using namespace lyric_link;

LyricLinks::LyricLinks(int x0, bool hyphenAsLine) : x0_(x0), hyphenAsLine_(hyphenAsLine) {
  // A lastRight still equal to x0 later tells Entry that an extender has no syllable before it on
  // this staff.
  for (Line& l : lines_) l.lastRight = l.pendingEnd = x0;
}

void LyricLinks::MarkEmpty(int line) {
  if (line >= 0 && line < kMaxVerseLines) lines_[line].lastEmptyPlain = true;
}

void LyricLinks::AddHyphen(const Line& l, int start, int end, bool centre, int y, std::vector<LyricLink>* out) const {
  // The line form runs from the last syllable's right edge and ignores both start and centre.
  if (hyphenAsLine_)
    out->push_back({LyricLink::kExtenderLine, l.lastRight, end, y, false});
  else
    out->push_back({LyricLink::kHyphenDashes, start, end, y, centre});
}

void LyricLinks::Entry(int line, int code, bool hasText, bool editing, const RECT& box, int y,
                       std::vector<LyricLink>* out) {
  if (line < 0 || line >= kMaxVerseLines) return;
  Line& l = lines_[line];
  l.top = y;
  const bool empty = !hasText && !editing;
  if ((code == kExtender || code == kHyphen) && empty) {
    // A melisma note: the pending join now reaches this note.
    l.pendingEnd = box.right;
    // This also opens a join when no syllable precedes it on the staff; midStart then supplies its
    // left end.
    l.pending = code;
  } else if (!(code == kPlain && empty && l.pending == kOneDash)) {
    // An empty plain entry does not get here while a single dash is pending, so that dash waits
    // for the next syllable.
    const int p = l.pending;
    // Halfway from the staff's start to the last note reached: x0 100 and pendingEnd 180 give 140.
    const int midStart = (x0_ + l.pendingEnd) / 2;
    switch (p) {
      case kOneDash: out->push_back({LyricLink::kCenteredDash, l.lastRight, box.left, y, false}); break;
      case kExtender:
        out->push_back({LyricLink::kExtenderLine, l.lastRight == x0_ ? midStart : l.lastRight, l.pendingEnd, y, false});
        break;
      case kHyphen: {
        const int start = l.drawn ? l.lastRight : midStart;
        // If the last column was empty and plain, the melisma ended earlier, so the dashes stop at
        // its last note instead of running up to this syllable.
        if (l.lastEmptyPlain)
          AddHyphen(l, start, l.pendingEnd, false, y, out);
        else
          AddHyphen(l, start, box.left, hasText || editing, y, out);
        break;
      }
      default: break;
    }
    // An empty entry cannot start a join from kNone here, but an empty plain one does end a
    // pending extender or hyphen.
    if (!(p == kNone && empty)) l.pending = code;
    // A syllable that starts a join: a join to the very next syllable ends at this one.
    if (!empty) l.pendingEnd = box.right;
  }
  if (hasText || editing) {
    // Updated only after the joins are emitted, because they start from the previous syllable's
    // right edge.
    l.lastRight = box.right;
    l.lastEmptyPlain = false;
    l.drawn = true;
  } else {
    l.lastEmptyPlain = code == kPlain;
  }
}

void LyricLinks::Finish(int staffEnd, int dashWidth, std::vector<LyricLink>* out) const {
  for (const Line& l : lines_) {
    switch (l.pending) {
      case kOneDash: out->push_back({LyricLink::kCenteredDash, l.lastRight, l.lastRight + dashWidth, l.top, false}); break;
      case kExtender: out->push_back({LyricLink::kExtenderLine, l.lastRight, l.pendingEnd, l.top, false}); break;
      // Entry emits nothing for this code, so the line appears only if no later entry has replaced
      // it.
      case kExtendToStaffEnd: out->push_back({LyricLink::kExtenderLine, l.lastRight, staffEnd, l.top, false}); break;
      case kHyphen:
        out->push_back({hyphenAsLine_ ? LyricLink::kExtenderLine : LyricLink::kHyphenDashes, l.lastRight, l.pendingEnd,
                        l.top, false});
        break;
      default: break;
    }
  }
}

void DrawCenteredDash(DrawContext* dc, int x1, int x2, int y) {
  const SIZE dash = dc->GetTextExtent("-");
  const uint32_t align = dc->SetTextAlign(TA_LEFT | TA_TOP);
  dc->TextOut((x1 + x2 - dash.cx) / 2, y, "-");
  dc->SetTextAlign(align);
}

void DrawExtenderLine(DrawContext* dc, int x1, int x2, int y) {
  if (x2 <= x1) return;
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  // TA_BASELINE contains the TA_BOTTOM bit, so the masked value is compared as a whole. A y
  // already on the baseline needs no shift.
  const uint32_t vertical = dc->GetTextAlign() & (TA_BASELINE | TA_BOTTOM);
  if (vertical == TA_TOP) y += tm.tmAscent;
  else if (vertical == TA_BOTTOM) y -= tm.tmDescent;
  // As thick as the font's full stop is high, measured exactly: the whole-pixel black box of a
  // small screen font would make the line two or three times too heavy.
  int width = 1;
  if (const DcFont* font = dc->CurrentFont(); font && font->RawFont().isValid()) {
    const QRawFont& raw = font->RawFont();
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("."));
    if (!glyphs.isEmpty() && glyphs[0] != 0)
      width = std::max(1, static_cast<int>(std::lround(raw.pathForGlyph(glyphs[0]).boundingRect().height())));
  }
  DcPen pen(PS_SOLID, width, dc->GetTextColor());
  const DcPen* old = dc->SelectPen(&pen);
  dc->MoveTo(x1, y);
  dc->LineTo(x2, y);
  // The old pen goes back before the local one is destroyed.
  dc->SelectPen(old);
}

void DrawHyphenDashes(DrawContext* dc, int x1, int x2, int y, bool centre) {
  const int dash = dc->GetTextExtent("-").cx;
  const int space = dc->GetTextExtent("  ").cx;
  const int unit = dash + 2 * space;
  // The first test also keeps the division below from dividing by zero.
  if (unit <= 0 || x2 - x1 < unit) return;
  const int count = (x2 - x1) / unit;
  // With a dash of 4 and two spaces of 6, a unit is 16. A gap of 50 holds 3 units, which start 1
  // after x1 when centred and 48 before x2 otherwise.
  const int start = centre ? x1 + (x2 - x1 - count * unit) / 2 : x2 - count * unit;
  const uint32_t align = dc->SetTextAlign(TA_LEFT | TA_TOP);
  for (int i = 0; i < count; ++i) dc->TextOut(start + i * unit + space, y, "-");
  dc->SetTextAlign(align);
}

void DrawLyricLink(DrawContext* dc, const LyricLink& link) {
  switch (link.kind) {
    case LyricLink::kCenteredDash: DrawCenteredDash(dc, link.x1, link.x2, link.y); break;
    case LyricLink::kExtenderLine: DrawExtenderLine(dc, link.x1, link.x2, link.y); break;
    case LyricLink::kHyphenDashes: DrawHyphenDashes(dc, link.x1, link.x2, link.y, link.centre); break;
  }
}

RECT LyricSyllableBox(int left, int right, int width, int height, int top, bool alignLeft) {
  // Centred on the column; a left-aligned syllable reaches no further left than 5 before it, so
  // that a wide one does not run back over the barline or clef.
  int x = (left + right - width) / 2;
  // For left 100, right 110 and width 40, centring gives 85 and the limit raises it to 95.
  if (alignLeft) x = std::max(x, left - 5);
  return RECT{x, top, x + width, top + height};
}

int LyricVerseTop(int storedOffset, int scaledOffset, int y0, int staffBottom, int gapBelow, int lineHeight,
                  int lines, int fallbackTop) {
  // The stored value decides rather than the scaled one, which may round to 0 for a small offset.
  if (storedOffset >= 1) return scaledOffset + y0;
  // Centres the block of lines in the gap: bottom 200, gap 100 and two lines of 20 give 230.
  if (gapBelow != 0) return staffBottom + (gapBelow - lineHeight * lines) / 2;
  return fallbackTop;
}
