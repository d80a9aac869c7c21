/*
 * Runs files through the score document's own new-document road and then carries out the commands
 * that road posted. DtHost and DtFinishing wrap the program's services: one collects posted
 * commands, the other times the clean-up passes, and both pass the remaining work on.
 * DocumentRecognize hands the page list over through a static slot of CEMFDoc, lets OnNewDocument
 * do the recognition, then handles the commands and writes the score. The order matters, because
 * the commands work on the finished score and can change it before it is saved.
 */
#include "document_tool.h"

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "batch_tool.h"
#include "image/document/recognition_page_list.h"
#include "platform/testing/scoped_service.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/unify_choices.h"
#include "settings/settings_records.h"
#include "text_placement_tool.h"

namespace {

constexpr unsigned kUnifyAfterRecognition = 61473, kSystemReport = 61479;
// ApplicationSettings: the dropped-voices question and its answer, the unify question, the report.
constexpr uint32_t kAskDroppedVoices = 0x10000, kContinueWithDroppedVoices = 0x20000, kAskUnify = 0x100000,
                   kShowSystemReport = 0x200000;

const char* DtPassName(int pass) {
  static const char* const kNames[] = {"match guitar chords", "stem ends", "signatures", "join voices",
                                       "notes, slurs and ties at system ends", "beams and slurs", "stem notes",
                                       "final pass"};
  // A pass number outside 0 to 7 gives "?" instead of reading beyond the table.
  return pass >= 0 && pass < 8 ? kNames[pass] : "?";
}

// The road's questions without windows: the posted commands kept for the tool to run, every
// other answer the program's.
class DtHost final : public ScoreDocumentHost {
 public:
  explicit DtHost(ScoreDocumentHost& program) : program_(program) {}
  uint32_t& AppModeBits() override { return program_.AppModeBits(); }
  uint32_t NowMinutes() override { return program_.NowMinutes(); }
  // Only stores the command; the tool handles the stored ones in posting order once the road has
  // returned.
  void PostMainCommand(unsigned id) override { posted.push_back(id); }
  std::vector<unsigned> posted;

 private:
  ScoreDocumentHost& program_;
};

// The program's clean-up passes, each printed with its time.
class DtFinishing final : public RecognitionFinishingService {
 public:
  explicit DtFinishing(RecognitionFinishingService& program) : program_(program) {}
  void RunPass(CEMFDoc& doc, int pass, int tolerance) override {
    QElapsedTimer timer;
    timer.start();
    program_.RunPass(doc, pass, tolerance);
    // The temporary tolerance text lives until the end of this printf statement, so its pointer
    // stays valid for the call. Nanoseconds divided by 1e6 give milliseconds: 2500000 prints as
    // 2.5 ms.
    std::printf("finishing: %s%s %.1f ms\n", DtPassName(pass),
                pass == kJoinVoices ? QStringLiteral(" (tolerance %1)").arg(tolerance).toLatin1().constData() : "",
                static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }

 private:
  RecognitionFinishingService& program_;
};

}  // namespace

int DocumentRecognize(const std::string& out, const std::vector<std::string>& args) {
  QTemporaryDir converted;
  auto pages = std::make_unique<CRecognitionPageList>();
  if (const int code = BuildToolPageList(args, converted, *pages)) return code;
  // Continue after dropped voices, unify as the settings say, the report shown (and closed).
  uint32_t& flags = theApplicationSettings.flags;
  flags = (flags & ~(kAskDroppedVoices | kAskUnify)) | kContinueWithDroppedVoices | kShowSystemReport;
  // OnNewDocument takes no arguments, so the list has to be in this slot before the call; the slot
  // is emptied again whether or not the road succeeds.
  CEMFDoc::PagesToRecognize() = std::move(pages);

  // Both wrappers take hold of the program's services before they are installed themselves.
  // Fetched afterwards, the service would be the wrapper, and its calls would go round in a
  // circle.
  DtHost host(DocumentHost());
  DtFinishing finishing(RecognitionFinishing());
  ScopedService<ScoreDocumentHost> hostInstalled(SetScoreDocumentHost, &host);
  ScopedService<RecognitionFinishingService> finishingInstalled(SetRecognitionFinishingService, &finishing);

  // The installed host passes this reference through, so the bit is set in the program's own mode
  // word and must be cleared on failure too.
  uint32_t& bits = DocumentHost().AppModeBits();
  bits |= app_mode::kRecognition;
  CEMFDoc doc;
  bool made = false;
  QElapsedTimer timer;
  timer.start();
  {
    const ScopedTextPlacementChoice placement;
    // The score is asked for only if the document was made, and the code after the failure return
    // relies on it being there.
    made = doc.OnNewDocument() && doc.GetScore();
  }
  bits &= ~app_mode::kRecognition;
  CEMFDoc::PagesToRecognize().reset();
  if (!made) {
    std::fprintf(stderr, "Recognition failed or canceled\n");
    return 1;
  }
  std::printf("road: %.1f ms\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
  // Commands with other numbers are passed over without a message.
  for (unsigned id : host.posted) {
    if (id == kUnifyAfterRecognition) {
      // The modified flag is cleared for a moment so that it shows whether unifying changed
      // anything. The earlier state is then merged back: a document already modified stays so even
      // when "nothing unified" is printed.
      const bool modified = doc.IsModified();
      doc.SetModifiedFlag(false);
      doc.UnifyAfterRecognition(nullptr);  // not asked: the settings answer
      std::printf("unify after recognition: %s\n", doc.IsModified() ? "unified" : "nothing unified");
      doc.SetModifiedFlag(modified || doc.IsModified());
    } else if (id == kSystemReport) {
      // The report shown and closed.
      const SystemReportNumbers n = CountSystemReport(doc.GetScore()->GetHeader());
      // Whether the report is due is read before it is closed, and the numbers are printed only in
      // that case.
      const bool reported = doc.ShowsSystemReport();
      doc.FollowSystemReport(kReportClosed, false);
      if (reported)
        std::printf("system report: %d systems on %d pages; largest %d staves in %d systems, first on page %d; "
                    "smallest %d staves in %d systems, first on page %d\n",
                    n.systems, n.pages, n.largestStaves, n.largestSystems, n.largestPage, n.smallestStaves,
                    n.smallestSystems, n.smallestPage);
    }
  }
  MeasureRecognisedTexts(*doc.GetScore());
  // Only a return of exactly 1 counts as written.
  if (doc.GetScore()->WriteEnf(QString::fromLocal8Bit(out.c_str())) != 1) {
    std::fprintf(stderr, "recognize: %s could not be written\n", out.c_str());
    return 1;
  }
  return 0;
}
