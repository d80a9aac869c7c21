#include "recognition/text_placement/lyric_placement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ocr/text_recognizer.h"
#include "recognition/page/line_tracing.h"
#include "recognition/page/recognition_page.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/text_placement/musical_terms.h"
#include "recognition/text_placement/placement_geometry.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/score.h"

namespace {

constexpr uint8_t kLpStyleMask = 0x0F;
constexpr uint8_t kLpContinuation = 15;
constexpr int kLpMaxVerse = kMaxLyricLines;  // verse lines 0 .. 7
// Below this confidence a word is never a syllable.
constexpr int kLpMinConfidence = 30;
// A hyphen seen on the page is longer than this (and a quarter of the syllable's height).
constexpr int kLpMinHyphen = 10;
// How far above the syllables a hyphen may stand and below them an extender line.
constexpr int kLpHyphenRise = 10, kLpExtenderDrop = 10;
// A column under an extender line starts less than this right of the line's end.
constexpr int kLpExtenderReach = 5;

// The chord columns of the row's staff in stream order, with their group rectangles on the page.
struct LpColumn {
  int offset;
  RECT rect;
};

std::vector<LpColumn> lpColumns(CScore& score, int row) {
  std::vector<LpColumn> columns;
  const POINT origin = score.GetStaffOrigin(row);
  ForEachRecord(CursorStream(score.Bind(), row), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "vrte")) {
      RECT group{};
      CChordCursor(&score, row, at).GetGroupRect(&group);
      OffsetRect(&group, origin.x, origin.y);
      columns.push_back(LpColumn{at, group});
    }
    return true;
  });
  return columns;
}

// The text of a column as it will be written: the collected one, else the score's.
CStyledText lpColumnText(CScore& score, int row, const CollectedLyrics& lyrics, int offset) {
  const auto found = lyrics.find(offset);
  if (found != lyrics.end()) return found->second;
  CStyledText text;
  CChordCursor column(&score, row, offset);
  if (const char* stored = column.GetLyricText())
    text.Assign(stored);
  else
    text.AssignEncoded(std::string());
  return text;
}

bool lpHasLine(const CStyledText& text, int j) { return j >= 0 && j < text.GetLineCount(); }
bool lpIsContinuation(const CStyledText& text, int j) {
  return lpHasLine(text, j) && (text.GetLineStyle(j) & kLpStyleMask) == kLpContinuation;
}

// Whether the word's horizontal range meets the column's.
bool lpOverColumn(const RECT& word, const RECT& column) {
  return RectsMeet(RECT{column.left, word.top, column.right, word.bottom}, word);
}

// The column of a syllable among the columns from `from` on, -1 when none lies over it. A closer
// column that the next word of the line also lies over is left to that word.
int lpFindColumn(const std::vector<LpColumn>& columns, size_t from, const RECT& syllable, CTextRecognizer& r,
                 bool hasLetters) {
  int best = -1, bestDistance = 0;
  for (size_t k = from; k < columns.size(); ++k) {
    const RECT& c = columns[k].rect;
    if (!lpOverColumn(syllable, c)) {
      if (best >= 0) break;
      continue;
    }
    const int distance =
        c.left > syllable.left ? 0 : std::max(std::abs(c.right - syllable.right), std::abs(c.left - syllable.left));
    if (best >= 0) {
      if (distance >= bestDistance) break;
      if (r.HasCurrent() && hasLetters) {
        const RecognizedWord& next = r.CurrentWord();
        if (!(next.lineMarks & ocr::kLineStart) && lpOverColumn(next.rect, c)) continue;
      }
    }
    best = static_cast<int>(k);
    bestDistance = distance;
  }
  return best;
}

// The longest ink run of a page rectangle beside the recognised words, followed to its ends; the
// run starts beside the words and, with `within`, ends there too. False when there is none.
bool lpTraceRun(const RecognitionPage& page, const RECT& r, const CTextRecognizer& words, bool within, int* start,
                int* end) {
  if (IsRectEmpty(r)) return false;
  bool found = false;
  for (const auto& [a, b] : SpansBesideWords(r, words)) {
    POINT left{}, right{};
    TraceHorizontalRun(page, RECT{a, r.top, b, r.bottom}, &left, &right);
    if (left.x >= right.x || left.x < a || (within && right.x > b)) continue;
    if (found && right.x - left.x <= *end - *start) continue;
    *start = left.x;
    *end = right.x;
    found = true;
  }
  return found;
}

// The pass state of one band.
class LyricPass {
 public:
  LyricPass(CTextRecognizer& words, const CPageLocalizer& loc, CScore& score, int row, const RecognitionPage& page,
            const LyricBand& band, TextPlacementStatistics* stats)
      : score_(score), row_(row), page_(page), band_(band), stats_(stats), r_(words), loc_(loc),
        columns_(lpColumns(score, row)), base_(DefaultLineStyle()) {}

  void Run();

 private:
  // One step over the word at hand: false ends the pass.
  bool Step(RecognizedWord& w);
  // Verse line j of the new text line after committing the last one; false when no verse is free.
  bool StartTextLine();
  bool HyphenOnPage(const RECT& syllable, const CStyledText& chosen) const;
  int JoinedSyllable(const RECT& syllable, const std::string& text, int* cut) const;
  void Write(size_t chosen, const RECT& syllable, const std::string& text, const RecognizedWord& w);
  void Extender(size_t chosen, const RECT& syllable);

  CScore& score_;
  int row_;
  const RecognitionPage& page_;
  const LyricBand& band_;
  TextPlacementStatistics* stats_;
  CTextRecognizer& r_;
  const CPageLocalizer& loc_;
  std::vector<LpColumn> columns_;
  CollectedLyrics collected_;
  uint8_t base_;  // 13, or 29 with lyrics aligned to the left

  int j_ = -1;
  bool newLine_ = false;
  int split_ = -1;  // index of the last character of the word already used
  bool hyphenJoined_ = false;
  bool endsWithHyphen_ = false;
  bool hasPrevious_ = false;
  RECT previous_{};
  bool placed_ = false;
};

void LyricPass::Run() {
  r_.First();
  for (;;) {
    RecognizedWord* w = nullptr;
    if (split_ != -1) {
      r_.Step(false, true);
      w = &r_.Next(true);
    } else {
      if (!r_.HasCurrent()) break;
      w = &r_.Next(true);
    }
    if (!Step(*w)) break;
  }
  CommitCollectedLyrics(r_, score_, row_, collected_, band_.finalBand);
  int verses = 0;
  TidyVerseLines(score_, row_, &verses);
}

bool LyricPass::Step(RecognizedWord& w) {
  const RECT& a = band_.region;
  const bool fresh = split_ == -1;
  if (fresh) {
    if ((w.lineMarks & ocr::kLineStart) && (w.lineMarks & ocr::kLineEnd)) return true;
    if (w.lineMarks & ocr::kLineStart) {
      newLine_ = true;
      hyphenJoined_ = false;
      hasPrevious_ = false;
    }
    if (!RectsMeet(w.rect, a) || RectsMeet(w.rect, band_.target) || (band_.hasBelow && RectsMeet(w.rect, band_.below)) ||
        w.confidence < kLpMinConfidence)
      return true;
    RECT bar = w.rect;
    if (loc_.FindLeftoverBelow(&bar)) return true;
  }
  // The syllable: the word's text from the split on, up to its next hyphen.
  const int length = static_cast<int>(w.text.size());
  const int width = w.rect.right - w.rect.left;
  std::string text = w.text;
  RECT syllable = w.rect;
  endsWithHyphen_ = false;
  if (!fresh) {
    text.erase(0, std::min<size_t>(static_cast<size_t>(split_ + 1), text.size()));
    syllable.left = w.rect.left + width * (split_ + 1) / length;
    hyphenJoined_ = true;
  }
  if (!text.empty() && text.back() == '-') {
    text.erase(text.find_last_not_of('-') + 1);
    endsWithHyphen_ = true;
  }
  if (!text.empty() && text.front() == '-') {
    const size_t n = std::min(text.find_first_not_of('-'), text.size());
    text.erase(0, n);
    split_ += static_cast<int>(n);
    hyphenJoined_ = true;
  }
  if (text.empty()) {
    hyphenJoined_ = hyphenJoined_ || endsWithHyphen_;
    w.placed = 1;
    split_ = -1;
    return true;
  }
  if (const size_t at = text.find('-'); at != std::string::npos) {
    text.resize(at);
    split_ += static_cast<int>(at) + 1;
    endsWithHyphen_ = true;
    syllable.right = w.rect.left + width * split_ / length;
  } else if (int cut = 0; const int first = JoinedSyllable(syllable, text, &cut)) {
    // Syllables the engraver set without their hyphen, read as one word: the first goes on.
    text.resize(static_cast<size_t>(first));
    split_ += first;
    endsWithHyphen_ = true;
    syllable.right = cut;
  } else {
    split_ = -1;
  }
  if (fresh && MatchMusicalTerm(r_, score_.Bind(), row_, w.text.c_str(), w.rect, TermMode::kLyric)) {
    split_ = -1;
    return true;
  }
  const bool hasLetters = w.text.find_first_not_of('-') != std::string::npos;
  int chosen = lpFindColumn(columns_, 0, syllable, r_, hasLetters);
  if (chosen >= 0 && newLine_) {
    newLine_ = false;
    if (!StartTextLine()) return false;
  }
  // The first column whose verse line is free.
  CStyledText target;
  while (chosen >= 0) {
    target = lpColumnText(score_, row_, collected_, columns_[chosen].offset);
    if (!lpHasLine(target, j_) || lpIsContinuation(target, j_)) break;
    chosen = lpFindColumn(columns_, static_cast<size_t>(chosen) + 1, syllable, r_, hasLetters);
  }
  if (chosen >= 0 && j_ >= 0) {
    if (!hyphenJoined_ && hasPrevious_ && HyphenOnPage(syllable, target)) hyphenJoined_ = true;
    Write(static_cast<size_t>(chosen), syllable, text, w);
    Extender(static_cast<size_t>(chosen), syllable);
    placed_ = true;
  }
  hyphenJoined_ = endsWithHyphen_;
  if (j_ >= kLpMaxVerse) return false;
  if (placed_ && split_ == -1) {
    w.placed = 1;
    placed_ = false;
  }
  return true;
}

bool LyricPass::StartTextLine() {
  j_ = std::min(j_ + 1, kLpMaxVerse);
  CommitCollectedLyrics(r_, score_, row_, collected_, band_.finalBand);
  TidyVerseLines(score_, row_, &j_);
  return j_ < kLpMaxVerse;
}

// A dash between the previous syllable of the line and this one. The window is the gap between
// the two: the syllables stand on the page as read, and the middle half of the way from the one's
// left to the other's (the design's window, which assumed the words painted out) holds their
// letters and, where the gap is narrower than the syllable before it, misses the dash: on the
// engraved song pages it found the hyphens of 53 % of the syllables right against 62 % for the gap.
bool LyricPass::HyphenOnPage(const RECT& syllable, const CStyledText& chosen) const {
  const RECT& a = band_.region;
  const RECT h{previous_.right, std::max(std::max(previous_.top, syllable.top) - kLpHyphenRise, a.top), syllable.left,
               std::min({previous_.bottom, syllable.bottom, a.bottom})};
  int start = 0, end = 0;
  if (!lpTraceRun(page_, h, r_, true, &start, &end)) return false;
  return start > h.left && end < h.right && end - start > std::max((syllable.bottom - syllable.top) / 4, kLpMinHyphen) &&
         !lpIsContinuation(chosen, j_);
}

// The characters of the first syllable of a word read over the middles of two columns, each half
// of it centred under its column as syllables are (its page x in `cut`); 0 when the word is one
// syllable. Where two syllables stand close, an engraver leaves out the hyphen between them
// (LilyPond does), and the text reader reads them as one word: "moun tain" came back as "mountain"
// under the first note and nothing under the second (engraved song pages, LilyPond: 53 syllables
// of 1585 on the tune pages). The cut is where both middles put it, when they agree within half
// the line's height, at the white gap nearest there; the characters are counted in the ink's pieces
// left of it when there is one piece a character, else the cut that shares the letters' usual
// widths as the ink left and right of it shares its width is taken. Lyrics aligned to the left
// are not centred and are left as read.
int LyricPass::JoinedSyllable(const RECT& syllable, const std::string& text, int* cut) const {
  if (text.size() < 2 || base_ != DefaultLineStyle()) return 0;
  std::vector<int> middles;
  for (const LpColumn& c : columns_) {
    const int middle = (c.rect.left + c.rect.right) / 2;
    if (middle >= syllable.left && middle < syllable.right) middles.push_back(middle);
  }
  if (middles.size() < 2) return 0;
  const int height = syllable.bottom - syllable.top;
  const int fromLeft = 2 * middles[0] - syllable.left, fromRight = 2 * middles[1] - syllable.right;
  if (2 * std::abs(fromLeft - fromRight) > height) return 0;
  const int at = (fromLeft + fromRight) / 2;
  const std::vector<int> ink = InkColumns(page_, syllable);
  struct Run {
    int from, to;
  };
  std::vector<Run> gaps, pieces;
  const int n = static_cast<int>(ink.size());
  for (int x = 0; x < n;) {
    const bool white = ink[static_cast<size_t>(x)] == 0;
    int end = x;
    while (end < n && (ink[static_cast<size_t>(end)] == 0) == white) ++end;
    (white ? gaps : pieces).push_back(Run{static_cast<int>(syllable.left) + x, static_cast<int>(syllable.left) + end});
    x = end;
  }
  Run chosen{at, at};
  int distance = height / 2 + 1;
  for (const Run& g : gaps) {
    const int d = std::abs((g.from + g.to) / 2 - at);
    if (g.from > syllable.left && g.to < syllable.right && d < distance) {
      distance = d;
      chosen = g;
    }
  }
  const int length = static_cast<int>(text.size());
  int first = 0;
  if (static_cast<int>(pieces.size()) == length && chosen.to > chosen.from) {
    for (const Run& p : pieces) first += p.to <= chosen.from ? 1 : 0;
  } else {
    const auto weight = [](char c) {
      if (std::strchr("ijl.,'!", c)) return 0.5;
      if (std::strchr("ftr", c)) return 0.7;
      if (std::strchr("mwMW", c)) return 1.6;
      return c >= 'A' && c <= 'Z' ? 1.3 : 1.0;
    };
    double total = 0;
    for (const char c : text) total += weight(c);
    const double share = static_cast<double>(chosen.from - syllable.left) /
                         std::max(1, static_cast<int>(syllable.right - syllable.left) - (chosen.to - chosen.from));
    double left = 0, best = 2;
    for (int k = 1; k < length; ++k) {
      left += weight(text[static_cast<size_t>(k - 1)]);
      if (std::abs(left / total - share) < best) {
        best = std::abs(left / total - share);
        first = k;
      }
    }
  }
  if (first < 1 || first >= length) return 0;
  *cut = chosen.from;
  return first;
}

void LyricPass::Write(size_t chosen, const RECT& syllable, const std::string& text, const RecognizedWord& w) {
  previous_ = syllable;
  hasPrevious_ = true;
  const uint8_t style = static_cast<uint8_t>(base_ + (hyphenJoined_ ? 1 : 0));
  // The syllable before shows a hyphen after it exactly when this one is joined to it.
  if (chosen > 0) {
    const int before = columns_[chosen - 1].offset;
    CStyledText text0 = lpColumnText(score_, row_, collected_, before);
    if (lpHasLine(text0, j_) && !lpIsContinuation(text0, j_)) {
      text0.SetLineStyle(j_, style);
      collected_[before] = text0;
    }
  }
  const int offset = columns_[chosen].offset;
  CStyledText line = lpColumnText(score_, row_, collected_, offset);
  line.SetLine(j_, text.c_str(), &base_);
  // A syllable read with its hyphen shows it at once: the next syllable may stand on the next
  // system ("beau-" at a line's end lost its hyphen on every verse).
  if (endsWithHyphen_) line.SetLineStyle(j_, static_cast<uint8_t>(base_ + 1));
  collected_[offset] = line;
  if (stats_) {
    stats_->lyricDepth = std::max(stats_->lyricDepth, static_cast<int>(w.rect.bottom - band_.target.bottom));
    ++stats_->lyricWords;
    stats_->serif += (w.style & ocr::kWordSerif) ? 1 : 0;
    stats_->italic += (w.style & ocr::kWordItalic) ? 1 : 0;
    stats_->bold += (w.style & ocr::kWordBold) ? 1 : 0;
    stats_->underline += (w.style & ocr::kWordUnderline) ? 1 : 0;
  }
}

// An extender line drawn from the syllable: the columns under it get continuation lines.
void LyricPass::Extender(size_t chosen, const RECT& syllable) {
  if (chosen + 1 >= columns_.size()) return;
  const RECT& a = band_.region;
  const RECT e{syllable.right, std::max(syllable.top, a.top), columns_[chosen + 1].rect.left,
               std::min(syllable.bottom + kLpExtenderDrop, a.bottom)};
  int start = 0, end = 0;
  if (!lpTraceRun(page_, e, r_, false, &start, &end) || start >= end || start - e.left >= (end - start) / 2) return;
  const uint8_t continuation = static_cast<uint8_t>(base_ + 2);
  for (size_t k = chosen + 1; k < columns_.size() && columns_[k].rect.left - end < kLpExtenderReach; ++k) {
    CStyledText text = lpColumnText(score_, row_, collected_, columns_[k].offset);
    if (!text.GetLine(j_).empty()) break;
    text.SetLineStyle(j_, continuation);
    collected_[columns_[k].offset] = text;
  }
}

}  // namespace

int PlaceLyricsInBand(CTextRecognizer& words, const CPageLocalizer& loc, CScore& score, int row,
                      const RecognitionPage& page, const LyricBand& band, TextPlacementStatistics* statistics) {
  if (!words.IsInitialised()) return 0;
  LyricPass(words, loc, score, row, page, band, statistics).Run();
  return 1;
}

int CommitCollectedLyrics(CTextRecognizer& words, CScore& score, int row, CollectedLyrics& lyrics, bool finalBand) {
  CTextRecognizer* r = &words;
  if (!r->IsInitialised()) {
    lyrics.clear();
    return 1;
  }
  r->SavePosition(2);
  // The lines holding a placed word count, their words used for lyrics or of at most two
  // characters as lyric-like. A departure from the design, which counted every line of the page's
  // words holding a lyric-like word: under the last staff of a page the verse lines below the one
  // collected, not read yet, were counted, and their longer syllables outweighed it, so a voice
  // page with three or four verses lost every syllable of its last system (engraved song pages,
  // LilyPond: 238 syllables of 1585 on the tune pages).
  int lyricLike = 0, other = 0, lineLyric = 0, lineOther = 0;
  bool linePlaced = false;
  for (const RecognizedWord& w : r->Words()) {
    if (w.placed || w.text.size() <= 2)
      ++lineLyric;
    else
      ++lineOther;
    linePlaced = linePlaced || w.placed;
    if (w.lineMarks & ocr::kLineEnd) {
      if (linePlaced) {
        lyricLike += lineLyric;
        other += lineOther;
      }
      lineLyric = lineOther = 0;
      linePlaced = false;
    }
  }
  const bool accepted = finalBand ? lyricLike > other : lyricLike > other / 3;
  if (accepted) {
    for (const auto& [offset, text] : lyrics) {
      CChordCursor column(&score, row, offset);
      column.SetLyricText(text.GetLineCount() > 0 ? text.Encoded().c_str() : nullptr);
      column.SetLyricStyleIndex(1);
    }
    r->First();
    while (r->HasCurrent())
      if (r->Next(true).placed) r->RemoveLastLine();
  } else {
    for (RecognizedWord& w : r->Words()) w.placed = 0;
  }
  lyrics.clear();
  r->RestorePosition(2);
  return 1;
}

int TidyVerseLines(CScore& score, int row, int* verseCount) {
  struct Column {
    int offset;
    CStyledText text;
    bool changed = false;
  };
  std::vector<Column> columns;
  for (const LpColumn& c : lpColumns(score, row)) {
    Column column{c.offset, lpColumnText(score, row, CollectedLyrics(), c.offset)};
    columns.push_back(std::move(column));
  }
  int used[kLpMaxVerse] = {}, multi[kLpMaxVerse] = {};
  int count = 0;
  for (const Column& c : columns)
    for (int i = 0; i < kLpMaxVerse; ++i) {
      const std::string line = c.text.GetLine(i);
      if (line.empty()) continue;
      ++used[i];
      if (line.size() > 1) ++multi[i];
      count = std::max(count, i + 1);
    }
  const auto remove = [&](int i) {
    for (Column& c : columns)
      if (i < c.text.GetLineCount()) {
        c.text.RemoveLine(i);
        c.changed = true;
      }
    for (int k = i; k + 1 < kLpMaxVerse; ++k) {
      used[k] = used[k + 1];
      multi[k] = multi[k + 1];
    }
    used[kLpMaxVerse - 1] = multi[kLpMaxVerse - 1] = 0;
    --count;
  };
  for (int i = 0; i < count;) {
    if (multi[i] <= 1)
      remove(i);
    else
      ++i;
  }
  if (count >= 2) {
    int reference = 0;
    for (int i = 1; i < count; ++i)
      if (used[i] > used[reference]) reference = i;
    for (int i = 0; i < count;) {
      if (used[i] < used[reference] / 3) {
        remove(i);
        if (i < reference) --reference;
      } else {
        ++i;
      }
    }
  }
  for (Column& c : columns) {
    if (!c.changed) continue;
    CChordCursor column(&score, row, c.offset);
    column.SetLyricText(c.text.GetLineCount() > 0 ? c.text.Encoded().c_str() : nullptr);
  }
  if (verseCount) *verseCount = count;
  return 1;
}
