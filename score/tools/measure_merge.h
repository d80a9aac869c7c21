// The measure merge of a rebuilt score part: the sources of its staves walked measure by measure in
// step (measures matched by the numbers their barlines carry), the widths of each target system
// planned from the widest source measures, and the cursors that keep each source's place.
#pragma once

#include <cstdint>
#include <vector>

class CEMFDoc;
class CEMFScore;
struct PartRequest;
struct ScorePartRequest;

// One measure of one staff of a source score. Seeking a number inside the current span needs no
// search; any other number is located anew from the staff's first system (source row 3 moves).
struct MeasureCursor {
  int span = 1;        // numbers still covered from `number` on
  int number = 0;      // from 1; 0 when not found
  int staff = -1;      // staff index in the source score part's StaffTable
  int found = 0;
  CEMFScore* score = nullptr;
  int part = -1, page = -1, system = -1, staffInSystem = -1;
  int startOffset = -1, endOffset = -1;  // the records that open and close the measure

  // True when measure n was found (n > 0).
  bool Seek(int n);
  // Width in score units between the opening and the closing barline (to the staff's end at "send").
  int GetWidth() const;
  // Row 3 of the source on the measure's staff; its stream, null when the position is gone.
  uint8_t* Enter() const;
  // Bytes of records between the opening and the closing record.
  int ContentBytes() const;
};

struct VoiceSource {
  CEMFDoc* document = nullptr;
  int part = -1, staff = -1;
  int voice = -1;       // -1: the staff itself
  int endNumber = 0;    // the number on the staff's last barline (one past its last measure)
  bool valid = false;   // the current measure was found
  int index = -1;       // voice slot in the merge staff
  MeasureCursor current, next;

  void Init(CEMFDoc* doc, int scorePart, int sourceStaff, int sourceVoice, int slot);
  void SeekMeasure(int n);
};

// One staff of the rebuilt part, from one part request: element 0 the part's own source staff,
// then one element per voice request.
struct MergeStaff {
  CEMFDoc* document = nullptr;
  int part = -1, staff = -1;
  bool oneSource = true;  // every voice comes from the staff's own source staff
  uint32_t voiceFlags[4] = {};
  int endNumber = 0;
  bool content = false;
  std::vector<VoiceSource> sources;
  // The clef and key last opened a target system with.
  mutable int clef = 1, key = 0;

  void Init(const PartRequest& request);
  bool SeekMeasure(int n);
  // The widest source measure that runs from a to b; 0 at once when such a measure is (nearly) empty.
  int MeasureWidth(int a, int b) const;
  // The first valid voice source, null when none.
  const VoiceSource* FirstValid() const;
};

struct MergeCursor {
  int current = 0, next = 0, end = 0;
  int currentMeasure = 0;
  bool more = false;
  std::vector<MergeStaff> staffs;

  explicit MergeCursor(const ScorePartRequest& request);
  // 0 when the step reaches the end number (finished), else 1.
  int Advance(int step);

 private:
  void Recompute();
};

struct MeasureSlot {
  int width = 0;  // score units
  int step = 1;   // measure numbers the target measure advances
};

// Source measures with fewer bytes of records between their barlines count as empty: their width
// does not plan a target measure.
constexpr int kEmptyMeasureBytes = 93;

// Makes the new score's changes so far one score edit (the pages laid out anew); false when the
// commit was refused.
bool CommitStructureEdit(CEMFDoc& doc);
