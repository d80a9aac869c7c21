// The tempo curve of a score: a sorted list of tempo entries tied to a measure and a position in
// it. The entries the user drew are stored in the score header's tempo table; the rest are derived
// from the tempo marks, tempo records and gradual changes written in the staves. Playback takes
// the changes measure by measure; the tempo pane lays the curve over one stave.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "playback/graph_data.h"
#include "score/model/controller_graph.h"

class CScore;
struct ScoreHeader;

#pragma pack(push, 1)
struct TempoEntry {
  int16_t nMeasure;
  uint32_t dX;
  int16_t nValue;
  uint8_t bFlags;
  uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(TempoEntry) == 10, "a tempo entry is 10 bytes on disk and in the header's table");

namespace tempo_entry {
constexpr uint8_t kKindMask = 0x03, kUser = 0, kGradual = 1, kMark = 2, kEdited = 0x04, kFurther = 0x80;
constexpr int kStaffShift = 3;
constexpr uint8_t kStaffMask = 0x78;
constexpr int kMinTempo = 30, kMaxTempo = 200, kUnknown = 29;
}  // namespace tempo_entry

// The header's tempo table as entries; false (nothing read) when its length does not fit the block.
bool ReadTempoTable(const ScoreHeader* header, std::vector<TempoEntry>* out);

class CGrCtTempoBuffer : public ControllerTempoBuffer {
 public:
  explicit CGrCtTempoBuffer(CScore* score = nullptr);
  ~CGrCtTempoBuffer() override;

  // ControllerTempoBuffer
  void AttachScore(CScore* score, int derive) override;
  bool HasEntries() const override { return !entries_.empty(); }
  void ClearEntries() override;
  // Normalises by a fraction given in tenths.
  int ApplyValue(int tenths) override;
  void StoreEntries() override;
  void SetMode(int value) override { autoBuild_ = value; }
  void ShowDump() override;

  void LoadEntries(int derive);
  int InsertUserEntry(int measure, uint32_t dX, int value);
  // -1 after an overwrite, else the insertion index.
  int InsertEntry(const TempoEntry& entry, bool adjust);
  int RemoveEntries(int firstMeasure, int endMeasure, bool derivedOnly, int staffId, int mark);
  void RebuildMeasureIndex();
  int GetTempoAt(int measure, uint32_t dX) const;
  int GetNextTempoEntry(int staffId, int firstMeasure, int endMeasure, int* index, uint32_t* dX, int* value,
                        int* atStart) const;
  int NormalizeTempo(double fraction);
  // On the score's current version: a commit replaces the header the buffer was attached to.
  void RenumberFromScore(int part, int before);
  void FollowCurrentVersion();
  void Assign(const CGrCtTempoBuffer& other);

  // The stave side.
  void AttachStave(uint8_t* stave, uint32_t scorePos);
  void AttachStaveRow(uint8_t* stave, int row, uint32_t scorePos);
  void ResetStaveRange();
  void CopyGraphTo(CGrCtGraphData& list) const;
  void ApplyStaveEdits(const CGrCtGraphData& list);
  void UpdateFromStave(uint8_t* stave, int staffId, int row, int firstMeasure, int endMeasure, int mark);
  int CurrentValueAt(double x);
  // First and last (excluded) measure of a stave; whether it holds a gradual change start.
  struct BarRange {
    int first = -1, last = -1;
    bool gradual = false;
  };
  static BarRange GetStaveBarRange(const uint8_t* stave);
  enum Mode { kWrite, kDisplay };
  void BuildStaveGraph(uint8_t* stave, int row, Mode mode, int firstMeasure, int endMeasure);
  struct Position {
    int measure;
    uint32_t dX;
  };
  Position InterpolatePosition(int64_t prevTotal, int b, int64_t c, int prevX, int64_t e, int64_t f, int g, int64_t h,
                               int nextX, int x) const;
  void AddGradualChange(int staffId, int startMeasure, uint32_t startDX, const uint8_t* startRecord, int endMeasure,
                        uint32_t endDX, const uint8_t* endRecord, Mode mode);

  const std::vector<TempoEntry>& Entries() const { return entries_; }
  const std::map<int, int>& MeasureIndex() const { return measureIndex_; }
  CGrCtGraphData* Graph() { return graph_.get(); }
  int defaultTempo() const { return defaultTempo_; }
  // The header attached to (compared only: it may have been freed since).
  const ScoreHeader* Header() const { return header_; }
  int firstBar() const { return firstBar_; }
  int lastBar() const { return lastBar_; }
  int currentValue() const { return currentValue_; }
  uint32_t tolerance = 0;
  int enabled = 1;

 private:
  void ComputeStaveStartValue();
  CGrCtGraphData& EnsureGraph();
  int StaveWidth() const;
  int StaffIdOf(int row) const;

  int autoBuild_ = 0;
  ScoreHeader* header_ = nullptr;
  CScore* score_ = nullptr;
  int xMin_ = 0, xMax_ = 0;
  int defaultTempo_ = 120;
  int currentValue_ = tempo_entry::kUnknown;
  std::unique_ptr<CGrCtGraphData> graph_;
  uint32_t scorePos_ = 0xFFFFFFFFu;
  int row_ = 0;
  std::vector<TempoEntry> entries_;
  std::map<int, int> measureIndex_;
  std::map<uint64_t, uint32_t> renumbering_;
  std::map<int, int64_t> measureLengths_;
  uint8_t* stave_ = nullptr;
  int firstBar_ = -1, lastBar_ = -1;
  int entryCursor_ = -1;
};

// The score's buffer, when the score has an enabled one.
CGrCtTempoBuffer* ScoreTempoBuffer(ScoreHeader* header);
int HasTempoBuffer(ScoreHeader* header);
int ScoreReloadTempoBuffer(ScoreHeader* header);
int ScoreUpdateTempoFromStave(ScoreHeader* header, uint8_t* stave, int staffId, int row, int firstMeasure,
                              int endMeasure, int mark);
int ScoreGetNextTempoEntry(ScoreHeader* header, int staffId, int firstMeasure, int endMeasure, int* index,
                           uint32_t* dX, int* value, int* atStart);
int ScoreRenumberTempo(ScoreHeader* header, int part, int before);

// The controller service's tempo side: the real tempo buffer, and the measure renumbering passed to
// it. Its pane manager is the null one.
class TempoBufferGraphs : public ControllerGraphService {
 public:
  std::unique_ptr<ControllerTempoBuffer> CreateTempoBuffer(CScore* score) override;
  void NotifyTempoGraphRenumbering(ScoreHeader* header, int part, int state) override;
};
ControllerGraphService& PlaybackControllerGraphs();
