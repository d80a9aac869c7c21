// recognize: runs the recognition stages built so far on a page image and prints what they found.
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/services.h"
#include "recognition/page/barlines.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "image/import/pdf_import.h"
#include "image/tiff_page.h"

namespace {

constexpr char kHelp[] = R"(usage: recognize --staves-json PAGE.tif [--page N]

Loads page N (1-based, default 1) of a TIFF file (or of a PDF file, converted into a temporary
TIFF file first), finds its staves, systems and barlines and prints JSON:

{
  "resolution": dpi used (300 when the file gives none),
  "width": page width, "height": page height,
  "skew": page skew measure (horizontal run per pixel of drift, 0 when level),
  "staves": [ one object per staff, top first:
    { "system": 1-based system the staff belongs to (staves joined at their left ends),
      "left": left x, "right": right x,
      "left_lines": the y of its five lines (top first) at its left end,
      "right_lines": the same at its right end,
      "spacing": line spacing, "thickness": median staff-line thickness,
      "skew": the staff's drift: y of its top line at the right end minus at the left end
              (0 for staves shorter than 16/6 inch),
      "links": link flags, "group": group flags,
      "barline_threshold": black pixels of a plain staff column,
      "barline_links": barline link flags: 2 traced through its group, 4 barline pieces
                       continue into the next staff, 8 they come from the previous one,
      "barlines": the staff's barlines, index by index across its group, each
                  [left, top, right, bottom, kind];
                  kind bits: 1 start line, 2 thin, 4 thick, 8 at the staff start, 16 repeat
                  dots beside it, 64 and 128 marks for the page assembly,
      "gap_pieces": barline pieces found in the gap above the staff, in the same form (32:
                    a piece left of the staff start); on the first staff of a group the
                    pieces of all its gaps, merged,
      "start_marks": 1 a brace end at the staff start, 2 a brace middle in the gap above,
      "brace": brace link (4 to the next staff, 8 from the previous),
      "bracket": bracket link (4 to the next staff, 8 from the previous) } ]
}
Later recognition stages add their findings to this output.
)";

// Median vertical run length of the staff's lines at its sample positions.
int LineThickness(const RecognitionPage& page, const StaffRecord& staff) {
  std::vector<int> runs;
  for (int k = 0; k < staff.samples(); ++k) {
    const int32_t* s = staff.sample(k);
    for (int j = 1; j <= 5; ++j) {
      int y = s[j], end = 0;
      if (NextColumnRun(page, y, end, s[0]) == 0) runs.push_back(end - y);
    }
  }
  if (runs.empty()) return 0;
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

void PrintEntries(const BarlineArray* array, int row) {
  std::printf("[");
  if (array) {
    const BarlineEntry* entries = array->row(row);
    for (int j = 1; j < BarlineArray::Count(entries); ++j) {
      const BarlineEntry& e = entries[j];
      std::printf("%s[%d, %d, %d, %d, %d]", j > 1 ? ", " : "", e.left, e.top, e.right, e.bottom, e.kind);
    }
  }
  std::printf("]");
}

void PrintLines(const int32_t* sample) {
  std::printf("[%d, %d, %d, %d, %d]", sample[1], sample[2], sample[3], sample[4], sample[5]);
}

int StavesJson(const std::string& path, int pageNumber) {
  TiffPage image;
  std::string error;
  if (!LoadTiffPage(path, pageNumber - 1, image, error)) {
    std::fprintf(stderr, "recognize: %s\n", error.c_str());
    return 1;
  }
  RecognitionPage page;
  SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi);
  const StaffList* list = page.staffList;
  std::printf("{\n  \"resolution\": %d,\n  \"width\": %d,\n  \"height\": %d,\n  \"skew\": %d,\n  \"staves\": [",
              page.dpi, image.width, image.height, list ? list->skew : 0);
  int system = 0;
  for (int i = 0; list && i < list->count; ++i) {
    const StaffRecord& s = list->staves[i];
    if (!(s[kStaffLinks] & 8)) ++system;
    std::printf("%s\n    {\"system\": %d, \"left\": %d, \"right\": %d, \"left_lines\": ", i ? "," : "", system,
                s[kStaffLeftX], s[kStaffRightX]);
    PrintLines(s.sample(0));
    std::printf(", \"right_lines\": ");
    PrintLines(s.lastSample());
    std::printf(", \"spacing\": %d, \"thickness\": %d, \"skew\": %d, \"links\": %d, \"group\": %d",
                s[kStaffSpacing], LineThickness(page, s), s[kStaffDrift], s[kStaffLinks], s[kStaffGroup]);
    std::printf(",\n     \"barline_threshold\": %d, \"barline_links\": %d, \"barlines\": ", s[kStaffBarThreshold],
                s[kStaffBarlineFlags]);
    PrintEntries(page.barlines.bars, i);
    std::printf(",\n     \"gap_pieces\": ");
    PrintEntries(page.barlines.gaps, i);
    std::printf(", \"start_marks\": %d, \"brace\": %d, \"bracket\": %d}", s[kStaffStartMarks], s[kStaffBraceLink],
                s[kStaffBracketLink]);
  }
  std::printf("\n  ]\n}\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  std::string path;
  int page = 1;
  bool staves = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--staves-json" && i + 1 < argc) {
      staves = true;
      path = argv[++i];
    } else if (arg == "--page" && i + 1 < argc) {
      page = std::atoi(argv[++i]);
    } else {
      std::fputs(kHelp, stderr);
      return 2;
    }
  }
  if (!staves || page < 1) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  // A PDF is converted into a temporary folder, no questions asked.
  QTemporaryDir converted;
  if (QFileInfo(QString::fromLocal8Bit(path.c_str())).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
    const QString tiff = converted.filePath(QStringLiteral("page.tif"));
    if (!converted.isValid() || !ImportPdf(QString::fromLocal8Bit(path.c_str()), tiff, false)) {
      std::fprintf(stderr, "recognize: %s: PDF to Tiff conversion failed\n", path.c_str());
      return 1;
    }
    path = tiff.toLocal8Bit().toStdString();
  }
  return StavesJson(path, page);
}
