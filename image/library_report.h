// Status codes, error and message reporting and the heap of the image library.
//
// The library reports failures by small negative statuses and passes its messages, with the name
// of the reporting function, to two callbacks. The error callback stands for a report that does
// not come back: the default writes the message and throws ImageLibraryAbort, which the library's
// entry points turn into their failure status; nothing in the library ends the process.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <stdexcept>

enum ImageStatus : int {
  IMG_OK = 0,
  IMG_FAILURE = -1,          // memory exhausted or general failure
  IMG_NOT_WRITTEN = -2,      // a file could not be written
  IMG_UNSUPPORTED = -4,      // unsupported image type or bad argument
  IMG_TIFF_ERROR = -5,       // error inside the TIFF library
};

// The angle returned by the skew estimate on failure.
constexpr double kSkewError = -1000.0;

// The text of a library status, or nullptr for a code the library does not use.
const char* ImageStatusText(int status);

// One entry of the library's error stack. The library keeps no stack: every entry reads as code
// -1, line and values 0, with the name buffer left as it is.
void GetImageErrorEntry(int index, int* code, char* name, int nameSize, int* line, long* value1, long* value2);

// Thrown by the error callback in place of ending the process.
class ImageLibraryAbort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using LibraryErrorCallback = void (*)(const char* function, const char* format, va_list args);
using LibraryMessageCallback = void (*)(const char* function, int level, const char* format, va_list args);

void ReportLibraryError(const char* function, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Writes "name: message.\n" to the standard error stream, then throws ImageLibraryAbort.
void PrintLibraryError(const char* function, const char* format, va_list args);

// Level 1 failures, 2 warnings, 3 progress notes; written when level <= verbosity (1 at start).
void ReportLibraryMessage(const char* function, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void ReportLibraryMessageV(const char* function, int level, const char* format, va_list args);
// The default message printer: a prefix by level, "name: ", the message and ".\n" to stderr.
void PrintLibraryMessage(const char* function, int level, const char* format, va_list args);

// Callbacks and verbosity; the program keeps the defaults, tests install their own. Each setter
// returns the previous value.
LibraryErrorCallback SetLibraryErrorCallback(LibraryErrorCallback callback);
LibraryMessageCallback SetLibraryMessageCallback(LibraryMessageCallback callback);
int SetLibraryVerbosity(int level);

// The library's heap: records, bitmaps, point lists and profile arrays are allocated here and
// released with ImgFreeMemory.
void* ImgAllocate(size_t size);         // zero-filled; nullptr when memory runs out
void* ImgReallocate(void* block, size_t size);
void ImgFreeMemory(void* block);
// Test hook: the next `count` allocations of the library's heap fail.
void ImgFailNextAllocations(unsigned count);
