/*
 * Runs text recognition over a page or an area of it and prints the words, grouped into lines, as
 * JSON. The page's resolution is checked and, if need be, replaced before the recognizer starts.
 * On request a second pass over the same page gathers the library's raw events through callbacks
 * into a shared list, and zone images are saved to a folder. Errors go to stderr, so stdout holds
 * JSON alone.
 */
#include "text_json.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/crop_paste.h"
#include "image/image_api.h"
#include "image/image_list.h"
#include "image/page_resolution.h"
#include "image/text_recognizer_service.h"
#include "ocr/image_list.h"
#include "ocr/library_report.h"
#include "ocr/page_zones.h"
#include "ocr/text_recognizer.h"
#include "ocr/zone_ocr.h"
#include "text_lines_json.h"

namespace {

// The callbacks receive no object of the caller, so they collect into this shared list. TextJson
// empties it before each collection.
std::vector<std::string> g_events;

// Each event becomes a small JSON array of code and value. For an output image the value is a
// pointer, so its size is printed instead; for a character the value is the character itself.
int RecordEvent(int32_t code, intptr_t value) {
  char line[64];
  if (code == ocr::kOutImage) {
    const auto* image = reinterpret_cast<const ImageRecord*>(value);
    std::snprintf(line, sizeof line, "[9, \"image %dx%d\"]", GetImageWidth(image), GetImageHeight(image));
  } else if (code == ocr::kOutChar) {
    std::snprintf(line, sizeof line, "[0, %s]", Quoted(std::string(1, static_cast<char>(value))).c_str());
  } else {
    std::snprintf(line, sizeof line, "[%d, %ld]", code, static_cast<long>(value));
  }
  g_events.push_back(line);
  return 0;
}

void RecordBox(uint8_t, int32_t confidence, int32_t left, int32_t top, int32_t width, int32_t height) {
  char line[96];
  std::snprintf(line, sizeof line, "[\"box\", %d, %d, %d, %d, %d]", confidence, left, top, width, height);
  g_events.push_back(line);
}

// The library's raw event stream over the page or the area, as the recognizer would get it.
void CollectEvents(ImageRecord* page, const TextJsonOptions& options) {
  ocr::SetOutputMode(ocr::kOutputFull);
  // The setters return the callback that was in place, which is set again once the pass is over.
  const ocr::OutputCallback output = ocr::SetOutputCallback(RecordEvent);
  const ocr::CharBoxCallback boxes = ocr::SetCharBoxCallback(RecordBox);
  if (!options.hasArea) {
    OcrPage(page, 0);
  } else if (ImageRecord* copy =
                 ImgCrop(page, options.area.left, options.area.top, options.area.Width(), options.area.Height())) {
    // The library works on a cropped copy, which is freed here. If the crop fails, no events are
    // collected.
    OcrAreaFull(copy, 0);
    ImgDelete(copy);
  }
  ocr::SetOutputCallback(output);
  ocr::SetCharBoxCallback(boxes);
}

void PrintWord(const RecognizedWord& w, bool first) {
  std::printf("%s\n      {\"text\": %s, \"rect\": [%d, %d, %d, %d], \"point_size\": %d, \"style\": %d, "
              "\"baseline\": %d, \"confidence\": %d, \"line_marks\": %d}",
              first ? "" : ",", Quoted(w.text).c_str(), w.rect.left, w.rect.top, w.rect.right, w.rect.bottom,
              w.pointSize, w.style, w.baseline, w.confidence, w.lineMarks);
}

}  // namespace

int CheckTextPageResolution(ImageRecord* page) {
  const int x = GetImageXResolution(page), y = GetImageYResolution(page);
  // Both axes must be in range for the page's own value to stand; then the page is left as it is.
  if (PageResolutionInRange(x) && PageResolutionInRange(y)) return x;
  // The staff interval is measured on rows where a clear bit is black; the page's set bit is.
  const int width = GetImageWidth(page), height = GetImageHeight(page);
  const auto stride = static_cast<ptrdiff_t>(GetImageStride(page));
  // The inverted copy keeps the page's stride, so padding bytes are flipped as well and the row
  // layout stays the same. A page without rows gives an empty buffer, passed on as null.
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<size_t>(std::max(height, 0)));
  for (int r = 0; r < height; ++r) {
    const uint8_t* from = GetImageRow(page, r);
    for (ptrdiff_t b = 0; b < stride; ++b) rows[static_cast<size_t>(r * stride + b)] = static_cast<uint8_t>(~from[b]);
  }
  std::string message;
  const int used = CheckedMusicPageResolution(x, rows.empty() ? nullptr : rows.data(),
                                              stride, width, height, &message);
  if (!message.empty()) std::fprintf(stderr, "recognize: %s\n", message.c_str());
  // Both axes get the value used, so later steps that ask the page for its resolution agree with
  // the returned one.
  SetImageXResolution(page, used);
  SetImageYResolution(page, used);
  return used;
}

bool ParseArea(const std::string& text, RECT* area) {
  int v[4];
  char tail = 0;
  // The fifth conversion catches trailing text: "1,2,3,4x" yields 5 and is refused, as are fewer
  // than four numbers.
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) return false;
  // The numbers are left, top, width and height, so "10,20,300,40" becomes the rectangle 10, 20,
  // 310, 60. On refusal the caller's area is untouched.
  if (v[0] < 0 || v[1] < 0 || v[2] <= 0 || v[3] <= 0) return false;
  *area = MakeRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
  return true;
}

int TextJson(const std::string& path, const TextJsonOptions& options) {
  uint16_t compression = 0;
  ItemList* pages = ocr::ReadImageFilePages(path.c_str(), &compression, nullptr);
  // Page numbers count from 1, list entries from 0.
  ImageRecord* page = pages ? GetListItem(pages, options.page - 1) : nullptr;
  if (!page) {
    std::fprintf(stderr, "recognize: %s: cannot read page %d as a bilevel image\n", path.c_str(), options.page);
    if (pages) FreeImageList(pages);
    return 1;
  }
  const int resolution = CheckTextPageResolution(page);
  const TextRecognizerService* previous = SetTextRecognizer(&TheOcrTextRecognizer());
  CTextRecognizer recognizer;
  // The trace hooks are the recognizer's own.
  const ocr::ReadingScope reading(recognizer.Reading());
  if (!options.dumpZones.empty()) {
    if (!QFileInfo(QString::fromLocal8Bit(options.dumpZones.c_str())).isDir()) {
      std::fprintf(stderr, "recognize: %s: no such folder for the zone images\n", options.dumpZones.c_str());
      FreeImageList(pages);
      return 1;
    }
    ocr::SetOcrTrace(true);
    ocr::SetOcrZoneDumpFolder(options.dumpZones);
  }
  // Failure is assumed until the recognizer has run.
  int result = 1;
  if (BeginTextRecognition(recognizer, page->dib, options.language, options.hasArea ? &options.area : nullptr) &&
      recognizer.Run()) {
    result = 0;
    std::printf("{\"width\": %d, \"height\": %d, \"resolution\": %d, \"lines\": [", GetImageWidth(page),
                GetImageHeight(page), resolution);
    bool firstLine = true, open = false, firstWord = true;
    RECT box{};
    std::vector<const RecognizedWord*> line;
    // Prints the collected words as one line, with the union of their boxes and their texts joined
    // by single spaces, then empties the list. An empty list prints nothing, which makes the extra
    // call after the loop harmless.
    const auto flush = [&] {
      if (line.empty()) return;
      box = line.front()->rect;
      for (const RecognizedWord* w : line) UnionRect(&box, box, w->rect);
      std::printf("%s\n  {\"box\": [%d, %d, %d, %d], \"text\": ", firstLine ? "" : ",", box.left, box.top, box.right,
                  box.bottom);
      std::string text;
      for (const RecognizedWord* w : line) text += (text.empty() ? "" : " ") + w->text;
      std::printf("%s, \"words\": [", Quoted(text).c_str());
      firstWord = true;
      for (const RecognizedWord* w : line) {
        PrintWord(*w, firstWord);
        firstWord = false;
      }
      std::printf("]}");
      firstLine = false;
      line.clear();
    };
    for (const RecognizedWord& w : recognizer.Words()) {
      // A start mark also ends a line whose end mark did not come. Words marked start, none, start
      // thus give a line of two words and a line of one. Unmarked words join the current line.
      if ((w.lineMarks & ocr::kLineStart) && open) flush();
      line.push_back(&w);
      open = true;
      if (w.lineMarks & ocr::kLineEnd) {
        flush();
        open = false;
      }
    }
    // The last line may lack an end mark and would otherwise be lost.
    flush();
    std::printf("\n]");
    if (options.events) {
      g_events.clear();
      CollectEvents(page, options);
      std::printf(", \"events\": [");
      for (size_t i = 0; i < g_events.size(); ++i) std::printf("%s%s", i ? ", " : "", g_events[i].c_str());
      std::printf("]");
    }
    std::printf("}\n");
  } else {
    std::fprintf(stderr, "recognize: %s: the text recognizer could not start\n", path.c_str());
  }
  EndTextRecognition(recognizer);
  SetTextRecognizer(const_cast<TextRecognizerService*>(previous));
  if (!options.dumpZones.empty()) {
    // By now the JSON may be complete, yet an image that could not be saved still turns the result
    // into 1.
    if (const int failed = ocr::OcrZoneDumpFailures()) {
      std::fprintf(stderr, "recognize: %d zone images could not be saved in %s\n", failed, options.dumpZones.c_str());
      result = 1;
    }
    ocr::SetOcrZoneDumpFolder("");
    ocr::SetOcrTrace(false);
  }
  // The recognizer was given the page's bitmap, so the list is freed after recognition has ended.
  FreeImageList(pages);
  return result;
}
