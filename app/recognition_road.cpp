/*
 * Connects score documents to the ways a score can come about: from MIDI, page images, NIFF, a
 * structure or the system manager. For page images the road stores the target document in a
 * file-wide pointer, makes its store current, builds a context with the program's services and
 * starts the batch. The batch's host finds the document through that pointer, which is set back
 * when the run returns. The adapter objects hold no state of their own, so a single instance of
 * each serves the program.
 */
#include "app/recognition_road.h"

#include <QCoreApplication>

#include "score/engine/current_store.h"
#include "shell/message_box.h"
#include "shell/progress_dialog.h"
#include "app/line_output_engine.h"
#include "app/niff_import_service.h"
#include "playback/links/midi_conversion.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "platform/text.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/batch_recognition.h"
#include "recognition/symbols/recognition_context.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/score_setup_tables.h"
#include "score/tools/structure_requests.h"
#include "score/tools/system_manager_road.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "settings/settings_records.h"

namespace {

constexpr unsigned kRecognitionProgressText = 258;

// Set around the batch run in RecognizeImageFiles(); the host's page preparation and head width go
// to this document.
CEMFDoc* g_recognising = nullptr;

// The batch recognition's questions go to the document being recognised into and to the shared
// progress dialog.
class DocumentBatchHost final : public BatchRecognitionHost {
 public:
  void LoadInstruments(ScoreHeader* header) override { LoadInstrumentTable(header->instruments); }
  int PrepareImageRecognition(PageJobRecord* job, int which, int rotate) override {
    // Outside a run there is no document to prepare the page with, and the answer is 0.
    return g_recognising ? g_recognising->PrepareImageRecognition(job, which, rotate) : 0;
  }
  void TakeHeadWidth(int width) override {
    if (g_recognising) g_recognising->TakeRecognizedHeadWidth(width);
  }
  bool AskPageFailed(const std::string& text, const std::string& caption) override {
    CMessageBoxDlg box;
    // True for OK only; Cancel or any other answer counts as false.
    return box.ShowPlain(FromCp1252(caption), FromCp1252(text), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
  }
  // The text handed in is ignored and the dialog opens with text 258. The leading `::` is needed
  // because the bare name would find this member; in CloseProgress() below, the call would then
  // repeat itself without end.
  void OpenProgress(const std::string& /*text*/) override { ::OpenProgress(kRecognitionProgressText, true); }
  int ProgressText(const std::string& text) override {
    SetProgressText(FromCp1252(text));
    // Tells the caller whether the shared dialog exists, not whether the text was changed.
    return theProgressDlg ? 1 : 0;
  }
  int ProgressPos(int pos) override { return SetProgressPos(pos); }
  void CloseProgress() override { ::CloseProgress(); }
};

// The recognition's boxes, which have no owner window.
class RecognitionMessageBox final : public RecognitionMessages {
 public:
  void Show(const std::string& text, const std::string& caption, MessageIcon icon) override {
    // An icon other than Error or Warning ends in plain MB_OK, a box without a symbol.
    const unsigned type = icon == MessageIcon::Error     ? MB_ICONSTOP
                          : icon == MessageIcon::Warning ? MB_ICONEXCLAMATION
                                                         : MB_OK;
    CMessageBoxDlg box;
    box.ShowPlain(FromCp1252(caption), FromCp1252(text), type);
  }
};

// The recognition's steps on the shared progress dialog; closing the dialog stops the symbol passes.
class RecognitionProgressBar final : public RecognitionProgress {
 public:
  int GetPos() override { return GetProgressPos(); }
  void SetStep(int step) override { SetProgressStep(step); }
  void Step() override { StepProgress(); }
  // Without a dialog there is nothing to cancel.
  int OffsetPos(int delta) override { return theProgressDlg ? OffsetProgressPos(delta) : 1; }
  int SetPos(int pos) override { return theProgressDlg ? SetProgressPos(pos) : 1; }
};

class RecognitionRoads final : public ScoreRoadsService {
 public:
  // The current MIDI document into the document's score, named after it; 0 without one.
  int ConvertMidiDocument(CEMFDoc& doc, QString* midiPath, QString* midiTitle) override {
    // Names are derived only when a MIDI document is current; if either condition fails, the road
    // ends before the current store is switched.
    if (!CurrentMidiDocBase() || !DeriveScoreNamesFromMidDoc(midiPath, midiTitle)) return 0;
    SetCurrentScoreStore(doc.GetStore());
    return ConvertMidDocToScore(doc.GetStore(), doc.GetScore());
  }
  int NewScoreByRecognition(CEMFDoc& doc) override { return doc.RecognitionRoad(); }
  int RecognizeImageFiles(CEMFDoc& doc) override {
    ScoreStore* store = doc.GetStore();
    ScoreHeader* header = store ? StoreGetCurrentHeader(store) : nullptr;
    // Without a store, header or score the answer is -1, and neither the header nor the current
    // store has been touched.
    if (!header || !doc.GetScore()) return -1;
    // A header whose marker is 0 receives the marker and 300 dpi. One already marked keeps its
    // resolution, so a second run does not reset it.
    if (!Get16(header->pageFormat, page_format::kSetMarker)) {
      Put16(header->pageFormat, page_format::kSetMarker, 1);
      Put16(header->pageFormat, page_format::kDpi, 300);
    }
    // The former pointer is kept and set back afterwards, so a run started inside another gives
    // the outer one its document again.
    CEMFDoc* before = g_recognising;
    g_recognising = &doc;
    SetCurrentScoreStore(store);
    // The session of the run: the options of the settings and the program's services.
    RecognitionContext context(RecognitionOptionsOf(theScoreDocumentSettings, theScoreViewSettings));
    // The services must be in the context before the run starts, as the run is handed only the
    // context and the store.
    LendProgramServices(context);
    const int result = ::RecognizeImageFiles(context, store);
    g_recognising = before;
    return result;
  }
  int NewScoreFromNiff(CEMFDoc& doc, QString* niffPath) override {
    return NiffImportRoads().NewScoreFromNiff(doc, niffPath);
  }
  int NewScoreFromStructure(CEMFDoc& doc) override {
    // With no assembler set, the structure road answers -1 without touching the document.
    return theScoreAssembler ? BuildScoreFromStructure(doc) : -1;
  }
  int NewScoreFromSystemManager(CEMFDoc& doc) override { return BuildScoreFromSystemManager(doc); }
};

DocumentBatchHost theBatchHost;
RecognitionRoads theRoads;
RecognitionProgressBar theRecognitionProgress;
RecognitionMessageBox theRecognitionMessages;

}  // namespace

ScoreRoadsService& ProgramScoreRoads() { return theRoads; }
BatchRecognitionHost& DocumentRecognitionHost() { return theBatchHost; }
CEMFDoc* RecognisingDocument() { return g_recognising; }

// The progress and message objects are file-wide, so their addresses outlast the context of a run,
// which lives on the stack of RecognizeImageFiles().
void LendProgramServices(RecognitionContext& context) {
  context.SetProgress(&theRecognitionProgress);
  context.SetMessages(&theRecognitionMessages);
  context.SetLineOutput(&TheScoreLineOutputEngine());
}
