#include "ocr/library_report.h"

#include <cstdarg>
#include <cstdio>

namespace ocr {
namespace {

void PrintError(const char* tag, const char* message) {
  if (tag && *tag) std::fprintf(stderr, "%s: ", tag);
  std::fprintf(stderr, "%s.\n", message);
}

void PrintMessage(const char* tag, int level, const char* message) {
  const char* prefix = level == 1 ? "**** " : level == 2 ? " *** " : level == 3 ? "  ** " : "   * ";
  std::fprintf(stderr, "%s", prefix);
  if (tag && *tag) std::fprintf(stderr, "%s: ", tag);
  std::fprintf(stderr, "%s.\n", message);
}

LibraryErrorHandler g_error = PrintError;
LibraryMessageHandler g_message = PrintMessage;
int g_verbosity = 1;

}  // namespace

void ReportLibraryError(const char* tag, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_error(tag, text);
}

void ReportLibraryMessage(const char* tag, int level, const char* format, ...) {
  if (level > g_verbosity) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_message(tag, level, text);
}

LibraryErrorHandler SetLibraryErrorHandler(LibraryErrorHandler handler) {
  LibraryErrorHandler old = g_error;
  g_error = handler ? handler : PrintError;
  return old;
}

LibraryMessageHandler SetLibraryMessageHandler(LibraryMessageHandler handler) {
  LibraryMessageHandler old = g_message;
  g_message = handler ? handler : PrintMessage;
  return old;
}

int SetLibraryVerbosity(int level) {
  int old = g_verbosity;
  g_verbosity = level;
  return old;
}

}  // namespace ocr
