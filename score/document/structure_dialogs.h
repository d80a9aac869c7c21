// The score-wide dialogs of the score document (Transpose, Arrange Systems, Re-link parts, Page
// Setup, Instrument and Stave Templates, System Manager, Auto Save) and the transposition they run.
// Each dialog is one call on its data; the null service answers Cancel.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "settings/settings_records.h"
#include "score/model/score_blocks.h"

class CEMFDoc;
class CEMFScore;
class CScore;

// The two pages of the Transpose sheet: what they show and what the user chose.
struct TransposeRequest {
  // First page.
  int currentMeasure = 0;                      // display measure of row 0
  int selectionFirst = 0, selectionLast = 0;   // display measures of the selection, 0 when none
  bool hasSelection = false;
  int scope = 0;                               // 0 the whole score, 1 the selection, 2 typed measures
  int typedFirst = 0, typedLast = 0;           // display measures, scope 2
  // Second page.
  int key = 0, clef = 0;                       // in force at row 0's measure
  TransposeSettings options{};
  int mode = 0;                                // 0 by interval, 1 by key, 2 diatonic
  int values[4] = {};
};

// What the transposition is asked to do, in score measures (-1: to the end).
struct TransposeRange {
  int part = 0;
  int firstMeasure = -1, lastMeasure = -1;
  int startKey = 0;                            // -2: the selection has no start measure
  int mode = 0;
  int values[4] = {};
};

// The transposer's answer.
enum class TransposeResult { kDone, kFailed, kSignatureConflict };

// The Arrange Systems dialog: its fields, the value typed for the choice.
struct ArrangeSystemsRequest {
  int gap = 0;             // below the part's template system
  int systemsOnPage = 0;   // of row 0's page
  int value = 0;
};
constexpr int kArrangeFixedSpacing = 1193;
constexpr int kArrangeSystemsPerPage = 1194;

// The Page Setup dialog in its score mode. With a score its Page Back and Page Forward move row 0
// through the pages and load each page's format.
struct PageSetupRequest {
  uint8_t format[page_format::kSize] = {};
  CEMFScore* score = nullptr;
  int scopeIndex = 0;          // 0 Score, 1 Part, 2 Page; negative: the list disabled on Score
  double indent = -1;          // the first system's, inches; -1 when none
  int indentIndex = 0;         // 0 "Do not change", n >= 1: (n - 1) x 0.5 inch
  bool printInBlack = false;
};

// The System Manager's choice of a new score with this layout (result 6).
struct SystemManagerRequest {
  int staffCount = 0;
  int staves[staff_table::kMaxEntries] = {};
  int voices[staff_table::kMaxEntries][4] = {};
  bool staffDefs = false, instruments = false, staffKinds = false, partTable = false;
  std::vector<uint8_t> staffTable, partStaffTable, kinds, instrumentTable;
};
constexpr int kSystemManagerNewScore = 6;

// The Auto Save Options dialog.
struct AutoSaveRequest {
  uint16_t minutes = 0, edits = 0;
  uint8_t mode = 0;
  QString path;
};

class StructureDialogsService {
 public:
  virtual ~StructureDialogsService() = default;
  virtual bool RunTransposeSheet(TransposeRequest& request) { (void)request; return false; }
  // kArrangeFixedSpacing or kArrangeSystemsPerPage; 2 or 0 for Cancel.
  virtual int RunArrangeSystemsDialog(ArrangeSystemsRequest& request) { (void)request; return 2; }
  // The Re-link parts dialog on copies of the system's and the part's staff tables and of the
  // instrument table; its system buttons call the document's merges. True on OK.
  virtual bool RunPartLinkingDialog(CEMFDoc& doc, std::vector<uint8_t>& systemTable,
                                    std::vector<uint8_t>& partTable, std::vector<uint8_t>& instruments) {
    (void)doc, (void)systemTable, (void)partTable, (void)instruments;
    return false;
  }
  virtual bool RunPageSetupDialog(PageSetupRequest& request) { (void)request; return false; }
  // The instrument table edited in place; `current` the template of voice 1 of row 0's staff;
  // `score` the score whose cursor the dialog's buttons move (null: a detached table).
  virtual bool RunInstrumentTemplatesDialog(CEMFScore* score, std::vector<uint8_t>& instruments, int current) {
    (void)score, (void)instruments, (void)current;
    return false;
  }
  // The staff-kind table (96 bytes and its word) edited in place.
  virtual bool RunStaveTemplatesDialog(std::vector<uint8_t>& kinds) { (void)kinds; return false; }
  // The dialog's end code (6: a new score with the chosen layout); 2 Cancel.
  virtual int RunSystemManagerDialog(CEMFDoc& doc, SystemManagerRequest& request) {
    (void)doc, (void)request;
    return 2;
  }
  virtual bool RunAutoSaveDialog(AutoSaveRequest& request) { (void)request; return false; }
};

// The transposition of a score range. Null: it fails and changes nothing.
class ScoreTransposerService {
 public:
  virtual ~ScoreTransposerService() = default;
  // The tie-pairing pass over the score before a transposition; row 0 is put back afterwards.
  virtual void PairTies(CScore& score) { (void)score; }
  // Steps the progress dialog once per staff it has done.
  virtual TransposeResult TransposeScore(CScore& score, const TransposeRange& range) {
    (void)score, (void)range;
    return TransposeResult::kFailed;
  }
};

StructureDialogsService& StructureDialogs();
StructureDialogsService* SetStructureDialogsService(StructureDialogsService* service);
ScoreTransposerService& ScoreTransposer();
ScoreTransposerService* SetScoreTransposerService(ScoreTransposerService* service);
