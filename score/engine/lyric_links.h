// Hyphens, dashes and extender lines that join the lyric syllables of one staff.
#pragma once

#include <vector>

#include "platform/ui/draw_context.h"

namespace lyric_link {
constexpr int kNone = 0;
constexpr int kExtendToStaffEnd = 11;  // extender runs on to the end of the staff
constexpr int kHyphen = 12;            // dashes up to the next syllable
constexpr int kPlain = 13;             // nothing follows
constexpr int kOneDash = 14;           // one dash centred before the next syllable
constexpr int kExtender = 15;          // extender up to the last note of the melisma
constexpr int kMaxVerseLines = 8;
}  // namespace lyric_link

// One join to draw at a verse line's y.
struct LyricLink {
  enum Kind { kCenteredDash, kExtenderLine, kHyphenDashes };
  Kind kind;
  int x1, x2, y;
  bool centre;  // hyphen dashes only
  bool operator==(const LyricLink&) const = default;
};

// The pending joins of the verse lines of one staff, fed with the syllables column by column.
class LyricLinks {
 public:
  LyricLinks(int x0, bool hyphenAsLine);

  // One verse line entry: its link code, whether it has text and whether it is under in-place
  // editing, its box and y. Appends the joins to draw before the syllable.
  void Entry(int line, int code, bool hasText, bool editing, const RECT& box, int y, std::vector<LyricLink>* out);
  // A column without a lyric, and the verse lines a lyric does not have.
  void MarkEmpty(int line);
  // The joins still pending at the end of the staff. staffEnd: where code 11 extends to;
  // dashWidth: the width of three spaces that a trailing single dash takes.
  void Finish(int staffEnd, int dashWidth, std::vector<LyricLink>* out) const;

  int LastRight(int line) const { return lines_[line].lastRight; }
  int Pending(int line) const { return lines_[line].pending; }

 private:
  struct Line {
    int lastRight;
    int pending = lyric_link::kNone;
    int pendingEnd;
    bool lastEmptyPlain = false;
    bool drawn = false;  // a syllable was drawn on this line in this staff
    int top = 0;
  };
  void AddHyphen(const Line& l, int start, int end, bool centre, int y, std::vector<LyricLink>* out) const;

  int x0_;
  bool hyphenAsLine_;
  Line lines_[lyric_link::kMaxVerseLines];
};

// Draws the text "-" centred between x1 and x2 with its top at y.
void DrawCenteredDash(DrawContext* dc, int x1, int x2, int y);
// A horizontal line at the baseline of the current font, as thick as the black box of ".".
void DrawExtenderLine(DrawContext* dc, int x1, int x2, int y);
// Dashes as wide as "-" with two spaces on each side, as many as fit; centred in the gap or
// ending at x2.
void DrawHyphenDashes(DrawContext* dc, int x1, int x2, int y, bool centre);
void DrawLyricLink(DrawContext* dc, const LyricLink& link);

// The box of a syllable w wide under a column group spanning left..right: centred; for the first
// column of a staff and for left-aligned verse lines never starting more than 5 left of the group.
RECT LyricSyllableBox(int left, int right, int width, int height, int top, bool alignLeft);

// The top of the first verse line. lyricOffset: the staff's own lyric offset (scaled, used when
// the stored value is at least 1); gapBelow: the scaled gap to the next staff, 0 for none;
// lineHeight: the height of " "; lines: the staff's verse line count; staffBottom scaled; fallbackTop: 20 units below the
// staff, scaled.
int LyricVerseTop(int storedOffset, int scaledOffset, int y0, int staffBottom, int gapBelow, int lineHeight,
                  int lines, int fallbackTop);
