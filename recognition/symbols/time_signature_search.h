// Time signatures at the start of every system and at bars, with one vote per system, and key
// changes (new accidentals, cancelling naturals) at bars.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

struct ScoreHeader;
class CPageLocalizer;
struct TrBufTable;

// Time values: 0 none, the two signs, otherwise upper x 256 + lower.
constexpr int kTimeCut = 2, kTimeCommon = 4;

// A stave's positions: [0] where the search starts, [1..8] after each key accidental; [8] then
// becomes the time signature's rectangle.
struct StavePositions {
  ShortRect r[9] = {};
};

// The system vote: the winning values (b, c as the grouped-sign list takes them) and counts.
struct TimeVote {
  int upper = 0, lower = 0, sign = 0;       // winners
  int upperCount = 0, lowerCount = 0, signCount = 0;
  int b = 0, c = 0;                          // recorded values; both 0 when nothing wins
  bool isSign = false;
};

// The vote over the staves' time values (counters indexed 1 to 19; ties to the larger index, 3
// before 8 and 9 on equal counts). True when a sign or a pair wins.
bool TimeSignatureVote(const int* values, int staves, TimeVote& vote);

// Every system of the page: the start time signatures found after the keys, voted on and entered
// into the grouped-sign list. keys and times are per page stave; votes (may be null) receives each
// system's vote, at most maxVotes. Returns 1.
int TimeSignaturePass(CPageLocalizer& loc, ScoreHeader* header, int row, const RecognitionPage& page,
                      StavePositions* positions, const int* keys, int* times, const TrBufTable& buffers,
                      TimeVote* votes = nullptr, int maxVotes = 0);
// A key change and a time signature at x on stave `stave`, entered into the localizer's lists: 1
// when either was found.
int KeyAndTimeChangeAtBar(CPageLocalizer& loc, const RecognitionPage& page, int stave, int x, const int* clefs,
                          int* keys, int* times, StavePositions* positions, const TrBufTable& buffers);

// The time value of what follows the rectangle (its right edge is the search start); on a find the
// rectangle becomes the time signature's. At a staff's start (`staffStart`) a pair that does not
// read is read once more from the first column with ink beyond the staff lines before its tall
// strokes, a 3 without ball ends taken.
int FindTimeSignature(const RecognitionPage& page, ShortRect& rect, int16_t* buffer, const StaffRecord& staff,
                      bool staffStart = false);
// The time value of the glyph at the rectangle's left (between two key accidentals), 0 when it is
// no time signature.
int TimeSignatureAhead(const RecognitionPage& page, const ShortRect& rect, int16_t* buffer, const StaffRecord& staff);
// 0 when a barline stands in the rectangle, else non-zero.
int BarlineAhead(const RecognitionPage& page, const ShortRect& rect, int16_t* buffer, const StaffRecord& staff);
// 1 when the rectangle holds the sign; lines are the five line heights at it.
int VerifyCutTimeSign(const RecognitionPage& page, const ShortRect& rect, const int* lines, int16_t* buffer);
int VerifyCommonTimeSign(const RecognitionPage& page, const ShortRect& rect, const int* lines, int16_t* buffer);
