// Lyrics from the recognised words under a staff: words split into syllables at their hyphens,
// each syllable given to the chord column above it as a verse line, hyphens and extender lines seen
// on the page marked through the line styles, and each text line of syllables kept only when it
// looks like lyrics.
#pragma once

#include <map>

#include "platform/win_types.h"
#include "score/document/styled_text.h"

class CPageLocalizer;
class CScore;
class CTextRecognizer;
struct RecognitionPage;

// What the lyrics placed on a page were set in: the syllables written and how many carried each
// style flag of their word; how far below its staff the lowest syllable reached (page pixels).
struct TextPlacementStatistics {
  int lyricWords = 0;
  int lyricDepth = 0;
  int serif = 0, italic = 0, bold = 0, underline = 0;
};

// The lyric texts of the chord columns of one text line, as they will be written: column record
// offset in the staff stream, then its text.
using CollectedLyrics = std::map<int, CStyledText>;

// One band of the page under a staff (page pixels). The cursor row stands on the target staff.
struct LyricBand {
  RECT target{};  // the staff that receives the lyrics
  bool hasBelow = false;
  RECT below{};   // the next staff, when there is one
  RECT region{};  // where the syllables are looked for
  bool finalBand = false;
};

// The lyric pass of one band over the recognizer's words (words over a leftover stroke of the
// localizer stay); the statistics grow by the syllables written. 0 when the recognizer has read no page.
int PlaceLyricsInBand(CTextRecognizer& words, const CPageLocalizer& loc, CScore& score, int row,
                      const RecognitionPage& page, const LyricBand& band, TextPlacementStatistics* statistics);

// Writes the collected text line into the score when the words of the page's lyric-like lines
// are lyrics enough (stricter in the final band), removing the text lines of the words used; else
// frees those words for the text placement. The map is emptied. Returns 1.
int CommitCollectedLyrics(CTextRecognizer& words, CScore& score, int row, CollectedLyrics& lyrics, bool finalBand);

// Removes the verse lines of the row's staff that hold at most one syllable of two or more
// characters, then, with two or more lines, those used by fewer than a third of the columns of
// the most used one. The number of verse lines left goes to `verseCount`. Returns 1.
int TidyVerseLines(CScore& score, int row, int* verseCount);
