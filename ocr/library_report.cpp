#include "ocr/library_report.h"

#include <cstdarg>
#include <cstdio>

namespace ocr {

void ReportLibraryError(const char* tag, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  try {
    ::ReportLibraryError(tag, "%s", text);
  } catch (const ImageLibraryAbort&) {
    // The report has been written; the caller returns its failure value.
  }
}

}  // namespace ocr

namespace ocr {

namespace {
bool g_trace = false;
}

void SetOcrTrace(bool on) { g_trace = on; }
bool OcrTrace() { return g_trace; }

}  // namespace ocr
