#include "ocr/library_report.h"

#include <cstdarg>
#include <cstdio>

#include "ocr/reading_context.h"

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

void SetOcrTrace(bool on) { Reading().trace = on; }
bool OcrTrace() { return Reading().trace; }

}  // namespace ocr
