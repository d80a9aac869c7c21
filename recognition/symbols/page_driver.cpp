#include "recognition/symbols/page_driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ocr/text_recognizer.h"
#include "recognition/page/barline_assembly.h"
#include "recognition/page/page_job.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/score_systems.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/meter_of_measures.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/symbol_driver.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/score_removal.h"
#include "score/model/score_store.h"

namespace {

// The bits of every row past the page width become background.
void pdSetPadding(const BilevelPageImage& image) {
  const int full = image.width / 8, rest = image.width % 8;
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = image.rows + size_t(y) * size_t(image.stride);
    if (rest) row[full] |= static_cast<uint8_t>(0xFF >> rest);
    for (int b = full + (rest ? 1 : 0); b < image.stride; ++b) row[b] = 0xFF;
  }
}

}  // namespace

int BuildRunLengthPage(RecognitionPage& page, const BilevelPageImage& image) {
  if (!image) return 0;
  pdSetPadding(image);
  return SetUpPageStaves(page, image.rows, image.width, image.height, image.dpi);
}

int RecognizePage(RecognitionContext& context, ScoreStore* store, ScoreHeader* header, PageJobRecord* job) {
  if (!store || !header || !job) return 0;
  job->skewOut = 0;
  if (!job->image) return 0;
  // A page scanned finer than recognition works at is recognised reduced, in its own buffer; the
  // caller's page comes back into the job at the end.
  std::vector<uint8_t> reduced;
  const BilevelPageImage given = job->image;
  ReduceToWorkingResolution(job->image, reduced);
  const BilevelPageImage& image = job->image;
  // Before the text reader wraps the rows, so that it reads the cleaned page as well.
  DespeckleMusicPage(image.rows, image.width, image.height);
  RecognitionPage page;
  context.LendTo(page);
  context.store = store;
  struct Ended {
    RecognitionContext& context;
    RecognitionPage& page;
    PageJobRecord* job;
    const BilevelPageImage& given;
    ~Ended() {
      context.store = nullptr;
      EndTextRecognition(context.Text());
      context.Localizer().Reset();
      page.FreeBuffers();
      job->image = given;
    }
  } ended{context, page, job, given};
  if (job->text && BeginTextRecognition(context.Text(), image.packed, job->language, nullptr)) context.MarkTextAreas();
  if (!ScoreInsertPage(store, header, kNextIndex)) return 0;
  uint8_t* format = CursorGetPageFormatSlot(header, 0);
  if (!format) return 0;
  const int values[12] = {1, 4, 0, 3, image.dpi, 4, image.width, image.height, 100, 100, 100, 100};
  for (int i = 0; i < 12; ++i) Put16(format, size_t(2 * i), values[i]);
  if (uint8_t* text = PageGetText(header, 0)) {
    std::memset(text, 0, 256);
    std::memcpy(text, job->path, std::min<size_t>(255, strnlen(job->path, sizeof job->path)));
  }
  PageSetNumberValue(header, 0, job->pageNumber);
  RecognitionProgress& progress = context.Progress();
  progress.OffsetPos(10);
  const int found = BuildRunLengthPage(page, image);
  if (uint8_t* checked = CursorGetPageFormatSlot(header, 0)) Put16(checked, 2 * 4, page.dpi);  // as the set-up checked it
  if (!progress.OffsetPos(80)) return 0;
  ScoreSetRecognitionUnit(header, page.unit);
  int result = 0;
  if (found > 0 && page.staffList) {
    if (page.staffList->skew != 0 && job->allowSkewRefusal) {
      job->skewOut = page.staffList->skew;
      return 0;
    }
    result = GroupStavesIntoSystems(store, header, page) ? 1 : 0;
  }
  CursorLeaveSystem(header, 0);
  if (result != 1) return 0;
  if (!AssemblePage(page, store, header, job->endings ? 1 : 0)) return 0;
  HandBarlinesToLocalizer(context.Localizer(), page);
  result = RecognizeSymbols(context, header, page, job);
  // A first page whose time signature was not read (or that shows none) takes the meter its
  // measures add up to, rather than 4/4. Not in the design, which leaves such a page in 4/4: a
  // typeface whose digits no rule knows padded every 3/4 measure with a silent beat.
  if (result) TakeMeterOfMeasures(header);
  if (CursorGetDepth(header, 0) >= kDepthPart) PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
  return result;
}
