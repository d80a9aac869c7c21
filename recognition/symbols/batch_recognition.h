// Batch recognition: the entries of a recognition page list (score parts and their pages) become
// the parts and pages of one score; a page refused for skew is rotated and tried once more, and a
// failing page asks whether to go on.
#pragma once

#include <string>
#include <vector>

struct PageJobRecord;
struct ScoreHeader;
struct ScoreStore;
class RecognitionContext;

// What the batch asks of the score document, the progress dialog and the user. The null host has
// no entry, shows nothing and answers OK.
class BatchRecognitionHost {
 public:
  virtual ~BatchRecognitionHost() = default;
  // The score's instrument table, loaded before the run.
  virtual void LoadInstruments(ScoreHeader* /*header*/) {}
  // The document's prepare step: `which` 0 the first entry, 0x7FFF the next one; with `rotate` 1 the
  // current entry again, rotated by the skew measure `which`. 0 when there is no further entry, 1
  // for a score-part entry (the job's path holds the part's name), 2 for a page entry.
  virtual int PrepareImageRecognition(PageJobRecord* /*job*/, int /*which*/, int /*rotate*/) { return 0; }
  // After a recognised page: the page's mean note-head width.
  virtual void TakeHeadWidth(int /*width*/) {}
  // The failed-page question (OK and Cancel): true for OK.
  virtual bool AskPageFailed(const std::string& /*text*/, const std::string& /*caption*/) { return true; }
  virtual void OpenProgress(const std::string& /*text*/) {}
  // 0 when the dialog is gone (the user cancelled).
  virtual int ProgressText(const std::string& /*text*/) { return 1; }
  virtual int ProgressPos(int /*pos*/) { return 1; }
  virtual void CloseProgress() {}
};
BatchRecognitionHost* SetBatchRecognitionHost(BatchRecognitionHost* host);
BatchRecognitionHost& TheBatchRecognitionHost();

// What happened to each part of a run.
struct BatchPartReport {
  std::string name;
  int recognised = 0, failed = 0, retried = 0;
};

// Recognises the page list into the store's current score, every page in the session given (its
// options decide how the parts' staves are matched): the number of pages recognised, or -1 when
// the run was cancelled from the progress dialog, when a part ends without a recognised page and no
// earlier page succeeded, or when the score cannot be put at its start. Playback re-rendering, undo
// and journal recording are off during the run and back on after it, on every way out. `report`
// (may be null) receives a line per part.
int RecognizeImageFiles(RecognitionContext& context, ScoreStore* store, std::vector<BatchPartReport>* report = nullptr);

// The page just recognised (cursor row 0's page) enlarged to the job's minimum size in inches with
// its content centred, its format in dots per inch; the part's format follows it.
void FitRecognizedPage(ScoreHeader* header, const PageJobRecord& job);

// After a part's last page (row at page depth or below in the part): the part's staff table from
// its largest system, every system's staves matched onto it (from the top with `fromTop`, the
// PartLinking option, else from the bottom), and the staves' names and instruments.
void SetUpPartStaves(ScoreHeader* header, int row, int kind, bool fromTop);
