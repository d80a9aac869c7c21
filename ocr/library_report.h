// Error and diagnostic reporting of the text recognition library.
//
// Every report names the reporting function (its tag). Errors go to one error handler; the default
// one writes "tag: message.\n" to the standard error stream and returns, so that the function that
// reported goes on to return its failure value and the caller decides. Diagnostic messages go to the
// message handler when their level is at most the verbosity (1 unless changed).
#pragma once

namespace ocr {

using LibraryErrorHandler = void (*)(const char* tag, const char* message);
using LibraryMessageHandler = void (*)(const char* tag, int level, const char* message);

void ReportLibraryError(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportLibraryMessage(const char* tag, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Install a handler; nullptr restores the default. Each returns the handler it replaced.
LibraryErrorHandler SetLibraryErrorHandler(LibraryErrorHandler handler);
LibraryMessageHandler SetLibraryMessageHandler(LibraryMessageHandler handler);
int SetLibraryVerbosity(int level);

}  // namespace ocr
