/*
 * Turns printf-style reports into text for the standard error stream and hands out the image
 * library's memory. Reports go through two replaceable callbacks held in process-wide variables:
 * errors reach theirs whenever one is set, messages only when their level passes the verbosity.
 * The default error callback throws, so code after an error report normally does not run. The two
 * allocating functions share a countdown that makes them fail on demand.
 */
#include "image/library_report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

LibraryErrorCallback g_errorCallback = PrintLibraryError;
LibraryMessageCallback g_messageCallback = PrintLibraryMessage;
int g_verbosity = 1;
unsigned g_failAllocations = 0;

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures the text. It works on a copy because formatting uses up a
  // va_list, and the second pass needs the original arguments.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Zero is an empty message and a negative count a formatting failure; both give an empty string.
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  // The size passed includes the terminator, which lands on the string's own closing null.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// Uses up one requested failure per call: after a count of 2 the next two allocations fail and the
// third goes to the heap.
bool ConsumeFailure() {
  if (g_failAllocations == 0) return false;
  --g_failAllocations;
  return true;
}

}  // namespace

const char* ImageStatusText(int status) {
  switch (status) {
    case IMG_OK: return "Success";
    case IMG_FAILURE: return "Failure";
    case IMG_NOT_WRITTEN: return "The file could not be written";
    case IMG_UNSUPPORTED: return "Unsupported image type or bad argument";
    case IMG_TIFF_ERROR: return "Error in the TIFF library";
    // The result is null here, so callers must test it before printing; -3, for instance, has no
    // text.
    default: return nullptr;
  }
}

void GetImageErrorEntry(int, int* code, char*, int, int* line, long* value1, long* value2) {
  if (code) *code = IMG_FAILURE;
  if (line) *line = 0;
  if (value1) *value1 = 0;
  if (value2) *value2 = 0;
}

void ReportLibraryError(const char* function, const char* format, ...) {
  if (!g_errorCallback) return;
  va_list args;
  va_start(args, format);
  try {
    g_errorCallback(function, format, args);
  } catch (...) {
    // The callback may leave by an exception, as the default one does, and va_end has to run on
    // that path too before the exception goes on.
    va_end(args);
    throw;
  }
  va_end(args);
}

void PrintLibraryError(const char* function, const char* format, va_list args) {
  std::string text;
  // A null or empty function name drops the prefix. The exception carries the same text without
  // the closing full stop and line break.
  if (function && *function) text = std::string(function) + ": ";
  text += FormatV(format, args);
  std::fprintf(stderr, "%s.\n", text.c_str());
  throw ImageLibraryAbort(text);
}

void ReportLibraryMessageV(const char* function, int level, const char* format, va_list args) {
  // With the starting verbosity of 1, level 1 passes and level 2 is dropped before any formatting
  // is done. A null callback silences all messages.
  if (g_messageCallback && level <= g_verbosity) g_messageCallback(function, level, format, args);
}

void ReportLibraryMessage(const char* function, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportLibraryMessageV(function, level, format, args);
  va_end(args);
}

void PrintLibraryMessage(const char* function, int level, const char* format, va_list args) {
  // The prefix has five characters at each level, so the names line up; levels other than 1 to 3
  // share the last form.
  const char* prefix = level == 1 ? "**** " : level == 2 ? " *** " : level == 3 ? "  ** " : "   * ";
  std::fprintf(stderr, "%s%s: %s.\n", prefix, function ? function : "", FormatV(format, args).c_str());
}

LibraryErrorCallback SetLibraryErrorCallback(LibraryErrorCallback callback) {
  LibraryErrorCallback old = g_errorCallback;
  g_errorCallback = callback;
  return old;
}

LibraryMessageCallback SetLibraryMessageCallback(LibraryMessageCallback callback) {
  LibraryMessageCallback old = g_messageCallback;
  g_messageCallback = callback;
  return old;
}

int SetLibraryVerbosity(int level) {
  const int old = g_verbosity;
  g_verbosity = level;
  return old;
}

void* ImgAllocate(size_t size) {
  if (ConsumeFailure()) return nullptr;
  // One byte is requested for size 0, so that a null result always means failure and never an
  // empty block.
  return std::calloc(1, size ? size : 1);
}

void* ImgReallocate(void* block, size_t size) {
  // On failure the old block is neither freed nor moved and still belongs to the caller. Bytes
  // gained by growing are not cleared, unlike those of a new allocation.
  if (ConsumeFailure()) return nullptr;
  // A size of 0 is raised to 1 because realloc with 0 may free the block.
  return std::realloc(block, size ? size : 1);
}

void ImgFreeMemory(void* block) { std::free(block); }

void ImgFailNextAllocations(unsigned count) { g_failAllocations = count; }
