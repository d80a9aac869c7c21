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

  NewScoreRequest request;
  CEMFDoc* document = nullptr;
  std::map<const CEMFScore*, std::vector<int>> textStyleMaps, staffKindMaps;
  bool instrumentsChanged = false;
};

// The assembler of the running Score Structure command; null otherwise.
extern ScoreAssembler* theScoreAssembler;

// Fills the new, empty document with the score of theScoreAssembler's request; 0 on failure.
int BuildScoreFromStructure(CEMFDoc& doc);
