// What Apply to New asks for: one new score per document item, with its score parts, parts and
// voices resolved to the pieces of the open scores they come from, and the assembler that carries
// each request to the new document it builds.
#pragma once

#include <QString>
#include <map>
#include <vector>

#include "score/tools/structure_tree.h"

class CEMFDoc;
class CEMFScore;
struct MergeCursor;
struct MergeStaff;
struct MeasureSlot;

struct VoiceRequest {
  int position = -1;  // voice slot in the new staff
  int sourceVoice = -1, sourceStaff = -1, sourcePart = -1;
  CEMFDoc* sourceDocument = nullptr;
  int instrument = -1;

  CEMFScore* GetSourceScore() const;
};

struct PartRequest {
  int position = -1;  // staff index in the new score part
  int sourceStaff = -1, sourcePart = -1;
  CEMFDoc* sourceDocument = nullptr;
  int instrument = -1;
  std::vector<VoiceRequest> voices;
  QString name;

  // The part's own source, else the first voice's; (-1, -1) with none.
  CEMFScore* FindSourceScore(int* part, int* staff) const;
  CEMFScore* GetSourceScore() const { return FindSourceScore(nullptr, nullptr); }
  bool IsFromOneStaff(bool strict) const;
};

struct ScorePartRequest {
  int position = -1;
  int sourcePart = -1;
  CEMFDoc* sourceDocument = nullptr;
  std::vector<PartRequest> parts;
  QString name;

  CEMFScore* FindSourceScore(int* part) const;
  CEMFScore* GetSourceScore() const { return FindSourceScore(nullptr); }
  bool IsFromOnePart(bool strict) const;
};

struct NewScoreRequest {
  int itemIndex = -1;
  CEMFDoc* sourceDocument = nullptr;
  std::vector<ScorePartRequest> scoreParts;
  QString name;

  CEMFScore* FindSourceScore() const;
};

// Turns the (sorted, validated) result tree into requests.
int BuildRequests(const StructureSource& source, const StructureTree& result, std::vector<NewScoreRequest>& requests);

// The title of a new score named `name`: its number raised by one (Song01.enf -> Song02.enf, Score ->
// Score1.ENF) until no title in `taken` has it.
QString StructureScoreTitle(const QString& name, const std::vector<QString>& taken);

class ScoreAssembler {
 public:
  ScoreAssembler();
  ~ScoreAssembler();
  ScoreAssembler(const ScoreAssembler&) = delete;
  ScoreAssembler& operator=(const ScoreAssembler&) = delete;

  // One new score document per request, each through File New with the structure bit set.
  int CreateScores(const std::vector<NewScoreRequest>& requests);

  // The measure merge of a score part whose pieces come from several source score parts
  // (measure_merge.cpp): the part is the current one of the new score's row 0, its StaffTable
  // filled. 1 on success, 0 when a page, a system or a score edit failed.
  int BuildScorePartByMeasures(const ScorePartRequest& request);
  // The widths and measure steps of the next target system of width W and staff height H, planned
  // on a copy of the cursor; 0 when the plan reaches the sources' end (the last system).
  int PlanSystem(const MergeCursor& cursor, int width, int height, std::vector<MeasureSlot>* plan) const;
  // Barlines at the planned widths across row 0's last system and the measures copied into them;
  // the last advance's result.
  int FillSystem(MergeCursor& cursor, const std::vector<MeasureSlot>& plan);
  // Clef and key (and on the score part's first system the time signature) at the system's start.
  void InsertSystemStartSigns(const MergeCursor& cursor, bool firstSystem);
  // The requested voices of the merge staff's current source measure into row 0's target measure
  // between two record offsets; 0 when refused.
  int CopyMeasure(int start, int end, int step, const MergeStaff& staff);
  // Voices renumbered into their requested slots, notes marked for beaming beamed again.
  int FinishRebuiltPart(int part, const MergeCursor& cursor);
  // Every score part opens with the first score part's time signature (more than one part).
  void UnifyStartingTimeSignatures();

  NewScoreRequest request;
  CEMFDoc* document = nullptr;
  std::map<const CEMFScore*, std::vector<int>> textStyleMaps, staffKindMaps;
  bool instrumentsChanged = false;
};

// The score of a source document that is still open; null otherwise.
CEMFScore* OpenSourceScore(CEMFDoc* doc);

// The assembler of the running Score Structure command; null otherwise.
extern ScoreAssembler* theScoreAssembler;

// Fills the new, empty document with the score of theScoreAssembler's request; 0 on failure.
int BuildScoreFromStructure(CEMFDoc& doc);
