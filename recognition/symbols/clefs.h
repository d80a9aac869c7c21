// Clefs: the clef at the start of every staff and the smaller clefs of clef changes inside a
// staff, scored by three shape scorers (treble, bass, C clef) over candidates cut from the column
// profile of a search box.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/localizer_base.h"

struct TrBufTable;
class CPageLocalizer;
class ClefChangeHolder;

// Clef values as the clef list and the score take them; kClefValueChange marks a change inside a staff.
constexpr int kClefValueTreble = 1, kClefValueBass = 2, kClefValueMezzo = 3, kClefValueAlto = 4, kClefValueTenor = 5;
constexpr int kClefValueChange = 0x80;
// Octave clefs: treble and bass an octave up (8 over) and down (8 under).
constexpr int kClefValueTrebleUp = 6, kClefValueTrebleDown = 7, kClefValueBassUp = 8, kClefValueBassDown = 9;

// A trapezoid rule of a clef scorer over one feature: its weight, the feet (zero outside
// (lowerFoot, upperFoot)) and the shoulders (one inside [lowerShoulder, upperShoulder]).
using ClefRule = TrapezoidShape;

// The clef scorers' thresholds and rules. A scorer's score is the weighted mean of its rules; the
// values are those the scorers were designed with for their music font, features measured in
// staff heights (h) unless said otherwise. A change is measured on the page set.
struct ClefParams {
  // The staff-start decision: the best scorer wins when its score exceeds its acceptance.
  double trebleAccept = 0.64;
  double bassAccept = 0.66;
  double cAccept = 0.55;
  // A clef change inside a staff needs more: its box is smaller and crowded by notes.
  double changeAccept = 0.86;
  // Treble: top below the staff top / h, height / h, height / width, mean row ink over the staff,
  // the top quarter and the third quarter (each / width), single-stroke rows of the curl, the
  // body's sweep, the lower loop's rows crossed twice.
  ClefRule treble[9] = {{1, -0.5, 0.25, -0.25, 0.05},  {1, 0.85, 1.75, 1.0, 1.5},    {1, 1.7, 3.66, 2.1, 3.0},
                        {1, -0.25, 0.24, -0.125, 0.1}, {1, 0.01, 0.52, 0.165, 0.27}, {1, 0.22, 0.95, 0.5, 0.8},
                        {1.25, 0, 0.5, 0.1, 0.33},     {1.5, 0.05, 1.1, 0.25, 0.8},  {1.5, 0.1, 8.0, 0.75, 8.0}};
  // The first treble rule at a staff start, where the clef must reach above the staff top.
  ClefRule trebleStartTop = {1, -0.4, 0.05, -0.4, -0.2};
  // Bass: top below the staff top / h, height / h, height / width, the upper and lower row means,
  // the first and last quarters' ink / width, the ink above the middle, the lower half's leftward
  // edge, the two dots, the body's curve, the tail drawing back.
  ClefRule bass[11] = {{1, 0, 0.25, 0, 0.125},     {1, 0.33, 1.0, 0.55, 0.8},  {1, 0.8, 3.0, 1.2, 2.0},
                       {1, 1.0, 10.0, 1.45, 6.0},  {1, 0.175, 1.0, 0.38, 0.8}, {1, 0, 0.5, 0.1, 0.3},
                       {1, 0.8, 4.0, 1.05, 3.0},   {1.5, 0.15, 1.0, 0.4, 1.0}, {1.5, 0, 4.0, 1.75, 2.25},
                       {1.5, 0.05, 1.0, 0.2, 1.0}, {1.5, 0, 2.0, 0.11, 2.0}};
  // C clef: top below the staff top / h, height / h, height / width, the thick bar, the gap after
  // the bars, the balance of the right curves' inner and outer edges above and below the waist,
  // the ink across the middle third.
  ClefRule c[10] = {{1, -0.625, 0.625, -0.375, 0.375}, {1, 0.6, 1.4, 0.75, 1.2}, {1, 1.0, 2.5, 1.5, 2.0},
                    {1.5, 0.8, 1.0, 0.93, 1.0},         {1.5, 0.2, 1.0, 0.4, 0.8}, {1.25, 0, 1.0, 0.2, 1.0},
                    {1.25, 0, 1.0, 0.3, 1.0},           {1.25, 0, 1.0, 0.2, 1.0},  {1.25, 0, 1.0, 0.3, 1.0},
                    {1, 0.25, 0.9, 0.45, 0.7}};
  double cMinHeight = 0.575;  // the C clef's height ratio below which no box is scored
  // A treble clef change holds no note head: a candidate with a stack of rows whose widest run
  // reaches changeHeadWidth staff spaces, the stack at least changeHeadRows spaces tall, is a note
  // with its stem (and flag or accidental) and is not entered. Measured: a head's stack is 0.65-3
  // spaces, the clef's own (its ball and the strokes meeting the spine) 0.26-0.35 in LilyPond's
  // clefs and 0.13-0.19 in our music font. Without it the eighth notes, flags and chords that noise,
  // blur or 200 dpi made score above 0.86 went in as treble changes, took their notes with them and
  // moved every later note of a bass or C clef staff. This refuses candidates that the rule "every
  // candidate above 0.86 is a change" would enter: treble change entries on the tuned page set
  // (clean and degraded) 167 -> 115, note F1 of the degraded copies 0.269 -> 0.275, clean pages
  // 0.469 -> 0.472, no page worse; clefs.ly and our font's changes all still found.
  double changeHeadWidth = 0.8;
  double changeHeadRows = 0.55;
  // Nor does a note head start within changeHeadReach - changeHeadWidth spaces right of a clef
  // change, where an accidental's head stands (0.2-0.3 spaces away); an engraved clef change keeps
  // about a space from the next note. Measured: a head's stack within 1.5 spaces right of the naturals
  // and sharps before chords that went in as treble changes 0.66-3 spaces, right of the changes of
  // clefs.ly and our music font 0.07-0.17 (the staff lines). Tuned page set: clean F1 0.472 -> 0.480
  // (pages 04 and 08 +0.08), degraded 0.275 -> 0.277; only page 51 (0.06, read wrong for other
  // reasons) loses a note in its blurred and rotated copies.
  double changeHeadReach = 1.5;
  // Nor does it hold an open head on its stem (a chord of half notes, whose rings the solid-row
  // check above does not see): a straight column of ink changeStemRows spaces long, and beside it
  // rows crossing a ring changeHeadWidth to changeRingWidth spaces wide whose hole is at least
  // changeRingGap spaces, stacked changeHeadRows spaces. This check is not in the design. Measured:
  // abcm2ps's three half notes on one stem went in as a treble change; tuned page set: page 53
  // played F1 0.864 -> 0.949, its 200 dpi copy 0.661 -> 0.747, no page copy worse.
  double changeStemRows = 3.0;
  double changeRingWidth = 1.6;
  double changeRingGap = 0.2;
};
inline constexpr ClefParams kClefParams{};

// One search of a scorer: the stave, the box searched and the buffers used.
struct ClefScan {
  const RecognitionPage* page = nullptr;
  const StaffRecord* staff = nullptr;
  int stave = 0;
  int mode = 1;              // 1 the staff start (best candidate), 0 a clef change (enter each)
  int32_t leftLines[6] = {};   // x and the five line heights at the box's left end
  int32_t rightLines[6] = {};  // the same at its right end
  ShortRect box{};
  int h = 0;                  // staff height
  int16_t* profile = nullptr;  // the box's column profile (box width values)
  int16_t* work = nullptr;     // row profiles and the blob search: at least 4 x the box height
  int workLength = 0;
  ClefChangeHolder* changes = nullptr;  // mode 0: where candidates above the threshold go
};

// A scorer's best candidate.
struct ClefFound {
  ShortRect box{};
  double score = -1.0;
  int value = 0;  // the C clef's own value (3 to 5)
};

// What a staff start found, for the tool: the clef value, its box and each scorer's best score.
struct StartClefResult {
  int value = 0;
  int octave = 0;  // a treble or bass clef's small 8: +1 over it, -1 under it, 0 none
  ShortRect box{};
  double treble = -1.0, bass = -1.0, c = -1.0;
  ShortRect mark{};  // the 8's box when octave is set
};

// The staff start's choice from the three best scores.
int DecideStartClef(double treble, double bass, double c, int cValue);
// The C clef's value from its distance K below the staff top and D above the staff bottom.
int CClefValue(int K, int D, int h);

// The run of profile values above `level` holding `position`: position receives its start, end its
// end (exclusive) and peak the index of its largest value; the peak value, -1 when the value at
// the position is not above the level. The run bridges values between a third of the level and the
// level while their number (divided by 4 at every value above the level) stays within a quarter of
// the level.
int FindProfileRun(const int16_t* profile, int count, int level, int& position, int& end, int& peak);
// The staff's extents (x and five line heights) at the rectangle's left and right; returns
// (unit + height at left + height at right + 1) / 2.
int StaveEndsAt(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& r, int32_t* left,
                int32_t* right);
// The four spaces between the lines at the box's left (spaces[0..7]) and right (spaces[8..15])
// edge: top and bottom of each, from the upper line plus one unit to the lower line less one unit,
// relative to the box top.
void StaffSpacesAt(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& box, int16_t* spaces);

// The three scorers: in mode 1 the best candidate goes into `best` (score -1 when none); in mode 0
// every candidate above the change threshold is offered to the clef-change holder.
void ScoreTrebleClef(ClefScan& scan, ClefFound& best);
void ScoreBassClef(ClefScan& scan, ClefFound& best);
void ScoreCClef(ClefScan& scan, ClefFound& best);
// A candidate's score; the box becomes the clef's own extent. The C scorer also gives the value.
double TrebleClefFeatures(const ClefScan& scan, ShortRect& box);
double BassClefFeatures(const ClefScan& scan, ShortRect& box);
double CClefFeatures(const ClefScan& scan, ShortRect& box, int* value);

// The small 8 of an octave clef right over (+1) or under (-1) the clef's box `clef` of a staff of
// height h, 0 when there is none; `mark` (may be null) receives the 8's box.
int FindClefOctave(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& clef, int h,
                   ShortRect* mark = nullptr);
// The clef kind written for a treble or bass clef with its octave mark; other values as they are.
int OctaveClefValue(int value, int octave);

// The clef at the start of stave `stave`: its value (1 to 5, 0 none); `r` receives its box (left
// edge at least the staff start) and `result` (may be null) the scores and a treble or bass clef's
// octave mark.
int RecognizeStaffStartClef(const RecognitionPage& page, const StaffRecord& staff, int stave,
                            const TrBufTable& buffers, ShortRect& r, StartClefResult* result = nullptr);
// Clef changes in a free space of the stave, entered into the clef list with 0x80 set; returns 0.
// `sorted` is the sorted rectangle buffer (may be null). `entered` (may be null) counts the changes.
int RecognizeClefChange(CPageLocalizer& loc, const RecognitionPage& page, const StaffRecord& staff, int stave,
                        const ShortRect& space, const TrBufTable& buffers, int16_t* sorted, int* entered = nullptr);

// Clef changes of one search: candidates above the threshold only; overlapping ones compete (a later one
// replaces the held one unless the held one scores higher); the others are entered in turn.
class ClefChangeHolder {
 public:
  // Entered into the localizer's clef list.
  ClefChangeHolder(CPageLocalizer& loc, int stave, int16_t* sorted) : loc_(loc), stave_(stave), sorted_(sorted) {}
  void Offer(const ShortRect& box, double score, int value);
  // Enters the held one; the number entered so far.
  int Finish();

 private:
  void Enter();
  CPageLocalizer& loc_;
  int stave_;
  int16_t* sorted_;
  bool held_ = false;
  ShortRect box_{};
  double score_ = 0.0;
  int value_ = 0;
  int entered_ = 0;
};


// The glyph groups of a stave right of fromX (runs of columns whose ink stands above the staff
// lines', closer than one unit merged), as spaces for the clef-change search until the driver's own
// free-space search runs: at most `max` spaces; their number.
int FindGlyphSpaces(const RecognitionPage& page, const StaffRecord& staff, int fromX, const TrBufTable& buffers,
                    ShortRect* spaces, int max);
