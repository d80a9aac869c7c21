// Clefs: the clef at the start of every staff and the smaller clefs of clef changes inside a
// staff, scored by three shape scorers (treble, bass, C clef) over candidates cut from the column
// profile of a search box.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

struct TrBufTable;
class ClefChangeHolder;

// Clef values as the clef list and the score take them; kClefValueChange marks a change inside a staff.
constexpr int kClefValueTreble = 1, kClefValueBass = 2, kClefValueMezzo = 3, kClefValueAlto = 4, kClefValueTenor = 5;
constexpr int kClefValueChange = 0x80;

// Thresholds of the staff-start decision and of a clef change.
constexpr double kTrebleClefAccept = 0.64, kBassClefAccept = 0.66, kCClefAccept = 0.55;
constexpr double kClefChangeAccept = 0.86;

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
  ShortRect box{};
  double treble = -1.0, bass = -1.0, c = -1.0;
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

// The clef at the start of stave `stave`: its value (1 to 5, 0 none); `r` receives its box (left
// edge at least the staff start) and `result` (may be null) the scores.
int RecognizeStaffStartClef(const RecognitionPage& page, const StaffRecord& staff, int stave,
                            const TrBufTable& buffers, ShortRect& r, StartClefResult* result = nullptr);
// Clef changes in a free space of the stave, entered into the clef list with 0x80 set; returns 0.
// `sorted` is the sorted rectangle buffer (may be null). `entered` (may be null) counts the changes.
int RecognizeClefChange(const RecognitionPage& page, const StaffRecord& staff, int stave, const ShortRect& space,
                        const TrBufTable& buffers, int16_t* sorted, int* entered = nullptr);

// Clef changes of one search: candidates above the threshold only; overlapping ones compete (a later one
// replaces the held one unless the held one scores higher); the others are entered in turn.
class ClefChangeHolder {
 public:
  ClefChangeHolder(int stave, int16_t* sorted) : stave_(stave), sorted_(sorted) {}
  void Offer(const ShortRect& box, double score, int value);
  // Enters the held one; the number entered so far.
  int Finish();

 private:
  void Enter();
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
