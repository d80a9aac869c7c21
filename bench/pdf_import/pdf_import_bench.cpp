// PDF to Group 4 TIFF at 350 dpi (goal: under 1 s per page), and loading an A4 300-dpi page
// with its 25 % display image.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "image/image_api.h"
#include "image/import/pdf_import.h"
#include "image/page/page_image.h"

namespace {

// Times PDF to TIFF conversion and the loading of a bilevel page on input generated before each
// timed loop. The files live in a temporary directory that is removed when the benchmark returns.
// The page count feeds both the PostScript generator and the per-page counter, which keeps the two
// in step.
constexpr int kPdfPages = 4;

// Four A4 pages of eight staves with note heads, as PostScript.
QByteArray MusicPostScript() {
  QByteArray ps = "%!PS\n/staff { /y exch def 0.8 setlinewidth 0 1 4 { 8 mul y add dup 60 exch moveto 535 exch lineto stroke } for } def\n";
  std::mt19937 random(3);
  for (int page = 0; page < kPdfPages; ++page) {
    for (int s = 0; s < 8; ++s) {
      const int y = 80 + 96 * s;
      ps += QByteArray::number(y) + " staff\n";
      for (int n = 0; n < 24; ++n)
        ps += "newpath " + QByteArray::number(80 + static_cast<int>(random() % 440)) + " " +
              QByteArray::number(y - 8 + static_cast<int>(random() % 48)) + " 4 0 360 arc fill\n";
    }
    ps += "showpage\n";
  }
  return ps;
}

void BM_PdfToG4Tiff(benchmark::State& state) {
  QTemporaryDir dir;
  const QString ps = dir.filePath(QStringLiteral("music.ps")), pdf = dir.filePath(QStringLiteral("music.pdf"));
  QFile file(ps);
  file.open(QIODevice::WriteOnly);
  file.write(MusicPostScript());
  // Closing flushes the buffered PostScript to disk before the interpreter opens it by name.
  file.close();
  RunPdfInterpreter({QStringLiteral("bench"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                     QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + pdf, ps});
  const QString tiff = PdfTiffPath(pdf);
  for (auto _ : state) {
    if (!ConvertPdfToTiff(pdf, tiff)) state.SkipWithError("conversion failed");
  }
  // The rate multiplies pages by iterations and divides by time, and the inversion turns it into
  // seconds per page: 3 iterations in 6 s give 12 / 6 = 2 pages a second, shown as 0.5.
  state.counters["s_per_page"] =
      benchmark::Counter(kPdfPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PdfToG4Tiff)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadPageWithDisplayImage(benchmark::State& state) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("page.tif")));
  ImageRecord page{};
  CreateImage(&page, 3508, 2480, IMAGE_BILEVEL);
  SetImageXResolution(&page, 300);
  SetImageYResolution(&page, 300);
  // Staff tops run from 250 to 3250, eleven staves in all; the last one's lowest line ends at row
  // 3352, inside the 3508 rows.
  for (int top = 250; top + 200 < 3508; top += 300)
    for (int line = 0; line < 5; ++line)
      for (int y = top + 25 * line; y < top + 25 * line + 3; ++y)
        for (int x = 150; x < 2330; ++x) SetBilevelPixel(GetImageRow(&page, y), x);
  ImgSave(path.constData(), &page, IMG_FORMAT_TIFF_G4);
  FreeImageData(&page);
  for (auto _ : state) {
    CPageImage loaded;
    loaded.LoadPage(path.constData(), 1, 0);
    loaded.SetZoom(25);
    benchmark::DoNotOptimize(loaded.GetDisplayImage());
  }
}
BENCHMARK(BM_LoadPageWithDisplayImage)->Unit(benchmark::kMillisecond);

}  // namespace
