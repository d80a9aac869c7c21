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
class CScoreEngine;

// The two pages of the Transpose sheet: what they show and what the user chose.
struct TransposeRequest {
  // What the pages show.
  CScoreEngine* score = nullptr;               // staff names, keys and clefs at a measure
  int currentStaffId = -1;                     // row 0's staff, -1 above staff depth
  int firstMeasure = 1, lastMeasure = 1;       // display measures of the part's first and last
  int selectionFirst = 0, selectionLast = 0;   // display measures of the selection, 0 when none
  bool hasSelection = false;
  int key = 0, clef = 1;                       // in force at the current system's first measure
  TransposeSettings options{};                 // the Type page's remembered choices, saved on OK
  // What the user chose: the Limits page.
  int scope = 0;                               // 0 the whole score, 1 the selection, 2 typed measures
  int typedFirst = 0, typedLast = 0;           // display measures, scope 2
  int staff = 0;                               // 0 every staff, else 1 + the chosen staff's identifier
  int voice = 0;                               // 0 every voice, else 1 + the voice
  // The Type page.
  int mode = 1;                                // 0 clef, 1 key, 2 pitch
  int values[4] = {};                          // the chosen clef (clef mode) or key, direction, half steps, octaves
};

// What the transposition is asked to do: the transposer's settings and its three arguments.
struct TransposeRange {
  int part = 0;
  int firstMeasure = -1, lastMeasure = -1;     // score measures; first -1: the whole part, last -1: to its end
  int startKey = 0, newKey = 0;                // the key in force at the range's start, the one chosen
  int oldClef = 1;                             // in force at the current system's first measure
  int staff = -1;                              // a staff identifier; -1 every staff, -2 staves with selected records
  int voice = -1;                              // -1 every voice, 0-3
  bool adjustStems = false, moveRests = false, transposeSymbols = true;
  int mode = 1;                                // 0 clef, 1 key, 2 pitch
  int strategy = 1;                            // 0 "Keep Line-Space", 1 "Link Accidentals to Key"
  // Clef mode: the new clef, octaves; key mode: new key - start key, direction; pitch mode: half
  // steps, direction (unused). c: ask for a new chord symbol.
  int a = 0, b = 0, c = 0;
};

// The transposer's answer. A conflict of signatures is kept for the interface; nothing reports one.
enum class TransposeResult { kDone, kFailed, kSignatureConflict, kCancelled };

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
  // The Score Structure command over the open scores: its dialog and, on Apply to New, one new
  // score per document of the result. Null: Cancel.
  virtual void RunScoreStructure(CEMFDoc& doc) { (void)doc; }
};

// The transposition of a score range. Null: it fails and changes nothing.
class ScoreTransposerService {
 public:
  virtual ~ScoreTransposerService() = default;
  // The tie-pairing pass over the score before a transposition; row 0 is put back afterwards.
  virtual void PairTies(CScoreEngine& score) { (void)score; }
  // Steps the progress dialog once per staff it has done; kCancelled when the user closed it (what
  // was done stays for the caller to undo).
  virtual TransposeResult TransposeScore(CScoreEngine& score, const TransposeRange& range) {
    (void)score, (void)range;
    return TransposeResult::kFailed;
  }
};

// What the Transpose sheet shows of row 0's part and staff (the score, staff, measures, selection,
// the key and clef of the current system's first measure); the options are left as they are.
void PrepareTransposeRequest(CScoreEngine& score, TransposeRequest& request);
// The transposer's range for the sheet's answer, on row 0's part.
TransposeRange TransposeRangeFor(CScoreEngine& score, const TransposeRequest& request);

StructureDialogsService& StructureDialogs();
StructureDialogsService* SetStructureDialogsService(StructureDialogsService* service);
ScoreTransposerService& ScoreTransposer();
ScoreTransposerService* SetScoreTransposerService(ScoreTransposerService* service);
