#include "batch_tool.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/line_output_engine.h"
#include "app/settings/settings_records.h"
#include "image/import/pdf_import.h"
#include "image/tiff_page.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/batch_recognition.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/recognition_stages.h"
#include "score/document/emf_score.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"

namespace {

// One entry of the page list: a part (page 0) or a page of a file.
struct BtEntry {
  std::string path;
  int page = 0;
};

// The page image turned by `degrees` about its centre (nearest pixel, background outside).
void BtRotate(TiffPage& image, double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  std::vector<uint8_t> out(image.bits.size(), 0xFF);
  const double cx = image.width / 2.0, cy = image.height / 2.0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const double dx = x - cx, dy = y - cy;
      const int sx = static_cast<int>(std::lround(cx + c * dx - s * dy));
      const int sy = static_cast<int>(std::lround(cy + s * dx + c * dy));
      if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) continue;
      const uint8_t bit = 0x80 >> (sx % 8);
      if (!(image.bits[size_t(sy) * size_t(image.stride) + size_t(sx / 8)] & bit))
        out[size_t(y) * size_t(image.stride) + size_t(x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
  image.bits.swap(out);
}

// The document's prepare step over the tool's list.
class BtHost final : public BatchRecognitionHost {
 public:
  explicit BtHost(std::vector<BtEntry> entries) : entries_(std::move(entries)) {}
  void LoadInstruments(ScoreHeader* header) override { LoadInstrumentTable(header->instruments); }
  int PrepareImageRecognition(PageJobRecord* job, int which, int rotate) override {
    if (rotate) return Load(job, -std::atan(1.0 / which) * 180.0 / M_PI);
    at_ = which == 0 ? 0 : at_ + 1;
    if (at_ >= entries_.size()) return 0;
    const BtEntry& e = entries_[at_];
    *job = PageJobRecord{};
    std::snprintf(job->path, sizeof job->path, "%s", e.path.c_str());
    if (e.page == 0) return 1;
    return Load(job, 0.0);
  }
  void OpenProgress(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  int ProgressText(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }

 private:
  int Load(PageJobRecord* job, double degrees) {
    const BtEntry& e = entries_[at_];
    TiffPage image;
    std::string error;
    if (!LoadTiffPage(e.path, e.page - 1, image, error)) {
      std::fprintf(stderr, "recognize: %s: %s\n", e.path.c_str(), error.c_str());
      packed_.clear();
    } else {
      if (degrees != 0.0) BtRotate(image, degrees);
      packed_.assign(48, 0);
      const int32_t fields[3] = {40, image.width, image.height};
      std::memcpy(packed_.data(), fields, sizeof fields);
      packed_[12] = packed_[14] = 1;
      const int32_t ppm = image.dpi > 0 ? image.dpi * 39 : 0;
      std::memcpy(packed_.data() + 24, &ppm, 4);
      std::memcpy(packed_.data() + 28, &ppm, 4);
      packed_[44] = packed_[45] = packed_[46] = 0xFF;
      packed_.insert(packed_.end(), image.bits.begin(), image.bits.end());
    }
    std::snprintf(job->path, sizeof job->path, "%s", e.path.c_str());
    job->pageNumber = e.page;
    job->pageImage = packed_.empty() ? nullptr : packed_.data();
    job->staffSizeClass = 2;
    job->endings = (theScoreDocumentSettings.recognitionFlags & kRecognizeEndings) ? 1 : 0;
    job->triplets = (theScoreDocumentSettings.recognitionFlags & 0x80) ? 1 : 0;
    return 2;
  }

  std::vector<BtEntry> entries_;
  size_t at_ = 0;
  std::vector<uint8_t> packed_;
};

// The pages of a TIFF file (a PDF converted first), each an entry.
bool BtAddFile(const std::string& file, QTemporaryDir& converted, std::vector<BtEntry>& entries) {
  std::string path = file;
  if (QFileInfo(QString::fromLocal8Bit(file.c_str())).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
    const QString tiff = converted.filePath(QStringLiteral("%1.tif").arg(entries.size()));
    if (!converted.isValid() || !ImportPdf(QString::fromLocal8Bit(file.c_str()), tiff, false)) {
      std::fprintf(stderr, "recognize: %s: PDF to Tiff conversion failed\n", file.c_str());
      return false;
    }
    path = tiff.toLocal8Bit().toStdString();
  }
  TiffPage probe;
  std::string error;
  int pages = 0;
  while (LoadTiffPage(path, pages, probe, error)) ++pages;
  // An unreadable file stays one entry: its page fails and the run asks as for any page.
  for (int p = 1; p <= std::max(1, pages); ++p) entries.push_back(BtEntry{path, p});
  return true;
}

}  // namespace

int BatchRecognize(const std::string& out, const std::vector<std::string>& args) {
  QTemporaryDir converted;
  std::vector<BtEntry> entries;
  bool inPart = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--part") {
      if (i + 1 >= args.size()) return 2;
      entries.push_back(BtEntry{args[++i], 0});
      inPart = true;
      continue;
    }
    if (!inPart) {
      // Loose pages form one part named by their first file, up to the last '.'.
      const QString name = QFileInfo(QString::fromLocal8Bit(args[i].c_str())).fileName();
      const int dot = name.lastIndexOf(QLatin1Char('.'));
      entries.push_back(BtEntry{(dot > 0 ? name.left(dot) : name).toLocal8Bit().toStdString(), 0});
      inPart = true;
    }
    if (!BtAddFile(args[i], converted, entries)) return 1;
  }
  if (entries.empty()) return 2;
  ScoreStore* store = ScoreStoreCreate();
  SetCurrentScoreStore(store);
  ScoreHeader* h = ScoreStoreInit(store);
  Put16(h->pageFormat, page_format::kSetMarker, 1);
  Put16(h->pageFormat, page_format::kDpi, 300);
  BtHost host(entries);
  BatchRecognitionHost* previousHost = SetBatchRecognitionHost(&host);
  LineOutputEngine* previousLines = SetLineOutputEngine(&TheScoreLineOutputEngine());
  LocalizerStages* previousStages = SetLocalizerStages(&TheRecognitionStages());
  std::vector<BatchPartReport> report;
  int result = 0;
  {
    CEMFScore engine(store, h);  // the line output writes through the score's engine
    result = RecognizeImageFiles(store, &report);
  }
  SetLocalizerStages(previousStages);
  SetLineOutputEngine(previousLines);
  SetBatchRecognitionHost(previousHost);
  for (const BatchPartReport& p : report)
    std::printf("part \"%s\": recognised %d, failed %d, retried for skew %d\n", p.name.c_str(), p.recognised,
                p.failed, p.retried);
  int code = 0;
  if (result < 0) {
    std::fprintf(stderr, "recognize: the batch recognised no score\n");
    code = 1;
  } else if (!CEMFScore(store).WriteEnf(QString::fromLocal8Bit(out.c_str()))) {
    std::fprintf(stderr, "recognize: %s could not be written\n", out.c_str());
    code = 1;
  }
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
  return code;
}
