// Barlines across a system, measure numbers, and the repeat signs, dynamics and tempo words of a
// staff. Points are page points; row 0 is the editing row and row 3 the working row.
#pragma once

#include <cstdint>
#include <vector>

#include "score/model/score_store.h"

// Barline types (barl +22).
enum BarlineType : int { kBarSingle = 129, kBarDouble = 131, kBarFinal = 132, kBarLeftRepeat = 136,
                         kBarRightRepeat = 137, kBarDoubleRepeat = 140 };
bool BarlineStartsRepeat(int type);
bool BarlineEndsRepeat(int type);

int SystemInsertBarline(ScoreHeader* header, ShortPoint page, int type);
int SystemSetBarlineType(ScoreHeader* header, ShortPoint page, int type);
int SystemRemoveBarlineAtPoint(ScoreHeader* header, ShortPoint page);
int PartRenumberMeasures(ScoreHeader* header, int part);
// The measure number and x of every barline of the part, staff by staff in stream order, and
// their return. PutPartBarlineNumbers writes nothing and answers false when the part's barlines no
// longer match the list (another count).
std::vector<int16_t> PartBarlineNumbers(ScoreHeader* header, int part);
bool PutPartBarlineNumbers(ScoreHeader* header, int part, const std::vector<int16_t>& numbers);

// While one stands, PartRenumberMeasures on its header only notes the part: a build that inserts
// many barlines (an import) numbers each part once, at Flush or when the deferral ends, instead
// of walking the whole part after every barline.
class MeasureNumberingDeferral {
 public:
  explicit MeasureNumberingDeferral(ScoreHeader* header);
  ~MeasureNumberingDeferral();
  MeasureNumberingDeferral(const MeasureNumberingDeferral&) = delete;
  MeasureNumberingDeferral& operator=(const MeasureNumberingDeferral&) = delete;
  // Numbers the parts noted so far; the deferral goes on.
  void Flush();
  // Whether PartRenumberMeasures only noted the part (a deferral on the header stands).
  static bool Note(ScoreHeader* header, int part);

 private:
  ScoreHeader* header_;
  MeasureNumberingDeferral* outer_;
  uint64_t parts_ = 0;  // bit p: part p waits for its numbers
  bool flushing_ = false;
};

int StaffPlaceDynamic(ScoreHeader* header, ShortPoint page, int kind);
int StaffPlaceTempo(ScoreHeader* header, ShortPoint page, int kind);
int StaffPlaceRepeatSign(ScoreHeader* header, ShortPoint page, int value);
int StaffSetDynamicAtPoint(ScoreHeader* header, ShortPoint page, int kind);
int StaffSetTempoAtPoint(ScoreHeader* header, ShortPoint page, int kind);
int StaffSetRepeatSignAtPoint(ScoreHeader* header, ShortPoint page, int value);
// Removes the record of a kind at a point; with the point's x -1 its y is a record offset.
int StaffRemoveRecordOfKind(ScoreHeader* header, int kind, ShortPoint page);
int StaffRemoveDynamicAtPoint(ScoreHeader* header, ShortPoint page);
int StaffRemoveTempoAtPoint(ScoreHeader* header, ShortPoint page);
int StaffRemoveRepeatSignAtPoint(ScoreHeader* header, ShortPoint page);
int StaffRemoveTempoMarkAtPoint(ScoreHeader* header, ShortPoint page);
