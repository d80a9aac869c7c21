/*
 * Turns a list of image files and PDFs into one saved score without the program's windows.
 * BuildToolPageList makes a flat list in which a part's heading, an item with page number 0, comes
 * before the items of its pages. BatchRecognize splits and measures that list, makes a score store
 * and installs it and a BtHost as the current ones for the length of the run. Both are taken down
 * again before the function returns. The directory of converted PDFs is declared before the list
 * and so outlives it, since the list's items name files inside it.
 */
#include "batch_tool.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/line_output_engine.h"
#include "app/services.h"
#include "score/engine/current_store.h"
#include "settings/settings_records.h"
#include "image/import/pdf_import.h"
#include "image/document/recognition_page_list.h"
#include "image/document/recognition_page_preparer.h"
#include "image/page/page_holder.h"
#include "platform/resources.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/batch_recognition.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/recognition_context.h"
#include "score/document/emf_score.h"
#include "score/document/recognition_page_job.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"

namespace {

// The score document's part of the run: the page list's prepare step and the progress texts.
class BtHost final : public BatchRecognitionHost {
 public:
  explicit BtHost(CRecognitionPageList& list) : preparer_(list) {}
  void LoadInstruments(ScoreHeader* header) override { LoadInstrumentTable(header->instruments); }
  int PrepareImageRecognition(PageJobRecord* job, int which, int rotate) override {
    return PrepareRecognitionPageJob(preparer_, job, which, rotate);
  }
  void OpenProgress(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  // Answers 1 for every text, so nothing printed here changes the answer the run gets.
  int ProgressText(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }

 private:
  RecognitionPagePreparer preparer_;
};

// The pages of an image file (a PDF converted first), each an entry; false with a message when
// the file cannot be listed.
bool BtAddFile(const std::string& file, QTemporaryDir& converted, CRecognitionPageList& list) {
  QString path = QString::fromLocal8Bit(file.c_str());
  if (QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
    // The entries listed so far serve as a file name that stays unique, because each file listed
    // adds at least one entry. With only a heading listed the first PDF becomes 1.tif; if it has 3
    // pages, the next one in that part becomes 4.tif.
    const QString tiff = converted.filePath(QStringLiteral("%1.tif").arg(list.Count()));
    if (!converted.isValid() || !ImportPdf(path, tiff, false)) {
      std::fprintf(stderr, "recognize: %s: PDF to Tiff conversion failed\n", file.c_str());
      return false;
    }
    // From here on a PDF is handled as its TIFF, while the messages still begin with the name the
    // user gave.
    path = tiff;
  }
  int pages = 0;
  const int result = CountImageFilePages(QFile::encodeName(path).constData(), &pages);
  if (result != 0 || pages <= 0) {
    std::fprintf(stderr, "recognize: %s: %s\n", file.c_str(),
                 ImageFileRefusalText(path, result).toLocal8Bit().constData());
    return false;
  }
  // Pages count from 1 because 0 marks a heading: a file of 3 pages adds items 1, 2 and 3.
  for (int p = 1; p <= pages; ++p) list.Append(new RecognitionPageItem(path, p, nullptr));
  return true;
}

}  // namespace

int BuildToolPageList(const std::vector<std::string>& args, QTemporaryDir& converted, CRecognitionPageList& list) {
  const auto part = [&](const QString& name) { list.Append(new RecognitionPageItem(name, 0, new CRecognitionPageList)); };
  bool inPart = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--part") {
      if (i + 1 >= args.size()) return 2;
      // The extra step of i takes the name along with the option, so it is not listed as a file in
      // the next round.
      part(QString::fromLocal8Bit(args[++i].c_str()));
      inPart = true;
      continue;
    }
    if (!inPart) {
      // Loose pages form one part named by their first file, up to the last '.'.
      const QString name = QFileInfo(QString::fromLocal8Bit(args[i].c_str())).fileName();
      const int dot = name.lastIndexOf(QLatin1Char('.'));
      // Testing for a dot after position 0 keeps a name such as ".tif" whole; "a.b.tif" becomes
      // "a.b", and a name without a dot gives -1 and stays as it is.
      part(dot > 0 ? name.left(dot) : name);
      inPart = true;
    }
    // The first file that cannot be listed ends the build, leaving the entries made so far in the
    // list.
    if (!BtAddFile(args[i], converted, list)) return 1;
  }
  if (list.Count() == 0) return 2;
  return 0;
}

int BatchRecognize(const std::string& out, const std::vector<std::string>& args) {
  QTemporaryDir converted;
  CRecognitionPageList list;
  // Returning here needs no clean-up, as no store or host has been installed yet.
  if (const int code = BuildToolPageList(args, converted, list)) return code;
  // Said before starting: the pages after a part's 64th would all fail.
  for (const RecognitionPartSize& p : RecognitionPartSizes(list))
    if (p.pages > kMaxPartPages)
      std::fprintf(stderr, "recognize: a score part holds at most %d pages: part \"%s\" has %d and goes on in %d more parts\n",
                   kMaxPartPages, p.name.toLocal8Bit().constData(), p.pages, (p.pages - 1) / kMaxPartPages);
  // Splitting follows the message so that the sizes reported are those of the parts as given. With
  // 64 pages to a part, 130 pages go on in (130 - 1) / 64 = 2 more parts, and exactly 128 in 1.
  SplitLongRecognitionParts(list);
  RecognitionPagePreparer(list).MeasurePages();
  ScoreStore* store = ScoreStoreCreate();
  AttachProgramStore(store);
  SetCurrentScoreStore(store);
  ScoreHeader* h = ScoreStoreInit(store);
  Put16(h->pageFormat, page_format::kSetMarker, 1);
  Put16(h->pageFormat, page_format::kDpi, 300);
  BtHost host(list);
  // The host is a local object, so the previous one is kept and put back before this function
  // ends.
  BatchRecognitionHost* previousHost = SetBatchRecognitionHost(&host);
  std::vector<BatchPartReport> report;
  int result = 0;
  {
    CEMFScore engine(store, h);  // the line output writes through the score's engine
    // The inner block ends the context first and then the engine, both while the store they work
    // on still exists.
    RecognitionContext context(RecognitionOptionsOf(theScoreDocumentSettings, theScoreViewSettings));
    context.SetLineOutput(&TheScoreLineOutputEngine());
    result = RecognizeImageFiles(context, store, &report);
  }
  SetBatchRecognitionHost(previousHost);
  for (const BatchPartReport& p : report)
    std::printf("part \"%s\": recognised %d, failed %d, retried for skew %d\n", p.name.c_str(), p.recognised,
                p.failed, p.retried);
  int code = 0;
  // Only a negative result prevents saving. A run in which some pages failed is still written,
  // with the failures shown in the report above.
  if (result < 0) {
    std::fprintf(stderr, "recognize: the batch recognised no score\n");
    code = 1;
  } else if (!CEMFScore(store).WriteEnf(QString::fromLocal8Bit(out.c_str()))) {
    std::fprintf(stderr, "recognize: %s could not be written\n", out.c_str());
    code = 1;
  }
  // The current-store pointer is cleared before the store is destroyed, so it never points at a
  // freed one.
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
  return code;
}
